// System-memory mesh operations: adjacency, cleaning, validation, optimisation, tangent frames, bounds, rays.
#include "platform/dx/Mesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace plat::dx {

namespace {

struct V3 {
    float x, y, z;
};
V3 load(const float p[3]) {
    return {p[0], p[1], p[2]};
}
void store(float out[3], V3 v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(V3 a) {
    return std::sqrt(dot(a, a));
}
V3 normalized(V3 a) {
    float l = length(a);
    return l > 0.0f ? a * (1.0f / l) : V3{0, 0, 0};
}

// Angle between two edges at a corner; 0 for a degenerate corner.
float cornerAngle(V3 a, V3 b) {
    float la = length(a), lb = length(b);
    if (la <= 0.0f || lb <= 0.0f) return 0.0f;
    float c = std::clamp(dot(a, b) / (la * lb), -1.0f, 1.0f);
    return std::acos(c);
}

std::uint64_t edgeKey(std::uint32_t a, std::uint32_t b) {
    return (std::uint64_t(a) << 32) | b;
}

// Union-find over a small set of faces.
struct Components {
    std::vector<std::uint32_t> parent;
    std::uint32_t find(std::uint32_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    }
    void join(std::uint32_t a, std::uint32_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
};

// Faces using each vertex, as offsets into one list.
struct VertexFaces {
    std::vector<std::uint32_t> start, faces;
    VertexFaces(const std::vector<std::uint32_t>& indices, std::uint32_t vertexCount) {
        start.assign(vertexCount + 1, 0);
        auto distinct = [&](std::size_t f, int k) {
            std::uint32_t i = indices[f * 3 + k];
            return i < vertexCount && (k < 1 || indices[f * 3] != i) && (k < 2 || indices[f * 3 + 1] != i);
        };
        const std::size_t faceTotal = indices.size() / 3;
        for (std::size_t f = 0; f < faceTotal; ++f)
            for (int k = 0; k < 3; ++k)
                if (distinct(f, k)) ++start[indices[f * 3 + k] + 1];
        for (std::uint32_t v = 0; v < vertexCount; ++v)
            start[v + 1] += start[v];
        faces.resize(start[vertexCount]);
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (std::size_t f = 0; f < faceTotal; ++f)
            for (int k = 0; k < 3; ++k)
                if (distinct(f, k)) faces[fill[indices[f * 3 + k]]++] = std::uint32_t(f);
    }
    std::uint32_t size(std::uint32_t v) const { return start[v + 1] - start[v]; }
    const std::uint32_t* of(std::uint32_t v) const { return faces.data() + start[v]; }
};

// Groups of the faces around vertex v that are joined through edges containing v; returns the group
// label of each face of the fan (labels are the fan positions of each group's first face).
std::vector<std::uint32_t> fanGroups(const std::vector<std::uint32_t>& indices,
                                     const std::vector<std::uint32_t>& adj, const std::uint32_t* fan,
                                     std::uint32_t fanSize, std::uint32_t v) {
    Components comp;
    comp.parent.resize(fanSize);
    std::iota(comp.parent.begin(), comp.parent.end(), 0u);
    for (std::uint32_t a = 0; a < fanSize; ++a) {
        std::uint32_t f = fan[a];
        for (int k = 0; k < 3; ++k) {
            if (indices[f * 3 + k] != v) continue;
            // The two edges of face f that meet at corner k.
            for (int e : {k, (k + 2) % 3}) {
                std::uint32_t g = adj[f * 3 + e];
                if (g == kNoAdjacentFace) continue;
                // The fan lists its faces in increasing order, once each.
                const std::uint32_t* it = std::lower_bound(fan, fan + fanSize, g);
                if (it != fan + fanSize && *it == g) comp.join(a, std::uint32_t(it - fan));
            }
        }
    }
    std::vector<std::uint32_t> label(fanSize);
    for (std::uint32_t a = 0; a < fanSize; ++a)
        label[a] = comp.find(a);
    return label;
}

} // namespace

Mesh::Mesh(std::uint32_t format, std::vector<MeshVertex> vertices, std::vector<std::uint32_t> indices,
           std::vector<std::uint32_t> attributes)
    : format_(format | MESHFMT_XYZ), vertices_(std::move(vertices)), indices_(std::move(indices)),
      attributes_(std::move(attributes)) {
    indices_.resize(indices_.size() / 3 * 3);
    attributes_.resize(faceCount(), 0);
}

std::uint32_t Mesh::vertexStride() const {
    std::uint32_t s = 12;
    if (format_ & MESHFMT_NORMAL) s += 12;
    if (format_ & MESHFMT_DIFFUSE) s += 4;
    if (format_ & MESHFMT_TEX1) s += 8;
    if (format_ & MESHFMT_TANGENTFRAME) s += 24;
    return s;
}

void Mesh::buildAttributeTable() {
    attributeTable_.clear();
    std::uint32_t faces = faceCount();
    for (std::uint32_t f = 0; f < faces;) {
        AttributeRange r;
        r.attribId = attributes_[f];
        r.faceStart = f;
        std::uint32_t lo = 0xFFFFFFFFu, hi = 0;
        while (f < faces && attributes_[f] == r.attribId) {
            for (int k = 0; k < 3; ++k) {
                lo = std::min(lo, indices_[f * 3 + k]);
                hi = std::max(hi, indices_[f * 3 + k]);
            }
            ++f;
        }
        r.faceCount = f - r.faceStart;
        r.vertexStart = lo;
        r.vertexCount = hi - lo + 1;
        attributeTable_.push_back(r);
    }
}

std::vector<std::uint32_t> Mesh::subsetFaces(std::uint32_t attribId) const {
    std::vector<std::uint32_t> out;
    if (!attributeTable_.empty()) {
        for (const AttributeRange& r : attributeTable_)
            if (r.attribId == attribId)
                for (std::uint32_t f = r.faceStart; f < r.faceStart + r.faceCount; ++f)
                    out.push_back(f);
        return out;
    }
    for (std::uint32_t f = 0; f < faceCount(); ++f)
        if (attributes_[f] == attribId) out.push_back(f);
    return out;
}

Mesh Mesh::cloneToFormat(std::uint32_t format) const {
    Mesh m = *this;
    m.format_ = format | MESHFMT_XYZ;
    for (MeshVertex& v : m.vertices_) {
        if (!(m.format_ & MESHFMT_NORMAL)) std::memset(v.normal, 0, sizeof v.normal);
        if (!(m.format_ & MESHFMT_TEX1)) std::memset(v.uv, 0, sizeof v.uv);
        if (!(m.format_ & MESHFMT_DIFFUSE) || !(format_ & MESHFMT_DIFFUSE)) v.color = 0xFFFFFFFFu;
        if (!(m.format_ & MESHFMT_TANGENTFRAME) || !(format_ & MESHFMT_TANGENTFRAME)) {
            std::memset(v.tangent, 0, sizeof v.tangent);
            std::memset(v.binormal, 0, sizeof v.binormal);
        }
        if (!(format_ & MESHFMT_NORMAL)) std::memset(v.normal, 0, sizeof v.normal);
        if (!(format_ & MESHFMT_TEX1)) std::memset(v.uv, 0, sizeof v.uv);
    }
    return m;
}

std::vector<std::uint32_t> Mesh::generateAdjacency(float epsilon) const {
    const std::uint32_t n = vertexCount();
    // Point representatives: the first representative within epsilon of each vertex, found through a hash
    // of cells (the exact bits of the position when epsilon is 0) chained through one array.
    std::vector<std::uint32_t> rep(n);
    struct CellHash {
        std::size_t operator()(const std::array<std::int64_t, 3>& c) const {
            // Unsigned: far cells would overflow a signed product.
            return std::size_t(std::uint64_t(c[0]) * 73856093u ^ std::uint64_t(c[1]) * 19349663u ^
                               std::uint64_t(c[2]) * 83492791u);
        }
    };
    std::unordered_map<std::array<std::int64_t, 3>, std::uint32_t, CellHash> head;
    head.reserve(n);
    std::vector<std::uint32_t> next(n, kNoAdjacentFace);
    const float cellSize = epsilon > 0.0f ? epsilon : 0.0f;
    auto cellOf = [&](const float p[3]) {
        std::array<std::int64_t, 3> c{};
        for (int a = 0; a < 3; ++a) {
            if (cellSize > 0.0f) {
                double q = std::floor(double(p[a]) / cellSize);
                c[a] = std::isfinite(q) ? std::int64_t(std::clamp(q, -4e18, 4e18)) : 0;
            } else {
                float f = p[a] == 0.0f ? 0.0f : p[a]; // -0 and +0 are one point
                std::uint32_t bits;
                std::memcpy(&bits, &f, 4);
                c[a] = bits;
            }
        }
        return c;
    };
    const int reach = cellSize > 0.0f ? 1 : 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const float* p = vertices_[i].position;
        const auto c = cellOf(p);
        rep[i] = i;
        bool found = false;
        for (int dx = -reach; dx <= reach && !found; ++dx)
            for (int dy = -reach; dy <= reach && !found; ++dy)
                for (int dz = -reach; dz <= reach && !found; ++dz) {
                    auto it = head.find({c[0] + dx, c[1] + dy, c[2] + dz});
                    if (it == head.end()) continue;
                    for (std::uint32_t j = it->second; j != kNoAdjacentFace && !found; j = next[j]) {
                        const float* q = vertices_[j].position;
                        if (std::fabs(p[0] - q[0]) <= epsilon && std::fabs(p[1] - q[1]) <= epsilon &&
                            std::fabs(p[2] - q[2]) <= epsilon) {
                            rep[i] = rep[j];
                            found = true;
                        }
                    }
                }
        // Only representatives are chained: a point within epsilon of one joins it. A cell (epsilon wide on
        // every axis) then holds at most one, so a heap of points in neighbouring cells is never walked
        // point by point.
        if (found) continue;
        auto [it, added] = head.emplace(c, i);
        if (!added) {
            next[i] = it->second;
            it->second = i;
        }
    }

    const std::uint32_t faces = faceCount();
    std::vector<std::uint32_t> adj(std::size_t(faces) * 3, kNoAdjacentFace);
    auto corner = [&](std::uint32_t f, int k) {
        std::uint32_t i = indices_[f * 3 + k];
        return i < n ? rep[i] : i;
    };
    // Directed edges sorted by their end points; each edge looks for its reverse among them.
    struct Edge {
        std::uint64_t key;
        std::uint32_t faceEdge;
    };
    std::vector<Edge> edges;
    edges.reserve(std::size_t(faces) * 3);
    for (std::uint32_t f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k)
            edges.push_back({edgeKey(corner(f, k), corner(f, (k + 1) % 3)), f * 3 + k});
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.key < b.key; });
    // Paired edges are stepped over through skip links (with path halving), so many faces sharing one
    // edge cost no more than a few steps each instead of a walk past every earlier pair.
    std::vector<std::uint32_t> sortedAt(edges.size()), skip(edges.size() + 1);
    for (std::size_t i = 0; i < edges.size(); ++i)
        sortedAt[edges[i].faceEdge] = std::uint32_t(i);
    std::iota(skip.begin(), skip.end(), 0u);
    auto firstFree = [&](std::uint32_t i) {
        while (skip[i] != i) {
            skip[i] = skip[skip[i]];
            i = skip[i];
        }
        return i;
    };
    auto markPaired = [&](std::uint32_t faceEdge) { skip[sortedAt[faceEdge]] = sortedAt[faceEdge] + 1; };
    for (std::uint32_t f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k) {
            if (adj[f * 3 + k] != kNoAdjacentFace) continue;
            std::uint32_t a = corner(f, k), b = corner(f, (k + 1) % 3);
            if (a == b) continue;
            const std::uint64_t reverse = edgeKey(b, a);
            auto it = std::lower_bound(edges.begin(), edges.end(), reverse,
                                       [](const Edge& e, std::uint64_t key) { return e.key < key; });
            for (std::uint32_t i = firstFree(std::uint32_t(it - edges.begin()));
                 i < edges.size() && edges[i].key == reverse; i = firstFree(i + 1)) {
                const std::uint32_t e = edges[i].faceEdge;
                if (e / 3 == f) continue;
                adj[f * 3 + k] = e / 3;
                adj[e] = f;
                markPaired(e);
                markPaired(f * 3 + k);
                break;
            }
        }
    return adj;
}

