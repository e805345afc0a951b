// The ship library: the types and weapons that have models, sorted by nation, type and name.
#include "game/ui/gameScreenLibView.h"

#include <utility>

#include "common/core/cSysFiles.h"
#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/engine/gameD3Dfont.h"
#include "common/ships/libWeapons.h"
#include "common/ships/unitTechData.h"

namespace {

// A model name read from data is joined into a path: it must stay a plain name inside the folder.
bool plainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

constexpr std::uint32_t kTextColour = 0xFFFFFF00u, kShadowColour = 0xFF101010u;
constexpr std::uint32_t kTextFlags = 0x1808u;

// An entry of nation 0 passes every filter, and filter 0 passes every entry; with filter 3,
// entries of nations 0 and 3 are kept and those of nation 5 are dropped.
bool passesFilter(std::uint32_t nation, std::uint8_t filter) {
    return filter == 0 || nation == 0 || nation == filter;
}

} // namespace

// The qualified call releases the base's objects and the list when the screen is destroyed; inside
// a destructor the call would stop at this class anyway.
gameScreenLibView::~gameScreenLibView() {
    gameScreenLibView::ReleaseDeviceObjects();
}

void gameScreenLibView::Create(plat::gfx::Device* dev, plat::gfx::Sprite* newSprite, gameD3Dfont* large,
                               gameD3Dfont* medium, gameD3Dfont* small, std::uint32_t colour,
                               std::int32_t width, std::int32_t height, const char* picture) {
    gameScreenBase::Create(dev, newSprite, large, medium, small, colour, width, height, picture);
    device = dev;
    // The list sits at the left edge, 150 wide and as tall as the screen; Resize creates it again
    // with the same values.
    list.CreateAt(dev, 0.0f, 0.0f, 150.0f, float(height), 18.0f, false);
    // Kind 0 with filter 0 opens the page on the ship types of every nation.
    FillList(0, 0);
}

void gameScreenLibView::BuildList() {
    // Both arrays are emptied first, so a new filter or a second build never keeps old entries.
    weaponEntries.clear();
    shipEntries.clear();
    for (const auto& [id, weapon] : weaponLib.weapons) {
        // A model named "none" and any name that would leave the models folder are skipped before
        // the file check.
        if (!plainName(weapon.modelName) || weapon.modelName == "none") continue;
        if (!passesFilter(std::uint32_t(weapon.nationId), nationFilter)) continue;
        // Where the mounts load their models from, so the list holds the weapons a ship can show.
        if (cSysFiles::fileExists(sysFiles.weaponModelsFolder + weapon.modelName + ".x"))
            weaponEntries.push_back(id);
    }
    std::vector<std::string> files;
    listSubfolders(sysFiles.dataFolder, "*.dtx", files);
    // Only classes whose name contains this UI text are listed.
    const std::string nameFilter = getUIText(205);
    for (const std::string& file : files) {
        // Drops the four-character ".dtx" extension, so "brig.dtx" loads as "brig"; a name of four
        // characters or fewer is passed whole.
        const std::string base = file.size() > 4 ? file.substr(0, file.size() - 4) : file;
        unitTechData t;
        t.LoadInfo(base);
        if (!plainName(t.modelName)) continue;
        const std::uint8_t nation = getNationId(t.nationName.c_str());
        if (!passesFilter(nation, nationFilter)) continue;
        if (t.className().find(nameFilter) == std::string::npos) continue;
        const std::string model = sysFiles.unitModelsFolder + t.modelName;
        // A ship is kept when either its "_l1.x" model or its plain ".x" model exists.
        if (!cSysFiles::fileExists(model + "_l1.x") && !cSysFiles::fileExists(model + ".x")) continue;
        item entry;
        entry.fileName = t.fileName;
        entry.shipTypeId = getShipTypeId(t.typeName.c_str());
        entry.nationId = nation;
        // A known ship type shows its abbreviation and the class name in quotes; type id 0 shows
        // the class name alone.
        entry.displayName =
            entry.shipTypeId != 0 ? t.typeAbbrev + "\"" + t.className() + "\"" : t.className();
        shipEntries.push_back(std::move(entry));
    }
    // Weapons order by nation, then kind, then smaller calibre first, and at equal calibre the one
    // with more barrel positions first.
    auto weaponBefore = [](std::uint32_t a, std::uint32_t b) {
        const weaponRec &wa = weaponLib.getWeapon(a), &wb = weaponLib.getWeapon(b);
        if (wa.nationId != wb.nationId) return wa.nationId < wb.nationId;
        if (wa.kind != wb.kind) return wa.kind < wb.kind;
        const float ca = weaponLib.getBarrel(std::uint32_t(wa.barrelId)).calibre,
                    cb = weaponLib.getBarrel(std::uint32_t(wb.barrelId)).calibre;
        if (ca != cb) return ca < cb;
        return wa.barrelPositions.size() > wb.barrelPositions.size();
    };
    // Each pass p swaps forward any later entry that sorts before slot p, so slot p ends with the
    // first of the remaining entries.
    for (std::size_t p = 0; p + 1 < weaponEntries.size(); ++p)
        for (std::size_t q = p + 1; q < weaponEntries.size(); ++q)
            if (weaponBefore(weaponEntries[q], weaponEntries[p]))
                std::swap(weaponEntries[p], weaponEntries[q]);
    // Ships order by nation, then type id, then display name.
    auto shipBefore = [](const item& a, const item& b) {
        if (a.nationId != b.nationId) return a.nationId < b.nationId;
        if (a.shipTypeId != b.shipTypeId) return a.shipTypeId < b.shipTypeId;
        return a.displayName.compare(b.displayName) < 0;
    };
    for (std::size_t p = 0; p + 1 < shipEntries.size(); ++p)
        for (std::size_t q = p + 1; q < shipEntries.size(); ++q)
            if (shipBefore(shipEntries[q], shipEntries[p])) std::swap(shipEntries[p], shipEntries[q]);
}

