// The game's sound service: positioned effects by kind in 1024 slots addressed by handle, the 2D
// effect channels and the music slot. Until the sound layer plays them, positioned sounds are kept
// as records (kind, place, motion, frequency) that the service moves, shifts and frees.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct oneSound {
    std::string fileName;
    std::int32_t kind = -1, variant = -1;
    std::uint8_t created = 0, playing = 0, looping = 0;
    std::int32_t volume = 0; // hundredths of a decibel
    std::int32_t nativeFrequency = 0;
};

struct oneSound3D : oneSound {
    float position[3] = {};
    float origin[3] = {};
    float direction[3] = {};
    float frequencyFactor = 1.0f;
    float size = 0.0f;
};

class dx_sound {
  public:
    static constexpr int kSlots = 1024;
    static constexpr int kChannels = 8;

    dx_sound();
    ~dx_sound();
    dx_sound(const dx_sound&) = delete;
    dx_sound& operator=(const dx_sound&) = delete;

    void ds_Free();
    // Sets the handle to -1; starts a positioned sound when sound is on and the effects volume is
    // above 0, and hands back the slot of a looping kind (engines 8, wakes 9).
    void sfx_Add3D(const std::int32_t* kind, const float position[3], const float velocity[3],
                   const float* size, std::int32_t* handle);
    void sfx_Move3D(std::int32_t* handle, const float position[3], const float velocity[3],
                    const float* frequencyFactor);
    void sfx_Stop3D(std::int32_t* handle);
    // The floating-origin shift: every created slot's position and origin move by the vector.
    void sfx_ShiftAll(const float shift[3]);

    static bool isLoopingKind(std::int32_t kind) { return kind == 8 || kind == 9; }
    const oneSound3D& slot(int handle) const { return slots[std::size_t(handle)]; }
    int createdCount() const;

    oneSound music;
    std::array<oneSound, kChannels> channels;
    std::vector<oneSound3D> slots;
    std::vector<std::string> musicList;
    std::int32_t highestSlot = -1;

  private:
    static bool validHandle(const std::int32_t* handle) { return handle && *handle >= 0 && *handle < kSlots; }
    void release(oneSound3D& s);
};

extern dx_sound gameSound;
