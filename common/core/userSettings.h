// The player's settings: globals loaded from and saved to the settings store by group, and the
// stored video modes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace plat::settings {
class SettingsStore;
}

// The language of texts and name tables: 1 English, 0 Russian.
extern std::uint8_t uiLanguage;
// Sound: the inverse of "SoundON"; volumes 0..1, stored as whole percentages.
extern std::uint8_t soundOff;
extern float sfxVolume;
extern float musicVolume;
// Index of the default scenario in the scenario list.
extern std::int32_t defaultScenario;
// Effect switches, named after their stored values (1 on).
extern std::uint8_t ShowFog;
extern std::uint8_t ShowShadow;
extern std::uint8_t ShowSubheight;
extern std::uint8_t ShowParticles;
extern std::uint8_t ShowShockWave;
extern std::uint8_t ShowReflection;
extern std::uint8_t ShowMarkers;
extern std::uint8_t ShowFires;
extern std::uint8_t UseDecals;
extern std::uint8_t UseContrflood;
extern std::uint8_t UseLowLOD;
// Hand weapon and arcade play.
extern std::uint8_t ArcadeMode;
extern std::int32_t handWeaponType;
extern std::int32_t handWeaponShellType;

// The screen's vertical dots per inch / 72; 1 before any load. Scales the HUD texts.
extern float uiTextScale;

// The stored video modes: positions in the display enumeration for full screen ("fs") and windowed
// ("w") mode, -1 adapter meaning none stored yet.
struct cVideoModeSettings {
    // Windowed until a full-screen mode is stored, so a first start never takes over the screen.
    std::uint8_t isWindowed = 1;
    std::int32_t fsAdapter = -1;
    std::int32_t fsDevice = 0;
    std::int32_t fsDevChar = 0;
    std::int32_t fsDisplayMode = 0;
    std::int32_t fsDSBFormat = 0;
    std::int32_t fsMType = 0;
    std::int32_t fsMQuality = 0;
    std::int32_t fsVProcType = 0;
    std::int32_t fsPresentInt = 0;
    std::int32_t wAdapter = -1;
    std::int32_t wDevice = 0;
    std::int32_t wDevChar = 0;
    std::int32_t wDisplayMode = 0;
    std::int32_t wDSBFormat = 0;
    std::int32_t wMType = 0;
    std::int32_t wMQuality = 0;
    std::int32_t wVProcType = 0;
    std::int32_t wPresentInt = 0;
    // Client size of the window in pixels; 0 means 1600 x 900.
    std::int32_t wWindowWidth = 1600;
    std::int32_t wWindowHeight = 900;
};
extern cVideoModeSettings videoModeSettings;
// Set by the video options when stored video settings need the program to start again; the
// application reads and clears it.
extern std::uint8_t videoRestart;

// Group codes of loadSettings and saveSettings.
enum : int {
    kSettingsAll = 0,
    kSettingsVideo = 1,
    kSettingsSound = 2,
    kSettingsEffects = 3, // all eleven switches; saving only
    kSettingsFog = 4,
    kSettingsShadow = 5,
    kSettingsSubheight = 6,
    kSettingsParticles = 7,
    kSettingsContrflood = 8,
    kSettingsMarkers = 9,
    kSettingsShockWave = 10,
    kSettingsFires = 11,
    kSettingsReflection = 12,
    kSettingsDecals = 13,
    kSettingsLowLOD = 14,
    kSettingsArcade = 15,
    kSettingsDefaultScenario = 16,
    kSettingsLanguage = 17,
};

// The product's key and its video subkey in the settings store.
extern const char* const kSettingsKey;
extern const char* const kVideoSettingsKey;

void loadSettings(int group);
// Writes the group and logs what it changed; false when the store could not take it.
bool saveSettings(int group);
// One plain log line naming the effect switches that are on.
void logCurrentSettings();

// Sets uiTextScale from the screen's dots per inch, as every settings load does.
void updateTextScale();
// The screen's vertical dots per inch; the window layer's logical DPI unless a source is set (tests).
void setScreenDpiSource(std::function<float()> source);
// Filled by the display enumeration; empty, nothing is reported.
// The report of the current video settings, written after a video save.
void setVideoSettingsReport(std::function<std::string()> report);
// The store the settings live in; tests point it at a scratch store. Null: the program's shared store.
void setSettingsStoreForTests(plat::settings::SettingsStore* store);

// The store the settings use now (the shared one, or the test's).
plat::settings::SettingsStore& settingsStoreInUse();
// Typed helpers on a key of the store; a value missing or of another type gives the default.
void readRegBool(const char* key, const char* name, std::uint8_t& out, std::uint8_t defaultValue);
void readRegDword(const char* key, const char* name, std::uint32_t& out, std::uint32_t defaultValue);
void readRegInt(const char* key, const char* name, std::int32_t& out, std::int32_t defaultValue);
// At most size - 1 characters, terminated; a stored text that does not fit counts as missing.
void readRegString(const char* key, const char* name, char* buffer, std::size_t size,
                   const char* defaultValue);
// 0, or E_FAIL when the store could not take the value (E_INVALIDARG for a null text).
std::int32_t writeRegDword(const char* key, const char* name, std::uint32_t value);
std::int32_t writeRegInt(const char* key, const char* name, std::int32_t value);
std::int32_t writeRegString(const char* key, const char* name, const char* text);
