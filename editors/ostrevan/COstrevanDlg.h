// The unit viewer's dialog: the list of ship types of the data folder, the chosen type built into ship
// slot 0 and shown on the sea in the 3D view, with its unit-state views, gun animation, engine and rudder
// orders, colour schemes, background colour and language, its description over the view and the name of
// the part under the mouse.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editors/view/cEditDXview.h"
#include "editors/view/cViewerDialog.h"
#include "platform/dialog/DialogHost.h"
#include "platform/window/Window.h"

struct hitRecord;
class cGameOneUnitData;

// The dialog's controls, by their numbers in the dialog template.
enum : int {
    kIdTitle = 1000,
    kIdEngineAstern = 1004,
    kIdEngineStop = 1005,
    kIdEngineAhead = 1006,
    kIdSpeed = 1007,
    kIdRudderLeft = 1008,
    kIdRudderKeep = 1009,
    kIdRudderRight = 1010,
    kIdEngineGroup = 1011,
    kIdRudderGroup = 1012,
    kIdLanguage = 1013,
    kIdShipList = 1037,
    kIdView = 1050,
    kIdOut = 1062,
    kIdDevices = 1063,
    kIdArmour = 1064,
    kIdPoints = 1066,
    kIdBackColour = 1067,
    kIdColourScheme = 1068,
    kIdLevel = 1069,
    kIdRooms = 1071,
    kIdWeapons = 1073,
    kIdNoDeviceShadow = 1074,
    kIdSea = 1075,
    kIdAnimation = 1076,
    kIdOk = 1,
    kIdCancel = 2,
};

// Formats into a buffer of 1024 characters (cut there); -1 when the format fails.
int formatText1024(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Lower case of a CP1251 text: the Latin and the Cyrillic letters.
std::string lowerCp1251(std::string text);

// One group of the weapon summary: the weapon standing for it and how many mounts it has.
struct weaponGroup {
    std::int32_t weaponId = -1;
    std::int32_t mounts = 0;
};
// The mounts' weapons grouped: the same weapon, or one of the same kind, barrels per mount, calibre and
// barrel length, in mount order; at most kMaxWeaponGroups groups, the mounts beyond joining none.
constexpr int kMaxWeaponGroups = 128;
std::vector<weaponGroup> groupWeapons(const std::vector<std::int32_t>& weaponIds,
                                      const std::vector<std::int32_t>& barrelsPerMount);

class COstrevanDlg : public cViewerDialog {
  public:
    COstrevanDlg();
    ~COstrevanDlg() override;

    // Folders, log, catalogues and settings, the window and its view, the list and the language. False
    // when there is no display or the view cannot be made.
    bool OnInitDialog();

    void initView();
    // Reads the data folder into the list (the library read anew) and chooses the last type chosen.
    void fillUnitList();
    // A list position (-1 none) chosen: remembered, shown in the title and loaded.
    void selectUnit(std::int32_t position);
    void loadSelectedUnit();
    void applyLanguage();
    void OnTimer() override;
    void updateFrame();
    void renderFrame();
    void drawShadow();
    // A control used: check boxes and radio buttons, the colour button, OK and Cancel.
    void OnCommand(int id);
    // A control clicked from outside the controls (a command message): a box changes its mark first.
    void clickControl(int id);
    // The two combo boxes' choices.
    void onColourSchemeChosen(int selection);
    void onLanguageChosen(int selection);
    void onBackColorChosen(std::uint32_t argb);
    // The description of slot 0's ship and its weapon summary.
    void buildDescription();
    // The hover text for a view point (client coordinates of the view).
    void buildHoverText(int x, int y) override;
    void OnClose() override;
    void handleMessage(const plat::window::Message& msg) override;

    // The main folder the tool starts in; empty for the current folder.
    std::string startFolder;

    std::uint8_t loading = 0, deviceShadowOff = 0, gunAnimation = 0, seaOn = 0;
    // The unit-state view's points flag: it only turns the view on.
    std::uint8_t pointsFlag = 0;
    std::string description, weaponSummary;
    std::int32_t selectedPosition = -1;
    std::int32_t colourScheme = 0;
    // Library indices of the listed types, in list order, and the list's texts.
    std::vector<std::int32_t> listedShips;
    std::vector<std::string> listTexts;
    // The entry the list box shows chosen (-1 none): set only by the user.
    int listHighlight = -1;
    std::vector<std::string> colourSchemeTexts, languageTexts;
    int colourSchemeBox = -1, languageBox = -1;
    bool timerRunning = false;

    // What the controls show.
    struct controlState {
        bool out = true, rooms = false, weapons = false, armour = false, devices = false, points = false;
        bool noDeviceShadow = false, animation = false, sea = false;
        int engine = 1; // 0 astern, 1 stop, 2 ahead
        int rudder = 1; // 0 left, 1 keep, 2 right
        std::string title, speed, level;
        std::string engineGroup, rudderGroup, astern, stop, ahead;
        // The status over the view: the type still being worked on, or in use.
        std::string inWork, inUse;
    } controls;
    // Where each control was drawn last (client pixels), by control number.
    std::map<int, plat::window::Rect> controlRects;
    float listItemHeight = 0;
    int listFirstEntry = -1;
    // The level of detail shown last in the level text; 0 none yet.
    std::int32_t shownLevel = 0;

    plat::dialog::ColorDialog colorDialog;

  private:
    void drawControls() override;
    void layout();
    void resizeView();
    // The check boxes from the flags; "pts" keeps its mark.
    void boxesFromFlags();
    void setStateMode(int box, bool on);
    // The listed types sorted, and their texts, in the current language.
    void orderUnitList();
    // The list in the current language, keeping the chosen and the highlighted types.
    void relabelUnitList();
    // The colour box: the paint schemes of the library type (none for -1) in the current language.
    void fillColourSchemes(std::int32_t typeIndex);
    void orderEngine(int engine);
    void orderRudder(int rudder);
    // A control drawn: its rectangle kept, and logged when it moved, so a driver can find it.
    void placed(int id);
    void logOrder(const char* what);
    bool frameBusy = false, renderBusy = false;
    bool shadowFailureLogged = false;
    std::string lastHover;
};

// The slot the unit viewer builds its ship in.
cGameOneUnitData& viewerShip();
