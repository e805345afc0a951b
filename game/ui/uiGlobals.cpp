// The interface's shared drawing objects.
#include "game/ui/uiGlobals.h"

plat::gfx::Sprite* uiSprite = nullptr;