HRESULT Mesh::cleanBowties(std::vector<std::uint32_t>* adjacency, std::string* error) {
    std::vector<std::uint32_t> generated;
    if (!adjacency) {
        generated = generateAdjacency(0.0f);
        adjacency = &generated;
    }
    const std::vector<std::uint32_t>& adj = *adjacency;
    if (adj.size() != indices_.size()) {
        if (error) *error = "adjacency does not match the face count";
        return D3DXERR_INVALIDDATA;
    }
    for (std::uint32_t i : indices_)
        if (i >= vertexCount()) {
            if (error) *error = "face index out of range";
            return D3DXERR_INVALIDMESH;
        }
    const std::uint32_t n = vertexCount();
    VertexFaces vf(indices_, n);
    for (std::uint32_t v = 0; v < n; ++v) {
        const std::uint32_t* fan = vf.of(v);
        const std::uint32_t size = vf.size(v);
        if (size < 2) continue;
        std::vector<std::uint32_t> label = fanGroups(indices_, adj, fan, size, v);
        // Every group after the first gets a vertex of its own.
        std::unordered_map<std::uint32_t, std::uint32_t> copyOf;
        for (std::uint32_t a = 0; a < size; ++a) {
            if (label[a] == label[0]) continue;
            auto it = copyOf.find(label[a]);
            if (it == copyOf.end()) {
                it = copyOf.emplace(label[a], std::uint32_t(vertices_.size())).first;
                MeshVertex copy = vertices_[v];
                vertices_.push_back(copy);
            }
            for (int k = 0; k < 3; ++k)
                if (indices_[fan[a] * 3 + k] == v) indices_[fan[a] * 3 + k] = it->second;
        }
    }
    attributeTable_.clear();
    if (!attributes_.empty() && faceCount() > 0) {
        bool sorted = std::is_sorted(attributes_.begin(), attributes_.end());
        if (sorted) buildAttributeTable();
    }
    return S_OK;
}

