// System meshes and the mesh library: loading, cleaning, optimising, tangent frames, device copies, slots.
#include "common/engine/cSysD3Dmesh.h"

#include "common/core/cSysFiles.h"
#include "common/engine/CMeshHierarchy.h"
#include "common/engine/geometryHelpers.h"
#include "common/engine/vertexDecls.h"
#include "platform/base/Paths.h"
#include "platform/base/Threads.h"
#include "platform/dx/XFile.h"
#include "platform/gfx/Buffers.h"
#include "platform/gfx/Device.h"

#include <algorithm>
#include <cstring>
#include <utility>

using plat::HRESULT;
namespace dx = plat::dx;
namespace gfx = plat::gfx;

namespace {

constexpr std::uint32_t kSystemFormat = dx::MESHFMT_XYZ | dx::MESHFMT_NORMAL | dx::MESHFMT_TEX1;

// A copy of the source with the tangent frame the drawing and the CPU copies use.
HRESULT tangentFrameCopy(const dx::Mesh& source, dx::Mesh& out) {
    // The copy gets normals and one texture set added to whatever the source's format holds, and
    // the tangent frame is computed on the copy, so the source keeps its format.
    out = source.cloneToFormat(source.format() | dx::MESHFMT_NORMAL | dx::MESHFMT_TEX1);
    dx::TangentFrameOptions options;
    options.partialEdgeThreshold = 0.01f;
    options.singularPointThreshold = 0.25f;
    options.normalEdgeThreshold = 0.01f;
    return out.computeTangentFrame(options);
}

// Which step of cleanedContainerMesh failed. prepareContainerMesh refuses any fault;
// CreateFromContainer logs each one and stops only on a failed cleaning.
enum class ContainerFault { none, adjacency, clean, optimize };

// The container's mesh cleaned of bowties and put in vertex-cache order; a fault leaves the steps before it
// (an adjacency of the wrong size or a failed optimisation, the plain copy; a failed cleaning, nothing).
dx::Mesh cleanedContainerMesh(const CMeshContainer& container, ContainerFault& fault, HRESULT& hr) {
    fault = ContainerFault::none;
    hr = plat::S_OK;
    // A working copy, because cleaning and optimising rewrite the adjacency and the container is
    // const.
    std::vector<std::uint32_t> adjacency = container.pAdjacency;
    // Three adjacency entries per face: a mesh of 100 faces needs exactly 300.
    if (adjacency.size() != std::size_t(container.pMesh->faceCount()) * 3) {
        fault = ContainerFault::adjacency;
        return *container.pMesh;
    }
    // The cleaning works on a copy, so the container's own mesh is never changed here.
    dx::Mesh cleaned = *container.pMesh;
    hr = cleaned.cleanBowties(&adjacency);
    if (plat::FAILED(hr)) {
        fault = ContainerFault::clean;
        return {};
    }
    // The adjacency is rebuilt from the cleaned faces, so the optimiser is given one that matches
    // them.
    adjacency = cleaned.generateAdjacency(0.0f);
    // Only vertex-cache order is applied here; faces are not sorted by attribute as they are in
    // CreateFromFile.
    hr = cleaned.optimizeInplace(dx::D3DXMESHOPT_VERTEXCACHE, &adjacency);
    if (plat::FAILED(hr)) {
        fault = ContainerFault::optimize;
        return *container.pMesh;
    }
    return cleaned;
}

enum class CpuCopyFault { none, tangentFrame, noVertices, tooLarge };

// The CPU drawing copy of a mesh: the tangent-frame vertices with 16-bit indices.
CpuCopyFault makeCpuCopy(const dx::Mesh& source, std::vector<sysMeshVertex>& vertices,
                         std::vector<std::uint16_t>& indices, HRESULT& hr, dx::Mesh& drawing) {
    // drawing keeps the tangent-frame copy even on a later fault, so prepareBuffers can log its
    // counts.
    hr = tangentFrameCopy(source, drawing);
    if (plat::FAILED(hr)) return CpuCopyFault::tangentFrame;
    if (drawing.vertexCount() == 0) return CpuCopyFault::noVertices;
    // The CPU copy keeps 16-bit indices: a mesh with more vertices than they reach gets none.
    if (drawing.faceCount() == 0 || drawing.vertexCount() > 0xFFFFu) return CpuCopyFault::tooLarge;
    // The "PGBNT" records are copied raw into sysMeshVertex, so the packed record has to match
    // that struct's layout and size.
    std::vector<std::uint8_t> bytes = drawing.packVertices("PGBNT");
    vertices.resize(drawing.vertexCount());
    std::memcpy(vertices.data(), bytes.data(), bytes.size());
    // Indices are narrowed to 16 bits; the vertex-count check above keeps every index below the
    // vertex count within that range.
    indices.assign(drawing.indices().begin(), drawing.indices().end());
    return CpuCopyFault::none;
}

} // namespace

