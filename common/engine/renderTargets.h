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

// Level 0 of a pass's render target (a texture handle of the texture library), with one reference for the
// caller. When the target does not exist (it could not be made, or is not made yet) the result is null and
// the pass is skipped: its tag and text are logged once, and again only after the target has existed.
plat::gfx::Surface* passTargetSurface(int textureHandle, const char* tag, const char* text);
