// State blocks: recorded entries read from and written to the device's state.
#include "platform/gfx/StateBlock.h"

#include "platform/gfx/DeviceGfx.h"

namespace plat::gfx {

// Releases the reference held by each texture entry; the other kinds have a null texture.
StateBlock::~StateBlock() {
    for (auto& e : entries)
        safeRelease(e.texture);
}

// A linear search by kind, index and type. A repeated key updates its existing entry, so keys stay
// unique and keep the order they were first set in, which is the order Apply writes them.
StateBlock::Entry& StateBlock::entry(Kind kind, DWORD index, DWORD type) {
    for (auto& e : entries)
        if (e.kind == kind && e.index == index && e.type == type) return e;
    entries.push_back({kind, index, type, 0, nullptr});
    return entries.back();
}

void StateBlock::SetRenderState(DWORD state, DWORD value) {
    entry(Kind::Render, 0, state).value = value;
}

void StateBlock::SetSamplerState(DWORD sampler, DWORD type, DWORD value) {
    entry(Kind::Sampler, sampler, type).value = value;
}

void StateBlock::SetTextureStageState(DWORD stage, DWORD type, DWORD value) {
    entry(Kind::Stage, stage, type).value = value;
}

// AddRef comes before the release, so setting the texture already held cannot drop its last
// reference in between.
void StateBlock::SetTexture(DWORD stage, BaseTexture* texture) {
    Entry& e = entry(Kind::Texture, stage, 0);
    if (texture) texture->AddRef();
    safeRelease(e.texture);
    e.texture = texture;
}

// Overwrites each recorded entry's value with the device's current one and adds no keys. Stage and
// texture entries past kMaxStages, TSS_COUNT or kMaxSamplers keep their recorded value.
HRESULT StateBlock::Capture(Device* device) {
    if (!device) return D3DERR_INVALIDCALL;
    Device::Gfx& g = device->gfx();
    for (auto& e : entries) {
        switch (e.kind) {
        case Kind::Render:
            device->GetRenderState(e.type, &e.value);
            break;
        case Kind::Sampler:
            device->GetSamplerState(e.index, e.type, &e.value);
            break;
        case Kind::Stage:
            // Stage states are read directly from the device's table, not through a getter.
            if (e.index < kMaxStages && e.type < TSS_COUNT) e.value = g.tss[e.index][e.type];
            break;
        case Kind::Texture:
            if (e.index < kMaxSamplers) {
                // The captured texture gets a reference of its own, and the one held before is
                // released.
                BaseTexture* t = g.textures[e.index];
                if (t) t->AddRef();
                safeRelease(e.texture);
                e.texture = t;
            }
            break;
        }
    }
    return S_OK;
}

// Writes every entry through the device's setters, in entry order.
HRESULT StateBlock::Apply(Device* device) {
    if (!device) return D3DERR_INVALIDCALL;
    for (const auto& e : entries) {
        switch (e.kind) {
        case Kind::Render:
            device->SetRenderState(e.type, e.value);
            break;
        case Kind::Sampler:
            device->SetSamplerState(e.index, e.type, e.value);
            break;
        case Kind::Stage:
            device->SetTextureStageState(e.index, e.type, e.value);
            break;
        case Kind::Texture:
            // A null texture entry sets that stage's texture to null.
            device->SetTexture(e.index, e.texture);
            break;
        }
    }
    return S_OK;
}

} // namespace plat::gfx
