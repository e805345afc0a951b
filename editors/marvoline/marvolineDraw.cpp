// How the model viewer draws its model: the engine's model renderer at the chosen level.
#include "editors/marvoline/marvolineDraw.h"

void marvolineDrawModel(gameModelLod& model, plat::gfx::Device* device, int level, bool noFallback,
                        bool opaque) {
    model.Render(device, level, noFallback, opaque, true, false, true, false);
}
