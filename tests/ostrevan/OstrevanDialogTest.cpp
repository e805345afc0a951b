// The unit viewer's dialog in a real window on the virtual display: the ship list, loading, the
// description and weapon summary, the unit-state boxes, engine and rudder orders on the sea, hover texts,
// the language switch, the settings of two starts and the close.
#include "common/core/cSysFiles.h"
#include "common/core/dxTimer.h"
#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cSeaPlane.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"
#include "editors/ostrevan/COstrevanDlg.h"
#include "editors/view/viewerSettings.h"
#include "platform/base/CodePage.h"
#include "platform/dialog/DialogHost.h"
#include "platform/dx/Image.h"
#include "platform/gfx/Device.h"
#include "platform/settings/SettingsStore.h"
#include "tests/editors/ViewerDialogTest.h"
#include "tests/ostrevan/OstrevanFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>

namespace {

namespace dx = plat::dx;
using namespace ostrevantest;

constexpr float kPi = 3.14159265f;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// The view reads the clock once a frame: this one moves a tenth of a second at each reading, so the
// ship covers as much water in a frame on any machine, however long the frame took.
constexpr double kFrameSeconds = 0.1;
double frameClockNow = 0.0;
double frameClock() {
    return frameClockNow += kFrameSeconds;
}

class OstrevanDialog : public ViewerDialogTest<COstrevanDlg> {
  protected:
    void SetUp() override {
        ViewerDialogTest<COstrevanDlg>::SetUp();
        frameClockNow = 0.0;
        dxTimerSetClockForTests(frameClock);
    }
    void TearDown() override {
        ViewerDialogTest<COstrevanDlg>::TearDown();
        dxTimerSetClockForTests(nullptr);
    }
    // The dialog started in a main folder, its window made small so the software renderer keeps up.
    void start(const std::string& mainFolder = kMain) {
        dialog = std::make_unique<COstrevanDlg>();
        dialog->startFolder = mainFolder;
        ASSERT_TRUE(dialog->OnInitDialog());
        ASSERT_NE(dialog->view.device, nullptr);
        dialog->framePeriod = 0;
        dialog->window->SetWindowRect({0, 0, 1100, 720});
        for (int i = 0; i < 50 && dialog->viewArea.right > 1100; ++i)
            steps(1);
        steps(2);
    }
    // Cancel: the dialog ends with the frame.
    void cancel() {
        plat::window::Message m;
        m.kind = plat::window::MessageKind::Command;
        m.command = kIdCancel;
        plat::window::postMessage(m);
        EXPECT_FALSE(dialog->step());
        EXPECT_TRUE(dialog->ended);
    }
    // Steps until the condition holds, for at most the given seconds of the view's time.
    bool stepUntil(const std::function<bool()>& done, double seconds) {
        for (int frame = 0; !done(); ++frame)
            if (frame >= int(seconds / kFrameSeconds) || !dialog->step()) return false;
        return true;
    }
    // The list position of a type of the data set.
    int positionOf(const std::string& type) {
        for (std::size_t i = 0; i < dialog->listedShips.size(); ++i)
            if (unitTechLib.get(dialog->listedShips[i]).fileName == type + ".dtx") return int(i);
        return -1;
    }
    void choose(const std::string& type) {
        const int position = positionOf(type);
        ASSERT_GE(position, 0) << type;
        dialog->selectUnit(position);
        ASSERT_TRUE(viewerShip().active) << type;
        steps(1);
    }
    // The mouse over a world point of the view; the hover text it gives.
    std::string hover(const dx::Vector3& point) {
        postMouseOver(point);
        steps(1);
        return dialog->view.infoText;
    }
    std::string log() const { return testsupport::readWholeFile(sysFiles.logFilePath); }
};

// The view's own state: the scene made before any frame uses it, and gone after the close.
TEST_F(OstrevanDialog, TheSeaAndBillboardsAreMadeWithTheViewAndAClosedDialogReleasesNothingTwice) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(seaPlane.initialised);
    EXPECT_EQ(bbdParticles.capacity, 1024u);
    EXPECT_NE(bbdParticles.vertexBuffer, -1);
    // The sea shown: updated and drawn under the ship from the first frame on.
    command(kIdSea);
    EXPECT_TRUE(dialog->view.seaShown);
    steps(3);
    const float sx = gameCamera.target.x, sz = gameCamera.target.z;
    EXPECT_LE(std::fabs(seaPlane.waveGrid.originX - sx), 2 * seaPlane.waveGrid.snapStep);
    EXPECT_LE(std::fabs(seaPlane.waveGrid.originZ - sz), 2 * seaPlane.waveGrid.snapStep);