HRESULT Mesh::validate(const std::vector<std::uint32_t>& adj, std::string* error) const {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return D3DXERR_INVALIDMESH;
    };
    const std::uint32_t n = vertexCount(), faces = faceCount();
    if (adj.size() != std::size_t(faces) * 3) return fail("adjacency does not match the face count");
    for (std::uint32_t f = 0; f < faces; ++f) {
        const std::uint32_t* c = &indices_[f * 3];
        if (c[0] >= n || c[1] >= n || c[2] >= n)
            return fail("face " + std::to_string(f) + " index out of range");
        for (int k = 0; k < 3; ++k) {
            std::uint32_t g = adj[f * 3 + k];
            if (g == kNoAdjacentFace) continue;
            if (g >= faces || g == f) return fail("face " + std::to_string(f) + " has a bad neighbour");
            if (adj[g * 3] != f && adj[g * 3 + 1] != f && adj[g * 3 + 2] != f)
                return fail("faces " + std::to_string(f) + " and " + std::to_string(g) +
                            " are not mutual neighbours");
        }
    }
    VertexFaces vf(indices_, n);
    for (std::uint32_t v = 0; v < n; ++v) {
        const std::uint32_t* fan = vf.of(v);
        const std::uint32_t size = vf.size(v);
        if (size < 2) continue;
        std::vector<std::uint32_t> label = fanGroups(indices_, adj, fan, size, v);
        for (std::uint32_t a = 1; a < size; ++a)
            if (label[a] != label[0]) return fail("bowtie at vertex " + std::to_string(v));
    }
    return S_OK;
}

