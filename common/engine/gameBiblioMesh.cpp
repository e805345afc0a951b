// The mesh of one model frame: its system mesh, materials by model kind and texture folder, armour class
// and thickness from the material colour, bounds, and the area and volume of state meshes.
#include "common/core/cSysFiles.h"
#include "common/engine/CMeshHierarchy.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/libMeshMaterial.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace dx = plat::dx;
using plat::HRESULT;

namespace {

int sysMeshTypeOf(std::uint8_t meshKind) {
    switch (gameModelLod::buildVariant) {
    case gameModelLod::BuildVariant::modelViewer:
        return meshKind == kMeshVisible   ? 3
               : meshKind == kMeshArmour  ? 6
               : meshKind == kMeshWall    ? 7
               : meshKind == kMeshControl ? 5
                                          : 4;
    case gameModelLod::BuildVariant::unitViewer:
        return meshKind == kMeshVisible ? 3 : meshKind == kMeshArmour ? 6 : meshKind == kMeshWall ? 7 : 4;
    default:
        return meshKind == kMeshVisible ? 3 : meshKind == kMeshArmour ? 5 : meshKind == kMeshWall ? 6 : 4;
    }
}

// Armour class from the blue of the diffuse colour, thickness in millimetres from red and green.
void armourFromColour(const plat::gfx::Material9& m, std::uint8_t& armourClass, float& thickness) {
    static const int kBlueSteps[] = {100, 125, 150, 175, 200, 225, 250};
    armourClass = 7;
    for (int c = 0; c < 7; ++c)
        if (m.Diffuse.b < float(kBlueSteps[c]) / 255.0f) {
            armourClass = std::uint8_t(c);
            break;
        }
    thickness = (m.Diffuse.r + m.Diffuse.g) * 255.0f;
}

struct WeldKey {
    long long x, y, z;
    bool operator==(const WeldKey&) const = default;
};
struct WeldHash {
    std::size_t operator()(const WeldKey& k) const {
        // Unsigned: far cells would overflow a signed product.
        return std::size_t(std::uint64_t(k.x) * 73856093u ^ std::uint64_t(k.y) * 19349663u ^
                           std::uint64_t(k.z) * 83492791u);
    }
};

constexpr double kWeldDistance = 1e-4; // 0.1 mm
// Cells 2.5 weld distances wide: a corner's partner lies in its own cell or in the neighbour on the side
// of the cell's middle the corner is on (with a quarter of the distance to spare for rounding), so eight
// cells are searched and not twenty-seven.
constexpr double kWeldCell = 2.5 * kWeldDistance;

long long clampCell(double q) {
    return std::isfinite(q) ? (long long)std::clamp(q, -4e18, 4e18) : 0;
}

// The y component of a triangle's area vector (half the cross product of two of its edges).
double areaY(const double* a, const double* b, const double* c) {
    return 0.5 * ((b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]));
}

// The signed volume of the part of one face below the height h, by the divergence theorem with the field
// (0, y - h, 0): the part's area vector's y component times its centroid's height over h. The cut at y = h
// adds nothing, so the faces' parts alone sum to the volume below h.
double volumeTermBelow(const double (&p)[3][3], double h) {
    double q[4][3];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        const double* a = p[i];
        const double* b = p[(i + 1) % 3];
        const bool aBelow = a[1] <= h, bBelow = b[1] <= h;
        if (aBelow) {
            q[count][0] = a[0], q[count][1] = a[1], q[count][2] = a[2];
            ++count;
        }
        if (aBelow != bBelow) {
            const double t = (h - a[1]) / (b[1] - a[1]);
            for (int k = 0; k < 3; ++k)
                q[count][k] = a[k] + t * (b[k] - a[k]);
            q[count][1] = h;
            ++count;
        }
    }
    double sum = 0.0;
    for (int k = 1; k + 1 < count; ++k)
        sum += areaY(q[0], q[k], q[k + 1]) * ((q[0][1] + q[k][1] + q[k + 1][1]) / 3.0 - h);
    return sum;
}

