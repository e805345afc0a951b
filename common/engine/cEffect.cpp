// The effect wrapper: loading from the effects folder, technique choice and the device-loss steps.
#include "common/engine/cEffect.h"

#include "common/core/cSysFiles.h"
#include "common/engine/cGameCamera.h"
#include "platform/base/Paths.h"
#include "platform/dx/DxMath.h"
#include "platform/gfx/Device.h"

std::string effectFileName(const char* fileName) {
    std::string name = fileName ? fileName : "";
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && plat::compareNoCase(name.substr(dot), ".hlsl") == 0)
        name = name.substr(0, dot) + ".glsl";
    return name;
}

void cEffect::Init(plat::gfx::Device* device, const char* fileName) {
    Init(device, fileName, 0);
}

void cEffect::Init(plat::gfx::Device* device, const char* fileName, unsigned techniqueIndex) {
    Release();
    const std::string path = sysFiles.effectsFolder + effectFileName(fileName);
    std::string errors;
    plat::gfx::Effect* created = nullptr;
    const plat::HRESULT hr = plat::gfx::Effect::createFromFile(device, path, &created, &errors);
    if (plat::FAILED(hr)) {
        // The compiler's text first, then the error line of the call.
        if (!errors.empty()) sysFiles.logString(errors);
        sysFiles.logDxError("cEffect::Init", hr, "%s\n", path.c_str());
        return;
    }
    if (!created) {
        sysFiles.logString("err on cEffect::Init: pEffect is NULL\n");
        return;
    }
    effect = created;
    technique = effect->GetTechnique(techniqueIndex);
    if (!technique) technique = effect->GetTechnique(0);
    // The technique is made current on the effect too, so drawing with it needs no SetTechnique.
    effect->SetTechnique(technique);
    valid = 1;
    lost = 0;
    reset = 1;
}

void cEffect::SetTechnique(const char* name) {
    if (!effect || !valid) return;
    plat::gfx::EffectHandle h = effect->GetTechniqueByName(name);
    if (!h || h == technique) return;
    if (effect->ValidateTechnique(h) != plat::S_OK) return;
    technique = h;
    effect->SetTechnique(h);
}

unsigned cEffect::Begin() {
    if (!effect || !valid) return 0;
    unsigned passes = 0;
    // An effect that did not compile draws nothing (the device logs it once).
    if (plat::FAILED(effect->Begin(&passes, 0))) return 0;
    begun = 1;
    return passes;
}

void cEffect::CommitChanges() {
    if (effect && valid) effect->CommitChanges();
}

void cEffect::SetMatrixViewProj(plat::gfx::EffectHandle parameter, const plat::dx::Matrix* world) {
    if (!effect || !valid || !world) return;
    const plat::dx::Matrix& vp =
        gameCamera.reflectionPass ? gameCamera.reflectedViewProj : gameCamera.viewProj;
    const plat::dx::Matrix wvp = (*world) * vp;
    effect->SetMatrix(parameter, &wvp);
}

void cEffect::Release() {
    if (effect) {
        // A wrapper released inside Begin..End leaves no pass open on the device.
        if (begun) effect->End();
        effect->Release();
        effect = nullptr;
    }
    technique = nullptr;
    valid = 0;
    begun = 0;
}

void cEffect::OnLostDevice() {
    if (effect && valid && !lost && reset) {
        effect->OnLostDevice();
        lost = 1;
        reset = 0;
    }
}

void cEffect::OnResetDevice() {
    if (effect && valid && !reset) {
        if (!lost) effect->OnLostDevice();
        effect->OnResetDevice();
        lost = 0;
        reset = 1;
    }
}

plat::gfx::EffectHandle cEffect::GetParameter(const char* name) const {
    if (!effect || !valid) return nullptr;
    return effect->GetParameterByName(nullptr, name);
}
