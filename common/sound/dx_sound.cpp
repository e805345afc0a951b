// The game's sound service.
#include "common/sound/dx_sound.h"

#include <cmath>

#include "common/core/userSettings.h"

dx_sound::dx_sound() : slots(kSlots) {}

dx_sound::~dx_sound() {
    ds_Free();
    musicList.clear();
}

void dx_sound::release(oneSound3D& s) {
    s = oneSound3D{};
}

void dx_sound::ds_Free() {
    music.playing = 0;
    for (oneSound& c : channels)
        c.playing = 0;
    for (oneSound3D& s : slots)
        if (s.created) release(s);
}

int dx_sound::createdCount() const {
    int n = 0;
    for (const oneSound3D& s : slots)
        n += s.created ? 1 : 0;
    return n;
}

void dx_sound::sfx_Add3D(const std::int32_t* kind, const float position[3], const float velocity[3],
                         const float* size, std::int32_t* handle) {
    if (handle) *handle = -1;
    if (!kind || !position || soundOff || sfxVolume <= 0.0f) return;
    for (int i = 0; i < kSlots; ++i) {
        oneSound3D& s = slots[std::size_t(i)];
        if (s.created) continue;
        s = oneSound3D{};
        s.kind = *kind;
        s.variant = 0;
        s.size = size ? *size : 0.0f;
        s.created = s.playing = 1;
        s.looping = isLoopingKind(*kind);
        for (int k = 0; k < 3; ++k)
            s.position[k] = s.origin[k] = position[k];
        if (velocity) {
            const float l =
                std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
            for (int k = 0; k < 3; ++k)
                s.direction[k] = l > 0.0f && std::isfinite(l) ? velocity[k] / l : 0.0f;
        }
        if (i > highestSlot) highestSlot = i;
        // One-shot sounds end by themselves: the caller keeps no handle to them.
        if (s.looping && handle)
            *handle = i;
        else if (!s.looping)
            release(s);
        return;
    }
}

void dx_sound::sfx_Move3D(std::int32_t* handle, const float position[3], const float velocity[3],
                          const float* frequencyFactor) {
    if (!validHandle(handle)) return;
    oneSound3D& s = slots[std::size_t(*handle)];
    if (soundOff || sfxVolume <= 0.0f) {
        if (s.created) release(s);
        *handle = -1;
        return;
    }
    if (!s.created || !s.looping) return;
    if (position)
        for (int k = 0; k < 3; ++k)
            s.position[k] = position[k];
    if (velocity) {
        const float l =
            std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
        if (l > 0.0f && std::isfinite(l))
            for (int k = 0; k < 3; ++k)
                s.direction[k] = velocity[k] / l;
    }
    if (frequencyFactor && std::isfinite(*frequencyFactor)) s.frequencyFactor = *frequencyFactor;
}

void dx_sound::sfx_Stop3D(std::int32_t* handle) {
    if (!validHandle(handle)) return;
    oneSound3D& s = slots[std::size_t(*handle)];
    if (s.created) release(s);
    *handle = -1;
}

void dx_sound::sfx_ShiftAll(const float shift[3]) {
    if (!shift) return;
    for (oneSound3D& s : slots) {
        if (!s.created) continue;
        for (int k = 0; k < 3; ++k) {
            s.position[k] += shift[k];
            s.origin[k] += shift[k];
        }
    }
}
