// How the sea under the hull heaves, rolls and pitches the ship.
#include <cmath>

#include "common/ships/cUnitPhisic.h"

void flatSea(int count, float* points) {
    for (int i = 0; i < count; ++i)
        points[i * 3 + 1] = 0.0f;
}

seaHeightQuery unitSeaHeights = flatSea;

void cUnitPhisic::sampleSea(const plat::dx::Vector3* previous, const float*) {
    if (!previous) return;
    // Heel and trim are built once for both placements (every physics piece of every ship samples the
    // sea); turning by a heading of 0 would change no point.
    const plat::dx::Matrix m1 = plat::dx::MatrixRotationZ(-roll) * plat::dx::MatrixRotationX(-pitch);
    const plat::dx::Matrix m2 = m1 * plat::dx::MatrixRotationY(heading);
    plat::dx::Vector3 u[kSamplePoints];
    float points[kSamplePoints * 3];
    for (int i = 0; i < kSamplePoints; ++i) {
        u[i] = plat::dx::Vec3TransformCoord(samplePoints[i], m1);
        const plat::dx::Vector3 w = plat::dx::Vec3TransformCoord(samplePoints[i], m2) + *previous;
        points[i * 3] = w.x;
        points[i * 3 + 1] = w.y;
        points[i * 3 + 2] = w.z;
    }
    (unitSeaHeights ? unitSeaHeights : flatSea)(kSamplePoints, points);
    float h[kSamplePoints];
    for (int i = 0; i < kSamplePoints; ++i)
        h[i] = std::isfinite(points[i * 3 + 1]) ? points[i * 3 + 1] : 0.0f;
    const float length = hullLength > 0.0f ? hullLength : 1.0f;
    waveHeave = 0.0f;
    for (int i = 0; i < kSamplePoints; ++i) {
        const float d = 2.0f * std::sqrt(u[i].x * u[i].x + u[i].z * u[i].z) / length;
        waveHeave += (h[i] - previous->y + damageSinkage) * (1.0f - d);
    }
    waveRoll = -0.25f * (fastAtan2(h[0] - h[1], u[1].x) + fastAtan2(h[2] - h[3], u[3].x) +
                         fastAtan2(h[4] - h[5], u[5].x) + fastAtan2(h[6] - h[7], u[7].x) +
                         fastAtan2(h[8] - h[9], u[9].x));
    wavePitch = -0.125f * (std::atan2(h[3] - h[7], u[3].z) + std::atan2(h[1] - h[9], u[1].z) +
                           std::atan2(h[0] - h[8], u[0].z) + std::atan2(h[2] - h[6], u[2].z));
}
