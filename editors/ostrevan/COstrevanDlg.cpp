// The unit viewer's dialog: start-up, the ship list, loading, the controls and their handlers, the frame
// step and the frame render.
#include "editors/ostrevan/COstrevanDlg.h"

#include "common/core/cSysFiles.h"
#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/cShadowMap.h"
#include "common/engine/effectParameters.h"
#include "common/engine/gameD3Dfont.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/libTex.h"
#include "common/sea/cEmtSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "common/sea/cSeaPlane.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/libDevice.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"
#include "common/ships/unitDrawState.h"
#include "common/ships/unitEmitterSource.h"
#include "editors/view/viewerSettings.h"
#include "editors/view/viewerWindow.h"
#include "platform/base/CodePage.h"
#include "platform/base/Paths.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/ResourceTypes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace dx = plat::dx;
using plat::window::Message;
using plat::window::MessageKind;

namespace {

// Sets the dialog font's pixel size, which startView uses, and the height of the control strip
// that layout reserves above the view.
constexpr float kDialogFontPixels = 15.0f;
constexpr float kPi = 3.14159265f;
// Metres a second to knots.
constexpr float kKnotsPerMetreSecond = 1.9438444f;

// Converts a UTF-8 literal to CP1251, the encoding of the Russian control texts and dialog titles.
std::string cp(const char* utf8) {
    return plat::utf8ToCp1251(utf8);
}

// The sea under the ship: its waves while the sea is shown, a calm surface otherwise.
void seaUnderShips(int count, float* points) {
    // Fills heights for count points from the shown sea plane; OnCommand installs it as
    // unitSeaHeights while the sea box is on.
    seaPlane.HeightsAt(count, points);
}
// Gives the emitters the sea height at one point; it is installed as emtSystem.seaHeightAt only
// while the sea is on.
float seaUnderEmitters(float x, float z) {
    return seaPlane.HeightAt(x, z);
}
// The ships' own calm sea, as the ship library starts with it.
seaHeightQuery calmSea = nullptr;

} // namespace

// Formats into out, which must hold at least 1024 bytes, as every caller's char[1024] does.
// Returns the number of characters kept, capped at 1023 when the text was cut (a 2000-character
// result returns 1023), or -1 with out emptied on a formatting error.
int formatText1024(char* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out, 1024, format, args);
    va_end(args);
    if (n < 0) {
        out[0] = 0;
        return -1;
    }
    return std::min(n, 1023);
}

// The viewer shows one ship, always in slot 0 of gameUnits, so unitCount is only ever 0 or 1.
cGameOneUnitData& viewerShip() {
    return gameUnits[0];
}

COstrevanDlg::COstrevanDlg() {
    // Marks the shared view as the unit viewer's before any start-up runs.
    view.kind = viewerKind::unitViewer;
}

COstrevanDlg::~COstrevanDlg() {
    // The same steps as closing; a second release does nothing.
    OnClose();
    // Runs after OnClose has released the view's device, so the device goes before the window it
    // draws into.
    window.reset();
}

// Returns false when there is no display, when the window cannot be made, or when the dialog has
// ended during view start-up. Otherwise, once it returns, the list is filled, a ship is loaded and
// the texts are in the stored language.
bool COstrevanDlg::OnInitDialog() {
    setViewerTool(kUnitViewerTool);
    if (!plat::window::initVideo()) {
        std::fprintf(stderr, "ostrevan: no display: %s\n", plat::window::videoInitError());
        return false;
    }
    sysFiles.initViewerFolders(kUnitViewerTool.key, kUnitViewerTool.logPrefix, startFolder,
                               &settingsStoreInUse());
    deviceLib.LoadDevices();
    weaponLib.LoadData();
    loadViewerSettings(kViewerAll);
    // The ships' emitters read the ship records; the sea is bound when it is shown.
    bindShipsToEmitters();
    // The ship library's first sea query is captured once as calmSea. Each later start puts it
    // back, so a sea query left from an earlier session is replaced.
    if (!calmSea) calmSea = unitSeaHeights;
    unitSeaHeights = calmSea;
    // Emitters read no sea height until the sea box is turned on.
    emtSystem.seaHeightAt = nullptr;

    colourSchemeTexts.clear();
    // The two entries match uiLanguage values 0 and 1, which applyLanguage turns into the box's
    // index.
    languageTexts = {getLanguageCode(0), getLanguageCode(1)};
    // The rudder starts in the middle position ("|").
    controls.rudder = 1;

    const plat::window::Rect work = plat::window::workArea();
    window = std::make_unique<plat::window::Window>();
    // The window fills the work area but is never smaller than 800 by 560.
    if (!window->Create("Ostrevan", work.left, work.top, std::max(work.width(), 800),
                        std::max(work.height(), 560))) {
        sysFiles.logError("COstrevanDlg::OnInitDialog", "the window cannot be made");
        return false;
    }
    const std::vector<std::uint32_t> icon = viewerIconPixels(32, true);
    window->SetIcon(32, 32, icon.data());
    initView();
    // If the dialog has already ended, the list and the texts are not built.
    if (ended) return false;
    // Filling the list selects and loads a ship. applyLanguage then fills the scheme box from that
    // ship's type.
    fillUnitList();
    applyLanguage();
    return true;
}

void COstrevanDlg::layout() {
    const plat::window::Rect client = window->GetClientRect();
    // The list a fixed share of the width; two rows of controls above the view.
    const int listWidth = std::clamp(client.width() / 5, 220, 380);
    // Two control rows of font height plus 6, with three 6-pixel gaps: 2*(15+6)+18 rounds to 60
    // pixels.
    const int strip = int(2.0f * (kDialogFontPixels + 6.0f) + 3.0f * 6.0f + 0.5f);
    plat::window::Rect r{client.left + listWidth, client.top + strip, client.right, client.bottom};
    // Width and height are rounded down to an even number and kept at least 2. A 1281-wide area
    // becomes 1280.
    r.right = r.left + std::max(2, r.width() & ~1);
    r.bottom = r.top + std::max(2, r.height() & ~1);
    viewArea = r;
}

