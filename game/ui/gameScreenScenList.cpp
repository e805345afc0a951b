// The scenario list: labels and descriptions of the scenario files, the default scenario, and starting.
#include "game/ui/gameScreenScenList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/gameD3Dfont.h"
#include "game/ui/screenText.h"
#include "platform/gfx/Sprite.h"

namespace {

// Colour, shadow and flag values passed to DrawText for the title and the caption.
constexpr std::uint32_t kTextColour = 0xFFFFFF00u, kShadowColour = 0xFF101010u;
constexpr std::uint32_t kTextFlags = 0x1808u;

} // namespace

gameScreenScenList::~gameScreenScenList() {
    gameScreenScenList::ReleaseDeviceObjects();
}

// The picture argument is ignored; this screen always uses its own background. fileNames,
// scenarioRecords, readWhole and the list lines run in parallel: index i of each is the same
// scenario file.
void gameScreenScenList::Create(plat::gfx::Device* dev, plat::gfx::Sprite* newSprite, gameD3Dfont* large,
                                gameD3Dfont* medium, gameD3Dfont* small, std::uint32_t colour, std::int32_t w,
                                std::int32_t h, const char*) {
    gameScreenBase::Create(dev, newSprite, large, medium, small, colour, w, h, "back_menus.tga");
    device = dev;
    fileNames.clear();
    scenarioRecords.clear();
    readWhole.clear();
    scenarioList.Clear();
    descriptionList.Clear();
    width = float(w), height = float(h), halfWidth = width / 2.0f, halfHeight = height / 2.0f;
    captionX = halfWidth - 225.0f, captionY = 60.0f;
    startButton.visible = backButton.visible = defaultButton.visible = 0;
    // If listing fails or finds nothing, the screen is left with empty lists and hidden buttons;
    // Resize and the mouse branch of HandleInput check fileNames for this.
    if (listSubfolders(sysFiles.scensFolder, "*.scn", fileNames) < 0 || fileNames.empty()) {
        fileNames.clear();
        return;
    }
    // Must come before AddLine, because the lists are created here.
    layOut();
    for (const std::string& name : fileNames) {
        scenarioRecords.emplace_back();
        // A file that cannot be read keeps its line; its description says what is wrong with it.
        readWhole.push_back(scenarioRecords.back().scnLoadInfo(sysFiles.scensFolder + name));
    }
    for (int i = 0; i < int(fileNames.size()); ++i)
        scenarioList.AddLine(medium, scenarioLabel(i).c_str());
    scenarioList.Select(defaultScenario);
    chosenScenario = defaultScenario >= 0 && defaultScenario < int(fileNames.size()) ? defaultScenario : 0;
    scenarioList.Select(chosenScenario);
    showDescription();

    const std::string back = getUIText(163), backTip = getUIText(165), start = getUIText(162),
                      startTip = getUIText(164), def = getUIText(172), defTip = getUIText(173);
    backButton.CreateMenuButton(dev, 0.0f, 0.0f, 4, back.c_str(), true, true, backTip.c_str(), 0.0f, 0.0f);
    startButton.CreateMenuButton(dev, 0.0f, 0.0f, 4, start.c_str(), true, true, startTip.c_str(), 0.0f, 0.0f);
    defaultButton.CreateMenuButton(dev, 0.0f, 0.0f, 7, def.c_str(), false, true, defTip.c_str(), 0.0f, 0.0f);
    // The buttons are made at the origin and only then given their places.
    placeButtons();
}

void gameScreenScenList::layOut() {
    captionX = halfWidth - 225.0f, captionY = 60.0f;
    // Lists made again for a new size keep their lines.
    const float r = fontRowHeight(fontMedium);
    scenarioList.CreateAt(device, halfWidth - 350.0f, 80.0f, 250.0f,
                          height - 230.0f - std::fmod(height - 250.0f, r), r, false);
    float bottom = scenarioList.listArea.bottom + 64.0f;
    // Pushes bottom down so that bottom - 100 is a whole number of rows. For example, with rows of
    // 16 a bottom of 590 leaves 490, remainder 10, so bottom becomes 596; a bottom of 580 leaves
    // 480 and stays.
    const float rest = std::fmod(bottom - 80.0f - 20.0f, r);
    if (rest != 0.0f) bottom += r - rest;
    descriptionList.CreateInRect(device, halfWidth - 80.0f, halfWidth + 350.0f, 80.0f, bottom, r, true);
    buttonsX = halfWidth - 225.0f;
    buttonsY = bottom - 30.0f;
}