// Prepares one container on a worker thread (see PrepareContainers). It returns the system-format
// mesh, its CPU copy and its measures, or null on any fault, so CreateFromContainer then takes its
// own logging path.
std::unique_ptr<sysMeshPrepared> prepareContainerMesh(const CMeshContainer& container) {
    if (!container.pMesh) return nullptr;
    ContainerFault fault;
    HRESULT hr;
    const dx::Mesh mesh = cleanedContainerMesh(container, fault, hr);
    // No fault is tolerated here, not even the ones CreateFromContainer survives, so that path
    // re-runs the steps and logs them.
    if (fault != ContainerFault::none) return nullptr;
    auto out = std::make_unique<sysMeshPrepared>();
    dx::Mesh drawing;
    if (makeCpuCopy(mesh, out->cpuVertices, out->cpuIndices, hr, drawing) != CpuCopyFault::none)
        return nullptr;
    // The format changes no position or face: the measures are the slot's.
    if (mesh.faceCount() > 0) out->measures = measureMesh(mesh);
    // The stored mesh is already in kSystemFormat, which is why CreateFromContainer sets
    // inSystemFormat and SetFVF then skips its clone.
    out->mesh = mesh.cloneToFormat(kSystemFormat);
    return out;
}

// ---- sysDeviceMesh ----

sysDeviceMesh::~sysDeviceMesh() {
    if (vb) vb->Release();
    if (ib) ib->Release();
    if (declaration) declaration->Release();
}

// Builds the vertex and index buffers. On any failure out stays empty, and the partly built object
// releases whatever it had already created when it is destroyed.
HRESULT sysDeviceMesh::Create(gfx::Device* device, const dx::Mesh& mesh, Layout layout, bool dynamic,
                              std::unique_ptr<sysDeviceMesh>& out) {
    out.reset();
    if (!device) return plat::E_INVALIDARG;
    if (mesh.vertexCount() == 0 || mesh.faceCount() == 0) return plat::D3DXERR_INVALIDMESH;
    std::unique_ptr<sysDeviceMesh> m(new sysDeviceMesh);
    m->vertexLayout = layout;
    m->vertexCount = mesh.vertexCount();
    m->faceCount = mesh.faceCount();
    std::vector<std::uint8_t> bytes;
    std::uint32_t fvf = 0;
    // The FVF layout packs 3 position, 3 normal and 2 texture floats: 8 × 4 = 32 bytes per vertex.
    if (layout == Layout::PositionNormalTex) {
        bytes = mesh.packVertices("PNT");
        fvf = gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_TEX1;
        m->vertexStride = 32;
    } else {
        bytes = mesh.packVertices("PGBNT");
        m->vertexStride = sizeof(sysMeshVertex);
        // The shared declaration of the drawing vertex, made with the device.
        if (!VertexPTBNT) return plat::E_FAIL;
        m->declaration = VertexPTBNT;
        // The shared declaration gets a reference of its own because the destructor releases it.
        m->declaration->AddRef();
    }
    const std::uint32_t usage = gfx::USAGE_WRITEONLY | (dynamic ? gfx::USAGE_DYNAMIC : 0);
    // Dynamic buffers go to the default pool and static ones to the managed pool; Restore asks for
    // dynamic.
    const std::uint32_t pool = dynamic ? gfx::POOL_DEFAULT : gfx::POOL_MANAGED;
    HRESULT hr = device->CreateVertexBuffer(std::uint32_t(bytes.size()), usage, fvf, pool, &m->vb);
    if (plat::FAILED(hr)) return hr;
    void* p = nullptr;
    // Lock(0, 0) locks the whole buffer, which the packed bytes fill exactly.
    hr = m->vb->Lock(0, 0, &p, 0);
    if (plat::FAILED(hr)) return hr;
    std::memcpy(p, bytes.data(), bytes.size());
    m->vb->Unlock();

    // Indices are 16-bit unless the vertices outrun them. For example, 70000 vertices take 4-byte
    // indices, so the buffer holds idx.size() × 4 bytes.
    const bool wide = mesh.vertexCount() > 0xFFFFu;
    const std::vector<std::uint32_t>& idx = mesh.indices();
    hr = device->CreateIndexBuffer(std::uint32_t(idx.size() * (wide ? 4 : 2)), usage,
                                   wide ? gfx::FMT_INDEX32 : gfx::FMT_INDEX16, pool, &m->ib);
    if (plat::FAILED(hr)) return hr;
    hr = m->ib->Lock(0, 0, &p, 0);
    if (plat::FAILED(hr)) return hr;
    if (wide) {
        std::memcpy(p, idx.data(), idx.size() * 4);
    } else {
        auto* w = static_cast<std::uint16_t*>(p);
        for (std::size_t i = 0; i < idx.size(); ++i)
            w[i] = std::uint16_t(idx[i]);
    }
    m->ib->Unlock();

    // Runs of equal attributes; an unsorted mesh gives several runs of one subset.
    m->table = mesh.attributeTable();
    // Without an attribute table, ranges are built by walking the faces. Each run of consecutive
    // faces with one attribute becomes a range, so attributes 0, 0, 1, 0 give three ranges: 0 over
    // faces 0–1, 1 over face 2 and 0 over face 3.
    if (m->table.empty()) {
        const auto& attributes = mesh.attributes();
        for (std::uint32_t f = 0; f < mesh.faceCount();) {
            dx::AttributeRange r;
            r.attribId = attributes[f];
            r.faceStart = f;
            // lo starts at the largest value so the first index lowers it.
            std::uint32_t lo = 0xFFFFFFFFu, hi = 0;
            for (; f < mesh.faceCount() && attributes[f] == r.attribId; ++f)
                for (int k = 0; k < 3; ++k) {
                    lo = std::min(lo, idx[f * 3 + k]);
                    hi = std::max(hi, idx[f * 3 + k]);
                }
            r.faceCount = f - r.faceStart;
            r.vertexStart = lo;
            // The range spans the lowest to the highest index used: indices 5 through 9 give a
            // start of 5 and a count of 5.
            r.vertexCount = hi - lo + 1;
            m->table.push_back(r);
        }
    }
    out = std::move(m);
    return plat::S_OK;
}