int gameScreenLibView::FillList(std::uint8_t kind, std::uint8_t nation) {
    listKind = kind;
    // Only kind 0 shows ships; any other kind lists the weapons.
    shipsShown = kind == 0 ? 1 : 0;
    nationFilter = nation;
    BuildList();
    // Refilled from empty: a second fill never repeats lines.
    list.Clear();
    // The old selection is cleared before the new lines, since its index may not exist in them.
    selectedEntry = -1;
    if (shipsShown) {
        for (const item& e : shipEntries)
            list.AddLine(fontMedium, e.displayName.c_str());
        showFirstEntry();
        return int(shipEntries.size());
    }
    for (std::uint32_t id : weaponEntries)
        list.AddLine(fontMedium, weaponLib.getWeapon(id).name().c_str());
    showFirstEntry();
    return int(weaponEntries.size());
}

void gameScreenLibView::showFirstEntry() {
    // The list opens at its top with the first entry chosen, not scrolled to the last line it was given.
    list.Select(0);
    selectedEntry = list.selected;
}

// Nothing is rebuilt before Create or RestoreDeviceObjects has stored a device.
void gameScreenLibView::Resize(std::int32_t width, std::int32_t height) {
    gameScreenBase::Resize(width, height);
    if (device) list.CreateAt(device, 0.0f, 0.0f, 150.0f, float(height), 18.0f, false);
}

bool gameScreenLibView::HandleInput(const plat::window::Message& msg, int*, std::int32_t x, std::int32_t y,
                                    std::int32_t wheel, std::uint8_t* over, std::uint8_t* dragging) {
    using plat::window::Key;
    using plat::window::MessageKind;
    // Up moves the selection one line back and Down one line on; any other key does nothing, and
    // the screen never reports itself finished.
    if (msg.kind == MessageKind::KeyDown) {
        if (msg.key == Key::Up || msg.key == Key::Down) {
            list.Select(list.selected + (msg.key == Key::Up ? -1 : 1));
            selectedEntry = list.selected;
        }
        return false;
    }
    // selectedEntry changes only when the list reports that it handled the mouse message.
    if (list.HandleMouse(msg, x, y, wheel, over, dragging)) selectedEntry = list.selected;
    return false;
}

void gameScreenLibView::Render(plat::gfx::Device* device) {
    RenderScreen(device, fontSmall);
}

void gameScreenLibView::RenderScreen(plat::gfx::Device* device, gameD3Dfont* font) {
    // Without a device nothing is drawn, not even the background.
    if (!device) return;
    RenderBegin(device);
    list.Render(device, font, sprite);
    // The page's name and the way back, as on the other menu pages.
    const float middle = float(screenRect.right - screenRect.left) / 2.0f;
    if (fontLarge) {
        const std::string title = getUIText(243);
        fontLarge->DrawText(middle, 15.0f, kTextColour, title.c_str(), kTextFlags, kShadowColour, 1.0f);
    }
    if (fontMedium) {
        const std::string hint = getUIText(301);
        // The hint sits 40 above the bottom of the screen.
        fontMedium->DrawText(middle, float(screenRect.bottom) - 40.0f, kTextColour, hint.c_str(), kTextFlags,
                             kShadowColour, 1.0f);
    }
    RenderEnd(device);
}

void gameScreenLibView::ReleaseDeviceObjects() {
    gameScreenBase::ReleaseDeviceObjects();
    list.Release();
}

void gameScreenLibView::RestoreDeviceObjects(plat::gfx::Device* dev, plat::gfx::Sprite* newSprite,
                                             gameD3Dfont* large, gameD3Dfont* medium, gameD3Dfont* small) {
    // The base restores first so its device and fonts are in place when the list is restored.
    gameScreenBase::RestoreDeviceObjects(dev, newSprite, large, medium, small);
    device = dev;
    list.Restore(dev);
}

void gameScreenLibView::InvalidateDeviceObjects() {
    // The list is invalidated before the base, the reverse of the restore order.
    list.Invalidate();
    gameScreenBase::InvalidateDeviceObjects();
}