    plat::window::Message escape;
    escape.kind = plat::window::MessageKind::KeyDown;
    escape.key = plat::window::Key::Escape;
    plat::window::postMessage(escape);
    EXPECT_FALSE(dialog->step());
    EXPECT_EQ(dialog->view.device, nullptr);
    EXPECT_FALSE(viewerShip().active);
    EXPECT_FALSE(seaPlane.initialised);
    EXPECT_EQ(bbdParticles.capacity, 0u);
    EXPECT_EQ(dialog->exitCode, 0);
    // The destructor repeats the release steps: a second release finds nothing to release.
    dialog->view.releaseDevice();
    dialog->OnClose();
    dialog.reset();
}

TEST_F(OstrevanDialog, TheListHoldsEveryTypeByTypeAndNameAndTheChoiceLanguageAndColourAreKept) {
    ASSERT_NO_FATAL_FAILURE(start());
    int types = 0;
    for (const auto& e : fs::directory_iterator(kMain + "data/"))
        types += e.path().extension() == ".dtx" ? 1 : 0;
    ASSERT_EQ(int(dialog->listedShips.size()), types);
    for (std::size_t i = 1; i < dialog->listedShips.size(); ++i) {
        const unitTechData &a = unitTechLib.get(dialog->listedShips[i - 1]),
                           &b = unitTechLib.get(dialog->listedShips[i]);
        EXPECT_LE(a.shipType, b.shipType) << b.fileName;
        if (a.shipType == b.shipType) {
            EXPECT_LT(lowerCp1251(a.className()), lowerCp1251(b.className()));
        }
    }
    const unitTechData& first = unitTechLib.get(dialog->listedShips[0]);
    EXPECT_EQ(dialog->listTexts[0],
              std::string(getShipTypeAbbrev(first.shipType)) + " '" + first.className() + "'");
    // No choice stored yet: the first type is shown, and the list box marks none.
    EXPECT_EQ(dialog->selectedPosition, 0);
    EXPECT_EQ(dialog->listHighlight, -1);
    EXPECT_EQ(dialog->controls.title, dialog->listTexts[0]);
    EXPECT_EQ(dialog->view.backColor, 0xff808080u);

    ASSERT_NO_FATAL_FAILURE(choose("Novik"));
    // The type's paint variants fill the colour box; a choice there builds the ship anew in it.
    const unitTechData& novik = unitTechLib.get(viewerShip().techDataIndex);
    ASSERT_GE(novik.variantCount, 2);
    EXPECT_EQ(dialog->colourSchemeTexts.size(), std::size_t(novik.variantCount));
    dialog->onColourSchemeChosen(1);
    EXPECT_EQ(viewerShip().paintVariant, 1);
    EXPECT_EQ(dialog->colourSchemeBox, 1);
    command(kIdBackColour);
    steps(1);
    EXPECT_TRUE(dialog->colorDialog.IsOpen());
    dialog->colorDialog = plat::dialog::ColorDialog();
    dialog->onBackColorChosen(0xff305070u);
    dialog->onLanguageChosen(0);
    EXPECT_EQ(dialog->controls.ahead, plat::utf8ToCp1251("ПРД"));
    EXPECT_EQ(dialog->controls.rudderGroup, plat::utf8ToCp1251("руль"));
    // The list is rebuilt in Russian and Novik is still the ship on show.
    EXPECT_EQ(unitTechLib.get(viewerShip().techDataIndex).fileName, "Novik.dtx");
    EXPECT_NE(dialog->description.find(plat::utf8ToCp1251("Новик")), std::string::npos)
        << dialog->description;
    steps(2);
    saveView("russian");
    cancel();

    // The values a tool holds before it reads.
    uiLanguage = 1;
    viewerBackColor = 0;
    viewerLastSelect = 0;
    dialog.reset();
    sysFiles.reset();
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(uiLanguage, 0);
    EXPECT_EQ(dialog->languageBox, 0);
    EXPECT_EQ(dialog->view.backColor, 0xff305070u);
    EXPECT_EQ(unitTechLib.get(viewerShip().techDataIndex).fileName, "Novik.dtx");
    EXPECT_EQ(dialog->listTexts[std::size_t(dialog->selectedPosition)], dialog->controls.title);
    EXPECT_EQ(store->GetString(kUnitViewerTool.key, "UI language"), "RU");
    // The colour box lists the ship's own schemes in Russian, the one she wears chosen.
    const unitTechData& shown = unitTechLib.get(viewerShip().techDataIndex);
    ASSERT_EQ(dialog->colourSchemeTexts.size(), std::size_t(shown.variantCount));
    for (int i = 0; i < shown.variantCount; ++i)
        EXPECT_EQ(dialog->colourSchemeTexts[std::size_t(i)], shown.variantName(i));
    EXPECT_EQ(dialog->colourSchemeBox, viewerShip().paintVariant);

    // A stored choice that names no listed type shows the first.
    cancel();
    dialog.reset();
    sysFiles.reset();
    store->SetDword(kUnitViewerTool.key, "last select", 999);
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(dialog->selectedPosition, 0);
}

