// The game's model of one 3D object built from .x frame hierarchies: up to three level-of-detail trees of
// typed frames (hull, gun mount, boat, searchlight...), with their meshes, materials, matrices and holes.
#pragma once
#include "common/engine/frameNames.h"
#include "platform/base/Result.h"
#include "platform/base/Threads.h"
#include "platform/dx/DxMath.h"

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace plat::gfx {
class Device;
}
namespace plat::dx {
class Mesh;
}
struct CMeshContainer;
struct CMeshFrame;
class cHitList;

// Model kinds, given by the creator.
enum : std::uint8_t {
    kModelMount = 1,  // gun or torpedo mount: weapon textures, the only kind whose parts turn
    kModelBoat = 5,   // boats and launches: alpha materials stay solid
    kModelHull = 6,   // ship hull: hull name conventions, unit textures
    kModelViewer = 8, // the model viewer's own kind: texture folder 8
};

// Mesh kinds of gameBiblioMesh; every kind but visible is a state mesh.
enum : std::uint8_t {
    kMeshVisible = 0, // VIS
    kMeshArmour = 1,  // ARM
    kMeshBox = 2,     // BBX, object box
    kMeshRoom = 3,
    kMeshWall = 4,    // WLL
    kMeshControl = 5, // CPT, the tools' control-point marker
};

struct gameBounds {
    plat::dx::Vector3 min, max, centre;
    // Stores both and the midpoint; an empty box (min at the largest float, max at its negation) has
    // the zero vector as its centre.
    void set(const plat::dx::Vector3& newMin, const plat::dx::Vector3& newMax);
};

// A damage-hole vertex: position, normal, texture coordinates (the VertexPNT layout).
struct gameHoleVertex {
    float position[3];
    float normal[3];
    float tex[2];
};
static_assert(sizeof(gameHoleVertex) == 32);

struct gameHoleDecal {
    std::vector<gameHoleVertex> vertices;
    std::int32_t vertexCount = 0;
    std::int32_t triangleCount = 0;
    std::uint8_t decalKind = 0; // 0..3
    plat::dx::Vector3 centre;   // in the frame's space
    float radius = 0;           // metres
};

// The damage holes of one frame.
struct gameHoleList {
    std::vector<gameHoleDecal> decals;
    std::int32_t decalCount = 0;
    std::int32_t startVertex[4] = {};   // per decal kind, in the tree's hole buffer
    std::int32_t triangleCount[4] = {}; // per decal kind

    // Adds a decal unless an equal or larger one of a kind at most as severe already shows the hole (a
    // larger new hole replaces the smaller ones it covers); false when nothing was added.
    bool add(const gameHoleVertex* vertices, std::int32_t vertexCount, const plat::dx::Vector3& centre,
             float radius, std::uint8_t decalKind);
    void clear();
};

// One mesh of a frame ("bibliomesh"): the system mesh, its materials, bounds and, for state meshes, the
// measures and armour the damage model reads.
struct gameBiblioMesh {
    std::vector<std::int32_t> materialHandles; // libMeshMaterial handles, at least one (-1 for none)
    std::int32_t materialCount = 0;
    std::string meshName; // the frame's composed name
    std::uint8_t meshKind = kMeshVisible;
    std::uint8_t subType = 0;
    std::int32_t sysMeshHandle = -1;
    std::int32_t frameIndex = 0;
    float stateLevel = 0.99f; // fill or damage level shown by state meshes
    float volume = 0;         // cubic metres, state meshes only
    float area = 0;           // square metres, state meshes only
    // Closed state meshes: the share of the volume below each of sysMeshMeasures::kVolumeSteps + 1 even
    // heights of the mesh's box, bottom up; empty where the volume is the box's.
    std::vector<float> volumeBelow;
    float armourThickness = 0;    // millimetres
    std::uint8_t armourClass = 0; // 0..7
    std::uint8_t transparent = 0; // the last material has alpha
    std::uint8_t solidAlpha = 0;  // alpha materials are also drawn in the opaque pass
    std::uint8_t stateFlag = 0;   // not a visible mesh
    float sphereRadius = 0;
    plat::dx::Vector3 sphereCentre;
    plat::dx::Vector3 boxMin, boxMax, boxCentre;

