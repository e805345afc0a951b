// System meshes: the system-memory source, its drawing copy with a tangent frame, materials and CPU copies;
// and the shared library of 32768 reference-counted mesh slots.
#pragma once
#include "platform/base/Result.h"
#include "platform/dx/Mesh.h"
#include "platform/gfx/ResourceTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat::gfx {
class Device;
class VertexBuffer;
class IndexBuffer;
class VertexDeclaration;
} // namespace plat::gfx

struct CMeshContainer;

// The drawing vertex of system meshes: position, tangent, binormal, normal, texture (56 bytes).
struct sysMeshVertex {
    float position[3];
    float tangent[3];
    float binormal[3];
    float normal[3];
    float tex[2];
};
static_assert(sizeof(sysMeshVertex) == 56);

// The device copy of a mesh: vertex and index buffers with the source's attribute table.
class sysDeviceMesh {
  public:
    enum class Layout {
        PositionNormalTex,               // XYZ | NORMAL | TEX1, 32 bytes
        PositionTangentBinormalNormalTex // the sysMeshVertex layout, 56 bytes
    };
    ~sysDeviceMesh();
    sysDeviceMesh(const sysDeviceMesh&) = delete;
    sysDeviceMesh& operator=(const sysDeviceMesh&) = delete;

    // Copies the mesh's vertices and faces into new buffers (dynamic and write-only when asked).
    static plat::HRESULT Create(plat::gfx::Device* device, const plat::dx::Mesh& mesh, Layout layout,
                                bool dynamic, std::unique_ptr<sysDeviceMesh>& out);
    // Draws the faces of one subset as a triangle list; nothing for a subset without faces.
    plat::HRESULT DrawSubset(plat::gfx::Device* device, std::uint32_t attribId);

    std::uint32_t GetNumVertices() const { return vertexCount; }
    std::uint32_t GetNumFaces() const { return faceCount; }
    std::uint32_t stride() const { return vertexStride; }
    Layout layout() const { return vertexLayout; }
    const std::vector<plat::dx::AttributeRange>& attributeTable() const { return table; }
    plat::gfx::VertexBuffer* vertexBuffer() const { return vb; }
    plat::gfx::IndexBuffer* indexBuffer() const { return ib; }

  private:
    sysDeviceMesh() = default;
    plat::gfx::VertexBuffer* vb = nullptr;
    plat::gfx::IndexBuffer* ib = nullptr;
    plat::gfx::VertexDeclaration* declaration = nullptr;
    std::vector<plat::dx::AttributeRange> table;
    std::uint32_t vertexCount = 0, faceCount = 0, vertexStride = 0;
    Layout vertexLayout = Layout::PositionNormalTex;
};

// What a state mesh measures: surface in square metres, enclosed volume in cubic metres, the share of that
// volume below each of kVolumeSteps + 1 even heights from the mesh's lowest point to its highest (a room
// in a hull that narrows towards the keel holds less low down than high up), and the edges that keep it
// from being closed (see openEdgeCount). Without a volume the shares rise evenly.
struct sysMeshMeasures {
    static constexpr int kVolumeSteps = 16;
    float area = 0;
    float volume = 0;
    float volumeBelow[kVolumeSteps + 1] = {};
    int openEdges = 0;
};
sysMeshMeasures measureMesh(const plat::dx::Mesh& mesh);

// What the library makes of a mesh container, derived from the container's content alone: the cleaned and
// vertex-cache ordered mesh, its CPU drawing copy and its measures. The read-ahead makes it on its worker
// threads; the first slot made from the container then takes it over instead of working it out again.
// Only a container that went through every step without a fault gets one, so the log stays the same.
struct sysMeshPrepared {
    plat::dx::Mesh mesh; // in the common vertex format
    std::vector<sysMeshVertex> cpuVertices;
    std::vector<std::uint16_t> cpuIndices;
    sysMeshMeasures measures;
};
// Null where a step would log a fault: the slot then takes the ordinary path, which logs it.
std::unique_ptr<sysMeshPrepared> prepareContainerMesh(const CMeshContainer& container);

struct sysMeshMaterial {
    plat::gfx::Material9 material{};
    std::string textureFilename; // empty for none
    std::uint8_t defaulted = 0;  // the library filled the name in because the container had none
};

class cSysD3Dmesh {
  public:
    cSysD3Dmesh() = default;
    virtual ~cSysD3Dmesh();
    cSysD3Dmesh(const cSysD3Dmesh&) = delete;
    cSysD3Dmesh& operator=(const cSysD3Dmesh&) = delete;

