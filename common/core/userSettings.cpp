// The player's settings on the settings store: load and save by group, with their log lines.
#include "common/core/userSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "platform/base/Result.h"
#include "platform/settings/SettingsStore.h"
#include "platform/window/Window.h"

// Keeps the player's settings in globals and moves them between those globals and the settings
// store, one group at a time. loadSettings reads each group through the readReg helpers, and a
// missing value takes that value's default. saveSettings writes the group inside one store batch
// and logs what a single-group save changed. The effect switches are driven by the kLoadOrder
// rows, saved in the kSaveOrder order, and the video values reach cVideoModeSettings fields
// through member pointers. Both load paths end by recomputing uiTextScale, and loading or saving
// the language group reloads the text table.
std::uint8_t uiLanguage = 1;
std::uint8_t soundOff = 0;
float sfxVolume = 0.0f;
float musicVolume = 0.0f;
std::int32_t defaultScenario = 0;
std::uint8_t ShowFog = 0;
std::uint8_t ShowShadow = 0;
std::uint8_t ShowSubheight = 0;
std::uint8_t ShowParticles = 0;
std::uint8_t ShowShockWave = 0;
std::uint8_t ShowReflection = 0;
std::uint8_t ShowMarkers = 0;
std::uint8_t ShowFires = 0;
std::uint8_t UseDecals = 0;
std::uint8_t UseContrflood = 0;
std::uint8_t UseLowLOD = 0;
std::uint8_t ArcadeMode = 0;
std::int32_t handWeaponType = 1;
std::int32_t handWeaponShellType = 0;
float uiTextScale = 1.0f;
cVideoModeSettings videoModeSettings;
std::uint8_t videoRestart = 0;

// The video key is nested under this key, so the video values sit in a subkey of the product's
// key.
const char* const kSettingsKey = "Software\\Quillmere\\Tessarin_1";
const char* const kVideoSettingsKey = "Software\\Quillmere\\Tessarin_1\\VideoMode";