// Draws every range carrying the attribute. The stream is bound once, on the first match, so an
// attribute with no ranges returns S_OK without touching device state.
HRESULT sysDeviceMesh::DrawSubset(gfx::Device* device, std::uint32_t attribId) {
    if (!device) return plat::E_INVALIDARG;
    bool bound = false;
    for (const dx::AttributeRange& r : table) {
        if (r.attribId != attribId || r.faceCount == 0) continue;
        if (!bound) {
            // A declaration means the PGBNT layout; without one, the FVF matching the 32-byte
            // PositionNormalTex layout is set.
            if (declaration)
                device->SetVertexDeclaration(declaration);
            else
                device->SetFVF(gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_TEX1);
            device->SetStreamSource(0, vb, 0, vertexStride);
            device->SetIndices(ib);
            bound = true;
        }
        // The base vertex is 0 because the indices are absolute, and each face uses three indices,
        // so the start index is faceStart × 3.
        HRESULT hr = device->DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, r.vertexStart, r.vertexCount,
                                                  r.faceStart * 3, r.faceCount);
        if (plat::FAILED(hr)) return hr;
    }
    return plat::S_OK;
}

// ---- cSysD3Dmesh ----

cSysD3Dmesh::~cSysD3Dmesh() = default;

// Folder types not listed fall back to the UI models folder.
std::string cSysD3Dmesh::folderOfType(int folderType) {
    switch (folderType) {
    case 1:
        return sysFiles.seaDataFolder;
    case 3:
    case 4:
    case 5:
        return sysFiles.unitModelsFolder;
    case 7:
        return sysFiles.commonModelsFolder;
    case 8:
        return sysFiles.relifsFolder;
    default:
        return sysFiles.uiModelsFolder;
    }
}

std::string cSysD3Dmesh::pathOf(const std::string& fileName, int folderType) {
    // Only the bare file name is resolved under the type's folder: "a/b\\c.x" becomes "c.x".
    std::size_t cut = fileName.find_last_of("/\\");
    std::string bare = cut == std::string::npos ? fileName : fileName.substr(cut + 1);
    return plat::resolveFile(folderOfType(folderType), bare);
}

