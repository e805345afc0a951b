// The sea's simulation side: wave frames, their blend into the current height field, the height query,
// and the projected and close-up grids that carry the field to the screen.
#include "common/sea/cSeaPlane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/geometryHelpers.h"
#include "common/engine/libTex.h"
#include "common/sea/cGameEnvironment.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Texture.h"

using plat::dx::Matrix;
using plat::dx::Vector3;

namespace {

constexpr float kFarPointDistance = 22224.0f;
constexpr float kPickRayLength = 44448.0f;
constexpr int kMaxGridBudget = 65535; // 2 x (columns + 2) x (rows + 2) stays below it

void waveMapName(char (&out)[32], int index) {
    std::snprintf(out, sizeof out, "seawavemap%02d.tga", index);
}

float wrapExact(float v) {
    float w = std::fmod(v, float(cSeaPlane::kFieldSize));
    if (w < 0) w += float(cSeaPlane::kFieldSize);
    return w < float(cSeaPlane::kFieldSize) ? w : 0.0f;
}

} // namespace

// The program's teardown runs Destroy while the texture library and the buffer pools still stand; the
// destructor itself touches no other global, since their order of destruction is not ours to know.
cSeaPlane::~cSeaPlane() = default;

// ---------------------------------------------------------------- set-up and teardown

void cSeaPlane::Reset(plat::gfx::Device* device) {
    (void)device;
    Destroy();
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        field = std::make_unique<float[]>(kFieldSamples); // value-initialised: a calm sea
    }
    // Zeroed so that a frame whose file cannot be read is flat, never NaN in ship physics.
    frames = std::make_unique<float[]>(std::size_t(kFrames) * kFieldSamples);
    waveTex.assign(kFrames, -1);
    waveFrameFlat.assign(kFrames, 0);
    finalMissingLogged = 0;
    initialised = true;
}

void cSeaPlane::gridSizeFor(std::uint32_t w, std::uint32_t h, bool lowLod, int& outColumns, int& outRows) {
    if (w == 0 || h == 0) return;
    const float a = lowLod ? 1.25f : 2.0f;
    const float base = std::max(std::sqrt(float(w)) * a, 8.0f);
    const float r = 8.0f * float(h) / float(w);
    int c = int(base);
    int rr = int(r * base);
    if (2.0 * (rr + 2.0) * (c + 2.0) >= double(kMaxGridBudget)) {
        const int k = int(std::sqrt(32767.0f / r));
        c = k - 2;
        rr = int(float(k) * r) - 2;
    }
    // A narrow or odd viewport still gets a grid that can be drawn: two columns, five rows (the
    // extrapolated work row reads rows 2 and 4), and the 16-bit index budget kept.
    c = std::max(c, 2);
    rr = std::max(rr, 5);
    while (2 * (c + 2) * (rr + 2) > kMaxGridBudget) {
        if (rr > 5) --rr;
        if (c > 2 && 2 * (c + 2) * (rr + 2) > kMaxGridBudget) --c;
    }
    outColumns = c;
    outRows = rr;
}

void cSeaPlane::GetGridSize(int& outColumns, int& outRows) const {
    const cameraPreset& vp = gameCamera.GetViewport(gameCamera.currentPreset);
    gridSizeFor(vp.width, vp.height, UseLowLOD != 0, outColumns, outRows);
}