    gameBiblioMesh() = default;
    ~gameBiblioMesh();
    gameBiblioMesh(const gameBiblioMesh&) = delete;
    gameBiblioMesh& operator=(const gameBiblioMesh&) = delete;

    plat::HRESULT Create(plat::gfx::Device* device, const std::string& name, const CMeshContainer* container,
                         int number, std::uint8_t kind, std::uint8_t modelKind, std::uint8_t subType,
                         std::int32_t frameIndex, std::int32_t materialParameter);
    // A copy holding the same system mesh and materials, with references of its own.
    void CopyOf(const gameBiblioMesh& built);
    // Releases the materials and the system mesh; harmless twice.
    void Release();
};

struct gameMeshFrame {
    // The fields the searches and the per-frame matrix rebuild touch come first and together: every ship
    // in view rebuilds its trees each frame, and by then its frames have left the cache.
    std::unique_ptr<gameBiblioMesh> mesh;
    gameMeshFrame* firstChild = nullptr;  // owned
    gameMeshFrame* nextSibling = nullptr; // owned
    std::uint8_t type = kFramePlain;
    std::uint8_t compartmentKind = kNoCompartmentKind;
    std::uint8_t subType = 0;
    // Flags written under the model's lock by the battle and read by the renderer.
    std::atomic<std::uint8_t> holesCleared{0};
    std::atomic<std::uint8_t> hidden{0};
    std::uint8_t wallFlag = 0;
    std::int32_t linkNumber = -1;
    float sphereRadius = 0; // frame space, widened by the children's spheres
    plat::dx::Vector3 sphereCentre;
    // The mesh's box in model space as the model matrix now places it, a little widened: the hit tests
    // pass a frame by on it before they take the ray into the frame's space. Set with the model matrix.
    plat::dx::Vector3 hitBoxMin, hitBoxMax;
    std::uint8_t hitBoxSet = 0;
    plat::dx::Matrix localMatrix; // the .x transformation, relative to the parent
    plat::dx::Matrix partMatrix;  // moving parts; for the root the model's placement
    plat::dx::Matrix modelMatrix; // frame to model space (up to, not including, the root)
    plat::dx::Matrix invModelMatrix;
    plat::dx::Matrix invWorldMatrix;
    plat::dx::Matrix worldMatrix; // frame to world space
    float worldSphereRadius = 0;
    plat::dx::Vector3 worldSphereCentre;
    plat::dx::Matrix invLocalMatrix;
    std::int32_t frameIndex = 0;
    std::string name;    // the parent's composed name followed by the own name, or by "_nnm_"
    std::string ownName; // the .x name in upper case, cut to kFrameNameMax; empty for an unnamed frame
    gameHoleList holes;
    gameBounds box; // the mesh's box in frame space
    plat::dx::Vector3 boxCorners[8];

    gameMeshFrame() = default;
    gameMeshFrame(const gameMeshFrame&) = delete;
    gameMeshFrame& operator=(const gameMeshFrame&) = delete;

    // The placement matrix of a part: hidden frames give identity and false (see the queries).
    static bool GetMatrix(const gameMeshFrame* frame, bool world, plat::dx::Matrix& out);
    // The matrix GetMatrix copies, or null where it gives false: a check that needs no copy.
    static const plat::dx::Matrix* MatrixOf(const gameMeshFrame* frame, bool world);
    static bool GetMeshCentre(const gameMeshFrame* frame, float& area, float& volume,
                              plat::dx::Vector3& point);
    // The share of the frame's mesh volume below each of count even heights of its box in model space,
    // bottom up; false (and nothing written) where the mesh has none or the frame does not keep its up
    // direction, and the volume is then taken as even over the height.
    static bool GetMeshVolumeShares(const gameMeshFrame* frame, float* shares, int count);
    static void GetBounds(const gameMeshFrame* frame, plat::dx::Vector3& min, plat::dx::Vector3& max);
    // Rebuilds model, world and inverse matrices, world spheres and the draw list of a tree whose
    // root's part matrix places it in the world; true when a frame's hit box moved.
    static bool buildMatrices(gameMeshFrame* root, gameMeshFrame** drawList, std::uint32_t capacity,
                              std::uint32_t& length);
    // Destroys a frame with its subtree and its following siblings.
    static void destroyTree(gameMeshFrame* frame);
};

