// The render-target swap pair: the caller's reference to the new target is consumed on both paths.
#include "common/engine/renderTargets.h"

#include <mutex>
#include <set>
#include <string>

#include "common/core/cSysFiles.h"
#include "common/engine/libTex.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Texture.h"

using plat::gfx::Surface;

namespace {

// Drops the one reference the pointer holds, if it holds one, and nulls it, so a second call on
// the same variable does nothing.
void releaseAndNull(Surface*& s) {
    if (s) s->Release();
    s = nullptr;
}

// The passes whose missing target has been logged since it last existed.
std::mutex reportedMutex;
// Holds the tags of the passes already logged as missing. A tag is erased when its pass finds its
// target again, so a later loss is logged once more.
std::set<std::string> reportedPasses;

} // namespace

Surface* passTargetSurface(int textureHandle, const char* tag, const char* text) {
    Surface* surface = nullptr;
    plat::gfx::Texture* texture = texLib.getTexture(textureHandle);
    // GetSurfaceLevel hands back the surface with a reference, which becomes the caller's. The
    // emptiness check spares the usual case, where nothing was ever reported, a lookup in the set.
    if (texture && plat::SUCCEEDED(texture->GetSurfaceLevel(0, &surface)) && surface) {
        std::lock_guard<std::mutex> lock(reportedMutex);
        if (!reportedPasses.empty()) reportedPasses.erase(tag);
        return surface;
    }
    std::lock_guard<std::mutex> lock(reportedMutex);
    // insert reports a new element only the first time a tag goes in. Each later frame with the
    // same missing target is therefore skipped silently.
    if (reportedPasses.insert(tag).second) sysFiles.logError(tag, "%s", text);
    return nullptr;
}

bool swapRenderTarget(plat::gfx::Device* device, Surface*& savedTarget, Surface*& savedDepth,
                      Surface*& newTarget, Surface* newDepth) {
    // Both outputs are nulled first, so the failure path below releases only what was actually
    // fetched.
    savedTarget = savedDepth = nullptr;
    bool ok = false;
    if (device && plat::SUCCEEDED(device->GetRenderTarget(0, &savedTarget)) &&
        plat::SUCCEEDED(device->GetDepthStencilSurface(&savedDepth))) {
        ok = plat::SUCCEEDED(device->SetRenderTarget(0, newTarget)) &&
             plat::SUCCEEDED(device->SetDepthStencilSurface(newDepth));
        // The rollback runs in the reverse order of the setting above. It also runs when only the
        // depth surface was refused, putting back a target that was already replaced.
        if (!ok) {
            device->SetDepthStencilSurface(savedDepth);
            device->SetRenderTarget(0, savedTarget);
        }
    }
    // The new target is released here too. On success it stays in newTarget until
    // restoreRenderTarget releases it.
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
    // The saved target is null only after a failed swap, and then render target 0 is left as it
    // is.
    if (savedTarget) device->SetRenderTarget(0, savedTarget);
    releaseAndNull(savedTarget);
    releaseAndNull(savedDepth);
    releaseAndNull(newTarget);
}