// The share of a closed mesh's volume below each even height of its box. A face wholly below a height adds
// a term linear in that height, summed once into running totals; only the heights a face spans are cut.
void volumeShares(const dx::Mesh& mesh, float (&shares)[sysMeshMeasures::kVolumeSteps + 1]) {
    constexpr int kSteps = sysMeshMeasures::kVolumeSteps;
    for (int i = 0; i <= kSteps; ++i)
        shares[i] = float(i) / float(kSteps);
    const auto& v = mesh.vertices();
    const auto& ix = mesh.indices();
    const std::uint32_t n = mesh.vertexCount();
    // The heights are the mesh box's, the box the room's extent is taken from.
    const dx::BoundingBox box = mesh.boundingBox();
    const double lo = box.min.y, step = (double(box.max.y) - lo) / kSteps;
    if (!(step > 0.0)) return;
    double constantFrom[kSteps + 2] = {}, slopeFrom[kSteps + 2] = {}, cut[kSteps + 1] = {};
    for (std::uint32_t f = 0; f < mesh.faceCount(); ++f) {
        const std::uint32_t* c = &ix[f * 3];
        if (c[0] >= n || c[1] >= n || c[2] >= n) continue;
        double p[3][3];
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                p[k][j] = v[c[k]].position[j];
        const double low = std::min({p[0][1], p[1][1], p[2][1]}),
                     high = std::max({p[0][1], p[1][1], p[2][1]});
        const int whole = std::clamp(int(std::ceil((high - lo) / step)), 0, kSteps + 1);
        const int first = std::clamp(int(std::floor((low - lo) / step)) + 1, 0, whole);
        const double faceY = areaY(p[0], p[1], p[2]);
        constantFrom[whole] += faceY * (p[0][1] + p[1][1] + p[2][1]) / 3.0;
        slopeFrom[whole] += faceY;
        for (int i = first; i < whole && i <= kSteps; ++i)
            cut[i] += volumeTermBelow(p, lo + i * step);
    }
    double below[kSteps + 1], constant = 0.0, slope = 0.0;
    for (int i = 0; i <= kSteps; ++i) {
        constant += constantFrom[i];
        slope += slopeFrom[i];
        below[i] = constant - slope * (lo + i * step) + cut[i];
    }
    const double total = below[kSteps];
    if (!(std::fabs(total) > 0.0)) return;
    float last = 0.0f;
    for (int i = 1; i < kSteps; ++i)
        shares[i] = last = std::clamp(float(below[i] / total), last, 1.0f);
    shares[0] = 0.0f;
    shares[kSteps] = 1.0f;
}

} // namespace

// Edges whose two directions are not used equally often, with corners closer than 0.1 mm welded: 0 for a
// closed mesh whose faces all wind one way, the only kind whose enclosed volume means something. Corners
// are welded by their distance, found through cells: copies a hair apart on either side of a cell's border
// are still one corner.
int openEdgeCount(const dx::Mesh& mesh) {
    const std::uint32_t count = mesh.vertexCount();
    const auto& vertices = mesh.vertices();
    // The corners kept so far: the first of each cell, the rest chained through `nextKept`.
    std::unordered_map<WeldKey, std::uint32_t, WeldHash> firstKept;
    firstKept.reserve(count);
    constexpr std::uint32_t kNone = ~0u;
    std::vector<std::uint32_t> nextKept(count, kNone), idOf(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const float* p = vertices[i].position;
        long long cell[3];
        int toward[3];
        for (int a = 0; a < 3; ++a) {
            const double q = double(p[a]) / kWeldCell;
            const double f = std::floor(q);
            cell[a] = clampCell(f);
            toward[a] = q - f < 0.5 ? -1 : 1;
        }
        std::uint32_t id = i;
        for (int corner = 0; corner < 8 && id == i; ++corner) {
            const WeldKey key{cell[0] + (corner & 1 ? toward[0] : 0), cell[1] + (corner & 2 ? toward[1] : 0),
                              cell[2] + (corner & 4 ? toward[2] : 0)};
            const auto it = firstKept.find(key);
            if (it == firstKept.end()) continue;
            for (std::uint32_t j = it->second; j != kNone; j = nextKept[j]) {
                const float* q = vertices[j].position;
                const double ex = double(p[0]) - q[0], ey = double(p[1]) - q[1], ez = double(p[2]) - q[2];
                if (ex * ex + ey * ey + ez * ez <= kWeldDistance * kWeldDistance) {
                    id = j;
                    break;
                }
            }
        }
        if (id == i) {
            const auto [it, added] = firstKept.try_emplace({cell[0], cell[1], cell[2]}, i);
            if (!added) {
                nextKept[i] = it->second;
                it->second = i;
            }
        }
        idOf[i] = id;
    }
    // Each edge once per direction, lower corner first: +1 one way, -1 the other; a closed mesh sums to 0.
    std::vector<std::pair<std::uint64_t, int>> edges;
    edges.reserve(std::size_t(mesh.faceCount()) * 3);
    const auto& ix = mesh.indices();
    for (std::uint32_t f = 0; f < mesh.faceCount(); ++f)
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t a = ix[f * 3 + e], b = ix[f * 3 + (e + 1) % 3];
            if (a >= count || b >= count) continue;
            const std::uint32_t u = idOf[a], v = idOf[b];
            if (u == v) continue;
            edges.emplace_back(u < v ? (std::uint64_t(u) << 32) | v : (std::uint64_t(v) << 32) | u,
                               u < v ? 1 : -1);
        }
    std::sort(edges.begin(), edges.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    int open = 0;
    for (std::size_t k = 0; k < edges.size();) {
        int balance = 0;
        std::size_t end = k;
        for (; end < edges.size() && edges[end].first == edges[k].first; ++end)
            balance += edges[end].second;
        if (balance != 0) ++open;
        k = end;
    }
    return open;
}