HRESULT Mesh::optimizeInplace(std::uint32_t flags, std::vector<std::uint32_t>* adjacency,
                              std::vector<std::uint32_t>* faceRemap,
                              std::vector<std::uint32_t>* vertexRemap) {
    const std::uint32_t n = vertexCount(), faces = faceCount();
    for (std::uint32_t i : indices_)
        if (i >= n) return D3DXERR_INVALIDMESH;
    if (adjacency && adjacency->size() != std::size_t(faces) * 3) return D3DXERR_INVALIDDATA;

    // The vertex-cache order works within subsets, so it sorts by attribute as well.
    const bool sortByAttribute = flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE);
    std::vector<std::uint32_t> order(faces);
    std::iota(order.begin(), order.end(), 0u);
    if (sortByAttribute)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return attributes_[a] < attributes_[b]; });

    if (flags & D3DXMESHOPT_VERTEXCACHE) {
        // Corner triples to the faces that have them, in face order; a triangle is compared in the rotation
        // that puts its smallest corner first, so the match holds whichever corner the optimiser starts
        // from.
        using Corners = std::array<std::uint32_t, 3>;
        auto canonical = [](const std::uint32_t* c) {
            int first = c[1] < c[0] ? (c[2] < c[1] ? 2 : 1) : (c[2] < c[0] ? 2 : 0);
            return Corners{c[first], c[(first + 1) % 3], c[(first + 2) % 3]};
        };
        struct CornersHash {
            std::size_t operator()(const Corners& c) const {
                return std::size_t((std::uint64_t(c[0]) * 2654435761u) ^ (std::uint64_t(c[1]) << 21) ^
                                   (std::uint64_t(c[2]) << 42) ^ (std::uint64_t(c[2]) >> 22));
            }
        };
        // Faces of each subset, and the most faces any vertex of it has.
        std::vector<std::uint32_t> valence(n);
        for (std::uint32_t s = 0; s < faces;) {
            std::uint32_t e = s;
            while (e < faces && attributes_[order[e]] == attributes_[order[s]])
                ++e;
            std::vector<std::uint32_t> in, out((e - s) * 3);
            in.reserve((e - s) * 3);
            std::uint32_t busiest = 0;
            for (std::uint32_t i = s; i < e; ++i)
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t v = indices_[order[i] * 3 + k];
                    in.push_back(v);
                    busiest = std::max(busiest, ++valence[v]);
                }
            for (std::uint32_t v : in)
                valence[v] = 0;
            // The finer optimiser rescores every face of each vertex it keeps in the cache after each face
            // it places: a vertex with very many faces (a fan, a heap of copies of one face) makes that
            // grow with the square of the faces. Past a few dozen faces a vertex, the one that visits each
            // face a bounded number of times takes over.
            constexpr std::uint32_t kBusyVertex = 64;
            if (busiest <= kBusyVertex)
                meshopt_optimizeVertexCache(out.data(), in.data(), in.size(), n);
            else
                meshopt_optimizeVertexCacheFifo(out.data(), in.data(), in.size(), n, 16);
            // Which face each optimised triangle is: copies of one triangle are taken in face order.
            std::unordered_map<Corners, std::vector<std::uint32_t>, CornersHash> byCorners;
            std::unordered_map<Corners, std::size_t, CornersHash> taken;
            byCorners.reserve(e - s);
            for (std::uint32_t i = s; i < e; ++i)
                byCorners[canonical(&indices_[order[i] * 3])].push_back(order[i]);
            std::vector<std::uint32_t> group;
            group.reserve(e - s);
            for (std::uint32_t t = 0; t < e - s; ++t) {
                const Corners wanted = canonical(&out[t * 3]);
                const auto list = byCorners.find(wanted);
                std::size_t& next = taken[wanted];
                if (list == byCorners.end() || next >= list->second.size())
                    return E_FAIL; // the optimiser changed a triangle
                group.push_back(list->second[next++]);
            }
            std::copy(group.begin(), group.end(), order.begin() + s);
            s = e;
        }
    }

    // Faces in their new order.
    std::vector<std::uint32_t> newToOldFace = order, oldToNewFace(faces);
    for (std::uint32_t i = 0; i < faces; ++i)
        oldToNewFace[order[i]] = i;
    std::vector<std::uint32_t> indices(indices_.size()), attributes(faces);
    for (std::uint32_t i = 0; i < faces; ++i) {
        std::copy_n(&indices_[order[i] * 3], 3, &indices[i * 3]);
        attributes[i] = attributes_[order[i]];
    }
    if (adjacency) {
        std::vector<std::uint32_t> adj(adjacency->size());
        for (std::uint32_t i = 0; i < faces; ++i)
            for (int k = 0; k < 3; ++k) {
                std::uint32_t g = (*adjacency)[order[i] * 3 + k];
                adj[i * 3 + k] = g < faces ? oldToNewFace[g] : kNoAdjacentFace;
            }
        *adjacency = std::move(adj);
    }

    // Vertices in order of first use; unused ones dropped by COMPACT or kept at the end.
    std::vector<std::uint32_t> newToOldVertex;
    if (flags & (D3DXMESHOPT_COMPACT | D3DXMESHOPT_VERTEXCACHE)) {
        std::vector<std::uint32_t> oldToNew(n, kNoAdjacentFace);
        for (std::uint32_t& i : indices) {
            if (oldToNew[i] == kNoAdjacentFace) {
                oldToNew[i] = std::uint32_t(newToOldVertex.size());
                newToOldVertex.push_back(i);
            }
            i = oldToNew[i];
        }
        if (!(flags & D3DXMESHOPT_COMPACT))
            for (std::uint32_t v = 0; v < n; ++v)
                if (oldToNew[v] == kNoAdjacentFace) newToOldVertex.push_back(v);
        std::vector<MeshVertex> vertices(newToOldVertex.size());
        for (std::size_t i = 0; i < newToOldVertex.size(); ++i)
            vertices[i] = vertices_[newToOldVertex[i]];
        vertices_ = std::move(vertices);
    } else {
        newToOldVertex.resize(n);
        std::iota(newToOldVertex.begin(), newToOldVertex.end(), 0u);
    }
    indices_ = std::move(indices);
    attributes_ = std::move(attributes);
    if (sortByAttribute)
        buildAttributeTable();
    else
        attributeTable_.clear();
    if (faceRemap) *faceRemap = std::move(newToOldFace);
    if (vertexRemap) *vertexRemap = std::move(newToOldVertex);
    return S_OK;
}