// The three level paths of a model path and the names its trees' composed frame names start with: "_l"
// and a digit in the file name mark the level ("ship_l1.x" gives ship_l2.x and ship_l3.x, roots ship_l1,
// ship_l2, ship_l3); without one all three levels load the path itself, named by the whole path.
void levelPathsOf(const std::string& path, std::string paths[3], std::string rootNames[3]);
// Edges of a mesh not matched by an edge running the other way (corners within 0.1 mm welded): 0 for a
// closed, consistently wound mesh.
int openEdgeCount(const plat::dx::Mesh& mesh);
// The eight corners in the order of the frame's box corners.
void makeBoxCorners(plat::dx::Vector3* corners, const plat::dx::Vector3& min, const plat::dx::Vector3& max);
// Sets the local matrix (local flag) or the part matrix of a frame: multiplied in front, or replaced
// (a replaced local matrix keeps its translation).
void setFrameMatrix(gameMeshFrame* frame, const plat::dx::Matrix& m, bool multiply, bool local);
// The new matrix becomes the part matrix of the frame and each of its next siblings where it differs.
void applyPartMatrix(gameMeshFrame* firstChild, const plat::dx::Matrix& m);
// State level of the first room or object mesh that matches in the trees starting at the given frames.
void setStateLevelInTrees(gameMeshFrame* frame0, gameMeshFrame* frame1, gameMeshFrame* frame2,
                          std::uint8_t subType, std::uint8_t compartmentKind, std::int32_t link, float value);

// The plane of a triangle, n . x + d = 0, n = normalise((v0 - v2) x (v1 - v2)).
void trianglePlane(const plat::dx::Vector3& v0, const plat::dx::Vector3& v1, const plat::dx::Vector3& v2,
                   plat::dx::Vector3& normal, float& d);
// Squared distance from the point to the segment, with the closest point.
float pointSegmentDistance(const plat::dx::Vector3& start, const plat::dx::Vector3& end,
                           const plat::dx::Vector3& point, plat::dx::Vector3& closest);
// Whether a sphere (centre, squared radius) touches the triangle: the contact point on the triangle, the
// face normal turned towards the centre's side... and the squared distance (the largest float when apart).
bool triangleSphereContact(const plat::dx::Vector3& v0, const plat::dx::Vector3& v1,
                           const plat::dx::Vector3& v2, float squaredRadius, const plat::dx::Vector3& centre,
                           plat::dx::Vector3& point, plat::dx::Vector3& normal, float& squaredDistance);

// What model drawing reads of the frame besides the effects' own parameters: the environment's light and
// the application's view switches. The application owns the originals (the layers above the engine) and
// copies them here before it draws.
struct gameModelScene {
    float sunColor[3] = {1, 1, 1};
    float intensity = 1.0f;     // the light level of models, 0.9 x light intensity + 0.1
    float ambientFactor = 0.3f; // the ambient term of models
    std::uint8_t unitStateView = 0;
    std::uint8_t showCompartments = 0; // sub-mode 1: rooms, walls and wall-flagged objects
    std::uint8_t showWeapons = 0;      // sub-mode 2
    std::uint8_t showDevices = 0;      // sub-mode 3
    std::uint8_t showArmour = 0;       // sub-mode 4
    std::uint8_t wireframe = 0;        // the game's wireframe switch
};
extern gameModelScene modelScene;