void COstrevanDlg::initView() {
    // viewReady is set before the view starts, so loadSelectedUnit and selectUnit can act once a
    // device exists.
    viewReady = 1;
    layout();
    // Every start opens in the outside look, with shadows on and no state modes or points.
    viewerShadowsOn = 1;
    unitStateView = 0;
    std::fill(std::begin(stateViewModes), std::end(stateViewModes), std::uint8_t(0));
    pointsFlag = 0;
    // If the view cannot start, there is no camera and no ship; the dialog stays without a scene.
    if (!startView("Ostrevan", kDialogFontPixels)) return;
    view.setCameraPoint(dx::Vector3(100, 25, 0));
    // Loads whichever position is chosen. A position outside the list takes loadSelectedUnit's
    // no-ship path.
    loadSelectedUnit();
}

void COstrevanDlg::resizeView() {
    if (!window) return;
    layout();
    sysFiles.logInfo("COstrevanDlg::resizeView", "view area %d,%d %dx%d", viewArea.left, viewArea.top,
                     viewArea.width(), viewArea.height());
    // The view is resized only when it has a device. Before that, the new area is only stored for
    // startView to use.
    if (view.device && viewArea.width() > 1 && viewArea.height() > 1) view.resize(viewArea);
}

void COstrevanDlg::fillUnitList() {
    // Each .dtx file in the data folder is a candidate ship type.
    std::vector<std::string> files = plat::listFiles(sysFiles.dataFolder, "*.dtx");
    listedShips.clear();
    // The ship in slot 0 reads its type's record: it goes before the records do.
    viewerShip().Clear();
    unitCount = 0;
    description.clear();
    weaponSummary.clear();
    view.setInfoText(nullptr);
    // The library is emptied so that the indexes in listedShips are rebuilt from this scan alone.
    unitTechLib.Clear();
    for (const std::string& file : files) {
        // Strips the last four characters: "cruiser.dtx" becomes "cruiser". Names of four
        // characters or fewer are kept whole.
        const std::string name = file.size() >= 4 ? file.substr(0, file.size() - 4) : file;
        const std::int32_t index = unitTechLib.getOrLoad(name);
        // Types that fail to load or have no model name are not listed.
        if (index >= 0 && !unitTechLib.get(index).modelName.empty()) listedShips.push_back(index);
    }
    listHighlight = -1;
    orderUnitList();
    // viewerLastSelect holds a library index, not a list position. A saved index of 7 with
    // listedShips {3,7,9} selects position 1. If it is not found, the first entry is used, or -1
    // when the list is empty.
    std::int32_t position = -1;
    for (std::size_t i = 0; i < listedShips.size() && position < 0; ++i)
        if (listedShips[i] == viewerLastSelect) position = std::int32_t(i);
    if (position < 0 && !listedShips.empty()) position = 0;
    sysFiles.logInfo("COstrevanDlg::fillUnitList", "%d ship types listed", int(listedShips.size()));
    // An empty list leaves nothing chosen: no title and no ship of an earlier list.
    selectUnit(position);
}