// Materials and CPU copies survive this; cSysMeshLib::add clears them itself.
void cSysD3Dmesh::Clear() {
    sysMesh.reset();
    deviceMesh.reset();
    name.clear();
    measured = inSystemFormat = false;
}

void cSysD3Dmesh::allocMaterials(std::uint32_t count) {
    materials.assign(count, sysMeshMaterial{});
    materialCount = count;
}

// Loads the merged mesh, then cleans, validates and optimises it in that order. Each failure is
// logged and returned before sysMesh or name are set.
HRESULT cSysD3Dmesh::CreateFromFile(gfx::Device*, const std::string& fileName, int folderType) {
    const char* tag = "cSysD3Dmesh::CreateFromFile";
    const std::string path = pathOf(fileName, folderType);
    dx::XMeshContainer x;
    std::string why;
    HRESULT hr = dx::loadXMeshMerged(path, x, why);
    if (plat::FAILED(hr)) {
        sysFiles.logDxError(tag, hr, "loading ERROR '%s': %s\n", path.c_str(), why.c_str());
        return hr;
    }
    sysFiles.logInfo(tag, "%s - file successful loaded", path.c_str());
    materialCount = std::uint32_t(x.materials.size());

    auto mesh = std::make_unique<dx::Mesh>(std::move(x.mesh));
    std::vector<std::uint32_t> adjacency = std::move(x.adjacency);
    hr = mesh->cleanBowties(&adjacency, &why);
    if (plat::FAILED(hr)) {
        sysFiles.logDxError(tag, hr, "Clean '%s': %s\n", path.c_str(), why.c_str());
        return hr;
    }
    hr = mesh->validate(adjacency, &why);
    if (plat::FAILED(hr)) {
        sysFiles.logDxError(tag, hr, "NOT valid '%s': %s\n", path.c_str(), why.c_str());
        return hr;
    }
    // Sorting by attribute groups each subset's faces, and compacting drops unused vertices.
    hr = mesh->optimizeInplace(
        dx::D3DXMESHOPT_COMPACT | dx::D3DXMESHOPT_ATTRSORT | dx::D3DXMESHOPT_VERTEXCACHE, &adjacency);
    if (plat::FAILED(hr)) {
        sysFiles.logDxError(tag, hr, "Optimize '%s'\n", path.c_str());
        return hr;
    }
    allocMaterials(materialCount);
    for (std::uint32_t i = 0; i < materialCount; ++i) {
        const dx::XMaterial& in = x.materials[i];
        gfx::Material9& m = materials[i].material;
        // The diffuse, ambient and specular colours are fixed greys; only the emissive colour,
        // power and texture name come from the file.
        m.Diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
        m.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
        m.Specular = {0.5f, 0.5f, 0.5f, 1.0f};
        m.Emissive = {in.emissive[0], in.emissive[1], in.emissive[2], 1.0f};
        m.Power = in.power;
        materials[i].textureFilename = in.textureFilename;
    }
    sysMesh = std::move(mesh);
    name = path;
    return plat::S_OK;
}

