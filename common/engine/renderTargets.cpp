// The render-target swap pair: the caller's reference to the new target is consumed on both paths.
#include "common/engine/renderTargets.h"

#include "platform/gfx/Device.h"
#include "platform/gfx/Texture.h"

using plat::gfx::Surface;

namespace {

void releaseAndNull(Surface*& s) {
    if (s) s->Release();
    s = nullptr;
}

} // namespace

bool swapRenderTarget(plat::gfx::Device* device, Surface*& savedTarget, Surface*& savedDepth,
                      Surface*& newTarget, Surface* newDepth) {
    savedTarget = savedDepth = nullptr;
    bool ok = false;
    if (device && plat::SUCCEEDED(device->GetRenderTarget(0, &savedTarget)) &&
        plat::SUCCEEDED(device->GetDepthStencilSurface(&savedDepth))) {
        ok = plat::SUCCEEDED(device->SetRenderTarget(0, newTarget)) &&
             plat::SUCCEEDED(device->SetDepthStencilSurface(newDepth));
        if (!ok) {
            device->SetDepthStencilSurface(savedDepth);
            device->SetRenderTarget(0, savedTarget);
        }
    }
    if (!ok) {
        releaseAndNull(savedTarget);
        releaseAndNull(savedDepth);
        releaseAndNull(newTarget);
    }
    return ok;
}

void restoreRenderTarget(plat::gfx::Device* device, Surface*& savedTarget, Surface*& savedDepth,
                         Surface*& newTarget) {
    if (!device) return;
    device->SetDepthStencilSurface(savedDepth);
    if (savedTarget) device->SetRenderTarget(0, savedTarget);
    releaseAndNull(savedTarget);
    releaseAndNull(savedDepth);
    releaseAndNull(newTarget);
}
