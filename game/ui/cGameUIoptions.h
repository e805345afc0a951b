// The three option windows: effects (ten display switches), sound (on/off and two volumes) and video (the
// video mode stepped through the display enumeration). The effects and sound windows write what they change
// into the settings and save it at once; the video window stores its mode by its OK button.
#pragma once
#include <cstdint>
#include <string>

#include "common/engine/cGameDX2DbaseElement.h"
#include "game/ui/cGameUIbutton.h"
#include "game/ui/cGameUIslide.h"

class gameD3Dfont;
class CD3DDeviceList;
struct CD3DAdapterEntry;
struct CD3DDeviceEntry;
struct CD3DComboEntry;

namespace plat::gfx {
class Device;
class Sprite;
} // namespace plat::gfx

// What the three windows share: the frame picture in the interface language, the window rectangle and
// the state bytes the host reads.
class cGameUIoptionWindow {
  public:
    cGameUIoptionWindow(float width, float height, const char* pictureRu, const char* pictureEn)
        : width(width), height(height), pictureRu(pictureRu), pictureEn(pictureEn) {}
    virtual ~cGameUIoptionWindow() = default;
    cGameUIoptionWindow(const cGameUIoptionWindow&) = delete;
    cGameUIoptionWindow& operator=(const cGameUIoptionWindow&) = delete;

    // Inside or on the edge of the window.
    bool contains(int x, int y) const {
        return left <= float(x) && float(x) <= right && top <= float(y) && float(y) <= bottom;
    }
    const char* pictureName() const;

    uiRect windowRect() const { return {left, right, top, bottom}; }

    cGameDXrect2D background;
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    std::uint8_t invalidated = 1, restored = 0;
    float width, height;
    std::uint8_t done = 0, shown = 0, textsChanged = 0;

  protected:
    void placeWindow(float x, float y);
    void loadBackground(plat::gfx::Device* device);
    // Draws the frame, reloading it first when the language changed; false when nothing more is drawn.
    bool renderFrame(plat::gfx::Device* device);

    const char* pictureRu;
    const char* pictureEn;
    plat::gfx::Device* device = nullptr;
};

class cGameUIoptionEffects : public cGameUIoptionWindow {
  public:
    // The toggles in the order of their fields.
    enum Toggle { Fog, Particles, Reflection, Decals, Markers, ShockWave, Fires, LowLod, Contrflood, Shadow };
    static constexpr int kToggles = 10;

    cGameUIoptionEffects() : cGameUIoptionWindow(432.0f, 256.0f, "meffect_ru.tga", "meffect_en.tga") {}
    ~cGameUIoptionEffects() override;

    void Create(plat::gfx::Device* device, const float* x, const float* y);
    // Laid out again around a new centre, shown or not as it was.
    void MoveTo(plat::gfx::Device* device, float x, float y);
    bool OnClick(const plat::window::Message& message, int x, int y, std::uint8_t* over,
                 std::uint8_t* dragging);
    void UpdateControls();
    void Render(plat::gfx::Device* device, plat::gfx::Sprite* sprite);
    void Invalidate();
    void Restore(plat::gfx::Device* device);
    void Release();

    // The setting a toggle switches, and the settings group that saves it alone.
    static std::uint8_t& settingOf(int toggle);
    static int settingGroupOf(int toggle);

    cGameUIbutton close;
    cGameUIbutton toggles[kToggles];
};

class cGameUIoptionSound : public cGameUIoptionWindow {
  public:
    cGameUIoptionSound() : cGameUIoptionWindow(432.0f, 256.0f, "msound_ru.tga", "msound_en.tga") {}
    ~cGameUIoptionSound() override;

    void Create(plat::gfx::Device* device, const float* x, const float* y);
    // Laid out again around a new centre, shown or not as it was.
    void MoveTo(plat::gfx::Device* device, float x, float y);
    bool OnClick(const plat::window::Message& message, int x, int y, std::uint8_t* over,
                 std::uint8_t* dragging);
    void UpdateControls();
    void Render(plat::gfx::Device* device, gameD3Dfont* valueFont, plat::gfx::Sprite* sprite);
    void Invalidate();
    void Restore(plat::gfx::Device* device);
    void Release();

    cGameUIbutton close, soundOnOff;
    cGameUIslide effectsVolume, musicVolume;
};

class cGameUIoptionVideo : public cGameUIoptionWindow {
  public:
    // Positions of the working set.
    enum Value {
        Adapter,
        Device,
        DevChar,
        DisplayMode,
        DSBFormat,
        MType,
        MQuality,
        VProcType,
        PresentInt,
        WindowWidth,
        WindowHeight,
        kValues
    };
    static constexpr int kRows = 9;
    static constexpr float kRowHeight = 34.0f;
    static constexpr std::uint32_t kTextColour = 0xFFFFCC00u;

    cGameUIoptionVideo();
    ~cGameUIoptionVideo() override;

    void Create(plat::gfx::Device* device, gameD3Dfont* font, const float* x, const float* y);
    // Laid out again around a new centre, shown or not as it was and with the choices made in it so far.
    void MoveTo(plat::gfx::Device* device, gameD3Dfont* font, float x, float y);
    bool OnClick(const plat::window::Message& message, int x, int y, std::uint8_t* over,
                 std::uint8_t* dragging);
    void UpdateControls();
    void ResetToStored();
    void Render(plat::gfx::Device* device, gameD3Dfont* font, gameD3Dfont* tooltipFont,
                plat::gfx::Sprite* sprite);
    void Invalidate();
    void Restore(plat::gfx::Device* device);
    void Release();

    // Steps one row's value by -1 or +1 with wrap (rows 0, 1, 2, 4, 5, 6, 7; row 8 does nothing).
    void stepRow(int row, int direction);
    // The entries the working set points at; null when the enumeration has none there.
    const CD3DAdapterEntry* currentAdapter() const;
    const CD3DDeviceEntry* currentDevice() const;
    const CD3DComboEntry* currentCombo() const;

    // The display enumeration the window steps through (the program's own unless a test sets another).
    const CD3DDeviceList* deviceList;
    gameD3Dfont* textFont = nullptr;
    // close, OK, reset, then "-" and "+" of rows 0, 1, 2, 4, 5, 6, 7, 8, then full screen and windowed.
    cGameUIbutton close, ok, reset;
    cGameUIbutton minus[kRows], plus[kRows];
    cGameUIbutton fullScreen, windowed;
    std::string texts[kRows];
    std::int32_t working[kValues] = {-1, 0, 0, 0, 0, 0, 0, 0, 0, 1600, 900};
    std::uint8_t workingWindowed = 1;

  private:
    // Keeps every index of the working set inside the lists it addresses.
    void clampIndices();
    void loadStored(bool windowedSet);
    void buildTexts();
    cGameUIbutton* allButtons(int i);
};