// A language switch renames the list, the boxes and the texts and leaves the ship on show as she goes:
// under way, in the paint chosen; the colour box lists her own schemes, in the language, whole.
TEST_F(OstrevanDialog, ALanguageSwitchRenamesEverythingAndTheShipKeepsGoing) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(uiLanguage, 1);
    ASSERT_NO_FATAL_FAILURE(choose("Novik"));
    const json source = sourceOf("ships/Novik.json");
    auto schemes = [&](int language) {
        std::vector<std::string> names;
        for (const json& v : source["paintVariants"])
            names.push_back(plat::utf8ToCp1251(v["name"][language].get<std::string>()));
        return names;
    };
    ASSERT_GE(schemes(1).size(), 2u);
    EXPECT_EQ(dialog->colourSchemeTexts, schemes(1));
    dialog->onColourSchemeChosen(1);
    command(kIdEngineAhead);
    cGameOneUnitData& u = viewerShip();
    ASSERT_TRUE(stepUntil([&] { return u.physics.speed > 2.0f; }, 240.0)) << u.physics.speed;
    const std::int32_t type = u.techDataIndex;
    const float order = u.physics.speedOrder;
    saveView("english");

    dialog->onLanguageChosen(0);
    EXPECT_TRUE(u.active);
    EXPECT_EQ(u.techDataIndex, type);
    EXPECT_EQ(u.paintVariant, 1);
    EXPECT_EQ(u.physics.speedOrder, order) << "the engines go on";
    EXPECT_EQ(dialog->controls.engine, 2);
    const float speed = u.physics.speed;
    steps(5);
    EXPECT_GT(u.physics.speed, 0.9f * speed);
    EXPECT_EQ(dialog->colourSchemeTexts, schemes(0));
    EXPECT_EQ(dialog->colourSchemeBox, 1);
    EXPECT_EQ(dialog->controls.title, dialog->listTexts[std::size_t(dialog->selectedPosition)]);
    EXPECT_NE(dialog->controls.title.find(plat::utf8ToCp1251("Новик")), std::string::npos);
    EXPECT_NE(dialog->description.find(getUIText(87)), std::string::npos) << dialog->description;
    EXPECT_EQ(dialog->controls.inUse, plat::utf8ToCp1251("ИСПОЛЬЗУЕТСЯ"));
    saveView("russian");
    dialog->onLanguageChosen(1);
    EXPECT_EQ(dialog->controls.inUse, "IN USE");
    EXPECT_EQ(dialog->colourSchemeTexts, schemes(1));
}