// listedShips and listTexts stay parallel: entry i of one names entry i of the other.
void COstrevanDlg::orderUnitList() {
    // By ship type, then by the lower-case name in the current language.
    std::vector<std::pair<std::int32_t, std::string>> keys;
    for (std::int32_t index : listedShips) {
        const unitTechData& t = unitTechLib.get(index);
        keys.emplace_back(t.shipType, lowerCp1251(t.className()));
    }
    // An index permutation is sorted so that each key stays tied to its library index. stable_sort
    // keeps equal keys in scan order.
    std::vector<std::size_t> order(listedShips.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::int32_t> sorted;
    for (std::size_t i : order)
        sorted.push_back(listedShips[i]);
    listedShips = sorted;

    listTexts.clear();
    for (std::size_t i = 0; i < listedShips.size(); ++i) {
        const unitTechData& t = unitTechLib.get(listedShips[i]);
        char line[1024];
        // A nonzero display number is appended as four zero-padded digits: 42 shows as "(0042)".
        if (t.displayNumber != 0)
            formatText1024(line, "%s '%s' (%04i)", getShipTypeAbbrev(t.shipType), t.className().c_str(),
                           int(t.displayNumber));
        else
            formatText1024(line, "%s '%s'", getShipTypeAbbrev(t.shipType), t.className().c_str());
        listTexts.emplace_back(line);
    }
}

void COstrevanDlg::relabelUnitList() {
    // The same types in the new language's order: the chosen and the highlighted ones keep their types.
    auto typeAt = [this](std::int32_t position) {
        return position >= 0 && position < std::int32_t(listedShips.size()) ? listedShips[std::size_t(position)]
                                                                             : -1;
    };
    // Returns -1 for type -1 and for a type that is no longer listed.
    auto positionOf = [this](std::int32_t type) {
        for (std::size_t i = 0; i < listedShips.size(); ++i)
            if (type >= 0 && listedShips[i] == type) return std::int32_t(i);
        return std::int32_t(-1);
    };
    const std::int32_t chosen = typeAt(selectedPosition), highlighted = typeAt(listHighlight);
    orderUnitList();
    selectedPosition = positionOf(chosen);
    listHighlight = positionOf(highlighted);
    // The title is taken from the relabelled text, so it follows the language change.
    controls.title = selectedPosition >= 0 ? listTexts[std::size_t(selectedPosition)] : std::string();
}

void COstrevanDlg::selectUnit(std::int32_t position) {
    // Positions past the end become -1. Negative positions are kept as given and are treated as no
    // choice.
    if (position >= std::int32_t(listedShips.size())) position = -1;
    selectedPosition = position;
    if (position >= 0) {
        // The library index is saved, not the position, so the choice survives reordering and
        // later starts.
        viewerLastSelect = listedShips[std::size_t(position)];
        saveViewerSettings(kViewerLastSelect);
    }
    controls.title = position >= 0 ? listTexts[std::size_t(position)] : std::string();
    // Loading needs the view. Without it, only the texts of an earlier ship are dropped.
    if (viewReady) {
        loadSelectedUnit();
    } else {
        // Nothing is loaded without the view: no description of a ship shown before stays.
        description.clear();
        weaponSummary.clear();
    }
}

// The out box is checked exactly when the state view is off. Each state box needs both the state
// view and its own mode. The points box is left untouched here.
void COstrevanDlg::boxesFromFlags() {
    controls.out = !unitStateView;
    controls.rooms = unitStateView && stateViewModes[kStateRooms];
    controls.armour = unitStateView && stateViewModes[kStateArmour];
    controls.weapons = unitStateView && stateViewModes[kStateWeapons];
    controls.devices = unitStateView && stateViewModes[kStateDevices];
    controls.sea = seaOn != 0;
    controls.animation = gunAnimation != 0;
}

void COstrevanDlg::loadSelectedUnit() {
    // The loading flag keeps a reload from starting while one is running. It also blocks double
    // clicks and Enter in the list.
    if (!viewReady || !view.device || loading) return;
    loading = 1;
    // With the timer stopped, OnTimer only presents the frame until this load ends.
    timerRunning = false;
    view.resetScene();
    boxesFromFlags();
    controls.points = pointsFlag != 0;
    controls.engine = 1;
    view.setInfoText(nullptr);
    lastHover.clear();

    cGameOneUnitData& u = viewerShip();
    u.Clear();
    unitCount = 0;
    // Resetting shownLevel to 0 makes the first rendered frame write the level text again.
    shownLevel = 0;
    controls.level.clear();
    controls.speed = "0.0";
    // The texts describe the ship this load builds, or none: never the one shown before it.
    description.clear();
    weaponSummary.clear();
    colourSchemeTexts.clear();
    colourSchemeBox = -1;
    // With no ship chosen, the camera still goes back to following, and the timer is restarted so
    // the controls keep drawing.
    if (selectedPosition < 0 || selectedPosition >= std::int32_t(listedShips.size())) {
        gameCamera.lookAtFocused = gameCamera.moveWithShip = 1;
        view.cameraFlag = 0;
        timerRunning = true;
        loading = 0;
        return;
    }

    u.initForScenario();
    const std::int32_t typeIndex = listedShips[std::size_t(selectedPosition)];
    const unitTechData& type = unitTechLib.get(typeIndex);
    cGameScenarioUnit unit;
    unit.shipFileName = type.fileName;
    // The library keys its records by the file's name; the ship takes the name without the extension.
    if (unit.shipFileName.size() > 4 &&
        unit.shipFileName.compare(unit.shipFileName.size() - 4, 4, ".dtx") == 0)
        unit.shipFileName.resize(unit.shipFileName.size() - 4);
    unit.nameId = -1;
    unit.side = 0;
    unit.squad = -1; // no squadron is formed round the ship on show
    // Full bunkers and fully trained crews.
    unit.condition.fuel = 1.0f;
    unit.condition.steam = 0.1f;

    // The kept scheme is clamped into the type's variants. A scheme of 5 on a type with 3 variants
    // becomes 2, and a type with none uses 0.
    if (type.variantCount > 0)
        colourScheme = std::clamp<std::int32_t>(colourScheme, 0, type.variantCount - 1);
    else
        colourScheme = 0;
    fillColourSchemes(typeIndex);
    unit.color = colourScheme;

    // With an empty name nothing is loaded, u stays inactive, and the failure branch below runs.
    if (!unit.shipFileName.empty()) {
        u.shipFileName = unit.shipFileName;
        u.nameId = unit.nameId;
        // The ship is placed at the world origin with no rotation, heading 0 and speed 0.
        const dx::Matrix world = dx::MatrixTranslation(0, 0, 0);
        u.model->placement = world;
        u.model->centre = {0, 0, 0};
        u.worldMatrix = world;
        u.position = {0, 0, 0};
        u.squadIndex = -1;
        u.ownIndex = 0;
        u.side = 0;
        u.paintVariant = unit.color;
        // Crews wear their own nation's uniform.
        u.nation = type.nationId;
        u.physics.heading = u.physics.courseOrder = 0.0f;
        u.physics.speed = u.physics.speedOrder = 0.0f;
        for (float& f : u.crew.factors)
            f = 1.0f;
        u.physics.fuelType = unit.condition.fuelType;
        u.physics.fuelFraction = unit.condition.fuel;
        u.physics.steamFraction = unit.condition.steam;
        // Five ammunition fractions, each full.
        const float ammunition[5] = {1, 1, 1, 1, 1};
        u.LoadXmodel(view.device, ammunition);
    }
    // u.active after LoadXmodel decides whether the load succeeded.
    if (u.active) {
        const std::int32_t side = 0;
        u.initSubsystems(view.device, &side, &unit);
        u.inView = 1;
        unitCount = 1;
        // The ship on show throws no spray or smoke.
        for (unitSprayRecord& r : u.physics.sprayRecords) {
            // Each emitter is removed and its handle set to -1, so nothing later refers to a
            // removed emitter.
            emtSystem.removeEmitter(r.emitter);
            r.emitter = -1;
        }
        for (cUnitFunnel& f : u.devices.funnels) {
            emtSystem.removeEmitter(f.emitter);
            f.emitter = -1;
        }
        emtSystem.removeShipEmitters(0);
        // Every mount at rest before the ship is shown.
        for (cUnitWeapon& w : u.weapons) {
            w.orderedTraverse = w.restTraverse();
            // The rest order is applied in one Update call with a step of 100000, before the first
            // frame is drawn.
            w.Update(100000.0f);
        }
        buildDescription();
        sysFiles.logInfo("COstrevanDlg::loadSelectedUnit", "ship '%s' loaded", unit.shipFileName.c_str());
    } else {
        sysFiles.logError("COstrevanDlg::loadSelectedUnit", "ship '%s' could not be loaded",
                          unit.shipFileName.c_str());
        // A failed load leaves the scheme box empty.
        fillColourSchemes(-1);
    }
    gameCamera.lookAtFocused = gameCamera.moveWithShip = 1;
    // cameraFlag is cleared here even in the state view; updateFrame sets it back from
    // unitStateView on every frame.
    view.cameraFlag = 0;
    timerRunning = true;
    loading = 0;
}

void COstrevanDlg::fillColourSchemes(std::int32_t typeIndex) {
    // The box is emptied first, so a type index of -1 leaves it empty with no selection.
    colourSchemeTexts.clear();
    colourSchemeBox = -1;
    if (typeIndex < 0) return;
    // The box lists the paint schemes of the type on show, in the interface language, and nothing else:
    // an entry is a scheme the ship can wear.
    const unitTechData& type = unitTechLib.get(typeIndex);
    std::string listed;
    // At most kMaxVariants names are listed, even when the type reports more.
    for (int i = 0; i < type.variantCount && i < unitTechData::kMaxVariants; ++i) {
        colourSchemeTexts.push_back(type.variantName(i));
        listed += (i ? ", " : "") + colourSchemeTexts.back();
    }
    if (!colourSchemeTexts.empty())
        colourSchemeBox = std::clamp<int>(colourScheme, 0, int(colourSchemeTexts.size()) - 1);
    sysFiles.logInfo("COstrevanDlg", "colour schemes: %s", sysFiles.logText(listed).c_str());
}

void COstrevanDlg::applyLanguage() {
    // uiLanguage 0 gives the Russian texts, converted by cp; any other value gives English.
    const bool en = uiLanguage != 0;
    controls.ahead = en ? "FWD" : cp("ПРД");
    controls.stop = en ? "STP" : cp("СТП");
    controls.astern = en ? "BWD" : cp("НЗД");
    controls.rudderGroup = en ? "rudder" : cp("руль");
    controls.engineGroup = en ? "move" : cp("ход");
    controls.inWork = en ? "UNFINISHED" : cp("В ДОРАБОТКЕ");
    controls.inUse = en ? "IN USE" : cp("ИСПОЛЬЗУЕТСЯ");
    const cGameOneUnitData& u = viewerShip();
    // The scheme names are re-read for the shown ship's type, so they appear in the new language.
    fillColourSchemes(u.active ? u.techDataIndex : -1);
    languageBox = uiLanguage ? 1 : 0;
}

// ---- messages

void COstrevanDlg::handleMessage(const Message& msg) {
    // Mouse messages that the view takes stop here.
    if (mouseToView(msg)) return;
    switch (msg.kind) {
    case MessageKind::Quit:
    case MessageKind::Close:
        OnClose();
        break;
    case MessageKind::Command:
        clickControl(msg.command);
        break;
    case MessageKind::Size:
        resizeView();
        break;
    case MessageKind::KeyDown: {
        using plat::window::Key;
        // Keys are ignored while a dialog control has the keyboard or the colour dialog is open,
        // so typing does not trigger Escape or Enter.
        if (host.WantsKeyboard() || colorDialog.IsOpen()) break;
        // Escape sets closeRequested through kIdCancel, and Enter loads the highlighted entry
        // through kIdOk.
        if (msg.key == Key::Escape) OnCommand(kIdCancel);
        if (msg.key == Key::Return || msg.key == Key::NumpadEnter) OnCommand(kIdOk);
        break;
    }
    default:
        break;
    }
}

void COstrevanDlg::placed(int id) {
    // The rectangle comes from the last item drawn, so placed must follow that control's draw call
    // directly.
    const plat::window::Rect r = plat::dialog::LastItemRect();
    auto it = controlRects.find(id);
    // An unchanged rectangle is not logged again, so the log records each control only when it
    // appears or moves.
    if (it != controlRects.end() && it->second == r) return;
    controlRects[id] = r;
    sysFiles.logInfo("COstrevanDlg", "control %d at %d,%d %dx%d", id, r.left, r.top, r.width(), r.height());
}

void COstrevanDlg::drawControls() {
    namespace dlg = plat::dialog;
    const plat::window::Rect client = window->GetClientRect();
    // The item height is read each frame, as it can change with the font.
    listItemHeight = dlg::ListItemHeight();

    // The list with the chosen type's title above it.
    dlg::BeginPanel("##ships", {client.left, client.top, viewArea.left, client.bottom});
    dlg::Label(controls.title.c_str());
    placed(kIdTitle);
    // The list fills the panel below the title, less one control height and a 24-pixel margin.
    const float listHeight = float(client.bottom - client.top) - dlg::ControlHeight() - 24.0f;
    const dlg::ListEvent event = dlg::ListBox("##list", listTexts, listHighlight,
                                              float(viewArea.left - client.left) - 16.0f, listHeight);
    placed(kIdShipList);
    // The first entry's top is rounded to whole pixels and logged only when it changes.
    const int firstEntry = int(dlg::ListFirstEntryTop() + 0.5f);
    if (firstEntry != listFirstEntry) {
        listFirstEntry = firstEntry;
        sysFiles.logInfo("COstrevanDlg", "list entries from %d every %.1f", firstEntry,
                         double(listItemHeight));
    }
    if (event != dlg::ListEvent::none)
        sysFiles.logInfo("COstrevanDlg", "list entry %d chosen", listHighlight);
    // Only a double click loads. A single click only moves listHighlight.
    if (event == dlg::ListEvent::doubleClicked && !loading) selectUnit(listHighlight);
    dlg::EndPanel();

    // Two rows of controls above the view.
    dlg::BeginPanel("##controls", {viewArea.left, client.top, client.right, viewArea.top});
    struct box {
        int id;
        const char* label;
        bool* value;
    };
    // CheckBox flips the mark itself, so its handler is called directly here. Command messages go
    // through clickControl, which flips the mark first.
    const box boxes[] = {{kIdOut, "out", &controls.out},
                         {kIdRooms, "rms", &controls.rooms},
                         {kIdWeapons, "wpn", &controls.weapons},
                         {kIdArmour, "arm", &controls.armour},
                         {kIdDevices, "dev", &controls.devices},
                         {kIdPoints, "pts", &controls.points},
                         {kIdNoDeviceShadow, "clr", &controls.noDeviceShadow}};
    for (const box& b : boxes) {
        // The first box starts the row; each later one follows on the same line.
        if (b.id != kIdOut) dlg::SameLine();
        if (dlg::CheckBox(b.label, *b.value)) OnCommand(b.id);
        placed(b.id);
    }
    dlg::SameLine(24.0f);
    // A copy of the index is passed, so onColourSchemeChosen runs only when the user picks an
    // entry.
    int scheme = colourSchemeBox;
    // Wide enough for the longest scheme's name.
    if (dlg::Combo("##scheme", colourSchemeTexts, scheme, dlg::ComboWidthFor(colourSchemeTexts, 130.0f)))
        onColourSchemeChosen(scheme);
    placed(kIdColourScheme);
    dlg::SameLine();
    dlg::LabelCentred(controls.level.c_str(), 60.0f);
    placed(kIdLevel);
    dlg::SameLine();
    if (dlg::Button("bkg")) OnCommand(kIdBackColour);
    placed(kIdBackColour);
    // The language box in the top right corner.
    dlg::SameLineAtRight(56.0f);
    int language = languageBox;
    if (dlg::Combo("##language", languageTexts, language, 56.0f)) onLanguageChosen(language);
    placed(kIdLanguage);

    dlg::BeginGroupBox(controls.engineGroup.c_str());
    // The engine values 0, 1 and 2 are astern, stop and ahead, matching orderEngine.
    if (dlg::RadioButton(controls.astern.c_str(), controls.engine == 0)) OnCommand(kIdEngineAstern);
    placed(kIdEngineAstern);
    dlg::SameLine();
    if (dlg::RadioButton(controls.stop.c_str(), controls.engine == 1)) OnCommand(kIdEngineStop);
    placed(kIdEngineStop);
    dlg::SameLine();
    if (dlg::RadioButton(controls.ahead.c_str(), controls.engine == 2)) OnCommand(kIdEngineAhead);
    placed(kIdEngineAhead);
    dlg::SameLine();
    dlg::LabelCentred(controls.speed.c_str(), 48.0f);
    placed(kIdSpeed);
    dlg::EndGroupBox();
    placed(kIdEngineGroup);
    dlg::SameLine();
    dlg::BeginGroupBox(controls.rudderGroup.c_str());
    // The rudder values 0, 1 and 2 are left, middle and right, matching orderRudder.
    if (dlg::RadioButton("<", controls.rudder == 0)) OnCommand(kIdRudderLeft);
    placed(kIdRudderLeft);
    dlg::SameLine();
    if (dlg::RadioButton("|", controls.rudder == 1)) OnCommand(kIdRudderKeep);
    placed(kIdRudderKeep);
    dlg::SameLine();
    if (dlg::RadioButton(">", controls.rudder == 2)) OnCommand(kIdRudderRight);
    placed(kIdRudderRight);
    dlg::EndGroupBox();
    placed(kIdRudderGroup);
    dlg::SameLine();
    if (dlg::CheckBox("anim", controls.animation)) OnCommand(kIdAnimation);
    placed(kIdAnimation);
    dlg::SameLine();
    if (dlg::CheckBox("sea", controls.sea)) OnCommand(kIdSea);
    placed(kIdSea);
    dlg::EndPanel();

    // The colour dialog is drawn every frame while it is open, and its choice is applied on the
    // frame it is confirmed.
    std::uint32_t colour = viewerBackColor;
    if (colorDialog.Draw(colour)) onBackColorChosen(colour);
}

// ---- handlers

void COstrevanDlg::setStateMode(int box, bool on) {
    // Any id other than rooms, armour or weapons selects the devices mode.
    const int mode = box == kIdRooms     ? kStateRooms
                     : box == kIdArmour  ? kStateArmour
                     : box == kIdWeapons ? kStateWeapons
                                         : kStateDevices;
    // Turning a mode on clears the others, so at most one mode is set. Rooms then armour leaves
    // only armour. Turning a mode off clears all of them and leaves the state view.
    std::fill(std::begin(stateViewModes), std::end(stateViewModes), std::uint8_t(0));
    stateViewModes[mode] = on ? 1 : 0;
    unitStateView = on ? 1 : 0;
    view.cameraFlag = unitStateView;
    boxesFromFlags();
}

void COstrevanDlg::logOrder(const char* what) {
    const cGameOneUnitData& u = viewerShip();
    if (!u.active) return;
    // Heading is converted from radians to degrees, and speed from metres a second to knots: 5 m/s
    // logs as 9.7 kn.
    sysFiles.logInfo("COstrevanDlg", "order %s: ship at %.1f, %.1f heading %.1f speed %.1f kn", what,
                     double(u.position.x), double(u.position.z), double(u.physics.heading * 180.0f / kPi),
                     double(u.physics.speed * kKnotsPerMetreSecond));
}

void COstrevanDlg::orderEngine(int engine) {
    // The radio button follows the order even when no ship is loaded.
    controls.engine = engine;
    cGameOneUnitData& u = viewerShip();
    if (!u.active) return;
    // Ahead or astern with every boiler at full steam; stopped with the fires banked.
    u.devices.setBoilerLevels(engine == 1 ? 0.0f : 1.0f);
    // Ahead and astern order the ship's own top speeds; stop orders 0.
    const float speed = engine == 2 ? u.physics.maxSpeedAhead : engine == 0 ? u.physics.maxSpeedAstern : 0.0f;
    u.setSpeedOrder(&speed);
    logOrder(engine == 2 ? "ahead" : engine == 0 ? "astern" : "stop");
}

void COstrevanDlg::orderRudder(int rudder) {
    controls.rudder = rudder;
    cGameOneUnitData& u = viewerShip();
    if (!u.active) return;
    // The ship's own course order keeps its courses in [0, 2 pi).
    const float heading = u.physics.heading;
    // Left and right order a course a quarter turn from the current heading, not from the previous
    // order. Each further click turns another 90 degrees: from heading 0, left orders -pi/2.
    u.setCourseOrder(rudder == 0 ? heading - kPi / 2 : rudder == 2 ? heading + kPi / 2 : heading);
    logOrder(rudder == 0 ? "port" : rudder == 2 ? "starboard" : "steady");
}

void COstrevanDlg::clickControl(int id) {
    // A box changes its mark before its handler runs, as when it is clicked.
    const std::pair<int, bool*> boxes[] = {{kIdOut, &controls.out},
                                           {kIdRooms, &controls.rooms},
                                           {kIdWeapons, &controls.weapons},
                                           {kIdArmour, &controls.armour},
                                           {kIdDevices, &controls.devices},
                                           {kIdPoints, &controls.points},
                                           {kIdNoDeviceShadow, &controls.noDeviceShadow},
                                           {kIdAnimation, &controls.animation},
                                           {kIdSea, &controls.sea}};
    // Ids that are not boxes pass through unchanged to OnCommand.
    for (const auto& [box, mark] : boxes)
        if (box == id) *mark = !*mark;
    OnCommand(id);
}

void COstrevanDlg::OnCommand(int id) {
    sysFiles.logInfo("COstrevanDlg", "control %d used", id);
    switch (id) {
    case kIdRooms:
    case kIdArmour:
    case kIdWeapons:
    case kIdDevices: {
        // A state box's mark has already changed when this runs, so it gives the new state.
        const bool on = id == kIdRooms     ? controls.rooms
                        : id == kIdArmour  ? controls.armour
                        : id == kIdWeapons ? controls.weapons
                                           : controls.devices;
        setStateMode(id, on);
        view.setInfoText(nullptr);
        break;
    }
    case kIdOut:
        // Checking out leaves the state view and clears every mode and the points. Unchecking it
        // enters the state view with whatever modes are set, possibly none.
        if (controls.out) {
            unitStateView = 0;
            std::fill(std::begin(stateViewModes), std::end(stateViewModes), std::uint8_t(0));
            pointsFlag = 0;
        } else {
            unitStateView = 1;
        }
        view.cameraFlag = unitStateView;
        boxesFromFlags();
        view.setInfoText(nullptr);
        break;
    case kIdPoints:
        // The state view stays on while points or any mode is on, and goes off when none are.
        pointsFlag = controls.points ? 1 : 0;
        unitStateView =
            pointsFlag || stateViewModes[0] || stateViewModes[1] || stateViewModes[2] || stateViewModes[3]
                ? 1
                : 0;
        view.cameraFlag = unitStateView;
        break;
    case kIdNoDeviceShadow:
        deviceShadowOff = controls.noDeviceShadow ? 1 : 0;
        break;
    case kIdAnimation:
        // The flag is toggled here and the box is copied from it, so the two end up the same.
        gunAnimation = gunAnimation ? 0 : 1;
        controls.animation = gunAnimation != 0;
        break;
    case kIdSea:
        seaOn = seaOn ? 0 : 1;
        // The view's sea, the ship's heights and the emitters' heights are switched together.
        view.seaShown = seaOn;
        controls.sea = seaOn != 0;
        // The ship rides the waves that are shown, and lies on a calm sea otherwise.
        unitSeaHeights = seaOn ? seaUnderShips : calmSea;
        emtSystem.seaHeightAt = seaOn ? seaUnderEmitters : nullptr;
        break;
    case kIdRudderLeft:
        orderRudder(0);
        break;
    case kIdRudderKeep:
        orderRudder(1);
        break;
    case kIdRudderRight:
        orderRudder(2);
        break;
    case kIdEngineAhead:
        orderEngine(2);
        break;
    case kIdEngineAstern:
        orderEngine(0);
        break;
    case kIdEngineStop:
        orderEngine(1);
        break;
    case kIdBackColour:
        // Opens with the view's current colour; the choice comes back through drawControls.
        colorDialog.Open(uiLanguage ? "Back color" : cp("Цвет фона"), view.backColor, "OK",
                         uiLanguage ? "Cancel" : cp("Отмена"));
        break;
    case kIdOk:
        // A load started from Enter is skipped while another load runs.
        if (!loading) selectUnit(listHighlight);
        break;
    case kIdCancel:
        // Only sets the request; the dialog closes elsewhere.
        closeRequested = true;
        break;
    default:
        break;
    }
}

void COstrevanDlg::onColourSchemeChosen(int selection) {
    // Negative selections become scheme 0. The ship is rebuilt from the start, with speed and
    // heading back at zero.
    colourScheme = std::max(selection, 0);
    loadSelectedUnit();
}

void COstrevanDlg::onLanguageChosen(int selection) {
    // The box takes the selection first. Picking the current language, or a value outside 0..1,
    // changes nothing else.
    languageBox = selection;
    if (selection == uiLanguage || selection < 0 || selection > 1) return;
    uiLanguage = std::uint8_t(selection);
    saveViewerSettings(kViewerLanguageUnitViewer);
    // The list, the texts and the boxes in the new language; the ship on show stays as she goes, engines,
    // rudder, paint and all.
    relabelUnitList();
    applyLanguage();
    // The description is rebuilt only for a loaded ship.
    if (viewerShip().active) buildDescription();
    sysFiles.logInfo("COstrevanDlg", "language %s", getLanguageCode(uiLanguage));
}

void COstrevanDlg::onBackColorChosen(std::uint32_t argb) {
    // The alpha is forced opaque: 0x00336699 is stored as 0xff336699.
    viewerBackColor = 0xff000000u | argb;
    saveViewerSettings(kViewerBackColor);
    view.setBackColor(viewerBackColor);
}

// ---- frame

void COstrevanDlg::OnTimer() {
    if (!view.device) return;
    // During a load or before the view is ready, only the present runs, so the controls stay
    // drawn.
    if (!timerRunning || !viewReady) {
        view.device->Present(); // the controls still show
        return;
    }
    updateFrame();
    renderFrame();
}

void COstrevanDlg::updateFrame() {
    // frameBusy keeps a nested call from stepping the frame twice.
    if (frameBusy) return;
    frameBusy = true;
    const float dt = view.frameMove();
    // The emitters and the wind advance even when no ship is loaded.
    emtSystem.update(dt);
    gameEnvironment.UpdateWind(dt);
    cGameOneUnitData& u = viewerShip();
    if (u.active) {
        for (cUnitWeapon& w : u.weapons) {
            if (gunAnimation) {
                // Each mount swings from one end of its first arc to the other.
                const float a = w.arcs[0], b = w.arcs[1];
                // With arcs a=-1 and b=1: an order at a waits until the mount reaches a, then
                // becomes b. An order at b waits for b, then becomes a. Any other order, such as
                // the rest position, is replaced by b first. When a equals b, the order stays at
                // a.
                if (w.orderedTraverse == a) {
                    if (w.traverse == a && a != b) w.orderedTraverse = b;
                } else if (w.orderedTraverse != b) {
                    w.orderedTraverse = b;
                } else if (w.traverse == b) {
                    w.orderedTraverse = a;
                }
            } else {
                // With the animation off, every mount is ordered back to rest on every frame.
                w.orderedTraverse = w.restTraverse();
            }
        }
        // The mounts turn towards their orders in the ship's own weapon step.
        const float one = 1.0f;
        // The ship's movement is stepped with the frame's dt and a factor of 1.
        u.updateMovement(view.device, &dt, &one);
        view.cameraFlag = unitStateView;
        char speed[1024];
        // The speed box shows knots to one decimal: 5 m/s shows "9.7".
        formatText1024(speed, "%0.1f", double(u.physics.speed * kKnotsPerMetreSecond));
        controls.speed = speed;
        u.updateBowSpray(&dt);
        u.emitFunnelSmoke(&dt);

        // The camera follows the ship: the eye moves as far as the point it looks at.
        float aim[3];
        u.getCameraTarget(aim);
        const dx::Vector3 target(aim[0], aim[1], aim[2]);
        dx::Vector3 eye = gameCamera.eye;
        // The eye moves by the target's shift. A target moving from (0,5,0) to (3,5,0) moves the
        // eye by (3,0,0), keeping the viewing angle.
        if (gameCamera.moveWithShip) eye += target - gameCamera.target;
        gameCamera.SetView(eye, target, gameCamera.up);

        if (viewerShadowsOn && u.model) {
            dx::Vector3 corners[8];
            const gameModelLod* m = u.model->model;
            // The shadow frustum is fitted around eight corners of the ship: the model's root box
            // in world space, or else the ship's own box.
            if (m && m->roots[0]) {
                for (int i = 0; i < 8; ++i)
                    corners[i] = dx::Vec3TransformCoord(m->roots[0]->boxCorners[i], u.worldMatrix);
            } else {
                const float* b = u.boundingBox;
                for (int i = 0; i < 8; ++i)
                    corners[i] = dx::Vector3(b[i & 1 ? 3 : 0], b[i & 2 ? 4 : 1], b[i & 4 ? 5 : 2]);
            }
            // Preset 7 supplies the near plane and field of view for the fit.
            const cameraPreset& p = gameCamera.GetViewport(7);
            const cGameEnvironment& env = gameEnvironment;
            const dx::Vector3 light(env.sunDirection[0], env.sunDirection[1], env.sunDirection[2]);
            // The frustum reaches 50 units past the distance from eye to target.
            const float reach = dx::Vec3Length(gameCamera.eye - gameCamera.target) + 50.0f;
            shadowMap.FitLightFrustum(light, gameCamera.target, gameCamera.eye, p.nearPlane, reach,
                                      p.fieldOfView, gameCamera.aspectRatio, gameCamera.projection, 8,
                                      corners);
        }
    }
    frameBusy = false;
}

namespace {

// What the ships' drawing reads of the frame: the light, the fog, the camera and the view switches.
void setShipDrawState() {
    const cGameEnvironment& env = gameEnvironment;
    for (int i = 0; i < 3; ++i)
        modelScene.sunColor[i] = env.sunColor[i];
    modelScene.intensity = env.lightLevel;
    modelScene.ambientFactor = env.ambientTerm;
    modelScene.wireframe = 0;
    modelScene.unitStateView = unitStateView;
    modelScene.showCompartments = stateViewModes[kStateRooms];
    modelScene.showWeapons = stateViewModes[kStateWeapons];
    modelScene.showDevices = stateViewModes[kStateDevices];
    modelScene.showArmour = stateViewModes[kStateArmour];
    // The same switches go to both modelScene and unitDraw. passKind 0 is the normal pass, while
    // drawShadow uses 3.
    unitDraw.passKind = 0;
    unitDraw.unitStateView = unitStateView;
    unitDraw.showCompartments = stateViewModes[kStateRooms];
    unitDraw.showWeapons = stateViewModes[kStateWeapons];
    unitDraw.showDevices = stateViewModes[kStateDevices];
    unitDraw.showArmour = stateViewModes[kStateArmour];
    cEffect& e = effNormalMap;
    // Without a valid normal-map effect, only the switches are set and no effect parameters are
    // written.
    if (!e.effect || !e.valid) return;
    e.effect->SetMatrix(effMainMeshParams.matViewProj, &gameCamera.viewProj);
    float colour[4] = {0, 0, 0, 1};
    env.GetFogColor(colour);
    e.effect->SetVector(effMainMeshParams.fvFogColor, colour);
    float fogStart = 0, fogK = 0;
    env.GetFogRange(fogStart, fogK, std::uint8_t(0));
    const float fog[4] = {fogStart, fogK, 0, 0};
    e.effect->SetVector(effMainMeshParams.fvFogParams, fog);
    e.effect->SetFloat(effMainMeshParams.fDepth, env.waveHeightCopy);
    e.effect->SetFloat(effMainMeshParams.fWaterViewDepth, env.GetAmbientLevel());
    // The ship receives shadows only with shadows on and outside the state view, the same
    // condition under which renderFrame draws the shadow map.
    shadowMap.SetReceiverParameters(e, viewerShadowsOn != 0 && !unitStateView);
}

} // namespace

void COstrevanDlg::renderFrame() {
    // renderBusy keeps a nested call from starting a second scene.
    if (renderBusy || !viewReady || !view.device) return;
    renderBusy = true;
    // When the scene cannot begin, the frame is still presented.
    if (!view.sceneBegin()) {
        view.device->Present();
        renderBusy = false;
        return;
    }
    cGameOneUnitData& u = viewerShip();
    if (u.active) {
        // The level text is rewritten only when the drawn level changes: level 2 shows "LOD2".
        if (u.model && u.model->lod != shownLevel) {
            shownLevel = u.model->lod;
            char text[1024];
            formatText1024(text, "LOD%i", int(shownLevel));
            controls.level = text;
        }
        // The state view uses mesh effect state 5 and draws no shadow. The outside look fills the
        // shadow map first, then uses state 0.
        if (unitStateView) {
            view.setMeshEffectState(5);
        } else {
            drawShadow();
            view.setMeshEffectState(0);
        }
        setShipDrawState();
        // The ship is drawn twice, with the pass flag false and then true.
        const bool passes[2] = {false, true};
        for (const bool& pass : passes)
            u.Render(view.device, &pass);
    }
    // The description is drawn even with no ship, and is empty after a failed load.
    view.font->DrawText(10.0f, 40.0f, 0xffffffffu, description.c_str(), fontShadow | fontBackShadow,
                        0xff101010u, 1.0f);
    if (u.active) {
        // A hidden type shows the orange "unfinished" label; any other loaded type shows the green
        // "in use" one, centred at half the view's width.
        const bool unfinished = u.techDataIndex >= 0 && unitTechLib.get(u.techDataIndex).hidden;
        view.font->DrawText(float(view.viewWidth) * 0.5f, 20.0f, unfinished ? 0xffff8000u : 0xff00ff00u,
                            unfinished ? controls.inWork.c_str() : controls.inUse.c_str(),
                            fontShadow | fontBackShadow | fontCentreX, 0xff101010u, 1.5f);
    }
    view.sceneEnd();
    renderBusy = false;
}

void COstrevanDlg::drawShadow() {
    cGameOneUnitData& u = viewerShip();
    if (!viewerShadowsOn || !u.active || !view.device) return;
    plat::gfx::Device* device = view.device;
    // A failure is logged once. The flag is cleared when the map next works, so a later failure is
    // logged again.
    if (!view.restoreShadowMap()) {
        if (!shadowFailureLogged) sysFiles.logError("COstrevanDlg::drawShadow", "%s", "ERROR: psRT == NULL");
        shadowFailureLogged = true;
        return;
    }
    view.setMeshEffectState(3);
    renderStates.SetAlphaBlend(false, false, 0);
    const dx::Matrix identity = dx::MatrixIdentity();
    // The world, view and projection are set to the light's for the casters. The camera's view and
    // projection are restored at the end, whichever way it goes.
    device->SetTransform(plat::gfx::TS_WORLD, &identity);
    device->SetTransform(plat::gfx::TS_VIEW, &shadowMap.frustum.lightView);
    device->SetTransform(plat::gfx::TS_PROJECTION, &shadowMap.frustum.lightProjection);
    unitDraw.passKind = 3;
    if (!shadowMap.BeginCasters(device)) {
        if (!shadowFailureLogged) sysFiles.logError("COstrevanDlg::drawShadow", "%s", "ERROR: psRT == NULL");
        shadowFailureLogged = true;
    } else {
        shadowFailureLogged = false;
        renderStates.SetClipPlane(false, 0);
        // The "clr" box turns off the devices' visual parts in the shadow; the hull and mounts
        // always cast.
        const bool hull = true, mounts = true, visuals = deviceShadowOff == 0, opaque = true;
        u.RenderShadow(device, &hull, nullptr, nullptr, &mounts, &visuals, &opaque);
        shadowMap.EndCasters(device);
    }
    // passKind goes back to 0 before the normal pass reads it.
    unitDraw.passKind = 0;
    device->SetTransform(plat::gfx::TS_VIEW, &gameCamera.view);
    device->SetTransform(plat::gfx::TS_PROJECTION, &gameCamera.projection);
}

void COstrevanDlg::OnClose() {
    // ended makes every call after the first do nothing, which the destructor relies on.
    if (ended) return;
    timerRunning = false;
    // The ship is cleared while the device still exists, before the view releases it.
    viewerShip().Clear();
    unitCount = 0;
    // Nothing reads the sea once it is gone.
    if (calmSea) unitSeaHeights = calmSea;
    emtSystem.seaHeightAt = nullptr;
    // The dialog host is detached before the view releases the device.
    host.Detach();
    view.releaseDevice();
    viewReady = 0;
    ended = true;
}