bool cSeaPlane::readWaveFrame(plat::gfx::Device* device, int index, const char* fileName) {
    if (!frames || index < 0 || index >= kFrames) return false;
    int dataHandle = -1;
    if (plat::FAILED(texLib.AddTexAsData(device, fileName, dataHandle, 2, false))) return false;
    bool ok = false;
    plat::gfx::Texture* tex = texLib.getTexture(dataHandle);
    plat::gfx::SurfaceDesc desc;
    // Size and format are checked before a texel is read: anything but 256 x 256 with 4 bytes a texel
    // would be read past its data.
    if (!tex || plat::FAILED(tex->GetLevelDesc(0, &desc))) {
        sysFiles.logError("cSeaPlane::Init", "can't lock texture %s", fileName);
    } else if (desc.width != kFieldSize || desc.height != kFieldSize ||
               desc.format != plat::gfx::FMT_A8R8G8B8) {
        sysFiles.logError("cSeaPlane::Init", "wave map %s is %ux%u (format %u), not 256x256 with alpha: flat",
                          fileName, unsigned(desc.width), unsigned(desc.height), unsigned(desc.format));
    } else {
        plat::gfx::LockedRect lr;
        if (plat::FAILED(tex->LockRect(0, &lr, nullptr, plat::gfx::LOCK_READONLY)) || !lr.pBits ||
            lr.Pitch < kFieldSize * 4) {
            sysFiles.logError("cSeaPlane::Init", "can't lock texture %s", fileName);
        } else {
            float* frame = frames.get() + std::size_t(index) * kFieldSamples;
            const auto* bytes = static_cast<const std::uint8_t*>(lr.pBits);
            for (int r = 0; r < kFieldSize; ++r) {
                const std::uint8_t* row = bytes + std::size_t(r) * std::size_t(lr.Pitch);
                for (int c = 0; c < kFieldSize; ++c)
                    frame[r * kFieldSize + c] = float(row[c * 4 + 3]) * (1.0f / 255.0f) * 2.0f - 1.0f;
            }
            tex->UnlockRect(0);
            ok = true;
        }
    }
    texLib.Release(dataHandle);
    return ok;
}

void cSeaPlane::loadWaveFrames(plat::gfx::Device* device) {
    for (int i = 0; i < kFrames; ++i) {
        char name[32];
        waveMapName(name, i);
        texLib.Release(waveTex[std::size_t(i)]);
        // The texture is taken only when the frame's data was read, so the sea drawn and the sea the
        // ships float on are the same; otherwise both are flat.
        if (readWaveFrame(device, i, name) &&
            plat::SUCCEEDED(texLib.AddTex(device, name, waveTex[std::size_t(i)], 2, 0, true, true, 0)))
            continue;
        makeFrameFlat(device, i);
        sysFiles.logError("cSeaPlane::Init", "wave frame %s is flat", name);
    }
}

void cSeaPlane::makeFrameFlat(plat::gfx::Device* device, int index) {
    std::fill_n(frames.get() + std::size_t(index) * kFieldSamples, kFieldSamples, 0.0f);
    texLib.Release(waveTex[std::size_t(index)]);
    waveFrameFlat[std::size_t(index)] = 1;
    if (texLib.getTexture(texFlatWave)) return;
    texLib.Release(texFlatWave);
    texLib.AddTexAsDraw(device, "seawave_flat", 4, 4, plat::gfx::POOL_MANAGED, texFlatWave);
    plat::gfx::Texture* t = texLib.getTexture(texFlatWave);
    plat::gfx::LockedRect lr;
    if (!t || plat::FAILED(t->LockRect(0, &lr, nullptr, 0))) return;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            static_cast<std::uint32_t*>(
                lr.pBits)[std::size_t(r) * std::size_t(lr.Pitch / 4) + std::size_t(c)] =
                0x80808080u; // alpha 128: height ~0
    t->UnlockRect(0);
}

void cSeaPlane::Init(plat::gfx::Device* device, bool computeSize) {
    if (!initialised) return;
    if (computeSize) GetGridSize(columns, rows);
    buildGrids(device);
    initDrawing(device);
    loadWaveFrames(device);
    CreateTargets(device);
}