// A type that fails to load, and a list read again with no type in it, leave no title, description or
// colour scheme of the ship shown before.
TEST_F(OstrevanDialog, AFailedLoadAndAnEmptyListKeepNothingOfTheShipShownBefore) {
    const std::string main = makeMainFolder("failedmain", {"Buyny", "Sokol"});
    json broken = sourceOf("ships/Koreets.json");
    broken["model"] = "nosuchmodel";
    writeType(main, "Broken", broken);
    ASSERT_NO_FATAL_FAILURE(start(main));
    ASSERT_NO_FATAL_FAILURE(choose("Buyny"));
    ASSERT_FALSE(dialog->description.empty());
    const int position = positionOf("Broken");
    ASSERT_GE(position, 0) << "a type with a model name is listed";
    dialog->selectUnit(position);
    EXPECT_FALSE(viewerShip().active);
    EXPECT_NE(log().find("ship 'Broken' could not be loaded"), std::string::npos);
    EXPECT_EQ(dialog->controls.title, dialog->listTexts[std::size_t(position)]);
    EXPECT_TRUE(dialog->description.empty()) << dialog->description;
    EXPECT_TRUE(dialog->colourSchemeTexts.empty());
    steps(2);
    saveView("failed_load");

    ASSERT_NO_FATAL_FAILURE(choose("Sokol"));
    for (const char* type : {"Buyny", "Sokol", "Broken"})
        fs::remove(main + "data/" + type + ".dtx");
    const std::size_t before = log().size();
    dialog->fillUnitList();
    EXPECT_TRUE(dialog->listedShips.empty());
    EXPECT_FALSE(viewerShip().active);
    EXPECT_TRUE(dialog->controls.title.empty()) << dialog->controls.title;
    EXPECT_TRUE(dialog->description.empty());
    dialog->buildHoverText(dialog->viewArea.width() / 2, dialog->viewArea.height() / 2);
    steps(3);
    EXPECT_EQ(log().find("no ship type at index", before), std::string::npos) << log().substr(before);
    EXPECT_STREQ(dialog->view.infoText, "");
}

// Boxes of the unit-state view: each mode alone, "out", and "pts" that only turns the view on.
TEST_F(OstrevanDialog, TheUnitStateBoxesFollowTheirRules) {
    ASSERT_NO_FATAL_FAILURE(start());
    struct Step {
        int click;
        std::uint8_t view, rooms, weapons, armour, devices, points;
        bool out, pointsBox;
    };
    const Step steps_[] = {
        {kIdRooms, 1, 1, 0, 0, 0, 0, false, false},
        {kIdArmour, 1, 0, 0, 1, 0, 0, false, false},
        {kIdWeapons, 1, 0, 1, 0, 0, 0, false, false},
        {kIdDevices, 1, 0, 0, 0, 1, 0, false, false},
        // "pts" turns the view on with no mode and leaves every other box as it was.
        {kIdDevices, 0, 0, 0, 0, 0, 0, true, false},
        {kIdPoints, 1, 0, 0, 0, 0, 1, true, true},
        // "out" cleared keeps the view on; checked, it clears the points flag, while the "pts" box keeps
        // its mark until the next load.
        {kIdOut, 1, 0, 0, 0, 0, 1, false, true},
        {kIdOut, 0, 0, 0, 0, 0, 0, true, true},
    };
    for (const Step& s : steps_) {
        command(s.click);
        SCOPED_TRACE(s.click);
        EXPECT_EQ(unitStateView, s.view);
        EXPECT_EQ(stateViewModes[kStateRooms], s.rooms);
        EXPECT_EQ(stateViewModes[kStateWeapons], s.weapons);
        EXPECT_EQ(stateViewModes[kStateArmour], s.armour);
        EXPECT_EQ(stateViewModes[kStateDevices], s.devices);
        EXPECT_EQ(dialog->pointsFlag, s.points);
        EXPECT_EQ(dialog->controls.out, s.out);
        EXPECT_EQ(dialog->controls.points, s.pointsBox);
        EXPECT_EQ(dialog->view.cameraFlag, s.view);
    }
    dialog->loadSelectedUnit();
    EXPECT_EQ(dialog->controls.points, false);
}

