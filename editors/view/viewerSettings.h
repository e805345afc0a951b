// The viewer tools' own settings: language, background colour, last selection and (model viewer) last
// folder, read and written by selector under the tool's key of the settings store.
#pragma once
#include <cstdint>

// Selectors: 0 every value of the tool; the language's code differs between the tools.
enum : std::uint8_t {
    kViewerAll = 0,
    kViewerBackColor = 17,
    kViewerLastSelect = 18,
    kViewerLastDir = 19, // model viewer
    kViewerLanguageUnitViewer = 19,
    kViewerLanguageModelViewer = 20,
};

struct viewerTool {
    const char* key;               // "Software\Quillmere\Tessarin_1\editors\<tool>"
    const char* logPrefix;         // "Ovan" or "Mvol"
    std::uint8_t languageSelector; // 19 or 20
    bool hasLastDir;
};
extern const viewerTool kUnitViewerTool;
extern const viewerTool kModelViewerTool;

// The tool whose key the settings use; set once before the first load.
void setViewerTool(const viewerTool& tool);
const viewerTool& currentViewerTool();

constexpr std::uint32_t kViewerDefaultBackColor = 0xff808080u;
constexpr std::int32_t kViewerDefaultLastSelect = -1;
constexpr int kViewerLastDirSize = 260;

// The settings (the language is the program's uiLanguage).
extern std::uint32_t viewerBackColor;
extern std::int32_t viewerLastSelect;
extern char viewerLastDir[kViewerLastDirSize];

// Reads the values the selector names; a missing key is created with every value at its default.
// Each read also sets the display scale.
void loadViewerSettings(std::uint8_t selector);
// Writes the values the selector names, in table order; the first that fails stops the rest.
void saveViewerSettings(std::uint8_t selector);
