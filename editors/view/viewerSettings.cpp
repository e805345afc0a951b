// The viewer tools' settings through the program's settings store.
#include "editors/view/viewerSettings.h"

#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "platform/settings/SettingsStore.h"

#include <cstdio>

// Values before the first read; a first start stores the defaults instead.
std::uint32_t viewerBackColor = 0;
// Zero until loadViewerSettings reads or defaults it.
std::int32_t viewerLastSelect = 0;
char viewerLastDir[kViewerLastDirSize] = {};

const viewerTool kUnitViewerTool = {"Software\\Quillmere\\Tessarin_1\\editors\\Ostrevan", "Ovan",
                                    kViewerLanguageUnitViewer, false};
const viewerTool kModelViewerTool = {"Software\\Quillmere\\Tessarin_1\\editors\\Marvoline", "Mvol",
                                     kViewerLanguageModelViewer, true};

namespace {

// Until setViewerTool is called, every read and write goes to the model viewer's key.
const viewerTool* tool = &kModelViewerTool;

bool matches(std::uint8_t selector, std::uint8_t own) {
    // kViewerAll matches every value, any other selector only its own code; e.g. selector 18 picks
    // only the last selection.
    return selector == kViewerAll || selector == own;
}

} // namespace

void setViewerTool(const viewerTool& t) {
    tool = &t;
}

const viewerTool& currentViewerTool() {
    return *tool;
}

void loadViewerSettings(std::uint8_t selector) {
    const char* key = tool->key;
    plat::settings::SettingsStore& s = settingsStoreInUse();
    // A store that is not open, or a key that cannot be made, reads nothing: the globals keep
    // their values and updateTextScale does not run either.
    if (!s.IsOpen() || (!s.KeyExists(key) && !s.CreateKey(key))) {
        sysFiles.logPrintf("CRITICAL ERROR, unable create reestr key\n");
        return;
    }
    // A value that is missing (a first start) takes its default, and the default is stored, so the next
    // start reads what this one used.
    std::uint8_t missing[4];
    // At most four entries, one per value block below, so the array cannot overflow.
    int missingCount = 0;
    auto absent = [&](const char* name, plat::settings::ValueType type) {
        const auto v = s.GetValue(key, name);
        // A value stored under another type counts as absent too, e.g. a backcolor stored as a
        // string is read as its default and then overwritten by it at the end.
        return !v || v->type != type;
    };
    if (matches(selector, tool->languageSelector)) {
        if (absent("UI language", plat::settings::ValueType::String))
            missing[missingCount++] = tool->languageSelector;
        char text[260];
        readRegString(key, "UI language", text, sizeof text, "EN");
        // Only the first character counts, case and all.
        uiLanguage = text[0] == 'R' ? 0 : 1;
        loadTextTable();
    }
    if (matches(selector, kViewerBackColor)) {
        if (absent("backcolor", plat::settings::ValueType::Dword)) missing[missingCount++] = kViewerBackColor;
        readRegDword(key, "backcolor", viewerBackColor, kViewerDefaultBackColor);
    }
    if (matches(selector, kViewerLastSelect)) {
        if (absent("last select", plat::settings::ValueType::Dword))
            missing[missingCount++] = kViewerLastSelect;
        readRegInt(key, "last select", viewerLastSelect, kViewerDefaultLastSelect);
    }
    if (tool->hasLastDir && matches(selector, kViewerLastDir)) {
        if (absent("last dir", plat::settings::ValueType::String)) missing[missingCount++] = kViewerLastDir;
        readRegString(key, "last dir", viewerLastDir, sizeof viewerLastDir, "");
    }
    // Runs on every load that reached the key, whichever values the selector picked.
    updateTextScale();
    // Missing values are written one at a time by their own selectors, after all reads, so each
    // stored default is the value just read into the globals.
    for (int i = 0; i < missingCount; ++i)
        saveViewerSettings(missing[i]);
}

void saveViewerSettings(std::uint8_t selector) {
    const char* key = tool->key;
    plat::settings::SettingsStore& s = settingsStoreInUse();
    if (!s.IsOpen() || (!s.KeyExists(key) && !s.CreateKey(key))) {
        sysFiles.logPrintf("%s\tERROR, unable write to reestr\n", getLogTimeStamp().c_str());
        return;
    }
    if (matches(selector, tool->languageSelector)) {
        // A non-zero result of any write returns at once and skips the later values; the text
        // table is reloaded only after the language was written.
        if (writeRegString(key, "UI language", uiLanguage ? "EN" : "RU") != 0) return;
        loadTextTable();
    }
    if (matches(selector, kViewerBackColor) && writeRegDword(key, "backcolor", viewerBackColor) != 0) return;
    if (matches(selector, kViewerLastSelect) && writeRegInt(key, "last select", viewerLastSelect) != 0)
        return;
    // The unit viewer's tool has hasLastDir false, so it never writes a folder.
    if (tool->hasLastDir && matches(selector, kViewerLastDir)) writeRegString(key, "last dir", viewerLastDir);
}