// Back sits 64 to the left of the row centre and Start 64 to the right; Default sits centred 32
// above them. All three share one tooltip spot.
void gameScreenScenList::placeButtons() {
    const float tipX = buttonsX - 124.0f, tipY = buttonsY + 34.0f;
    backButton.SetCentre(buttonsX - 64.0f, buttonsY + 16.0f);
    startButton.SetCentre(buttonsX + 64.0f, buttonsY + 16.0f);
    defaultButton.SetCentre(buttonsX, buttonsY - 16.0f);
    for (cGameUIbutton* b : {&backButton, &startButton, &defaultButton})
        b->SetTooltipPos(tipX, tipY);
}

void gameScreenScenList::Resize(std::int32_t w, std::int32_t h) {
    gameScreenBase::Resize(w, h);
    width = float(w), height = float(h), halfWidth = width / 2.0f, halfHeight = height / 2.0f;
    // The lists and buttons follow the new size; a screen without scenarios has neither.
    captionX = halfWidth - 225.0f;
    // The device is set only by Create or Restore, so before either of them nothing is laid out.
    if (fileNames.empty() || !device) return;
    layOut();
    placeButtons();
}

// Builds "(*)" or two spaces, then the name, then " #" when the record's scenarioFlag0 is set. The
// name is the description up to the first ". " or line break, with a trailing dot removed. For
// example, index 2 as the default with "Action off the cape. Two squadrons..." gives "(*)Action
// off the cape".
std::string gameScreenScenList::scenarioLabel(int i) const {
    const bool known = i >= 0 && i < int(scenarioRecords.size());
    const bool header = known && scenarioRecords[std::size_t(i)].scenarioFlag0;
    std::string label = i == defaultScenario ? "(*)" : "  ";
    // The battle's own name: its description's first sentence (a scenario file holds no name of its own),
    // in the UI language; the file's number only when there is no description.
    std::string name;
    if (known && !scenarioRecords[std::size_t(i)].descriptionLines.empty()) {
        name = scenarioRecords[std::size_t(i)].description();
        // npos is the largest size_t, so min picks whichever stop was found; if neither was found,
        // the name stays whole.
        const std::size_t end = std::min(name.find(". "), name.find_first_of("\r\n"));
        if (end != std::string::npos) name.resize(end);
        if (!name.empty() && name.back() == '.') name.pop_back();
    }
    if (name.empty()) {
        char text[32];
        // "scn%03d" turns index 3 into "scn003".
        std::snprintf(text, sizeof text, "scn%03d", i);
        name = text;
    }
    return label + name + (header ? " #" : "");
}

void gameScreenScenList::showDescription() {
    descriptionList.Clear();
    if (chosenScenario < 0 || chosenScenario >= int(scenarioRecords.size())) return;
    const cGameScenario& record = scenarioRecords[std::size_t(chosenScenario)];
    const bool whole = std::size_t(chosenScenario) < readWhole.size() && readWhole[std::size_t(chosenScenario)];
    // A file read whole shows its title text. A damaged one shows text 300, the file name and the
    // load error on separate lines.
    const std::string text = withListLineEnds(
        whole ? record.title() : getUIText(300) + "\n" + fileNames[std::size_t(chosenScenario)] + "\n" + record.loadError);
    descriptionList.AddWrappedText(fontMedium, text.c_str());
    // Shows the description from its top.
    descriptionList.Select(0);
}

void gameScreenScenList::choose(int index) {
    // Choosing the same line again does nothing, so the description is not rebuilt.
    if (index == chosenScenario) return;
    chosenScenario = index;
    showDescription();
    // Default can be pressed only while the chosen line is not already the default.
    defaultButton.SetEnabled(chosenScenario != defaultScenario);
    defaultButton.UpdateAtlasCell();
}

// Returns true only when the chosen file loaded into the global scenario. On a failed load it
// writes screenCommandLoadFailed and returns false, so the screen stays.
bool gameScreenScenList::startChosen(int* command) {
    if (chosenScenario < 0 || chosenScenario >= int(fileNames.size())) return false;
    // The file listed here, never a name read from a file's contents.
    if (gameScenario.scnLoadDataScnFile(sysFiles.scensFolder + fileNames[std::size_t(chosenScenario)]))
        return true;
    // The player is told what is wrong with the file (the application clears its name: a half-read
    // scenario never counts as chosen).
    if (command) *command = screenCommandLoadFailed;
    return false;
}