void Mesh::computeNormals() {
    std::vector<V3> sum(vertexCount(), V3{0, 0, 0});
    for (std::uint32_t f = 0; f < faceCount(); ++f) {
        const std::uint32_t* c = &indices_[f * 3];
        if (c[0] >= vertexCount() || c[1] >= vertexCount() || c[2] >= vertexCount()) continue;
        V3 p[3] = {load(vertices_[c[0]].position), load(vertices_[c[1]].position),
                   load(vertices_[c[2]].position)};
        V3 n = normalized(cross(p[1] - p[0], p[2] - p[0]));
        for (int k = 0; k < 3; ++k) {
            float w = cornerAngle(p[(k + 1) % 3] - p[k], p[(k + 2) % 3] - p[k]);
            sum[c[k]] = sum[c[k]] + n * w;
        }
    }
    for (std::uint32_t v = 0; v < vertexCount(); ++v)
        store(vertices_[v].normal, normalized(sum[v]));
    format_ |= MESHFMT_NORMAL;
}

HRESULT Mesh::computeTangentFrame(const TangentFrameOptions& options) {
    if (!(format_ & MESHFMT_TEX1)) return D3DXERR_INVALIDDATA;
    const std::uint32_t n = vertexCount();
    for (std::uint32_t i : indices_)
        if (i >= n) return D3DXERR_INVALIDMESH;

    // Normals from the mesh where it has them, computed where it has none.
    bool needNormals = !(format_ & MESHFMT_NORMAL);
    for (std::uint32_t v = 0; v < n && !needNormals; ++v)
        if (length(load(vertices_[v].normal)) <= 0.0f) needNormals = true;
    if (needNormals) {
        std::vector<MeshVertex> kept = vertices_;
        bool had = format_ & MESHFMT_NORMAL;
        computeNormals();
        if (had)
            for (std::uint32_t v = 0; v < n; ++v)
                if (length(load(kept[v].normal)) > 0.0f) std::memcpy(vertices_[v].normal, kept[v].normal, 12);
    }

    // The texture-space directions of each face.
    const std::uint32_t faces = faceCount();
    std::vector<V3> faceTangent(faces, V3{0, 0, 0}), faceBinormal(faces, V3{0, 0, 0});
    for (std::uint32_t f = 0; f < faces; ++f) {
        const std::uint32_t* c = &indices_[f * 3];
        V3 p0 = load(vertices_[c[0]].position);
        V3 e1 = load(vertices_[c[1]].position) - p0, e2 = load(vertices_[c[2]].position) - p0;
        const float* uv0 = vertices_[c[0]].uv;
        float du1 = vertices_[c[1]].uv[0] - uv0[0], dv1 = vertices_[c[1]].uv[1] - uv0[1];
        float du2 = vertices_[c[2]].uv[0] - uv0[0], dv2 = vertices_[c[2]].uv[1] - uv0[1];
        float det = du1 * dv2 - du2 * dv1;
        if (std::fabs(det) > 1e-20f) {
            faceTangent[f] = normalized((e1 * dv2 - e2 * dv1) * (1.0f / det));
            faceBinormal[f] = normalized((e2 * du1 - e1 * du2) * (1.0f / det));
        }
    }

    // A vertex whose faces' directions disagree beyond the partial-edge threshold (a mirrored mapping
    // meeting at a seam) is split, one vertex per group of faces that agree, so that no frame averages
    // opposite directions away.
    {
        VertexFaces vf(indices_, n);
        for (std::uint32_t v = 0; v < n; ++v) {
            const std::uint32_t* fan = vf.of(v);
            const std::uint32_t size = vf.size(v);
            if (size < 2) continue;
            std::vector<V3> groupT, groupB;
            std::vector<std::uint32_t> groupVertex;
            for (std::uint32_t a = 0; a < size; ++a) {
                const std::uint32_t f = fan[a];
                const V3 t = faceTangent[f], b = faceBinormal[f];
                std::size_t g = 0;
                const bool singular = length(t) <= 0.0f;
                for (; g < groupT.size() && !singular; ++g) {
                    V3 gt = normalized(groupT[g]), gb = normalized(groupB[g]);
                    if (dot(t, gt) >= options.partialEdgeThreshold &&
                        dot(b, gb) >= options.partialEdgeThreshold)
                        break;
                }
                if (singular && !groupT.empty()) g = 0;
                if (g == groupT.size()) {
                    groupT.push_back(V3{0, 0, 0});
                    groupB.push_back(V3{0, 0, 0});
                    if (g == 0) {
                        groupVertex.push_back(v);
                    } else {
                        groupVertex.push_back(std::uint32_t(vertices_.size()));
                        MeshVertex copy = vertices_[v];
                        vertices_.push_back(copy);
                    }
                }
                groupT[g] = groupT[g] + t;
                groupB[g] = groupB[g] + b;
                if (groupVertex[g] != v)
                    for (int k = 0; k < 3; ++k)
                        if (indices_[f * 3 + k] == v) indices_[f * 3 + k] = groupVertex[g];
            }
        }
    }
    const std::uint32_t total = vertexCount();
    if (total != n && !attributeTable_.empty()) buildAttributeTable();

    std::vector<V3> tangent(total, V3{0, 0, 0}), binormal(total, V3{0, 0, 0});
    std::vector<float> weight(total, 0.0f);
    for (std::uint32_t f = 0; f < faces; ++f) {
        const std::uint32_t* c = &indices_[f * 3];
        V3 p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = load(vertices_[c[k]].position);
        for (int k = 0; k < 3; ++k) {
            float w = cornerAngle(p[(k + 1) % 3] - p[k], p[(k + 2) % 3] - p[k]);
            tangent[c[k]] = tangent[c[k]] + faceTangent[f] * w;
            binormal[c[k]] = binormal[c[k]] + faceBinormal[f] * w;
            weight[c[k]] += w;
        }
    }
    for (std::uint32_t v = 0; v < total; ++v) {
        V3 nrm = normalized(load(vertices_[v].normal));
        if (length(nrm) <= 0.0f) nrm = {0, 1, 0};
        float w = weight[v] > 0.0f ? weight[v] : 1.0f;
        V3 t = tangent[v] * (1.0f / w), b = binormal[v] * (1.0f / w);
        t = t - nrm * dot(nrm, t);
        // A tangent that nearly cancels out (a singular point of the mapping) gets any direction across
        // the normal, taken from the binormal where that one is sound.
        bool tSingular = length(t) < options.singularPointThreshold;
        b = b - nrm * dot(nrm, b);
        bool bSingular = length(b) < options.singularPointThreshold;
        if (tSingular && !bSingular) t = cross(normalized(b), nrm);
        if (tSingular && bSingular) {
            V3 axis = std::fabs(nrm.x) < 0.9f ? V3{1, 0, 0} : V3{0, 0, 1};
            t = axis - nrm * dot(nrm, axis);
        }
        t = normalized(t);
        V3 bo = b - t * dot(t, b);
        if (bSingular || length(bo) < options.singularPointThreshold * 0.5f) bo = cross(t, nrm);
        bo = normalized(bo);
        store(vertices_[v].normal, nrm);
        store(vertices_[v].tangent, t);
        store(vertices_[v].binormal, bo);
    }
    (void)options.normalEdgeThreshold;
    format_ |= MESHFMT_NORMAL | MESHFMT_TANGENTFRAME;
    return S_OK;
}

