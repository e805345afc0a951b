// The model viewer's drawer of its model (the engine's model renderer).
#pragma once
#include "common/engine/gameModelLod.h"

void marvolineDrawModel(gameModelLod& model, plat::gfx::Device* device, int level, bool noFallback,
                        bool opaque);