namespace {

// Function-local statics are built on first use, so a setter called during another file's static
// initialisation still finds the object constructed.
std::function<float()>& dpiSource() {
    static std::function<float()> source;
    return source;
}

std::function<std::string()>& videoReport() {
    static std::function<std::string()> report;
    return report;
}

// Null means the program's shared store; only setSettingsStoreForTests changes it.
plat::settings::SettingsStore* storeOverride = nullptr;

plat::settings::SettingsStore& store() {
    return storeOverride ? *storeOverride : plat::settings::settingsStore();
}

// 0..100 percent in the store, 0..1 in memory.
float volumeFromStored(std::int32_t percent) {
    // A stored 80 gives 0.8; a stored 150 is clamped to 1.0, and a stored -5 is clamped to 0.
    return std::clamp(float(percent) * 0.01f, 0.0f, 1.0f);
}
// Cut to an integer, with a small tolerance: 0.29f x 100 is 28.999..., which must stay 29 across a save
// and a load, while 0.999 is 99, not 100.
std::int32_t volumeToStored(float volume) {
    // The clamp comes first, so 1.5 stores 100 and -0.2 stores 0. The 1e-3 only rescues products
    // within a thousandth of a whole percent below it, as 28.9999 + 0.001 floors to 29.
    return std::int32_t(std::floor(double(std::clamp(volume, 0.0f, 1.0f)) * 100.0 + 1e-3));
}

const char* onOff(std::uint8_t flag) {
    return flag ? "ON" : "OFF";
}

// One row carries everything both load and save need for a switch: the stored name, the default on
// load, the selecting group and the save-log word.
struct EffectSwitch {
    std::uint8_t* flag;
    const char* name;
    std::uint8_t defaultValue;
    int group;
    const char* message; // the word of the save message: "fog is ON"
};

// In the order the switches are loaded.
const EffectSwitch kLoadOrder[] = {
    {&ShowFog, "ShowFog", 1, kSettingsFog, "fog"},
    {&ShowShadow, "ShowShadow", 0, kSettingsShadow, "shadow"},
    {&ShowSubheight, "ShowSubheight", 0, kSettingsSubheight, "subheight"},
    {&ShowParticles, "ShowParticles", 1, kSettingsParticles, "particles"},
    {&ShowShockWave, "ShowShockWave", 1, kSettingsShockWave, "shockwave"},
    {&ShowReflection, "ShowReflection", 1, kSettingsReflection, "reflection"},
    {&ShowMarkers, "ShowMarkers", 0, kSettingsMarkers, "markers"},
    {&ShowFires, "ShowFires", 0, kSettingsFires, "fires"},
    {&UseDecals, "UseDecals", 0, kSettingsDecals, "decals"},
    {&UseContrflood, "UseContrflood", 0, kSettingsContrflood, "contrflood"},
    {&UseLowLOD, "UseLowLOD", 0, kSettingsLowLOD, "lowLOD"},
};

// Indices into kLoadOrder in the order the switches are saved and logged.
const int kSaveOrder[] = {0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10};

// With a member pointer, one loop covers all twenty integer fields for both reading and writing.
struct VideoValue {
    const char* name;
    std::int32_t cVideoModeSettings::*field;
    bool defaultsToNone; // missing gives -1; otherwise a missing value leaves the field as it is
};

// The rows are read and written in this order. Only the two adapters fall back to -1; every other
// missing value keeps the struct's current value, such as the 1600 x 900 window size on a first
// start.
const VideoValue kVideoValues[] = {
    {"fsAdapter", &cVideoModeSettings::fsAdapter, true},
    {"fsDevice", &cVideoModeSettings::fsDevice, false},
    {"fsDevChar", &cVideoModeSettings::fsDevChar, false},
    {"fsDisplayMode", &cVideoModeSettings::fsDisplayMode, false},
    {"fsDSBFormat", &cVideoModeSettings::fsDSBFormat, false},
    {"fsMType", &cVideoModeSettings::fsMType, false},
    {"fsMQuality", &cVideoModeSettings::fsMQuality, false},
    {"fsVProcType", &cVideoModeSettings::fsVProcType, false},
    {"fsPresentInt", &cVideoModeSettings::fsPresentInt, false},
    {"wAdapter", &cVideoModeSettings::wAdapter, true},
    {"wDevice", &cVideoModeSettings::wDevice, false},
    {"wDevChar", &cVideoModeSettings::wDevChar, false},
    {"wDisplayMode", &cVideoModeSettings::wDisplayMode, false},
    {"wDSBFormat", &cVideoModeSettings::wDSBFormat, false},
    {"wMType", &cVideoModeSettings::wMType, false},
    {"wMQuality", &cVideoModeSettings::wMQuality, false},
    {"wVProcType", &cVideoModeSettings::wVProcType, false},
    {"wPresentInt", &cVideoModeSettings::wPresentInt, false},
    {"wWindowWidth", &cVideoModeSettings::wWindowWidth, false},
    {"wWindowHeight", &cVideoModeSettings::wWindowHeight, false},
};

// kSettingsAll (0) matches every group. kSettingsEffects (3) is not one of the row groups, so
// loading group 3 reads no switch and only recomputes the text scale.
bool inGroup(int group, int own) {
    return group == kSettingsAll || group == own;
}

void computeTextScale() {
    // The window layer answers 96 until a display is up.
    float dpi = dpiSource() ? dpiSource()() : float(plat::window::logicalDpi());
    // The negated comparison also catches NaN. For example, 96 dpi gives a scale of 1.333 and 144
    // dpi gives 2.0.
    if (!(dpi > 0.0f) || !std::isfinite(dpi)) dpi = 96.0f;
    uiTextScale = dpi * (1.0f / 72.0f);
}

} // namespace

plat::settings::SettingsStore& settingsStoreInUse() {
    return store();
}

void updateTextScale() {
    computeTextScale();
}

void setScreenDpiSource(std::function<float()> source) {
    dpiSource() = std::move(source);
}
void setVideoSettingsReport(std::function<std::string()> report) {
    videoReport() = std::move(report);
}
void setSettingsStoreForTests(plat::settings::SettingsStore* s) {
    storeOverride = s;
}

// Any nonzero stored number reads as 1, so a stored 7 loads as on.
void readRegBool(const char* key, const char* name, std::uint8_t& out, std::uint8_t defaultValue) {
    auto v = store().GetDword(key, name);
    out = v ? std::uint8_t(*v != 0) : defaultValue;
}

void readRegDword(const char* key, const char* name, std::uint32_t& out, std::uint32_t defaultValue) {
    auto v = store().GetDword(key, name);
    out = v ? *v : defaultValue;
}

// The stored dword is reinterpreted, so the 0xFFFFFFFF written for -1 by writeRegInt comes back as
// -1.
void readRegInt(const char* key, const char* name, std::int32_t& out, std::int32_t defaultValue) {
    auto v = store().GetDword(key, name);
    out = v ? std::int32_t(*v) : defaultValue;
}