BoundingBox Mesh::boundingBox() const {
    BoundingBox box;
    if (vertices_.empty()) return box;
    box.min = box.max = Vector3(vertices_[0].position);
    for (const MeshVertex& v : vertices_)
        for (int a = 0; a < 3; ++a) {
            box.min.data()[a] = std::min(box.min.data()[a], v.position[a]);
            box.max.data()[a] = std::max(box.max.data()[a], v.position[a]);
        }
    return box;
}

BoundingSphere Mesh::boundingSphere() const {
    BoundingSphere s;
    if (vertices_.empty()) return s;
    double c[3] = {0, 0, 0};
    for (const MeshVertex& v : vertices_)
        for (int a = 0; a < 3; ++a)
            c[a] += v.position[a];
    for (int a = 0; a < 3; ++a)
        s.centre.data()[a] = float(c[a] / double(vertices_.size()));
    float r2 = 0.0f;
    for (const MeshVertex& v : vertices_) {
        V3 d = load(v.position) - load(s.centre.data());
        r2 = std::max(r2, dot(d, d));
    }
    s.radius = std::sqrt(r2);
    return s;
}

namespace {

// The faces' crossings for one choice of axes: kz the ray's dominant axis, kx and ky the other two in the
// order that keeps the faces' winding. Instantiated per choice so that the axes are constants and the
// vertices stay in registers; the arithmetic is the same for every choice.
template <int kx, int ky, int kz>
void crossFaces(const std::vector<MeshVertex>& vertices, const std::vector<std::uint32_t>& indices,
                const float o[3], const float d[3], std::vector<MeshHit>& hits) {
    const float sx = d[kx] / d[kz], sy = d[ky] / d[kz], sz = 1.0f / d[kz];
    // The origin and the arrays read once: shells test every face of a ship's meshes each flight step, and in
    // the sanitized build each indexed read in the loop was checked again.
    const float ox = o[kx], oy = o[ky], oz = o[kz];
    const MeshVertex* const vs = vertices.data();
    const std::uint32_t* const is = indices.data();
    const auto n = std::uint32_t(vertices.size());
    const auto faces = std::uint32_t(indices.size() / 3);
    for (std::uint32_t f = 0; f < faces; ++f) {
        const std::uint32_t c0 = is[f * 3], c1 = is[f * 3 + 1], c2 = is[f * 3 + 2];
        if (c0 >= n || c1 >= n || c2 >= n) continue;
        const float* const q0 = vs[c0].position;
        const float* const q1 = vs[c1].position;
        const float* const q2 = vs[c2].position;
        const float p0[3] = {q0[kx] - ox, q0[ky] - oy, q0[kz] - oz};
        const float p1[3] = {q1[kx] - ox, q1[ky] - oy, q1[kz] - oz};
        const float p2[3] = {q2[kx] - ox, q2[ky] - oy, q2[kz] - oz};
        const float ax = p0[0] - sx * p0[2], ay = p0[1] - sy * p0[2];
        const float bx = p1[0] - sx * p1[2], by = p1[1] - sy * p1[2];
        const float cx = p2[0] - sx * p2[2], cy = p2[1] - sy * p2[2];
        float u = cx * by - cy * bx, v = ax * cy - ay * cx, w = bx * ay - by * ax;
        if (u == 0.0f || v == 0.0f || w == 0.0f) {
            u = float(double(cx) * by - double(cy) * bx);
            v = float(double(ax) * cy - double(ay) * cx);
            w = float(double(bx) * ay - double(by) * ax);
        }
        if ((u < 0.0f || v < 0.0f || w < 0.0f) && (u > 0.0f || v > 0.0f || w > 0.0f)) continue;
        const float det = u + v + w;
        if (det == 0.0f) continue;
        const float t = (u * sz * p0[2] + v * sz * p1[2] + w * sz * p2[2]) / det;
        if (t < 0.0f) continue;
        hits.push_back({f, v / det, w / det, t});
    }
}

} // namespace