HRESULT cSysD3Dmesh::CreateFromContainer(gfx::Device* device, const CMeshContainer* container,
                                         const std::string& meshName, int meshType) {
    const char* tag = "cSysD3Dmesh::CreateFromContainer";
    if (!container || !container->pMesh) return plat::E_FAIL;
    // std::exchange takes the prepared result and clears the container's pointer, so a second mesh
    // made from the same container takes the slow path.
    if (const std::shared_ptr<sysMeshPrepared> ready = std::exchange(container->prepared, nullptr)) {
        sysMesh = std::make_unique<dx::Mesh>(std::move(ready->mesh));
        inSystemFormat = true;
        cpuVertices = std::move(ready->cpuVertices);
        cpuIndices = std::move(ready->cpuIndices);
        cpuVertexCount = std::uint32_t(cpuVertices.size());
        cpuIndexCount = std::uint32_t(cpuIndices.size());
        cpuFaceCount = cpuIndexCount / 3;
        measures = ready->measures;
        // A mesh without faces is never marked measured, and getMeasures also skips it, so its
        // measures stay as they were.
        measured = sysMesh->faceCount() > 0;
    } else {
        // Slow path: an adjacency or optimisation fault is logged and the plain copy is used; only
        // a failed cleaning aborts.
        ContainerFault fault;
        HRESULT hr;
        dx::Mesh mesh = cleanedContainerMesh(*container, fault, hr);
        if (fault == ContainerFault::adjacency)
            sysFiles.logDxError(tag, plat::E_FAIL, "CreateBuffer Adj '%s'\n", meshName.c_str());
        if (fault == ContainerFault::clean) {
            sysFiles.logDxError(tag, hr, "CleanMesh '%s'\n", meshName.c_str());
            return hr;
        }
        if (fault == ContainerFault::optimize)
            sysFiles.logDxError(tag, hr, "OptimizeInplace '%s'\n", meshName.c_str());
        sysMesh = std::make_unique<dx::Mesh>(std::move(mesh));
        // Builds the CPU copy from the cleaned mesh. inSystemFormat is left as it was, so SetFVF
        // clones the mesh afterwards.
        prepareBuffers(device);
    }

    // NumMaterials may exceed the materials given; entries beyond them keep their defaults.
    allocMaterials(container->NumMaterials);
    for (std::uint32_t i = 0; i < materialCount && i < container->pMaterials.size(); ++i) {
        materials[i].material = container->pMaterials[i].MatD3D;
        materials[i].textureFilename = container->pMaterials[i].pTextureFilename;
        // Empty texture names get a placeholder chosen by meshType. Type 6, for example, gets
        // "armor.tga" when viewerMeshTypes is set and "bbox.tga" otherwise; unmatched types get
        // "magenta.tga" and a log line.
        if (!materials[i].textureFilename.empty()) continue;
        const char* fill;
        if (viewerMeshTypes)
            fill = meshType == 4 || meshType == 7 ? "bbox.tga"
                   : meshType == 6                ? "armor.tga"
                   : meshType == 5                ? "yellow.tga"
                                                  : nullptr;
        else
            fill = meshType == 4 || meshType == 6 ? "bbox.tga" : meshType == 5 ? "armor.tga" : nullptr;
        if (!fill) {
            fill = "magenta.tga";
            sysFiles.logInfo(tag, "Fill %s empty pTextureFilename by '%s'", meshName.c_str(), fill);
        }
        materials[i].textureFilename = fill;
        // Marks the texture name as filled in here rather than taken from the container.
        materials[i].defaulted = 1;
    }
    name = meshName;
    return plat::S_OK;
}

HRESULT cSysD3Dmesh::CreateGridMesh(gfx::Device*, int countA, int countB, float size1, float size2,
                                    const std::string& meshName, int gridKind) {
    const char* tag = "cSysD3Dmesh::CreateGridMesh";
    // Bounds on each side; cSysMeshLib also limits the total vertex count before calling.
    if (countA < 2 || countB < 2 || countA > 0xFFFF || countB > 0xFFFF) {
        sysFiles.logDxError(tag, plat::E_FAIL, "CreateMesh '%s'\n", meshName.c_str());
        return plat::E_FAIL;
    }
    const auto a = std::uint16_t(countA), b = std::uint16_t(countB);
    std::vector<dx::Vector3> positions;
    std::vector<std::uint16_t> built;
    // gridKind 2 builds the two-sided vertical grid; any other kind builds a flat grid at the
    // origin.
    const bool vertical = gridKind == 2;
    bool ok = vertical ? makeVerticalGridMesh(a, b, size1, size2, positions, built)
                       : makeGridMesh(a, b, size1, size2, dx::Vector3(0, 0, 0), positions, built, false);
    if (!ok) {
        sysFiles.logDxError(tag, plat::E_FAIL, "CreateMesh '%s'\n", meshName.c_str());
        return plat::E_FAIL;
    }
    const std::uint32_t plane = std::uint32_t(a) * b;
    std::vector<dx::MeshVertex> vertices(positions.size());
    for (std::uint32_t n = 0; n < vertices.size(); ++n) {
        // k is the vertex's index within one side, i its row and j its column. With a = 3, b = 4
        // and n = 13: plane = 12, k = 1, i = 0, j = 1, so uv = (1/3, 0).
        const std::uint32_t k = n % plane, i = k / b, j = k % b;
        dx::MeshVertex& v = vertices[n];
        std::memcpy(v.position, positions[n].data(), 12);
        // Texture coordinates run from 0 to 1 across the columns and rows; the checks above keep a
        // − 1 and b − 1 from being zero.
        v.uv[0] = float(j) / float(b - 1);
        v.uv[1] = float(i) / float(a - 1);
        // The vertical grid's first side faces −x and its second faces +x (n = 13 ≥ 12 takes +1 in
        // the example above); flat grids face +y.
        if (vertical)
            v.normal[0] = n < plane ? -1.0f : 1.0f;
        else
            v.normal[1] = 1.0f;
    }
    std::vector<std::uint32_t> indices(built.begin(), built.end());
    sysMesh = std::make_unique<dx::Mesh>(kSystemFormat, std::move(vertices), std::move(indices));
    name = meshName;
    return plat::S_OK;
}

