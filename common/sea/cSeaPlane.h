// The battle's sea: the animated wave height field the ships, shells and emitters sample, the projected
// grid that carries it to the horizon, the close-up wave grid of the unit-state view, and the sea's
// effect, textures, render targets and passes.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/engine/cEffect.h"
#include "common/sea/effectParams.h"
#include "platform/dx/DxMath.h"

namespace plat::gfx {
class Device;
class Surface;
} // namespace plat::gfx

// One point of the projected grid's work array.
struct seaGridPoint {
    float x, y, z; // on the sea plane, world metres; y takes the sea height
    float u, v;    // wave-frame coordinates divided by the field length
    float sx, sy;  // projected screen position divided by the viewport size
    bool valid;
};

// One vertex of the projected grid (the VertexPTT layout).
struct seaGridVertex {
    float x, y, z;
    float u, v;   // wave-frame coordinates / field length
    float u1, v1; // world x and z x 0.001
};
static_assert(sizeof(seaGridVertex) == 28);

// The names of the sea effect's parameters, in the order of their handles.
struct seaEffectParams {
    enum Param {
        texHeight,
        texHeightP,
        texHeightN,
        texHeightA,
        texDisplacement,
        texSeaFoam,
        texNoise,
        texNormal,
        texDiffuse,
        texReflection,
        texFoam,
        texReflectedSky,
        texShadow,
        matLightViewProj,
        matWorld,
        matViewProj,
        matWVP,
        fvEyePosition,
        fvLightPosition,
        fvSunDirection,
        fvSunParams,
        fvWindDirSpeed,
        fvWaterColor,
        fvWaterColor2,
        fvDiffuse,
        fvAmbient,
        fvSpecular,
        fSpecularPower,
        fvTimeParams,
        fvBesieKoffs,
        fState,
        fDepth,
        fDispScale,
        fvZbParams,
        fvFogColor,
        fvFogParams,
        fvTexelSize,
        blWithFoam,
        blWithRefl,
        blWithShadow,
        paramCount
    };
    static const char* const kParamNames[paramCount];
};

// The sea effect and the handles of its parameters, looked up once by name.
class cEffectSea : public cEffectParams<seaEffectParams::paramCount>, public seaEffectParams {
  public:
    cEffectSea() : cEffectParams(kParamNames) {}
};

// The close-up wave grid: n x n points that follow the camera in steps of two spacings.
class cSeaWaveGrid {
  public:
    void Build(plat::gfx::Device* device, int n, float size);
    void CreateBuffers(plat::gfx::Device* device);
    void ReleaseBuffers();
    void Free();
    void Draw(plat::gfx::Device* device, cEffectSea& effect);

    int vbHandle = -1, ibHandle = -1;
    int triangleCount = 0, indexCount = 0, vertexCount = 0;
    int n = 0;
    std::vector<std::uint16_t> indices;
    std::vector<plat::dx::Vector3> upload, animated, templ;
    float originX = 0, originZ = 0;
    float size = 0, snapStep = 0;
    bool buffersCreated = false, verticesChanged = false;
};

class cSeaPlane {
  public:
    static constexpr int kFrames = 50;
    static constexpr int kFieldSize = 256;
    static constexpr int kFieldSamples = kFieldSize * kFieldSize;
    static constexpr int kTargetCount = 7;
    // Render target indices into targets[].
    enum Target {
        targetNormal,
        targetDepth,
        targetFoam,
        targetHeight,
        targetReflect,
        targetRefract,
        targetSkyReflect
    };
    static const char* const kTargetNames[kTargetCount];
    static const int kTargetSizes[kTargetCount];

    cSeaPlane() = default;
    ~cSeaPlane();
    cSeaPlane(const cSeaPlane&) = delete;
    cSeaPlane& operator=(const cSeaPlane&) = delete;