bool gameScreenScenList::HandleInput(const plat::window::Message& msg, int* command, std::int32_t x, std::int32_t y,
                                     std::int32_t wheel, std::uint8_t* over, std::uint8_t* dragging) {
    using plat::window::Key;
    using plat::window::MessageKind;
    if (over) *over = 1;
    if (msg.kind == MessageKind::KeyDown) {
        switch (msg.key) {
        case Key::Space:
        case Key::Return:
            // Starts only when the chosen index is within the list's lines.
            return chosenScenario < scenarioList.lineCount && startChosen(command);
        case Key::Escape:
            // An empty file name tells the caller that no scenario was chosen; this is the same as
            // Back.
            gameScenario.fileName.clear();
            return true;
        case Key::Up:
            if (scenarioList.selected > 0) scenarioList.Select(scenarioList.selected - 1);
            if (scenarioList.selected >= 0) choose(scenarioList.selected);
            // Moving the selection does not finish the screen.
            return false;
        case Key::Down:
            if (scenarioList.selected < scenarioList.lineCount - 1)
                scenarioList.Select(scenarioList.selected + 1);
            if (scenarioList.selected >= 0) choose(scenarioList.selected);
            return false;
        default:
            return false;
        }
    }
    // Without scenarios only the keys above work.
    if (fileNames.empty()) return false;
    if (backButton.HandleMouse(msg, x, y, over)) {
        backButton.clicked = 0;
        gameScenario.fileName.clear();
        return true;
    }
    // Tried before the buttons; a click that changes the selection chooses that line and leaves
    // the screen open.
    if (scenarioList.HandleMouse(msg, x, y, wheel, over, dragging)) {
        if (scenarioList.selected >= 0) choose(scenarioList.selected);
        return false;
    }
    if (startButton.HandleMouse(msg, x, y, over)) {
        startButton.clicked = 0;
        return startChosen(command);
    }
    if (defaultButton.HandleMouse(msg, x, y, over)) {
        defaultButton.clicked = 0;
        if (chosenScenario != defaultScenario) {
            const int old = defaultScenario;
            defaultScenario = chosenScenario;
            saveSettings(kSettingsDefaultScenario);
            // The old default's line is redrawn without "(*)" and the new one with it, after the
            // setting is saved.
            if (old >= 0 && old < scenarioList.lineCount)
                scenarioList.SetLine(old, scenarioLabel(old).c_str());
            scenarioList.SetLine(chosenScenario, scenarioLabel(chosenScenario).c_str());
            defaultButton.SetEnabled(false);
            defaultButton.UpdateAtlasCell();
        }
        return false;
    }
    // Anything left goes to the description list, which may scroll it.
    descriptionList.HandleMouse(msg, x, y, wheel, over, dragging);
    return false;
}

void gameScreenScenList::Render(plat::gfx::Device* dev) {
    RenderBegin(dev);
    if (fontLarge) {
        const std::string title = getUIText(235);
        // The title is drawn at half the width, 15 pixels from the top.
        fontLarge->DrawText(halfWidth, 15.0f, kTextColour, title.c_str(), kTextFlags, kShadowColour, 1.0f);
    }
    if (fontMedium) {
        const std::string caption = getUIText(236);
        fontMedium->DrawText(captionX, captionY, kTextColour, caption.c_str(), kTextFlags, kShadowColour,
                             1.0f);
    }
    // Without scenarios the lists were never laid out, so they are not drawn.
    if (!fileNames.empty()) {
        scenarioList.Render(dev, fontSmall, sprite);
        descriptionList.Render(dev, fontSmall, sprite);
    }
    if (sprite && plat::SUCCEEDED(sprite->Begin(plat::gfx::SPRITE_ALPHABLEND))) {
        for (cGameUIbutton* b : {&backButton, &startButton, &defaultButton}) {
            // Without both fonts the buttons are drawn without captions.
            if (fontMedium && fontSmall)
                b->RenderWithCaption(sprite, fontMedium, fontSmall);
            else
                b->Render(sprite);
        }
        sprite->End();
    }
    RenderEnd(dev);
}

void gameScreenScenList::ReleaseDeviceObjects() {
    gameScreenBase::ReleaseDeviceObjects();
    scenarioList.Release();
    descriptionList.Release();
    for (cGameUIbutton* b : {&startButton, &defaultButton, &backButton, &spareButton})
        b->Release();
}

void gameScreenScenList::RestoreDeviceObjects(plat::gfx::Device* dev, plat::gfx::Sprite* newSprite,
                                              gameD3Dfont* large, gameD3Dfont* medium, gameD3Dfont* small) {
    gameScreenBase::RestoreDeviceObjects(dev, newSprite, large, medium, small);
    device = dev;
    scenarioList.Restore(dev);
    descriptionList.Restore(dev);
    for (cGameUIbutton* b : {&startButton, &defaultButton, &backButton, &spareButton})
        b->Restore();
}

// The lists are invalidated before the base clears the sprite and font pointers.
void gameScreenScenList::InvalidateDeviceObjects() {
    scenarioList.Invalidate();
    descriptionList.Invalidate();
    gameScreenBase::InvalidateDeviceObjects();
}