sysMeshMeasures measureMesh(const dx::Mesh& mesh) {
    sysMeshMeasures out;
    const auto& v = mesh.vertices();
    const auto& ix = mesh.indices();
    const std::uint32_t n = mesh.vertexCount();
    if (mesh.faceCount() == 0) return out;
    // Triple products against one corner of face 0: the enclosed volume of a closed mesh.
    const dx::Vector3 a0 = ix[0] < n ? dx::Vector3(v[ix[0]].position) : dx::Vector3();
    double sumArea = 0, sumVolume = 0;
    for (std::uint32_t f = 0; f < mesh.faceCount(); ++f) {
        const std::uint32_t* c = &ix[f * 3];
        if (c[0] >= n || c[1] >= n || c[2] >= n) continue;
        const dx::Vector3 e(v[c[0]].position), g(v[c[1]].position), d(v[c[2]].position);
        sumArea += 0.5 * dx::Vec3Length(dx::Vec3Cross(g - e, d - e));
        if (f > 0) sumVolume += dx::Vec3Dot(dx::Vec3Cross(e - a0, g - a0), d - a0);
    }
    out.area = float(sumArea);
    out.volume = float(std::fabs(sumVolume) / 6.0);
    out.openEdges = openEdgeCount(mesh);
    volumeShares(mesh, out.volumeBelow);
    return out;
}

gameBiblioMesh::~gameBiblioMesh() {
    Release();
}

void gameBiblioMesh::Release() {
    for (std::int32_t& h : materialHandles)
        if (h != -1) meshMaterialLib.Release(h);
    materialHandles.clear();
    materialCount = 0;
    meshName.clear();
    if (sysMeshHandle >= 0) sysMeshLib.Release(&sysMeshHandle);
    sysMeshHandle = -1;
}

void gameBiblioMesh::CopyOf(const gameBiblioMesh& built) {
    Release();
    materialHandles = built.materialHandles;
    for (std::int32_t h : materialHandles)
        if (h != -1) meshMaterialLib.AddRef(h);
    materialCount = built.materialCount;
    meshName = built.meshName;
    meshKind = built.meshKind;
    subType = built.subType;
    sysMeshHandle = built.sysMeshHandle;
    if (sysMeshHandle >= 0) sysMeshLib.AddRef(sysMeshHandle);
    frameIndex = built.frameIndex;
    stateLevel = built.stateLevel;
    volume = built.volume;
    volumeBelow = built.volumeBelow;
    area = built.area;
    armourThickness = built.armourThickness;
    armourClass = built.armourClass;
    transparent = built.transparent;
    solidAlpha = built.solidAlpha;
    stateFlag = built.stateFlag;
    sphereRadius = built.sphereRadius;
    sphereCentre = built.sphereCentre;
    boxMin = built.boxMin;
    boxMax = built.boxMax;
    boxCentre = built.boxCentre;
}

