// What every screen, widget and panel of the interface draws with, made and released by the application
// with its device objects.
#pragma once

namespace plat::gfx {
class Sprite;
}

// The one sprite every screen and widget draws with; null while the device objects are released.
extern plat::gfx::Sprite* uiSprite;