bool Mesh::intersect(const Vector3& origin, const Vector3& direction, MeshHit* nearest,
                     std::vector<MeshHit>* allHits) const {
    // Watertight: the ray is sheared onto its dominant axis, so two faces sharing an edge compute that
    // edge's test from the same numbers with opposite signs; a ray through the edge cannot slip between
    // them. A test that comes out exactly 0 is redone in double precision.
    const float d[3] = {direction.x, direction.y, direction.z};
    const float o[3] = {origin.x, origin.y, origin.z};
    int kz = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(d[a]) > std::fabs(d[kz])) kz = a;
    // The caller's list is filled in place, so a list kept between calls keeps its buffer.
    std::vector<MeshHit> own;
    std::vector<MeshHit>& hits = allHits ? *allHits : own;
    hits.clear();
    if (d[kz] == 0.0f) return false;
    // kx, ky follow kz round the axes, swapped when the ray runs down its dominant axis.
    const bool down = d[kz] < 0.0f;
    switch (kz * 2 + (down ? 1 : 0)) {
    case 0:
        crossFaces<1, 2, 0>(vertices_, indices_, o, d, hits);
        break;
    case 1:
        crossFaces<2, 1, 0>(vertices_, indices_, o, d, hits);
        break;
    case 2:
        crossFaces<2, 0, 1>(vertices_, indices_, o, d, hits);
        break;
    case 3:
        crossFaces<0, 2, 1>(vertices_, indices_, o, d, hits);
        break;
    case 4:
        crossFaces<0, 1, 2>(vertices_, indices_, o, d, hits);
        break;
    default:
        crossFaces<1, 0, 2>(vertices_, indices_, o, d, hits);
        break;
    }
    // A few crossings are sorted in place; stable_sort would take a buffer each time. Both keep equal
    // distances in face order, so the order is the same either way.
    const auto nearer = [](const MeshHit& a, const MeshHit& b) { return a.distance < b.distance; };
    if (hits.size() > 16) {
        std::stable_sort(hits.begin(), hits.end(), nearer);
    } else {
        for (std::size_t i = 1; i < hits.size(); ++i)
            for (std::size_t j = i; j > 0 && nearer(hits[j], hits[j - 1]); --j)
                std::swap(hits[j], hits[j - 1]);
    }
    if (nearest && !hits.empty()) *nearest = hits.front();
    return !hits.empty();
}

std::vector<std::uint8_t> Mesh::packVertices(const char* layout) const {
    std::size_t stride = 0;
    for (const char* c = layout; *c; ++c)
        stride += *c == 'T' ? 8 : *c == 'C' ? 4 : 12;
    std::vector<std::uint8_t> out(stride * vertices_.size());
    std::uint8_t* w = out.data();
    for (const MeshVertex& v : vertices_)
        for (const char* c = layout; *c; ++c) {
            const void* src = nullptr;
            std::size_t bytes = 12;
            switch (*c) {
            case 'P':
                src = v.position;
                break;
            case 'N':
                src = v.normal;
                break;
            case 'T':
                src = v.uv, bytes = 8;
                break;
            case 'G':
                src = v.tangent;
                break;
            case 'B':
                src = v.binormal;
                break;
            case 'C':
                src = &v.color, bytes = 4;
                break;
            default:
                bytes = 12;
                break;
            }
            if (src)
                std::memcpy(w, src, bytes);
            else
                std::memset(w, 0, bytes);
            w += bytes;
        }
    return out;
}

} // namespace plat::dx
