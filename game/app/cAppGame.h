// The game application: the frame's virtual slots, the start-up order of its constructor, and for now
// a frame that clears the window; the battle, the screens and the panels grow into it.
#pragma once
#include <cstdint>
#include <memory>

#include "common/core/CD3DApplication.h"
#include "common/core/cIntervalTimer.h"
#include "platform/base/Threads.h"

class cAppGame : public CD3DApplication {
  public:
    cAppGame();
    ~cAppGame() override;

    HRESULT AcceptDeviceCaps(const plat::gfx::Caps& caps, std::uint32_t behaviorFlags,
                             plat::gfx::Format adapterFormat, plat::gfx::Format backBufferFormat) override;
    HRESULT InitDeviceObjects() override;
    HRESULT RestoreDeviceObjects() override;
    HRESULT FrameMove() override;
    HRESULT RenderFrame() override;
    HRESULT InvalidateDeviceObjects() override;
    HRESULT ReleaseDeviceObjects() override;
    HRESULT ShutdownApp() override;
    long HandleWindowMessage(const plat::window::Message& msg) override;

    // The colour every frame is cleared to.
    static constexpr plat::gfx::Color kClearColor = plat::gfx::colorXrgb(0x1E, 0x3A, 0x5F);

    // Frame times: the raw time since the last frame, its smoothed form and the game step.
    float frameTimeNow = 0;
    float frameTimeRaw = 0;
    float frameTimeSmoothed = 0;
    float battleStep = 0;

    plat::CriticalSection frameLock;
    std::unique_ptr<cIntervalTimer> weatherTimer, originShiftTimer, hudPageTimer, detectionTimer,
        contactsTimer, shortTimer;

  private:
    bool firstFrameChecked = false;
    float speedBeforeInvalidate = 1.0f;
};
