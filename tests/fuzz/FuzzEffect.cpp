// The effect file parser (off the context thread, as the loading thread reads effects).
#include "tests/fuzz/FuzzTarget.h"

#include "platform/gfx/Effect.h"

TESSARIN_FUZZ_TARGET(effect) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    plat::gfx::Effect* effect = nullptr;
    std::string errors;
    if (plat::SUCCEEDED(plat::gfx::Effect::createFromText(nullptr, text, "fuzz.glsl", &effect, &errors))) {
        for (unsigned i = 0; i < effect->GetTechniqueCount(); ++i)
            effect->GetTechnique(i);
        effect->GetParameterByName(nullptr, "worldViewProj");
        effect->Release();
    }
}