    plat::HRESULT CreateFromFile(plat::gfx::Device* device, const std::string& name, int folderType);
    plat::HRESULT CreateFromContainer(plat::gfx::Device* device, const CMeshContainer* container,
                                      const std::string& name, int meshType);
    plat::HRESULT CreateGridMesh(plat::gfx::Device* device, int countA, int countB, float size1, float size2,
                                 const std::string& name, int gridKind);
    plat::HRESULT Restore(plat::gfx::Device* device);
    void prepareBuffers(plat::gfx::Device* device);
    // Releases both meshes and empties the name.
    void Clear();
    void allocMaterials(std::uint32_t count);
    // The common vertex format step: the system mesh becomes XYZ | NORMAL | TEX1.
    plat::HRESULT SetFVF(plat::gfx::Device* device);

    // The folder of a folder type (1 sea data, 3-5 unit models, 7 common models, 8 relief, else UI models).
    static std::string folderOfType(int folderType);
    // The full path a file name stands for under a folder type (the name is cut after its last separator).
    static std::string pathOf(const std::string& fileName, int folderType);
    // The model viewer numbers mesh types differently (4 or 7 bbox, 6 armour, 5 yellow).
    static inline bool viewerMeshTypes = false;

    std::uint32_t cpuVertexCount = 0;
    std::uint32_t cpuIndexCount = 0;
    std::uint32_t cpuFaceCount = 0;
    std::vector<sysMeshVertex> cpuVertices;
    std::vector<std::uint16_t> cpuIndices;
    std::unique_ptr<plat::dx::Mesh> sysMesh;
    std::unique_ptr<sysDeviceMesh> deviceMesh;
    std::string name;
    std::vector<sysMeshMaterial> materials;
    std::uint32_t materialCount = 0;
    // Worked out from the system mesh at the first ask, which every later model sharing the slot reuses.
    bool measured = false;
    // The system mesh came prepared, already in the common vertex format.
    bool inSystemFormat = false;
    sysMeshMeasures measures;
};

class cSysMeshLib {
  public:
    static constexpr int kSlotCount = 32768;

    cSysMeshLib() = default;
    ~cSysMeshLib();
    cSysMeshLib(const cSysMeshLib&) = delete;
    cSysMeshLib& operator=(const cSysMeshLib&) = delete;

    // Files are keyed by their full path (folder of the folder type + the name after its last separator),
    // so one name in two folders gives two meshes.
    plat::HRESULT Add2LibFromFile(plat::gfx::Device* device, const std::string& fileName, int folderType,
                                  int* handle);
    plat::HRESULT Add2LibFromContainer(plat::gfx::Device* device, const CMeshContainer* container,
                                       const std::string& name, int meshType, int* handle);
    // Counts below 2, and sizes whose vertices would not fit 16-bit indices, are refused with E_FAIL.
    plat::HRESULT Add2LibGridMesh(plat::gfx::Device* device, int countA, int countB, float size1, float size2,
                                  const std::string& name, int gridKind, int* handle);
    void Release(int* handle);
    // One more holder of a handle in use, as an add of its name would be; false for a handle not in use.
    bool AddRef(int handle);
    sysDeviceMesh* getMesh(int handle);
    plat::dx::Mesh* getSysMesh(int handle);
    // The slot of a handle in use, for its materials and CPU copies; null otherwise.
    cSysD3Dmesh* getSlot(int handle);
    int getRefCount(int handle) const;
    // Slots in use.
    int usedCount() const;
    // Does the library's work on each mesh not yet prepared, on `threads` threads, ahead of the slots made
    // from them: the same result for any thread count, taken over by the first slot made from a container.
    void PrepareContainers(const std::vector<CMeshContainer*>& containers, unsigned threads);
    // The measures of a slot's system mesh (worked out once per slot); false for a handle not in use.
    bool getMeasures(int handle, sysMeshMeasures& out);
    void InvalidateMesh(int handle);
    plat::HRESULT RestoreMesh(plat::gfx::Device* device, int handle);
    void Clear();

  private:
    enum class Source { File, Container, Grid };
    struct Request {
        Source source;
        const std::string& key;
        const std::string* fileName;
        int folderType;
        const CMeshContainer* container;
        int meshType;
        int countA, countB;
        float size1, size2;
        int gridKind;
    };
    plat::HRESULT add(plat::gfx::Device* device, const Request& request, int* handle);
    void createArrays();

    mutable std::recursive_mutex lock; // the loading thread and the main thread both add and release
    std::unique_ptr<cSysD3Dmesh[]> slots;
    std::unique_ptr<std::int32_t[]> refs;
    // The slot in use of each name, and the lowest slot that may be free: a model of many meshes adds
    // each without walking the whole table.
    std::unordered_map<std::string, int> byName;
    int freeHint = 0;
};

extern cSysMeshLib sysMeshLib;