void readRegString(const char* key, const char* name, char* buffer, std::size_t size,
                   const char* defaultValue) {
    if (!buffer || size == 0) return;
    auto v = store().GetString(key, name);
    // A stored text of size or more characters is treated as missing and the default is used
    // instead; a null default becomes an empty text.
    const std::string text = (v && v->size() < size) ? *v : std::string(defaultValue ? defaultValue : "");
    // Even the default is cut to size - 1 characters, so the terminator always fits.
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

std::int32_t writeRegDword(const char* key, const char* name, std::uint32_t value) {
    return store().SetDword(key, name, value) ? plat::S_OK : plat::E_FAIL;
}

std::int32_t writeRegInt(const char* key, const char* name, std::int32_t value) {
    return writeRegDword(key, name, std::uint32_t(value));
}

std::int32_t writeRegString(const char* key, const char* name, const char* text) {
    // A null text is rejected before the store is touched.
    if (!text) return plat::E_INVALIDARG;
    return store().SetString(key, name, text) ? plat::S_OK : plat::E_FAIL;
}

// Reads the given group from the store into the globals; the value groups and video values are
// left untouched when the key cannot be had.
void loadSettings(int group) {
    auto& s = store();
    // A missing key is created and left empty, so every value below takes its default, and the next
    // load, finding the same missing values, gives the same settings.
    if (!s.KeyExists(kSettingsKey) && (!s.IsOpen() || !s.CreateKey(kSettingsKey))) {
        // The globals keep whatever they held, but the text scale is still recomputed, as on a
        // successful load.
        sysFiles.logPrintf("CRITICAL ERROR, unable create reestr key\n");
        computeTextScale();
        return;
    }

    if (inGroup(group, kSettingsLanguage)) {
        char text[260];
        // A missing text, or one of 260 or more characters, reads as "EN".
        readRegString(kSettingsKey, "UI language", text, sizeof text, "EN");
        // Judged by the first character, case and all: "ru" is not Russian.
        uiLanguage = text[0] == 'E' ? 1 : text[0] == 'R' ? 0 : 1;
        // The text table is loaded for uiLanguage, so uiLanguage must be set before this call.
        loadTextTable();
    }
    if (inGroup(group, kSettingsSound)) {
        std::uint8_t soundOn = 0;
        readRegBool(kSettingsKey, "SoundON", soundOn, 0);
        // A missing SoundON defaults to 0, so a first start has sound off while the volumes
        // default to 100 and 80 percent (1.0 and 0.8).
        soundOff = !soundOn;
        std::int32_t percent = 0;
        readRegInt(kSettingsKey, "SoundVolumeSFX", percent, 100);
        sfxVolume = volumeFromStored(percent);
        readRegInt(kSettingsKey, "SoundVolumeMus", percent, 80);
        musicVolume = volumeFromStored(percent);
    }
    if (inGroup(group, kSettingsDefaultScenario))
        readRegInt(kSettingsKey, "default single mode scenario", defaultScenario, 0);
    for (const auto& e : kLoadOrder)
        if (inGroup(group, e.group)) readRegBool(kSettingsKey, e.name, *e.flag, e.defaultValue);
    if (inGroup(group, kSettingsArcade)) {
        // A missing ArcadeMode loads as 1, although the global starts at 0 before any load.
        readRegBool(kSettingsKey, "ArcadeMode", ArcadeMode, 1);
        readRegInt(kSettingsKey, "handWeaponType", handWeaponType, 1);
        readRegInt(kSettingsKey, "handWeaponShellType", handWeaponShellType, 0);
    }
    if (inGroup(group, kSettingsVideo)) {
        // A missing subkey is a first start, not a fault: it reads as a subkey without values (windowed, no
        // adapter stored, so the best modes are chosen and the start logs the change), and the text scale
        // below is still computed.
        auto& v = videoModeSettings;
        // A missing isWindowed loads as windowed.
        readRegBool(kVideoSettingsKey, "isWindowed", v.isWindowed, 1);
        for (const auto& value : kVideoValues) {
            std::int32_t& field = v.*(value.field);
            readRegInt(kVideoSettingsKey, value.name, field, value.defaultsToNone ? -1 : field);
        }
    }
    // The DPI can change between runs, so every load ends here, whatever group was asked for.
    computeTextScale();
}

bool saveSettings(int group) {
    // The stamp is taken once, so every log line of one save carries the same time.
    const std::string stamp = getLogTimeStamp();
    auto& s = store();
    // Unlike a load, a save needs the store open and CreateKey to succeed, even when the key
    // already exists.
    if (!s.IsOpen() || !s.CreateKey(kSettingsKey)) {
        sysFiles.logPrintf("%s\tERROR, unable write to reestr\n", stamp.c_str());
        return false;
    }
    // One group is one save of the file: it lands whole or not at all.
    s.BeginBatch();
    // The text reload waits until the batch has landed.
    bool reloadTexts = false;
    if (inGroup(group, kSettingsLanguage)) {
        // Any nonzero uiLanguage is saved as "EN", which loads back as 1.
        writeRegString(kSettingsKey, "UI language", uiLanguage ? "EN" : "RU");
        reloadTexts = true;
    }
    if (inGroup(group, kSettingsSound)) {
        writeRegDword(kSettingsKey, "SoundON", soundOff ? 0 : 1);
        // Only a save of this single group logs the line; a kSettingsAll save writes the value
        // without logging.
        if (group == kSettingsSound)
            sysFiles.logPrintf("%s\tsound is %s\n", stamp.c_str(), soundOff ? "OFF" : "ON");
        writeRegInt(kSettingsKey, "SoundVolumeSFX", volumeToStored(sfxVolume));
        writeRegInt(kSettingsKey, "SoundVolumeMus", volumeToStored(musicVolume));
    }
    if (inGroup(group, kSettingsDefaultScenario)) {
        writeRegInt(kSettingsKey, "default single mode scenario", defaultScenario);
        if (group == kSettingsDefaultScenario)
            sysFiles.logPrintf("%s\tdefscen is %u\n", stamp.c_str(), unsigned(defaultScenario));
    }
    for (int i : kSaveOrder) {
        const auto& e = kLoadOrder[i];
        // A switch is written for kSettingsAll, kSettingsEffects or its own group. For example,
        // saving kSettingsFog (4) writes only ShowFog and logs "fog is ON".
        if (group != kSettingsAll && group != kSettingsEffects && group != e.group) continue;
        writeRegDword(kSettingsKey, e.name, *e.flag ? 1 : 0);
        // Every group except kSettingsAll logs, so an Effects save gives eleven lines in save
        // order.
        if (group != kSettingsAll)
            sysFiles.logPrintf("%s\t%s is %s\n", stamp.c_str(), e.message, onOff(*e.flag));
    }
    if (inGroup(group, kSettingsArcade)) {
        writeRegDword(kSettingsKey, "ArcadeMode", ArcadeMode ? 1 : 0);
        if (group == kSettingsArcade)
            sysFiles.logPrintf("%s\tarcade is %s\n", stamp.c_str(), onOff(ArcadeMode));
        writeRegInt(kSettingsKey, "handWeaponType", handWeaponType);
        writeRegInt(kSettingsKey, "handWeaponShellType", handWeaponShellType);
    }
    bool videoWritten = false;
    if (inGroup(group, kSettingsVideo)) {
        const auto& v = videoModeSettings;
        // The video subkey is created before its values are written, inside the same batch.
        s.CreateKey(kVideoSettingsKey);
        writeRegDword(kVideoSettingsKey, "isWindowed", v.isWindowed ? 1 : 0);
        for (const auto& value : kVideoValues)
            writeRegInt(kVideoSettingsKey, value.name, v.*(value.field));
        videoWritten = true;
    }
    // A failed save is reported, not passed over in silence: nothing of the group was stored.
    if (!s.EndBatch()) {
        // Returning here skips both the video report and the text reload.
        sysFiles.logPrintf("%s\tERROR, unable write to reestr\n", stamp.c_str());
        return false;
    }
    if (videoWritten) {
        sysFiles.logPrintf("%s\tvideo settings changed\n", stamp.c_str());
        // A report is logged only when a source is set and it returns a non-empty text.
        const std::string report = videoReport() ? videoReport()() : std::string();
        if (!report.empty()) sysFiles.logString(report);
    }
    if (reloadTexts) loadTextTable();
    return true;
}

// With only fog and decals on, this logs "current settings: fog; decals;". ShowSubheight and
// UseContrflood are not part of the line.
void logCurrentSettings() {
    std::string line = "current settings:";
    const std::pair<std::uint8_t, const char*> reported[] = {
        {ArcadeMode, " arcade mode;"},   {UseLowLOD, " low level LODs;"}, {ShowFog, " fog;"},
        {ShowShadow, " shadow;"},        {ShowParticles, " particles;"},  {ShowReflection, " reflections;"},
        {ShowMarkers, " markers;"},      {ShowFires, " fires;"},          {UseDecals, " decals;"},
        {ShowShockWave, " shockwaves;"},
    };
    for (const auto& [flag, word] : reported)
        if (flag) line += word;
    line += "\n";
    sysFiles.logString(line);
}
