// The battle's weather and light: the sun from date, time and place, light levels, fog, wind and
// waves drifting towards random targets, and the water colours every renderer reads.
#pragma once
#include <cstdint>

#include "common/core/coreUtils.h"

class cGameEnvironment {
  public:
    // Defaults, a random start of wind and waves, then UpdateWaves.
    cGameEnvironment();

    // Per-frame drift of wind and waves towards their targets; nothing happens for dt <= 0.
    void UpdateWind(float dt);
    // The weather step: a random drift of the targets.
    void ChangeWindTarget();
    // Wave length, period, speed and height from the wind speed.
    void UpdateWaves();
    // Sun position and light levels for a universal date and time at the stored place.
    void UpdateSun(const gameDateTime& date);
    // Light levels, sun colour and direction for a sun placed by its azimuth and altitude (degrees);
    // UpdateSun ends here, and the viewer tools place the sun this way.
    void applySunAngles(float azimuthDeg, float altitudeDeg);
    // The viewer tools' sun: absolute, azimuth and elevation in degrees; relative, changes in radians
    // (the azimuth wraps into 0..360, the elevation stays within -25..90). Light, twilight, sky, ambient
    // and glow levels follow from the elevation by the tools' own ramps.
    void setSunByAngles(float azimuth, float elevation, bool absolute);
    void SetGeoPosition(float longitudeDeg, float latitudeDeg);
    // r, g, b in 0..1 (clamped), quantised to 1/255 with alpha 1.
    void SetWaterColor(float r, float g, float b, float viewDepth);

    // Light intensity times the fog colour.
    void GetFogColor(float out[3]) const;
    std::uint32_t GetFogColorD3D() const;
    // Fog start and the factor 1 / (end - start) as the "ShowFog" setting asks; the pass kind is the
    // drawing pass's (1, the reflection pass, scales the fog).
    void GetFogRange(float& start, float& k, std::uint8_t passKind) const;
    // The same for a given fog switch.
    void GetFogRange(float& start, float& k, bool fogOn, std::uint8_t passKind) const;
    // Visibility factor times the water colours.
    void GetWaterColor(float out[3]) const;
    void GetWaterColor2(float out[3]) const;
    std::uint32_t GetWaterColorD3D() const;
    float GetAmbientLevel() const;
    // Light level times the sun's colour, and the same packed with alpha 255.
    void GetLightColor(float out[3]) const;
    std::uint32_t GetLightColorD3D() const;

    // A D3DCOLOR with alpha 255 from r, g, b in 0..1 (clamped, so a colour never carries into its neighbour).
    static std::uint32_t toD3DColor(float r, float g, float b);
    // An angle in radians wrapped into [0, 2 pi); a value that is not finite becomes 0.
    static float wrapAngle(float a);

    static constexpr float kUnitRange = 22224.0f; // the visibility unit, m

    float sunAzimuth = 0.0f;  // degrees, 0..360 from +z towards +x
    float sunAltitude = 0.0f; // degrees above the horizon
    float lightIntensity = 0.0f;
    float visibility = 0.0f; // visible range in units of 22224 m
    // How far ships can still find each other (m); beyond twice this a battle has ended.
    float visibilityDistance = 18520.0f;
    float sunGlow = 0.0f;    // 0..1
    float ambientTerm = 0.0f;
    float lightLevel = 0.0f; // 0.9 I + 0.1
    float lightPosition[3] = {0, 0, 0};
    float sunDirection[3] = {0, 0, 0}; // from the sun towards the scene
    float sunColor[3] = {1, 1, 1};
    float longitude = 0.0f, latitude = 0.0f; // degrees

    float windMaxSpeed = 27.0f, windMinSpeed = 0.01f;
    float windSpeed = 0.0f, windDirection = 0.0f, windDirectionTarget = 0.0f, windSpeedTarget = 0.0f;
    float windTurnStep = 1.745329e-5f; // radians per update
    float windSpeedRate = 1e-4f;       // per second
    float windVector[3] = {0, 0, 0};
    float windVectorNeg[3] = {0, 0, 0};

    float waveMaxPower = 20.0f, waveMinPower = 2.01f;
    float wavePower = 0.0f, waveDirection = 0.0f, waveDirectionTarget = 0.0f, wavePowerTarget = 0.0f;
    float waveTurnStep = 1.745329e-4f;
    float wavePowerRate = 1e-4f;
    float waveUnit[3] = {0, 0, 0};
    float waveVectorNeg[3] = {0, 0, 0};
    float waveVector[3] = {0, 0, 0};

    float waveLength = 0.0f;    // L, m
    float wavePeriod = 0.0f;    // T, s
    float waveSpeed = 0.0f;     // m/s
    float waveNumber = 0.0f;    // 2 pi / L
    float waveFrequency = 0.0f; // 2 pi / T
    float waveHeight = 0.0f;    // H, m
    float waveHeightCopy = 0.0f;

    float waterColor[4] = {19 / 255.0f, 52 / 255.0f, 52 / 255.0f, 1.0f};
    float waterColor2[4] = {26 / 255.0f, 76 / 255.0f, 58 / 255.0f, 1.0f};
    float waterViewDepth = 45.0f;
    float fogStart = 14816.0f, fogEnd = 18520.0f; // m
    float fogScale = 2.5f;                        // of the reflection passes
    float fogColor[4] = {192 / 255.0f, 192 / 255.0f, 192 / 255.0f, 0.0f};
    float skyTerm = 0.01f;
};

// The environment of the battle being played.
extern cGameEnvironment gameEnvironment;