class gameModelLod {
  public:
    static constexpr int kLevels = 3;
    // How models are built: the game, or one of the viewer tools, which also give control points meshes.
    enum class BuildVariant : std::uint8_t { game, unitViewer, modelViewer };
    static inline BuildVariant buildVariant = BuildVariant::game;

    gameModelLod();
    ~gameModelLod();
    gameModelLod(const gameModelLod&) = delete;
    gameModelLod& operator=(const gameModelLod&) = delete;

    // 0 on success; E_FAIL for an empty path, E_INVALIDARG when no level could be loaded.
    plat::HRESULT Create(plat::gfx::Device* device, const std::string& path, std::uint8_t modelKind,
                         std::int32_t materialParameter);
    // The model Create built, as Create would build it again, without reading the file: trees of its own
    // with the same frames, and references of its own to the same meshes and materials. The built model
    // must be as Create left it (not placed, turned, hidden or holed); this model's trees are replaced.
    plat::HRESULT CreateCopy(plat::gfx::Device* device, const gameModelLod& built);
    // Trees built from model files by Create in this process, for the load's statistics.
    static inline std::atomic<std::uint64_t> treesBuiltFromFiles{0};
    // While a battle loads, its models are built through this cache on the loading thread.
    static inline thread_local class gameModelBuildCache* buildCache = nullptr;
    // Create, by a copy of the same model built earlier in this battle's load when the cache is set.
    plat::HRESULT CreateInLoad(plat::gfx::Device* device, const std::string& path, std::uint8_t modelKind,
                               std::int32_t materialParameter);
    void ReleaseAll();
    void Destroy();
    void InvalidateD3Dobj();
    plat::HRESULT RestoreD3Dobj(plat::gfx::Device* device);

    void classifyFrame(gameMeshFrame* frame, const CMeshFrame* xFrame, const gameMeshFrame* parent,
                       std::uint8_t incomingType, std::uint8_t modelKind);
    plat::HRESULT createFrame(plat::gfx::Device* device, const std::string& incomingName,
                              const CMeshFrame* xFrame, gameMeshFrame** slot, gameMeshFrame* parent,
                              std::uint8_t incomingType, std::uint8_t modelKind,
                              std::int32_t materialParameter, std::int32_t& frameCounter);
    static void mergeChildSpheres(gameMeshFrame* frame, const gameMeshFrame* firstChild);

    // ---- finding frames
    bool FindFrame(std::uint8_t type, std::uint8_t subType, std::int32_t link, gameMeshFrame*& frame) const;
    void FindFrameInLods(std::uint8_t type, std::uint8_t subType, std::int32_t link, gameMeshFrame*& frame0,
                         gameMeshFrame*& frame1, gameMeshFrame*& frame2) const;
    void FindFramesAllLods(std::uint8_t subType, std::int32_t link, gameMeshFrame*& object,
                           gameMeshFrame*& visual0, gameMeshFrame*& visual1, gameMeshFrame*& visual2) const;
    void GetLodRoots(gameMeshFrame*& root0, gameMeshFrame*& root1, gameMeshFrame*& root2) const;
    bool GetRoomFrame(std::uint8_t compartmentKind, std::int32_t link, gameMeshFrame*& frame) const;

    // ---- reading values (tree 0)
    bool GetObjectArea(std::uint8_t subType, std::int32_t link, float& area) const;
    bool GetObjectVolume(std::uint8_t subType, std::int32_t link, float& volume) const;
    bool GetRoomVolume(std::uint8_t compartmentKind, std::int32_t link, float& volume) const;
    bool GetVisibleRoomVolume(std::uint8_t compartmentKind, std::int32_t link, float& volume) const;
    bool GetVisibleRoomArea(std::uint8_t compartmentKind, std::int32_t link, float& area) const;
    bool GetRoomBox(std::uint8_t compartmentKind, std::int32_t link, plat::dx::Vector3& min,
                    plat::dx::Vector3& max) const;
    bool GetRoomPosition(std::uint8_t compartmentKind, std::int32_t link, plat::dx::Vector3& point) const;
    bool GetFrameMatrix(std::uint8_t subType, std::int32_t link, bool world, plat::dx::Matrix& out) const;