void cSeaPlane::buildGrids(plat::gfx::Device* device) {
    columns = std::max(columns, 2);
    rows = std::max(rows, 5);
    waveGrid.Build(device, 47, 185.2f);

    gridVertices.clear();
    work.clear();
    while (2 * (columns + 2) * (rows + 2) > kMaxGridBudget) {
        if (columns > 2) --columns;
        if (rows > 5) --rows;
    }
    gridVertices.assign(std::size_t(columns) * std::size_t(rows), seaGridVertex{});
    work.assign(std::size_t(columns + 2) * std::size_t(rows + 2), seaGridPoint{});
    gridTriangles = (2 * columns - 2) * (rows - 1);
    std::vector<Vector3> positions;
    std::vector<std::uint16_t> indices;
    makeGridMesh(std::uint16_t(rows), std::uint16_t(columns), 100.0f, 100.0f, Vector3(0, 0, 0), positions,
                 indices, true);
    gridIndices = indices;
    for (int i = 0; i < rows && !positions.empty(); ++i)
        for (int j = 0; j < columns; ++j) {
            const Vector3& p = positions[std::size_t(i) * std::size_t(columns) + std::size_t(j)];
            seaGridVertex& v = gridVertices[std::size_t(i) * std::size_t(columns) + std::size_t(j)];
            const float tu = float(j) / float(columns), tv = float(i) / float(rows);
            v = {p.x, p.y, p.z, tu, tv, tu, tv};
            seaGridPoint& w = workAt(i + 1, j + 1);
            w.x = p.x;
            w.y = p.y;
            w.z = p.z;
        }
}

void cSeaPlane::Destroy() {
    Release();
    frames.reset();
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        field.reset();
    }
    waveTex.clear();
    gridVertices.clear();
    gridVertices.shrink_to_fit();
    work.clear();
    work.shrink_to_fit();
    gridIndices.clear();
    waveGrid.Free();
    initialised = false;
}

void cSeaPlane::FreeWaveGrid() {
    waveGrid.Free();
}

// ---------------------------------------------------------------- animation and height query

void cSeaPlane::AnimateWaves(float dt) {
    if (!frames) return;
    const cGameEnvironment& env = gameEnvironment;
    framePeriod = env.wavePeriod * 0.14285715f;
    const float length = env.waveLength * 12.457f;

    if (!(dt > 0) || !std::isfinite(dt)) dt = 0;
    if (framePeriod > 0 && std::isfinite(framePeriod)) {
        const float acc = animAcc + dt;
        if (acc >= framePeriod) {
            const float r = std::fmod(acc, framePeriod);
            const double steps = std::trunc(double(acc - r) / double(framePeriod));
            const int k = int(std::fmod(double(frameIndex[0]) + steps, double(kFrames)));
            for (int i = 0; i < 4; ++i)
                frameIndex[i] = (k + i) % kFrames;
            animAcc = r;
        } else {
            animAcc = acc;
        }
    }
    const float f = framePeriod > 0 ? std::clamp(animAcc / framePeriod, 0.0f, 1.0f) : 0.0f;
    blend1mf = 1 - f;
    blendF = f;
    bezier0 = (1 - f) * (1 - f);
    bezier1 = 2 * f * (1 - f);
    bezier2 = f * f;

    const float* F0 = frames.get() + std::size_t(frameIndex[0]) * kFieldSamples;
    const float* F1 = frames.get() + std::size_t(frameIndex[1]) * kFieldSamples;
    const float* F2 = frames.get() + std::size_t(frameIndex[2]) * kFieldSamples;
    const float* F3 = frames.get() + std::size_t(frameIndex[3]) * kFieldSamples;
    const float g = 1 - f, w0 = bezier0, w1 = bezier1, w2 = bezier2;
    // The field and its scale change together, under the lock the queries of other threads try.
    std::lock_guard<std::recursive_mutex> guard(lock);
    fieldLength = length;
    invFieldLength = length > 0 ? 1.0f / length : 0.0f;
    samplesPerMetre = length > 0 ? float(kFieldSize) / length : 0.0f;
    if (!field) return;
    float* out = field.get();
    for (int i = 0; i < kFieldSamples; ++i) {
        const float m = 0.5f * ((F1[i] + g * (F1[i] - F0[i])) + (F2[i] + f * (F2[i] - F3[i])));
        out[i] = w0 * F1[i] + w1 * m + w2 * F2[i];
    }
}