// "anim" swings every mount from one end of its first arc to the other; cleared, they go back to rest.
TEST_F(OstrevanDialog, GunAnimationSwingsTheMountsAcrossTheirArcs) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(choose("Novik"));
    cGameOneUnitData& u = viewerShip();
    command(kIdAnimation);
    EXPECT_EQ(dialog->gunAnimation, 1);
    auto swung = [&] {
        for (const cUnitWeapon& w : u.weapons)
            if (w.arcs[0] != w.arcs[1] && w.traverse == w.arcs[1]) return true;
        return false;
    };
    ASSERT_TRUE(stepUntil(swung, 240.0)) << "no mount reached the far end of its arc";
    for (const cUnitWeapon& w : u.weapons)
        EXPECT_TRUE(w.orderedTraverse == w.arcs[0] || w.orderedTraverse == w.arcs[1]) << w.orderedTraverse;
    saveView("swinging");
    command(kIdAnimation);
    EXPECT_EQ(dialog->gunAnimation, 0);
    auto atRest = [&] {
        for (const cUnitWeapon& w : u.weapons)
            if (w.traverse != w.restTraverse()) return false;
        return true;
    };
    EXPECT_TRUE(stepUntil(atRest, 240.0)) << "the mounts did not go back to rest";
}

// Engine and rudder: the ship makes way on the sea, the rudder orders keep the ship's own course
// contract ([0, 2 pi)) and the ship turns the way it was told.
TEST_F(OstrevanDialog, EngineAndRudderOrdersMoveTheShipOnTheSea) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(choose("Buyny"));
    cGameOneUnitData& u = viewerShip();
    command(kIdSea);
    command(kIdEngineAhead);
    EXPECT_EQ(dialog->controls.engine, 2);
    const dx::Vector3 start = u.position;
    ASSERT_TRUE(stepUntil([&] { return u.physics.speed > 4.0f; }, 240.0)) << u.physics.speed;
    EXPECT_GT(dx::Vec3Length(u.position - start), 1.0f);
    EXPECT_NE(dialog->controls.speed, "0.0");
    // On the shown sea the ship rises and falls with the waves.
    EXPECT_NE(u.physics.pitch, 0.0f);
    saveView("under_way");

    // Each order a quarter turn from the heading the ship had when it was given (as its log line says).
    struct Turn {
        int click;
        float offset;
        const char* what;
    };
    const Turn turns[] = {{kIdRudderLeft, -kPi / 2, "port"},
                          {kIdRudderRight, kPi / 2, "starboard"},
                          {kIdRudderKeep, 0, "steady"}};
    for (const Turn& t : turns) {
        const std::size_t before = log().size();
        command(t.click);
        const std::string l = log();
        const std::size_t at = l.find(std::string("order ") + t.what + ":", before);
        ASSERT_NE(at, std::string::npos) << t.what;
        const float heading = std::strtof(l.c_str() + l.find("heading ", at) + 8, nullptr) * kPi / 180.0f;
        const float order = u.physics.courseOrder;
        EXPECT_GE(order, 0.0f) << t.what;
        EXPECT_LT(order, 2 * kPi) << t.what;
        EXPECT_NEAR(std::remainder(order - (heading + t.offset), 2 * kPi), 0.0f, 2e-3f) << t.what;
        if (t.click != kIdRudderLeft) continue;
        ASSERT_TRUE(
            stepUntil([&] { return normalizeAnglePi(u.physics.heading - heading, true) < -0.2f; }, 240.0))
            << u.physics.heading;
        saveView("turning_to_port");
    }

    command(kIdEngineStop);
    EXPECT_EQ(u.physics.speedOrder, 0.0f);
    command(kIdEngineAstern);
    EXPECT_LT(u.physics.speedOrder, 0.0f);
}