    // ---- placing and moving
    void SetRootMatrix(const plat::dx::Matrix& m);
    // SetRootMatrix for the battle step: only tree 0, which the hit tests and the queries read, is built
    // now; the other trees are built when a draw chooses them (chooseTree) or a hole is cut in them.
    void PlaceForStep(const plat::dx::Matrix& m);
    void SortFrames();
    // local := local x R x T on every root; it multiplies, so a second call turns and moves again.
    void SetWorld(const plat::dx::Vector3& position, const plat::dx::Vector3& angles);
    void RotatePartX(float angle, gameMeshFrame* frame0, gameMeshFrame* frame1, gameMeshFrame* frame2);
    void TranslateRotatePartZ(float shift, float angle, gameMeshFrame* frame0, gameMeshFrame* frame1,
                              gameMeshFrame* frame2);
    void TranslateRotatePart(const plat::dx::Vector3& offset, float angle, gameMeshFrame* frame0,
                             gameMeshFrame* frame1, gameMeshFrame* frame2);
    void RotatePartY(float angle, std::int32_t link);
    void ApplyToParts(gameMeshFrame* frame0, gameMeshFrame* frame1, gameMeshFrame* frame2,
                      const plat::dx::Matrix& m);
    void SetPartMatrix(gameMeshFrame* frame, const plat::dx::Matrix& m, bool multiply, bool local);
    void SetPartMatrixAllLods(const plat::dx::Matrix& m, gameMeshFrame* frame0, gameMeshFrame* frame1,
                              gameMeshFrame* frame2, bool multiply, bool local);

    // ---- hiding and showing
    void HideFramesLocked(std::uint8_t subType, std::int32_t link, std::uint8_t value, bool withObjects);
    void HideFrames(std::uint8_t subType, std::int32_t link, bool withObjects);
    void HideGroup(std::uint8_t subType, std::int32_t link);

    // ---- state levels
    void SetStateLevel(std::uint8_t subType, std::uint8_t compartmentKind, std::int32_t link, float value);
    static void SetLeafFlags(gameMeshFrame* frame, float value);

    // ---- hit tests (model space)
    // Every crossing of the ray's state meshes nearer to the origin than reach: a segment's test skips the
    // frames its sphere and box keep away from the segment and the crossings beyond it.
    bool HitTest(const plat::dx::Vector3& origin, const plat::dx::Vector3& direction, float segmentLength,
                 cHitList& hits, float reach = FLT_MAX) const;

    // How much harder armour of a class is than plain steel (1 for classes 0 and 1).
    static float GetArmourFactor(std::uint8_t armourClass);

    // ---- drawing
    // The tree drawn for a level (1 finest .. 3 coarsest; outside that range clamped): the level's own
    // tree, else the others in a fixed fallback order; with strict only its own. -1 when none is placed.
    // A tree whose placement waits for its draw is built here.
    int chooseTree(int level, bool strict);
    // A colour pass with the normal-map effect: the opaque (opaque set) or transparent materials, all of
    // them in the unit-state view; holes after the meshes; full per-material shading or the plain
    // variant; dark draws unlit and black.
    void Render(plat::gfx::Device* device, int level, bool strict, bool opaque, bool draw, bool holes,
                bool fullShading, bool dark);
    // The shadow pass with the shadow effect; with alpha the diffuse textures cut shaped shadows.
    void RenderLod(plat::gfx::Device* device, int level, bool strict, bool ignored, bool alpha);

    // ---- damage holes (model space, radius in metres, decal kind 0 torn through .. 3 scorch)
    void AddHole(const plat::dx::Vector3& centre, float radius, std::uint8_t decalKind);
    bool projectHole(const plat::dx::Vector3& centre, float radius, std::uint8_t decalKind, int tree,
                     plat::CriticalSection& lock);
    // Gathers the tree's decals into its hole buffer; the caller holds the tree's lock.
    void rebuildHoleBuffer(plat::gfx::Device* device, int tree);
    // Draws one tree's holes inside an effect begun by Render; never waits for the tree's lock.
    void holesRender(plat::gfx::Device* device, int tree);