float cSeaPlane::sampleField(float a, float b) const {
    // Wrapped into [0, 256) with floor rather than fmod (the query runs hundreds of times a frame); the
    // indices are masked, so a sample that rounds up to 256 still stays inside the map.
    float U = a * samplesPerMetre, V = b * samplesPerMetre;
    if (!std::isfinite(U) || !std::isfinite(V)) return 0.0f;
    U -= float(kFieldSize) * std::floor(U * (1.0f / kFieldSize));
    V -= float(kFieldSize) * std::floor(V * (1.0f / kFieldSize));
    // Far out the float's step exceeds the map; fmod is exact there.
    if (!(U >= 0 && U < float(kFieldSize))) U = wrapExact(a * samplesPerMetre);
    if (!(V >= 0 && V < float(kFieldSize))) V = wrapExact(b * samplesPerMetre);
    const float iu = std::floor(U), iv = std::floor(V);
    const float fu = U - iu, fv = V - iv;
    const int c0 = int(iu) & (kFieldSize - 1), c1 = (c0 + 1) & (kFieldSize - 1);
    const int r0 = int(iv) & (kFieldSize - 1), r1 = (r0 + 1) & (kFieldSize - 1);
    const float* F = field.get();
    return (1 - fu) * (1 - fv) * F[r0 * kFieldSize + c0] + fu * (1 - fv) * F[r0 * kFieldSize + c1] +
           (1 - fu) * fv * F[r1 * kFieldSize + c0] + fu * fv * F[r1 * kFieldSize + c1];
}

void cSeaPlane::GetHeight(float& h, float a, float b) {
    h = 0;
    // Never waits: a query while another thread rebuilds or blends the field reads a calm sea.
    std::unique_lock<std::recursive_mutex> guard(lock, std::try_to_lock);
    if (!guard.owns_lock() || !initialised || !field || !(samplesPerMetre > 0)) return;
    h = sampleField(a, b) * gameEnvironment.waveHeight * 0.5f;
}

float cSeaPlane::HeightAt(float x, float z) {
    float h = 0;
    GetHeight(h, x * waveCos + z * waveSin, z * waveCos - x * waveSin);
    return h;
}

void cSeaPlane::HeightsAt(int count, float* points) {
    if (count < 1 || !points) return;
    for (int i = 0; i < count; ++i)
        points[i * 3 + 1] = HeightAt(points[i * 3], points[i * 3 + 2]);
}

// ---------------------------------------------------------------- per-frame step and grids

void cSeaPlane::Update(plat::gfx::Device* device, float dt, bool unitStateView, const Vector3* gridCentre) {
    if (!initialised || gridVertices.empty()) return;
    waveAngle = plat::dx::kPi - gameEnvironment.waveDirection + plat::dx::kPi / 4;
    waveCos = std::cos(waveAngle);
    waveSin = std::sin(waveAngle);
    AnimateWaves(dt);
    if (dt > 0 && std::isfinite(dt)) seaTime += dt;
    if (seaTime > 1000) seaTime = std::fmod(seaTime, 1000.0f);

    if (unitStateView) {
        cSeaWaveGrid& g = waveGrid;
        if (g.snapStep <= 0 || g.animated.size() != g.templ.size()) return;
        const Vector3 centre = gridCentre ? *gridCentre : gameCamera.eye;
        g.originX = centre.x - std::fmod(centre.x, g.snapStep);
        g.originZ = centre.z - std::fmod(centre.z, g.snapStep);
        for (std::size_t i = 0; i < g.templ.size(); ++i) {
            Vector3 p = g.templ[i] + Vector3(g.originX, 0, g.originZ);
            GetHeight(p.y, p.x * waveCos + p.z * waveSin, p.z * waveCos - p.x * waveSin);
            g.animated[i] = p;
        }
        g.verticesChanged = true;
        return;
    }
    ComputeGridVertices();
    if (ShowSubheight) ApplySubheight(device);
    if (!gridVertices.empty() && !gridIndices.empty() && gridVB != -1 && gridIB != -1)
        dynBufferPool.fillDynVB(gridVB, std::uint32_t(gridVertices.size() * sizeof(seaGridVertex)),
                                gridVertices.data(), 0);
}