HRESULT cSysD3Dmesh::SetFVF(gfx::Device*) {
    // A copy in memory: without a device (a battle simulated headless) the meshes, their volumes and
    // areas are still there; only their drawing copies wait for one.
    if (!sysMesh) return plat::E_FAIL;
    // Meshes from the prepared path are already in this format and are not cloned again.
    if (!inSystemFormat) *sysMesh = sysMesh->cloneToFormat(kSystemFormat);
    return plat::S_OK;
}

HRESULT cSysD3Dmesh::Restore(gfx::Device* device) {
    const char* tag = "cSysD3Dmesh::Restore";
    if (!sysMesh) return plat::S_OK;
    // The old device copy is dropped first, so any failure below leaves the slot without one.
    deviceMesh.reset();
    // Without a device there is no drawing copy to make; the mesh in memory serves the simulation.
    if (!device) return plat::E_INVALIDARG;
    if (!VertexPTBNT) {
        sysFiles.logDxError(tag, plat::E_FAIL, "VertexPTBNT::Decl->GetDeclaration of '%s'\n", name.c_str());
        return plat::E_FAIL;
    }
    dx::Mesh drawing;
    // The tangent frame is recomputed from the system mesh on every restore.
    HRESULT hr = tangentFrameCopy(*sysMesh, drawing);
    if (plat::FAILED(hr)) {
        sysFiles.logDxError(tag, hr, "ComputeTangentFrameEx '%s'\n", name.c_str());
        return hr;
    }
    hr = sysDeviceMesh::Create(device, drawing, sysDeviceMesh::Layout::PositionTangentBinormalNormalTex, true,
                               deviceMesh);
    if (plat::FAILED(hr)) sysFiles.logDxError(tag, hr, "CloneMesh '%s'\n", name.c_str());
    return hr;
}

void cSysD3Dmesh::prepareBuffers(gfx::Device*) {
    const char* tag = "cSysD3Dmesh::prepareBuffers";
    // Cleared first, so any fault leaves an empty CPU copy with zero counts.
    cpuVertices.clear();
    cpuIndices.clear();
    cpuVertexCount = cpuIndexCount = cpuFaceCount = 0;
    if (!sysMesh) return;
    dx::Mesh drawing;
    HRESULT hr;
    switch (makeCpuCopy(*sysMesh, cpuVertices, cpuIndices, hr, drawing)) {
    case CpuCopyFault::tangentFrame:
        sysFiles.logDxError(tag, hr, "ComputeTangentFrameEx '%s'\n", name.c_str());
        return;
    case CpuCopyFault::noVertices:
        sysFiles.logError(tag, "ERROR malloc vtx for %s", name.c_str());
        return;
    case CpuCopyFault::tooLarge:
        sysFiles.logError(tag, "ERROR malloc idx for %s (%u vertices, %u faces)", name.c_str(),
                          drawing.vertexCount(), drawing.faceCount());
        return;
    case CpuCopyFault::none:
        break;
    }
    cpuVertexCount = drawing.vertexCount();
    cpuFaceCount = drawing.faceCount();
    // Three indices per face: 100 faces give 300 indices.
    cpuIndexCount = cpuFaceCount * 3;
}

// ---- cSysMeshLib ----

cSysMeshLib::~cSysMeshLib() {
    Clear();
}

// Built on first use only; the trailing () zero-initialises every reference count.
void cSysMeshLib::createArrays() {
    if (slots) return;
    slots.reset(new cSysD3Dmesh[kSlotCount]);
    refs.reset(new std::int32_t[kSlotCount]());
}