    // ---- the records
    plat::CriticalSection locks[kLevels]; // guard the hole lists and hole buffers of each tree
    gameMeshFrame* roots[kLevels] = {};   // owned; null for a level not loaded
    std::int32_t frameCounts[kLevels] = {};
    std::unique_ptr<gameMeshFrame*[]> drawLists[kLevels];
    std::uint32_t drawListLengths[kLevels] = {};
    std::uint32_t drawListCapacities[kLevels] = {};
    std::uint8_t modelKind = 0;
    std::int32_t vertexBuffer = -1; // the owner's pool buffers, released with the model
    std::int32_t indexBuffer = -1;
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
    std::int32_t holeBuffers[kLevels] = {-1, -1, -1};
    std::int32_t holeVertexCounts[kLevels] = {};
    std::int32_t damageTexture = -1;
    std::int32_t damageNormalTexture = -1;
    std::atomic<std::uint8_t> holesDirty[kLevels] = {};
    // Placed by PlaceForStep but not yet built.
    std::uint8_t placementPending[kLevels] = {};
    // Tree 0's frames' hit boxes together, so a hit test can pass the whole model by: worked out by the
    // next hit test after a hit box moved (hit tests and placement run on the battle's thread).
    enum : std::uint8_t { hitBoxStale, hitBoxBounded, hitBoxUnbounded };
    mutable std::uint8_t treeHitBoxState = hitBoxStale;
    mutable plat::dx::Vector3 treeHitBoxMin, treeHitBoxMax;

  private:
    void drawFrame(plat::gfx::Device* device, gameMeshFrame* frame, std::uint8_t mode, bool fullShading,
                   bool dark);
    void drawMesh(plat::gfx::Device* device, gameMeshFrame* frame, std::uint8_t mode, bool fullShading,
                  bool dark, bool wire);
    void destroyLevel(int level);
    // Device copies of the meshes that have none, from the system meshes.
    void restoreSharedMeshes(plat::gfx::Device* device);
    // Hides or shows one tree's part; true when a hidden frame dropped holes.
    bool hideInTree(int level, std::uint8_t subType, std::int32_t link, std::uint8_t value, bool withObjects);
    void rebuildTree(int level, bool sort);
    // Builds a tree whose placement is pending.
    void finishPlacement(int level);
};

// Models built once and copied for every model of the same file, kind and material parameter after: a
// battle's mounts of one type are built from the file once. A build that logged anything is not copied,
// so every model of it is built from the file and logs as before.
class gameModelBuildCache {
  public:
    // Create's result in `model`, by a copy where one was built before.
    plat::HRESULT create(plat::gfx::Device* device, gameModelLod& model, const std::string& path,
                         std::uint8_t modelKind, std::int32_t materialParameter);
    // Drops the kept models (their meshes stay while other models hold them).
    void clear() { built.clear(); }
    std::size_t size() const { return built.size(); }

  private:
    struct key {
        std::string path;
        std::uint8_t kind;
        std::int32_t parameter;
        bool operator<(const key& o) const {
            return std::tie(path, kind, parameter) < std::tie(o.path, o.kind, o.parameter);
        }
    };
    // Null for a build that logged or failed: that one is built from the file each time.
    std::map<key, std::unique_ptr<gameModelLod>> built;
};

// Sets the loading thread's cache for its lifetime.
class gameModelBuildCacheScope {
  public:
    gameModelBuildCacheScope() { gameModelLod::buildCache = &cache; }
    ~gameModelBuildCacheScope() { gameModelLod::buildCache = nullptr; }
    gameModelBuildCacheScope(const gameModelBuildCacheScope&) = delete;
    gameModelBuildCacheScope& operator=(const gameModelBuildCacheScope&) = delete;

  private:
    gameModelBuildCache cache;
};
