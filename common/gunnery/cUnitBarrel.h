// One barrel of a gun mount or torpedo tube: elevation, recoil, the loading cycle and wear.
#pragma once
#include <cstdint>

struct gameMeshFrame;

struct cUnitBarrel {
    float elevation = 0.0f;   // rad, relative to the deck
    float recoilTimer = 0.0f; // s left of the recoil
    float shownDamage = 1.0f; // wear tint last applied to the model
    float shownElevation = 0.0f;
    float shownRecoil = 0.0f;
    float recoilDisplacement = 0.0f; // m run in
    float recoilLength = 0.0f;       // m
    float recoilTime = 1.0f;         // s
    float halfRecoilTime = -1.0f;    // s
    float reloadTimer = 0.0f;        // s left of loading
    float reloadTime = 100.0f;       // s
    std::uint8_t toLoadingElevationAfterFiring = 0;
    float loadingElevation = 0.0f; // rad
    float orderedElevation = 0.0f; // rad
    float elevationRate = 5.0f;    // rad/s
    float delayLimit = 2.5f;       // s
    std::int16_t weaponId = -1, barrelId = -1;
    std::uint8_t number = 0;
    std::uint8_t loaded = 1;
    std::uint8_t usable = 1;
    std::uint8_t recoilRunning = 0;
    std::uint8_t reloading = 0;
    std::uint8_t readyForLoading = 0;
    std::uint8_t toLoadingElevation = 0;
    float startDelay = 0.0f; // s
    float wearLimit = 0.0f;  // 0: no limit
    float wear = 0.0f;
    std::int32_t loadedShell = -1;
    std::int32_t shellBeingLoaded = -1;
    gameMeshFrame* parts[3] = {nullptr, nullptr, nullptr}; // the barrel's frame in each level of detail
    // Where the barrel sits in the mount's frame: the mount's own model gives it (zero without one).
    float position[3] = {};

    // One step: recoil on dt, loading and elevation on the crew-scaled step s.
    void update(float dt, float s);
    // What every barrel goes back to when a mount empties its barrels.
    void reset();
};