// The description: a fixture type with two twin 305 mm/40 turrets, four single 152 mm/45 guns and two
// machine guns; one without any armament; and hover texts over a mount, a room and a funnel.
TEST_F(OstrevanDialog, TheDescriptionSummarisesTheArmamentAndHoverTextsNameTheParts) {
    const std::string main = makeMainFolder("describedmain", {"Buyny"});
    json armed = sourceOf("ships/Koreets.json"), unarmed = armed;
    armed["mounts"] = {mount(1, {0, 3.9, 20}),   mount(1, {0, 3.4, -28}),   mount(7, {4.8, 3.9, 0}),
                       mount(7, {-4.8, 3.9, 0}), mount(7, {4.8, 3.9, -13}), mount(7, {-4.8, 3.9, -13}),
                       mount(12, {2, 4, 30}),    mount(12, {-2, 4, 30})};
    unarmed["mounts"] = json::array();
    writeType(main, "Armed", armed);
    writeType(main, "Unarmed", unarmed);
    ASSERT_NO_FATAL_FAILURE(start(main));

    ASSERT_NO_FATAL_FAILURE(choose("Unarmed"));
    std::vector<std::string> l = lines(dialog->description);
    EXPECT_EQ(l.size(), 8u) << dialog->description; // no rule and no weapon lines
    EXPECT_NE(dialog->description.find(getUIText(79) + ": " + getUIText(80) + "\n"), std::string::npos)
        << dialog->description;
    EXPECT_TRUE(dialog->weaponSummary.empty());

    ASSERT_NO_FATAL_FAILURE(choose("Armed"));
    l = lines(dialog->weaponSummary);
    ASSERT_EQ(l.size(), 4u) << dialog->weaponSummary;
    EXPECT_EQ(l[0], std::string(62, '-'));
    EXPECT_EQ(l[1], "305 mm / 40 x 2 - 2");
    EXPECT_EQ(l[2], "152 mm / 45 - 4");
    // In English the machine guns are guns with their calibre; in Russian they are named for what they are.
    EXPECT_EQ(l[3].substr(0, 6), "8 mm /");
    EXPECT_NE(dialog->description.find(getUIText(79) + ": 8 " + getUIText(81)), std::string::npos);
    // Every mount stands at rest.
    for (const cUnitWeapon& w : viewerShip().weapons)
        EXPECT_EQ(w.traverse, w.restTraverse());
    // The endurance: the coal at the rated use of full power lasts so many hours, and at full speed the
    // ship steams so many miles in them.
    const json& machinery = armed["machinery"];
    const double hours = machinery["variableLoad"].get<double>() / machinery["driveCoefficient"].get<double>(),
                 fullHours =
                     machinery["secondCoefficient"].get<double>() / machinery["driveCoefficient"].get<double>(),
                 knots = machinery["aheadSpeed"].get<double>();
    char endurance[256];
    std::snprintf(endurance, sizeof endurance, "%s (%s): %.0f (%.0f) %s\n", getUIText(87).c_str(),
                  getUIText(186).c_str(), hours * knots, fullHours * knots, getUIText(194).c_str());
    EXPECT_NE(dialog->description.find(endurance), std::string::npos) << dialog->description;
    dialog->onLanguageChosen(0);
    l = lines(dialog->weaponSummary);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[3], plat::utf8ToCp1251("пулемёт - 2"));
    dialog->onLanguageChosen(1);

    // Hover texts in the modes, over a mount, a room and a funnel of a ship of the data set.
    ASSERT_NO_FATAL_FAILURE(choose("Buyny"));
    cGameOneUnitData& u = viewerShip();
    command(kIdWeapons);
    const cUnitWeapon& m = u.weapons[0];
    const std::string gun = hover({m.worldPosition[0], m.worldPosition[1] + 0.5f, m.worldPosition[2]});
    EXPECT_EQ(gun.rfind(weaponLib.getWeapon(std::uint32_t(m.weaponId)).name(), 0), 0u) << gun;
    saveView("weapons_hover");

    command(kIdRooms);
    std::string roomText;
    for (const cUnitCompartment& room : u.physics.compartments) {
        const dx::Vector3 at = dx::Vec3TransformCoord(room.centre, u.worldMatrix);
        roomText = hover(at);
        if (!roomText.empty() && roomText.find('\n') != std::string::npos) break;
    }
    EXPECT_NE(roomText.find(getUIText(203) + " "), std::string::npos) << roomText;
    EXPECT_NE(roomText.find('\n' + getUIText(141)), std::string::npos) << roomText;
    saveView("rooms_hover");

    // A funnel is a part of the structure: named in the rooms view, not in the devices view.
    ASSERT_FALSE(u.devices.funnels.empty());
    const cUnitFunnel& f = u.devices.funnels[0];
    const dx::Vector3 mid = dx::Vec3TransformCoord(dx::Vector3((f.topPoint[0] + f.basePoint[0]) / 2,
                                                               (f.topPoint[1] + f.basePoint[1]) / 2,
                                                               (f.topPoint[2] + f.basePoint[2]) / 2),
                                                   u.worldMatrix);
    const std::string funnel = hover(mid);
    EXPECT_EQ(funnel.rfind(getDeviceKindName(21), 0), 0u) << funnel;
    command(kIdDevices);
    EXPECT_EQ(hover(mid), "");
}