int cSeaPlane::subheightTexel(float s, int size) {
    // s = 1 exactly (the screen's right or bottom edge) would index one past the row.
    return std::clamp(int(s * float(size)), 0, size - 1);
}

// The ships' under-water heights ("target_seadepth", drawn with the main camera like the sea's own targets,
// so the work points' sx, sy address it) lift the grid around the hulls. The copy was begun by the normal
// pass of the previous frame and is taken here when the GPU has finished it, never waited for; until a
// newer one lands the last copy serves.
void cSeaPlane::ApplySubheight(plat::gfx::Device* device) {
    if (!initialised || gridVertices.empty() || !subheightCopy || !device) return;
    if (subheightRequested) {
        const plat::HRESULT hr = device->PollRenderTargetData(subheightCopy);
        if (hr != plat::S_FALSE) subheightRequested = false;
        if (hr == plat::S_OK) subheightReady = true;
    }
    if (!subheightReady) return;
    const std::uint8_t* bytes = subheightCopy->memory().data();
    const int w = int(subheightCopy->width()), h = int(subheightCopy->height());
    if (subheightCopy->memory().size() < std::size_t(w) * std::size_t(h) * 4) return;
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < columns; ++c) {
            const seaGridPoint& q = workAt(i + 1, c + 1);
            if (!q.valid || !(q.sx >= 0 && q.sx <= 1 && q.sy >= 0 && q.sy <= 1)) continue;
            const std::size_t texel =
                std::size_t(subheightTexel(q.sy, h)) * std::size_t(w) + std::size_t(subheightTexel(q.sx, w));
            // Alpha 255 lifts the sea by 5 m.
            gridVertices[std::size_t(i) * std::size_t(columns) + std::size_t(c)].y +=
                float(bytes[texel * 4 + 3]) * 0.019607844f;
        }
}

void cSeaPlane::requestSubheight(plat::gfx::Device* device) {
    if (!ShowSubheight || !subheightCopy || !device) return;
    plat::gfx::Texture* t = texLib.getTexture(targets[targetDepth]);
    plat::gfx::Surface* rt = nullptr;
    if (t) t->GetSurfaceLevel(0, &rt);
    if (!rt) return;
    if (plat::SUCCEEDED(device->BeginRenderTargetData(rt, subheightCopy))) subheightRequested = true;
    rt->Release();
}