HRESULT gameBiblioMesh::Create(plat::gfx::Device* device, const std::string& name,
                               const CMeshContainer* container, int number, std::uint8_t kind,
                               std::uint8_t modelKind, std::uint8_t sub, std::int32_t index,
                               std::int32_t materialParameter) {
    if (!container) return plat::E_FAIL;
    std::string fullName = name;
    if (number != 0) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02d", number);
        fullName += digits;
    }
    int handle = -1;
    if (plat::FAILED(
            sysMeshLib.Add2LibFromContainer(device, container, fullName, sysMeshTypeOf(kind), &handle)) ||
        handle < 0)
        return plat::E_FAIL;

    stateFlag = kind != kMeshVisible ? 1 : 0;
    sysMeshHandle = handle;
    meshName = fullName;
    meshKind = kind;
    subType = sub;
    frameIndex = index;
    stateLevel = 0.99f;
    volume = area = armourThickness = 0;
    volumeBelow.clear();
    transparent = armourClass = 0;

    const cSysD3Dmesh* slot = sysMeshLib.getSlot(handle);
    const std::uint32_t count = slot ? slot->materialCount : 0;
    materialCount = std::int32_t(count);
    materialHandles.assign(count < 1 ? 1 : count, -1);
    const bool modelViewer = gameModelLod::buildVariant == gameModelLod::BuildVariant::modelViewer;
    for (std::uint32_t i = 0; i < count && i < slot->materials.size(); ++i) {
        const sysMeshMaterial& source = slot->materials[i];
        plat::gfx::Material9 colour = source.material;
        colour.Power = 1.0f;
        std::string texture = source.textureFilename;
        if (texture.empty()) continue;
        if (kind == kMeshVisible) {
            int folder = modelKind == kModelMount ? 1 : modelKind == kModelHull ? 0 : 2;
            if (modelViewer && modelKind == kModelViewer) folder = 8;
            int scheme = materialParameter;
            if (source.defaulted || texture.find("railing") != std::string::npos ||
                texture.find("cmpss") != std::string::npos || texture.find("crnstn") != std::string::npos)
                scheme = -1;
            if (modelViewer && source.defaulted) {
                texture = "magenta.tga";
                folder = 3;
            }
            materialHandles[i] = meshMaterialLib.Add(device, 2, colour, texture.c_str(), scheme, folder);
            if (materialHandles[i] < 0 && modelViewer) {
                // The model viewer shows a texture it cannot find in the stand-in's colour, never black,
                // and says which one it is.
                sysFiles.logError("gameBiblioMesh::Create",
                                  "texture '%s' of mesh '%s' not found; drawn in %s", texture.c_str(),
                                  fullName.c_str(), "magenta.tga");
                materialHandles[i] = meshMaterialLib.Add(device, 2, colour, "magenta.tga", -1, 3);
            }
            const std::uint8_t t = meshMaterialLib.getItem(materialHandles[i]).transparencyKind;
            transparent = t == 1 || t == 2 ? 1 : 0;
            continue;
        }
        const char* stateTexture = "state_bbx.tga";
        if (kind == kMeshArmour) {
            if (armourClass == 0) armourFromColour(colour, armourClass, armourThickness);
            colour.Diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
            colour.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
            colour.Specular = {0.5f, 0.5f, 0.5f, 1.0f};
            stateTexture = "armor.tga";
        } else if (kind == kMeshRoom) {
            stateTexture = "state_fld.tga";
        } else if (kind == kMeshControl) {
            stateTexture = "yellow.tga";
        }
        materialHandles[i] = meshMaterialLib.Add(device, 1, colour, stateTexture, -1, 3);
        if (materialHandles[i] != -1) {
            const std::uint8_t t = meshMaterialLib.getItem(materialHandles[i]).transparencyKind;
            if (t == 1 || t == 2) transparent = 1;
        }
    }

    const dx::Mesh* mesh = sysMeshLib.getSysMesh(handle);
    if (mesh && mesh->faceCount() > 0) {
        const dx::BoundingSphere sphere = mesh->boundingSphere();
        const dx::BoundingBox box = mesh->boundingBox();
        sphereCentre = sphere.centre;
        sphereRadius = sphere.radius;
        boxMin = box.min;
        boxMax = box.max;
        boxCentre = (box.min + box.max) * 0.5f;
        if (stateFlag) {
            // The slot measures once for every model that shares it.
            sysMeshMeasures measured;
            sysMeshLib.getMeasures(handle, measured);
            area = measured.area;
            volume = measured.volume;
            if (measured.openEdges == 0 && volume > 0.0f)
                volumeBelow.assign(std::begin(measured.volumeBelow), std::end(measured.volumeBelow));
            if (const int open = measured.openEdges) {
                const dx::Vector3 size = box.max - box.min;
                const float boxVolume = size.x * size.y * size.z;
                sysFiles.logInfo(
                    "gameBiblioMesh::Create",
                    "mesh %s is not closed (%d open edges): volume %.3f replaced by its box's %.3f",
                    meshName.c_str(), open, double(volume), double(boxVolume));
                volume = boxVolume;
            }
        }
    }

    solidAlpha = 0;
    if (kind == kMeshVisible) {
        if (modelKind == kModelBoat && sub != 87) solidAlpha = 1;
        if (modelKind == kModelMount && sub == 41) solidAlpha = 1;
    }
    return plat::S_OK;
}