// Runs under the recursive lock. A key already in byName only gains a reference and returns its
// existing handle without loading anything; the key is the resolved path for files and the given
// name otherwise.
HRESULT cSysMeshLib::add(gfx::Device* device, const Request& r, int* handle) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    createArrays();
    if (const auto found = byName.find(r.key); found != byName.end()) {
        ++refs[found->second];
        if (handle) *handle = found->second;
        return plat::S_OK;
    }
    if (handle) *handle = -1;
    // Every slot below freeHint is in use (add and Release keep this), so the search from the hint
    // finds the lowest free slot; when none is left the call fails.
    int free = -1;
    for (int i = freeHint; i < kSlotCount && free < 0; ++i)
        if (refs[i] == 0) free = i;
    if (free < 0) return plat::E_OUTOFMEMORY;
    freeHint = free;

    cSysD3Dmesh& slot = slots[free];
    // Clear leaves materials and CPU copies behind, so they are reset here before reuse.
    slot.Clear();
    slot.materials.clear();
    slot.materialCount = 0;
    slot.cpuVertices.clear();
    slot.cpuIndices.clear();
    slot.cpuVertexCount = slot.cpuIndexCount = slot.cpuFaceCount = 0;
    HRESULT hr;
    switch (r.source) {
    case Source::File:
        hr = slot.CreateFromFile(device, *r.fileName, r.folderType);
        if (plat::FAILED(hr))
            sysFiles.logError("cSysMeshLib::Add2LibFromFile", "%s - ошибка загрузки файла",
                              r.fileName->c_str());
        break;
    case Source::Container:
        hr = slot.CreateFromContainer(device, r.container, r.key, r.meshType);
        break;
    default:
        hr = slot.CreateGridMesh(device, r.countA, r.countB, r.size1, r.size2, r.key, r.gridKind);
        break;
    }
    // A failed load leaves the slot cleared with no references, so it can be reused, and the
    // handle stays −1.
    if (plat::FAILED(hr)) {
        slot.Clear();
        return hr;
    }
    // The slot's name becomes the key, so Release erases the same byName entry that add made.
    slot.name = r.key;
    hr = slot.SetFVF(device);
    if (plat::FAILED(hr)) {
        sysFiles.logDxError("cSysD3Dmesh::SetFVF", hr, "CloneMeshFVF '%s'\n", slot.name.c_str());
        slot.Clear();
        return hr;
    }
    refs[free] = 1;
    byName[slot.name] = free;
    freeHint = free + 1;
    if (handle) *handle = free;
    return plat::S_OK;
}

// The key is the resolved path, so names that resolve to the same file under one folder type share
// a slot.
HRESULT cSysMeshLib::Add2LibFromFile(gfx::Device* device, const std::string& fileName, int folderType,
                                     int* handle) {
    const std::string key = cSysD3Dmesh::pathOf(fileName, folderType);
    Request r{Source::File, key, &fileName, folderType, nullptr, 0, 0, 0, 0, 0, 0};
    return add(device, r, handle);
}

HRESULT cSysMeshLib::Add2LibFromContainer(gfx::Device* device, const CMeshContainer* container,
                                          const std::string& name, int meshType, int* handle) {
    Request r{Source::Container, name, nullptr, 0, container, meshType, 0, 0, 0, 0, 0};
    return add(device, r, handle);
}

HRESULT cSysMeshLib::Add2LibGridMesh(gfx::Device* device, int countA, int countB, float size1, float size2,
                                     const std::string& name, int gridKind, int* handle) {
    // Every vertex must be reachable by a 16-bit index, the double-sided grid holding its vertices twice;
    // fewer than two rows or columns would give no cells and a division by zero in the spacing.
    const long long vertices = (long long)countA * countB * (gridKind == 2 ? 2 : 1);
    if (countA < 2 || countB < 2 || vertices > 0xFFFF) {
        if (handle) *handle = -1;
        sysFiles.logError("cSysMeshLib::Add2LibGridMesh", "grid '%s' of %d x %d refused: %s", name.c_str(),
                          countA, countB,
                          countA < 2 || countB < 2 ? "fewer than 2 rows or columns" : "too many vertices");
        return plat::E_FAIL;
    }
    Request r{Source::Grid, name, nullptr, 0, nullptr, 0, countA, countB, size1, size2, gridKind};
    return add(device, r, handle);
}

// Only a live slot can gain a reference.
bool cSysMeshLib::AddRef(int handle) {
    if (handle < 0 || handle >= kSlotCount) return false;
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!slots || refs[handle] < 1) return false;
    ++refs[handle];
    return true;
}

