// Switching the device to another render target and depth surface for a pass, and back again.
#pragma once

namespace plat::gfx {
class Device;
class Surface;
} // namespace plat::gfx

// Keeps the device's render target 0 and depth surface in the two saved outputs (one reference each) and
// sets the new pair. On any failure the previous pair stays in place, the saved surfaces and the new
// target are released and nulled, and the result is false. The new depth surface is never released here.
bool swapRenderTarget(plat::gfx::Device* device, plat::gfx::Surface*& savedTarget,
                      plat::gfx::Surface*& savedDepth, plat::gfx::Surface*& newTarget,
                      plat::gfx::Surface* newDepth);
// Puts the saved pair back and releases and nulls the saved surfaces and the new target.
void restoreRenderTarget(plat::gfx::Device* device, plat::gfx::Surface*& savedTarget,
                         plat::gfx::Surface*& savedDepth, plat::gfx::Surface*& newTarget);