void cSeaPlane::PlaceGrid() {
    if (!initialised || gridVertices.empty() || work.empty()) return;
    cGameCamera& cam = gameCamera;
    const float fov = cam.binocularMode ? 0.05235988f : 0.62831855f;
    const float nearPlane = cam.followMode ? 0.01852f : cam.binocularMode ? 92.6f : 18.52f;
    cam.SetViewportPreset(5, fov, nearPlane, 23150.0f, 1024, 1024, 0, 0);

    // The horizontal view direction; a camera looking straight down or up has none, and takes the
    // direction the top of its screen faces instead.
    Vector3 look(cam.forward.x, 0, cam.forward.z);
    if (look.x * look.x + look.z * look.z < 1e-8f) {
        look = Vector3(cam.up.x, 0, cam.up.z);
        if (look.x * look.x + look.z * look.z < 1e-8f)
            look = Vector3(std::sin(cam.heading), 0, std::cos(cam.heading));
    }
    look = vec3Normalize(look);
    const Vector3 E(cam.eye.x, 0, cam.eye.z);
    const Vector3 T = E + look * kFarPointDistance;

    const cameraPreset& vp = cam.GetViewport(cam.currentPreset);
    const float W = float(vp.width), H = float(vp.height);
    if (W <= 0 || H <= 0) return;
    plat::dx::Viewport viewport;
    viewport.Width = vp.width;
    viewport.Height = vp.height;
    const Matrix identity = plat::dx::MatrixIdentity();
    const float step = 1.1f * W / float(columns - 1);

    // A far point behind the eye (looking up), or a horizon below the screen, leaves no sea to see: the
    // grid collapses onto the point under the eye instead of keeping stale or invalid rows.
    const Vector3 tView = plat::dx::Vec3TransformCoord(T, cam.view);
    const Vector3 tScreen = plat::dx::Vec3Project(T, viewport, cam.projection, cam.view, identity);
    if (!(tView.z > 0) || !std::isfinite(tScreen.y) || tScreen.y >= 1.1f * H) {
        for (seaGridPoint& p : work)
            p = {E.x, 0, E.z, 0, 0, 0, 0, false};
        for (seaGridVertex& v : gridVertices)
            v.x = E.x, v.y = -1, v.z = E.z;
        return;
    }
    const float y0 = std::max(tScreen.y, -0.1f * 1.1f * H);
    const float bottom = gridBottom(H, cam.eye.y, gameEnvironment.waveHeight);
    const float J = (bottom - y0) / (0.5f * float(rows - 1) * float(rows));
    const plat::dx::Plane sea(0, 1, 0, 0);
    const Matrix vpm = cam.view * cam.projection;
    const float vp11 = vpm._11, vp31 = vpm._31, vp41 = vpm._41, vp12 = vpm._12, vp32 = vpm._32,
                vp42 = vpm._42;
    const float vp14 = vpm._14, vp34 = vpm._34, vp44 = vpm._44;

    float y = y0;
    for (int K = 0; K <= rows; ++K) {
        if (K > 0) y += float(K) * J;
        Vector3 dirL, orgL, dirR, orgR, hitL, hitR;
        cam.GetPickRay(dirL, orgL, -step, y);
        cam.GetPickRay(dirR, orgR, 1.1f * W + step, y);
        dirL = vec3Normalize(dirL);
        dirR = vec3Normalize(dirR);
        if (!segmentPlaneIntersect(hitL, sea, orgL + dirL * kPickRayLength, orgL) ||
            !segmentPlaneIntersect(hitR, sea, orgR + dirR * kPickRayLength, orgR))
            continue;
        const Vector3 delta = (hitR - hitL) * (1.0f / float(columns - 1));
        const float s = (K % 2 == 0) ? 0.25f : -0.25f;
        for (int j = -1; j <= columns; ++j) {
            const float a = float(j) + s;
            const Vector3 p = hitL + delta * a;
            seaGridPoint& w = workAt(K + 1, j + 1);
            w.x = p.x;
            w.y = 0;
            w.z = p.z;
            w.valid = a >= -4 && a <= float(columns + 5);
            // The screen position as a fraction of the viewport (what projecting to pixels and dividing
            // by the size gives), from the view-projection made once.
            const float cx = p.x * vp11 + p.z * vp31 + vp41, cy = p.x * vp12 + p.z * vp32 + vp42;
            const float cw = p.x * vp14 + p.z * vp34 + vp44;
            const float inv = cw != 0 ? 1.0f / cw : 0.0f;
            w.sx = 0.5f + 0.5f * cx * inv;
            w.sy = 0.5f - 0.5f * cy * inv;
            if (K < rows && j >= 0 && j < columns) {
                seaGridVertex& v = gridVertices[std::size_t(K) * std::size_t(columns) + std::size_t(j)];
                v.x = p.x;
                v.y = 0;
                v.z = p.z;
            }
        }
    }
    for (int c = 0; c < columns + 2; ++c) {
        const seaGridPoint& p2 = workAt(2, c);
        const seaGridPoint& p4 = workAt(4, c);
        seaGridPoint& p0 = workAt(0, c);
        p0.x = p2.x + 2 * (p2.x - p4.x);
        p0.y = 0;
        p0.z = p2.z + 2 * (p2.z - p4.z);
        p0.valid = false;
    }
}