    // ---- height field and grids
    void Reset(plat::gfx::Device* device);
    void Init(plat::gfx::Device* device, bool computeSize);
    // The grid part of Init: the close-up grid and the projected grid's arrays for the current size.
    void buildGrids(plat::gfx::Device* device);
    // With the unit-state view the close-up grid follows the eye, or the given point (the unit viewer keeps
    // it under its ship).
    void Update(plat::gfx::Device* device, float dt, bool unitStateView,
                const plat::dx::Vector3* gridCentre = nullptr);
    void PlaceGrid();
    // Screen row of the projected grid's last row for a screen height, the eye's height and the waves'.
    static float gridBottom(float screenHeight, float eyeHeight, float waveHeight);
    void AnimateWaves(float dt);
    void ComputeGridVertices();
    // Lifts the grid by the ships' under-water heights copied from "target_seadepth" a frame before.
    void ApplySubheight(plat::gfx::Device* device);
    // Begins that copy without waiting (the normal pass, which follows the ships' under-water pass).
    void requestSubheight(plat::gfx::Device* device);
    // The texel of a screen fraction s (0..1 inclusive) in a map of size texels.
    static int subheightTexel(float s, int size);
    void GetHeight(float& h, float a, float b);
    float HeightAt(float x, float z);
    void HeightsAt(int count, float* points);
    void GetGridSize(int& outColumns, int& outRows) const;
    // The grid size rule for a viewport of w x h (0 in either leaves the outputs alone).
    static void gridSizeFor(std::uint32_t w, std::uint32_t h, bool lowLod, int& outColumns, int& outRows);
    void Destroy();
    void FreeWaveGrid();

    // ---- drawing
    void CreateTargets(plat::gfx::Device* device);
    void Invalidate();
    void Release();
    void RenderDepth(plat::gfx::Device* device);
    void RenderNormals(plat::gfx::Device* device);
    void Render(plat::gfx::Device* device, bool wireframe);
    void DrawWaveGrid(plat::gfx::Device* device);
    // The technique of the final pass for the two effect switches.
    static const char* finalTechnique(bool particles, bool reflection);

    // Reads one wave frame from a 256 x 256 A8R8G8B8 texture into frame storage; false (frame flat) and a
    // log line for anything else.
    bool readWaveFrame(plat::gfx::Device* device, int index, const char* fileName);
    // Every frame's data and texture; a frame that cannot be read is flat on both sides, logged once.
    void loadWaveFrames(plat::gfx::Device* device);

    std::recursive_mutex lock; // guards field
    cSeaWaveGrid waveGrid;
    int columns = 0, rows = 0;

    std::unique_ptr<float[]> field;  // current height field, units of half the wave height
    std::unique_ptr<float[]> frames; // kFrames x kFieldSamples, each in [-1, 1]
    std::vector<int> waveTex;        // texture handle per frame
    int texBump = -1, texSeaFoam = -1, texNoise = -1;
    // The read-back destination of the sub-height ("sysmem_subheight"): a 1024 x 1024 memory surface.
    plat::gfx::Surface* subheightCopy = nullptr;
    bool subheightRequested = false, subheightReady = false;
    int texFlatWave = -1; // stands in for a wave frame that could not be read, so GPU and CPU agree
    int targets[kTargetCount] = {-1, -1, -1, -1, -1, -1, -1};
    float texelSize[2] = {0, 0};
    plat::gfx::Surface* depth1024 = nullptr;
    plat::gfx::Surface* depth512 = nullptr;

    float waveAngle = 0, waveCos = 1, waveSin = 0;

    int gridVB = -1, gridIB = -1;
    int gridTriangles = 0;
    std::vector<std::uint16_t> gridIndices;
    std::vector<seaGridVertex> gridVertices; // columns x rows
    std::vector<seaGridPoint> work;          // (columns + 2) x (rows + 2)

    float animAcc = 0, framePeriod = 0;
    float blend1mf = 1, blendF = 0, bezier0 = 1, bezier1 = 0, bezier2 = 0;
    int frameIndex[4] = {0, 1, 2, 3}; // k (P), k + 1 (C), k + 2 (N), k + 3 (AN)
    float seaTime = 0;
    float fieldLength = 0, invFieldLength = 0, samplesPerMetre = 0;
    std::atomic<bool> initialised{false}; // the loading thread sets it while the main thread may query

    // Per frame: 1 when it is flat on both sides (refused at loading, or its texture lost for good), so a
    // missing file gives one log line, not one a frame.
    std::vector<std::uint8_t> waveFrameFlat;
    std::uint32_t finalMissingLogged = 0;

  private:
    float sampleField(float a, float b) const; // lock held, field present
    seaGridPoint& workAt(int row, int column) {
        return work[std::size_t(row) * std::size_t(columns + 2) + std::size_t(column)];
    }
    // The effect and the three sea textures.
    void initDrawing(plat::gfx::Device* device);
    void checkWaveTextures(plat::gfx::Device* device, const char* tag);
    // Zeroes a frame's data and draws it with the flat texture.
    void makeFrameFlat(plat::gfx::Device* device, int index);
    void releaseGridBuffers();
    bool bindWavePass(plat::gfx::Device* device, int target, const char* technique, const char* tag,
                      const char* missingText);
};

extern cSeaPlane seaPlane;
extern cEffectSea effSea;
extern cEffectSea effSea2;
