// The model viewer's dialog: one window with a menu bar and the 3D view, a frame-hierarchy model of up
// to three levels of detail shown as it looks, as wireframe, or with its rooms, armour plates or object
// frames marked, and the name of the room, plate or object under the mouse.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/engine/gameModelLod.h"
#include "editors/view/cEditDXview.h"
#include "editors/view/cViewerDialog.h"
#include "platform/dialog/DialogHost.h"
#include "platform/window/Window.h"

// Menu commands.
enum : int {
    kCmdExit = 32774,
    kCmdReset = 32775,
    kCmdBackColor = 32781,
    kCmdLoad = 32782,
    kCmdWireframe = 32783,
    kCmdArmor = 32785,
    kCmdVisual = 32788,
    kCmdRooms = 32789,
    kCmdObjects = 32790,
    kCmdEnglish = 32791,
    kCmdRussian = 32792,
};

// One draw of the model at a level (the renderer's choice of tree and fallback), as the program's
// renderer does it; the dialog sets the effect, the material and the view switches around it.
using viewerModelDrawer = std::function<void(gameModelLod& model, plat::gfx::Device* device, int level,
                                             bool noFallback, bool opaque)>;

// The level of detail for a squared eye distance: 1 below the first threshold, 2 below the second, else 3.
int chooseViewerLevel(float squaredDistance, float threshold1, float threshold2);
// The tree drawn for a requested level: that one, else (with fallback) 2 then 3 for level 1, 1 then 3
// for level 2, 2 then 1 for level 3; -1 when there is none. Levels are 1..3.
int chooseViewerTree(const gameModelLod& model, int level, bool noFallback);
// The view a model file opens in: armour for "_arm" in the file name, rooms for "_bbx", else none.
enum class viewerOpenMode : std::uint8_t { none, rooms, armour };
viewerOpenMode openModeOfPath(const std::string& path);

class CMarvolineDlg : public cViewerDialog {
  public:
    CMarvolineDlg();
    ~CMarvolineDlg() override;

    // Opens the window in the work area, the folders, the log and the settings, then the view.
    // False when there is no display.
    bool OnInitDialog();
    void loadModel();
    void updateMenuLanguage();
    void updateViewChecks();
    void updateShadowFrustum();
    void OnTimer() override;
    // The model's frames at the level into the sun's shadow map, while shadows are on.
    void drawShadow(int level);
    void OnCommand(int id);
    // The file dialog's choice: reloads unless it is the loaded file (compared without case).
    void onModelFileChosen(const std::string& path);
    // The colour dialog's choice: stored and shown.
    void onBackColorChosen(std::uint32_t argb);
    // The hover text for a view point (client coordinates of the view).
    void buildHoverText(int x, int y) override;
    void OnClose() override;
    // Messages of the window (mouse, keys, size, close).
    void handleMessage(const plat::window::Message& msg) override;

    // The main folder the tool starts in; empty for the current folder.
    std::string startFolder;
    std::string modelPath;
    std::string fileDialogFolder;
    gameModelLod model;
    std::uint8_t ctrlDown = 0, shiftDown = 0, wireframe = 0, loading = 0;
    float lodDistance[2] = {0, 0};
    bool timerRunning = false;
    viewerModelDrawer drawModel;

    // Menu texts in the current language (CP1251) and the check marks.
    struct menuTexts {
        std::string file, load, reset, exit, view, wireframe, visual, rooms, armor, objects, backColor,
            language;
    } menu;
    bool checkVisual = true, checkRooms = false, checkArmor = false, checkObjects = false;
    bool checkEnglish = true, checkRussian = false;

    plat::dialog::FileOpenDialog fileDialog;
    plat::dialog::ColorDialog colorDialog;
    plat::dialog::MessageDialog messageDialog;

    // Where the menu's entries were drawn last (client pixels), by name.
    std::map<std::string, plat::window::Rect> menuRects;

  private:
    // A menu entry drawn: its rectangle kept, and logged when it moved, so a driver can find it.
    void placed(const char* name);
    void drawControls() override;
    void layoutView();
    void resizeView();
    void setMode(int command);
    bool frameBusy = false, renderBusy = false;
    // A shadow map that cannot be drawn into is logged once until it works again.
    bool shadowFailureLogged = false;
};