// The grid's last row lies 10 % of the screen below its bottom on a flat sea; a crest under a low eye
// rises into view, so the margin grows with the crests' height over the eye's (the crests reach about a
// quarter of the wave height: 3.5 times the wave maps' spread of 0.07 of half the height).
float cSeaPlane::gridBottom(float screenHeight, float eyeHeight, float waveHeight) {
    const float crest = 0.25f * std::max(waveHeight, 0.0f);
    const float lift = std::clamp(crest / std::max(eyeHeight, 1.0f), 0.0f, 1.5f);
    return screenHeight * (1.1f + lift);
}

void cSeaPlane::ComputeGridVertices() {
    if (work.empty() || gridVertices.empty()) return;
    {
        // One try of the lock for the whole grid; a busy field gives a calm grid for this frame.
        std::unique_lock<std::recursive_mutex> guard(lock, std::try_to_lock);
        const bool live = guard.owns_lock() && field && samplesPerMetre > 0;
        const float scale = gameEnvironment.waveHeight * 0.5f;
        for (seaGridPoint& p : work) {
            const float a = p.x * waveCos + p.z * waveSin, b = p.z * waveCos - p.x * waveSin;
            p.y = live ? sampleField(a, b) * scale : 0.0f;
            p.u = a * invFieldLength;
            p.v = b * invFieldLength;
        }
    }
    // Crests are sharpened by pushing each vertex towards its higher neighbours. The neighbours are the
    // real ones of the work array: the extrapolated row above the horizon row and the spare columns at
    // both sides, never the opposite edge of the screen.
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < columns; ++c) {
            const seaGridPoint& Q = workAt(i + 1, c + 1);
            if (!Q.valid) continue;
            const seaGridPoint& Lf = workAt(i + 1, c);
            const seaGridPoint& Rt = workAt(i + 1, c + 2);
            const seaGridPoint& Ul = workAt(i, c);
            const seaGridPoint& Ur = workAt(i, c + 2);
            const seaGridPoint& Dl = workAt(i + 2, c);
            const float sx = Q.x < Lf.x ? -1.3333f : 1.3333f;
            const float sz = Q.z < Dl.z ? -0.66665f : 0.66665f;
            seaGridVertex& v = gridVertices[std::size_t(i) * std::size_t(columns) + std::size_t(c)];
            v.y = (Q.y + Lf.y + Rt.y) * 0.33333334f;
            v.x = Q.x + sx * (0.3f * ((Ur.y - Q.y) + (Q.y - Ul.y)) + (Q.y - Lf.y) + (Rt.y - Q.y));
            v.z = Q.z + sz * ((Ul.y - Q.y) + (Ur.y - Q.y) + 2 * (Q.y - Dl.y));
            v.u = Q.u;
            v.v = Q.v;
            v.u1 = Q.x * 0.001f;
            v.v1 = Q.z * 0.001f;
        }
}

// ---------------------------------------------------------------- close-up grid

void cSeaWaveGrid::Build(plat::gfx::Device* device, int count, float gridSize) {
    (void)device;
    if (count < 2 || gridSize == 0) return;
    ReleaseBuffers();
    Free();
    std::vector<Vector3> positions;
    std::vector<std::uint16_t> idx;
    if (!makeGridMesh(std::uint16_t(count), std::uint16_t(count), gridSize, gridSize, Vector3(0, 0, 0),
                      positions, idx, true))
        return;
    n = count;
    size = gridSize;
    vertexCount = count * count;
    indexCount = 6 * (count - 1) * (count - 1);
    triangleCount = 2 * (count - 1) * (count - 1);
    templ = positions;
    upload = positions;
    animated = positions;
    indices = idx;
    snapStep = 2 * gridSize / float(count - 1);
}

void cSeaWaveGrid::Free() {
    indices.clear();
    upload.clear();
    animated.clear();
    templ.clear();
    triangleCount = indexCount = vertexCount = 0;
}