// Data beyond what the fixed tables hold: weapon names longer than the hover text, and more kinds of
// weapon than the summary's table.
TEST_F(OstrevanDialog, LongNamesAndManyWeaponKindsStayWithinTheirTables) {
    const std::string main = makeMainFolder("arsenalmain", {});
    std::vector<json> weapons, barrels;
    json arsenal = sourceOf("ships/Koreets.json");
    arsenal["mounts"] = json::array();
    for (int i = 0; i < 130; ++i) {
        barrels.push_back({{"id", 100 + i},
                           {"name", {"b", "b"}},
                           {"calibre", 20 + i},
                           {"muzzleVelocity", 600},
                           {"lengthFigure", 1.0},
                           {"shells", json::array()}});
        weapons.push_back({{"id", 100 + i},
                           {"name", {"w", "w"}},
                           {"kind", 0},
                           {"rangeKm", 5},
                           {"barrel", 100 + i},
                           {"barrels", 1},
                           {"model", "none"}});
        arsenal["mounts"].push_back(mount(100 + i, {0, 3, 0}));
    }
    const std::string name(255, 'N'), shortName(255, 'S');
    weapons.push_back({{"id", 300},
                       {"name", {name, name}},
                       {"shortName", {shortName, shortName}},
                       {"kind", 0},
                       {"rangeKm", 9},
                       {"barrel", 5},
                       {"barrels", 1},
                       {"model", "mnt_152x1_45"}});
    json longNames = sourceOf("ships/Koreets.json");
    longNames["mounts"] = {mount(300, {0, 3.9, 20})};
    writeWeapons(main, weapons, barrels);
    writeType(main, "Arsenal", arsenal);
    writeType(main, "Longnames", longNames);
    ASSERT_NO_FATAL_FAILURE(start(main));

    ASSERT_NO_FATAL_FAILURE(choose("Arsenal"));
    const std::vector<std::string> l = lines(dialog->weaponSummary);
    EXPECT_EQ(l.size(), 1u + kMaxWeaponGroups);
    // The first 128 kinds in mount order (calibres 20 to 147 mm), the largest first.
    ASSERT_GT(l.size(), 1u);
    EXPECT_EQ(l[1].substr(0, 6), "147 mm");
    EXPECT_NE(log().find("more than 128 kinds of weapon: 2 mounts are left out"), std::string::npos);

    ASSERT_NO_FATAL_FAILURE(choose("Longnames"));
    command(kIdWeapons);
    const cUnitWeapon& m = viewerShip().weapons[0];
    const std::string text = hover({m.worldPosition[0], m.worldPosition[1] + 0.5f, m.worldPosition[2]});
    EXPECT_EQ(text.size(), 259u);
    EXPECT_EQ(text, (name + " " + shortName).substr(0, 259));
}

} // namespace