// Drops one reference. The last one erases the name mapping (only if it still points here), clears
// the slot and lowers freeHint. The caller's handle is set to −1 whenever the slots exist.
void cSysMeshLib::Release(int* handle) {
    if (!handle || *handle < 0 || *handle >= kSlotCount) return;
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!slots) return;
    const int h = *handle;
    if (refs[h] > 1) {
        --refs[h];
    } else if (refs[h] == 1) {
        if (const auto it = byName.find(slots[h].name); it != byName.end() && it->second == h)
            byName.erase(it);
        slots[h].Clear();
        refs[h] = 0;
        freeHint = std::min(freeHint, h);
    }
    *handle = -1;
}

// This takes no lock and checks no reference count; it returns null while the slot has no device
// copy.
sysDeviceMesh* cSysMeshLib::getMesh(int handle) {
    if (handle < 0 || handle >= kSlotCount || !slots) return nullptr;
    return slots[handle].deviceMesh.get();
}

dx::Mesh* cSysMeshLib::getSysMesh(int handle) {
    if (handle < 0 || handle >= kSlotCount || !slots) return nullptr;
    return slots[handle].sysMesh.get();
}

// Unlike getMesh, a slot without references gives null.
cSysD3Dmesh* cSysMeshLib::getSlot(int handle) {
    if (handle < 0 || handle >= kSlotCount || !slots || refs[handle] <= 0) return nullptr;
    return &slots[handle];
}

int cSysMeshLib::getRefCount(int handle) const {
    if (handle < 0 || handle >= kSlotCount || !refs) return 0;
    return refs[handle];
}

int cSysMeshLib::usedCount() const {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!refs) return 0;
    int n = 0;
    for (int i = 0; i < kSlotCount; ++i)
        n += refs[i] > 0 ? 1 : 0;
    return n;
}

// Collects the unprepared containers under the lock, prepares them in parallel without it, then
// hands the results over under the lock again. A container prepared in the meantime keeps its own
// result, and the new one is discarded.
void cSysMeshLib::PrepareContainers(const std::vector<CMeshContainer*>& containers, unsigned threads) {
    std::vector<CMeshContainer*> todo;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (CMeshContainer* c : containers)
            if (c && c->pMesh && !c->prepared) todo.push_back(c);
    }
    // Largest first, so that no thread is left with a big one at the end.
    std::stable_sort(todo.begin(), todo.end(), [](const CMeshContainer* a, const CMeshContainer* b) {
        // stable_sort keeps meshes of equal face count in their given order.
        return a->pMesh->faceCount() > b->pMesh->faceCount();
    });
    std::vector<std::unique_ptr<sysMeshPrepared>> made(todo.size());
    // A thread count of 0 is treated as 1.
    plat::parallelFor(todo.size(), std::max(1u, threads),
                      [&](std::size_t i) { made[i] = prepareContainerMesh(*todo[i]); });
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (std::size_t i = 0; i < todo.size(); ++i)
        if (made[i] && !todo[i]->prepared) todo[i]->prepared = std::move(made[i]);
}

// Measures are computed on the first request and kept; a mesh without faces returns the stored
// measures unchanged.
bool cSysMeshLib::getMeasures(int handle, sysMeshMeasures& out) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (handle < 0 || handle >= kSlotCount || !slots || refs[handle] <= 0 || !slots[handle].sysMesh)
        return false;
    cSysD3Dmesh& slot = slots[handle];
    if (!slot.measured && slot.sysMesh->faceCount() > 0) {
        slot.measures = measureMesh(*slot.sysMesh);
        slot.measured = true;
    }
    out = slot.measures;
    return true;
}

// Only the device copy is dropped; the system mesh stays so that RestoreMesh can rebuild it.
void cSysMeshLib::InvalidateMesh(int handle) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (handle < 0 || handle >= kSlotCount || !slots) return;
    slots[handle].deviceMesh.reset();
}

HRESULT cSysMeshLib::RestoreMesh(gfx::Device* device, int handle) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // A slot with no system mesh has nothing to restore and counts as success.
    if (handle < 0 || handle >= kSlotCount || !slots || !slots[handle].sysMesh) return plat::S_OK;
    return slots[handle].Restore(device);
}

// Every slot is freed and every handle becomes invalid; the arrays are rebuilt by the next add.
void cSysMeshLib::Clear() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!slots) return;
    for (int i = 0; i < kSlotCount; ++i)
        slots[i].Clear();
    slots.reset();
    refs.reset();
    byName.clear();
    freeHint = 0;
}
