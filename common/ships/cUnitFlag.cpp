// Ship flags: grid, texture choice, placement, the cloth step and drawing.
#include "common/ships/cUnitFlag.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/engine/cDynBufferPool.h"
#include "common/engine/cEffect.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/frameStats.h"
#include "common/engine/libTex.h"
#include "common/engine/vertexDecls.h"
#include "platform/base/Random.h"
#include "platform/dx/Mesh.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Texture.h"

namespace dx = plat::dx;

namespace {

// Scaled by gravityFactor in simulate, so a flag of size 1.5 feels only 0.025 of it.
constexpr float kGravity = 9.80665f;

// These helpers read and write the first three floats of a vertex as a Vector3.
inline dx::Vector3 pos(const flagVertex& v) {
    return dx::Vector3(v.position[0], v.position[1], v.position[2]);
}
inline void setPos(flagVertex& v, const dx::Vector3& p) {
    v.position[0] = p.x;
    v.position[1] = p.y;
    v.position[2] = p.z;
}

// Puts q on the line from the anchor through q at the given length; a zero distance leaves q on it.
inline void pull(const flagVertex& anchor, flagVertex& q, float length) {
    const dx::Vector3 a = pos(anchor), d = pos(q) - a;
    const float l = std::sqrt(dx::Vec3LengthSq(d));
    setPos(q, l > 0.0f ? a + d * (length / l) : a);
}

inline float distanceSq(const flagVertex& a, const flagVertex& b) {
    return dx::Vec3LengthSq(pos(b) - pos(a));
}

// Parallel or zero edges give a zero vector, which then adds nothing to a normal average.
inline dx::Vector3 unitCross(const dx::Vector3& a, const dx::Vector3& b) {
    const dx::Vector3 c = dx::Vec3Cross(a, b);
    const float l = std::sqrt(dx::Vec3LengthSq(c));
    return l > 0.0f ? c * (1.0f / l) : dx::Vector3(0, 0, 0);
}

// simulate treats a wind with any NaN or infinite part as no wind.
bool finite3(const float v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

// Built through the move assignment, which releases this object's holdings before taking the
// source's handles.
cUnitFlag::cUnitFlag(cUnitFlag&& other) noexcept {
    *this = std::move(other);
}

cUnitFlag& cUnitFlag::operator=(cUnitFlag&& o) noexcept {
    if (this == &o) return *this;
    // What this flag held is its own to free before it takes the other's.
    Release();
    // Handles and matrices are copied and the CPU arrays moved; the source is emptied below so the
    // handles belong to this flag alone.
    vertexBuffer = o.vertexBuffer;
    indexBuffer = o.indexBuffer;
    faceCount = o.faceCount;
    indices = std::move(o.indices);
    localMatrix = o.localMatrix;
    inverseLocalMatrix = o.inverseLocalMatrix;
    worldMatrix = o.worldMatrix;
    inverseWorldMatrix = o.inverseWorldMatrix;
    vertices = std::move(o.vertices);
    vertexCount = o.vertexCount;
    halfCount = o.halfCount;
    uploadPending = o.uploadPending;
    rows = o.rows, rows1 = o.rows1, rows2 = o.rows2;
    columns = o.columns, columns1 = o.columns1, columns2 = o.columns2;
    vertical = o.vertical, verticalLow = o.verticalLow, verticalHigh = o.verticalHigh;
    horizontal = o.horizontal, horizontalLow = o.horizontalLow, horizontalHigh = o.horizontalHigh;
    diagonalLong = o.diagonalLong, diagonalShort = o.diagonalShort;
    diagonalLowSq = o.diagonalLowSq, diagonalHighSq = o.diagonalHighSq;
    twoRows = o.twoRows, twoRowsLowSq = o.twoRowsLowSq;
    twoColumns = o.twoColumns, twoColumnsLowSq = o.twoColumnsLowSq;
    longDiagonal = o.longDiagonal, longDiagonalLowSq = o.longDiagonalLowSq;
    kind = o.kind;
    size = o.size;
    gravityFactor = o.gravityFactor;
    pitch = o.pitch, yaw = o.yaw, roll = o.roll;
    localPosition = o.localPosition;
    previousWorldPoint = o.previousWorldPoint;
    worldPoint = o.worldPoint;
    placed = o.placed;
    gridMesh = o.gridMesh;
    texture = o.texture;
    frame = o.frame;
    // The source no longer owns anything.
    o.vertexBuffer = o.indexBuffer = o.gridMesh = o.texture = -1;
    // With counts at zero and arrays empty the source returns at once from simulate, and with its
    // buffers at -1 it returns at once from Render.
    o.vertexCount = o.halfCount = o.faceCount = 0;
    o.vertices.clear();
    o.indices.clear();
    o.uploadPending = 0;
    return *this;
}

// Kind 7 has a fixed name, kinds 8 and up take 'M', and 0 to 6 take a letter from the table. The
// country code is printed with at least two digits through a built "%.2d" format, so kind 3 and
// code 5 give "flag052.dds".
std::string cUnitFlag::textureName(std::uint8_t kind, std::uint8_t countryCode) {
    if (kind == 7) return "flag000.dds";
    static const char kLetters[] = {'0', '0', '1', '2', '3', '5', '4'};
    const char letter = kind >= 8 ? 'M' : kLetters[kind];
    char width[8];
    std::snprintf(width, sizeof width, "%%.%dd", 2);
    char code[8];
    std::snprintf(code, sizeof code, width, int(countryCode));
    return std::string("flag") + code + letter + ".dds";
}

void cUnitFlag::gridSize(float s, std::int32_t& w, std::int32_t& h) {
    // A NaN size counts as 0. The even part of 7s and 5s plus 7 and 5 keeps both counts odd and at
    // least 7 by 5: size 1.5 gives 10 + 7 = 17 columns and 6 + 5 = 11 rows.
    s = std::clamp(std::isfinite(s) ? s : 0.0f, 0.0f, kMaxSize);
    w = (std::int32_t(7.0f * s) & ~1) + 7;
    h = (std::int32_t(5.0f * s) & ~1) + 5;
}

bool cUnitFlag::chooseTexture(plat::gfx::Device* device, std::uint8_t* k, const std::uint8_t* countryCode) {
    if (!k) return false;
    // Tries kinds from *k downward, releasing the last try's texture each time, and leaves *k at
    // the kind that loaded. Reaching 0 returns false with texture at -1, unless *k was 0 from the
    // start, when the texture is left alone.
    for (;;) {
        if (*k == 0) return false;
        const std::string name = textureName(*k, countryCode ? *countryCode : 0);
        if (texture >= 0) texLib.Release(texture);
        texture = -1;
        // No fallback picture: a missing file must lower the kind, or the chain would never run.
        if (plat::SUCCEEDED(texLib.AddTex(device, name.c_str(), texture, 2, 0, true, true, 0))) return true;
        --*k;
    }
}

void cUnitFlag::releaseBuffers() {
    // Clearing uploadPending keeps Render from filling a buffer that has just been released.
    uploadPending = 0;
    dynBufferPool.releaseDynVB(vertexBuffer);
    dynBufferPool.releaseDynIB(indexBuffer);
}

void cUnitFlag::releaseGrid() {
    releaseBuffers();
    // Resets the grid to empty, so simulate and createBuffers do nothing until buildGrid runs
    // again.
    if (gridMesh >= 0) sysMeshLib.Release(&gridMesh);
    gridMesh = -1;
    vertices.clear();
    indices.clear();
    vertexCount = halfCount = faceCount = 0;
}

void cUnitFlag::createBuffers(plat::gfx::Device* device) {
    releaseBuffers();
    // Needs the system mesh still present. Each vertex is 32 bytes, the stride Render binds, and
    // each face takes three 16-bit indices.
    if (vertexCount <= 0 || !sysMeshLib.getSysMesh(gridMesh)) return;
    const bool vb =
        dynBufferPool.createDynVB(device, vertexBuffer, 0, std::uint32_t(vertexCount) * 32u, vertices.data());
    const bool ib =
        dynBufferPool.createDynIB(device, indexBuffer, std::uint32_t(faceCount) * 3u, indices.data());
    // Both buffers or neither: if one creation fails, the other is released too and nothing is
    // marked for upload.
    if (!vb || !ib) {
        releaseBuffers();
        return;
    }
    uploadPending = 1;
}

void cUnitFlag::Create(plat::gfx::Device* device, const std::uint8_t* wantedKind,
                       const std::uint8_t* countryCode) {
    // A null kind means 0, which chooseTexture refuses. On a grid failure the texture just chosen
    // is freed. kind changes only when both steps succeed, so a failed Create leaves the old kind.
    std::uint8_t k = wantedKind ? *wantedKind : 0;
    if (!chooseTexture(device, &k, countryCode)) return;
    if (!buildGrid(device)) {
        texLib.Release(texture);
        texture = -1;
        return;
    }
    kind = k;
}

bool cUnitFlag::buildGrid(plat::gfx::Device* device) {
    // The size is cleaned here as in gridSize, so the vertex scaling below uses the same value the
    // grid was sized from; any earlier grid is freed first.
    size = std::clamp(std::isfinite(size) ? size : 0.0f, 0.0f, kMaxSize);
    std::int32_t w = 0, h = 0;
    gridSize(size, w, h);
    if (gridMesh >= 0) releaseGrid();
    // Grids of one size share a name, such as "ensign_17x11".
    const std::string name = "ensign_" + std::to_string(w) + "x" + std::to_string(h);
    if (plat::FAILED(sysMeshLib.Add2LibGridMesh(device, h, w, 2.0f, 3.0f, name, 2, &gridMesh)) ||
        !sysMeshLib.getSysMesh(gridMesh)) {
        if (gridMesh >= 0) sysMeshLib.Release(&gridMesh);
        gridMesh = -1;
        return false;
    }
    rows = h, rows1 = h - 1, rows2 = h - 2;
    columns = w, columns1 = w - 1, columns2 = w - 2;
    const dx::Mesh& mesh = *sysMeshLib.getSysMesh(gridMesh);
    // A mesh without vertices counts as success but leaves no vertices or buffers, so simulate and
    // Render both return at once.
    vertexCount = std::int32_t(mesh.vertexCount());
    if (vertexCount == 0) return true;
    vertices.assign(std::size_t(vertexCount), flagVertex{});
    for (std::int32_t n = 0; n < vertexCount; ++n) {
        const dx::MeshVertex& v = mesh.vertices()[std::size_t(n)];
        flagVertex& f = vertices[std::size_t(n)];
        for (int c = 0; c < 3; ++c) {
            // Positions are scaled by size, while normals and texture coordinates are taken
            // unchanged.
            f.position[c] = v.position[c] * size;
            f.normal[c] = v.normal[c];
        }
        f.tex[0] = v.uv[0];
        f.tex[1] = v.uv[1];
    }
    // The first half is the front face the simulation moves, and the second half is the back face
    // simulate copies from it; simulate runs only if the front half holds W*H vertices.
    halfCount = vertexCount / 2;
    faceCount = std::int32_t(mesh.faceCount());
    indices.assign(std::size_t(faceCount) * 3, 0);
    // Indices are narrowed to 16 bits to match the index buffer made from them.
    for (std::size_t n = 0; n < indices.size(); ++n)
        indices[n] = std::uint16_t(mesh.indices()[n]);

    // Rest lengths come from the scaled, flat grid before any step, so the constraints pull the
    // cloth back toward this shape.
    measureRestLengths();
    // A bigger flag feels more gravity: size 0 gives 0.01, size 3 gives 0.04.
    gravityFactor = (size + 1.0f) * 0.01f;
    // Both local matrices stay at identity until setLocalPosition runs.
    localMatrix = inverseLocalMatrix = dx::Matrix();
    if (gridMesh >= 0) createBuffers(device);
    return true;
}

void cUnitFlag::measureRestLengths() {
    // Every length is measured from corner (0,0), which takes the grid as evenly spaced.
    auto at = [&](int i, int j) -> const flagVertex& { return vertices[std::size_t(i * columns + j)]; };
    auto dist = [&](int i, int j) { return std::sqrt(distanceSq(at(0, 0), at(i, j))); };
    horizontal = dist(0, 1);
    vertical = dist(1, 0);
    const float d = dist(1, 1);
    twoColumns = dist(0, 2);
    twoRows = dist(2, 0);
    // Direct neighbours are held within 0.02 % of their squared rest length, so almost any stretch
    // gets corrected.
    horizontalLow = 0.9998f * horizontal * horizontal;
    horizontalHigh = 1.0002f * horizontal * horizontal;
    verticalLow = 0.9998f * vertical * vertical;
    verticalHigh = 1.0002f * vertical * vertical;
    // The diagonal has wide slack: it is pulled only when shorter than half or longer than one and
    // a half times its rest length, and then only to that bound. Example with d = 2: squared
    // distances below 1 or above 9 trigger a pull to 1 or 3.
    diagonalLong = 1.5f * d;
    diagonalShort = 0.5f * d;
    diagonalLowSq = 0.25f * d * d;
    diagonalHighSq = 2.25f * d * d;
    // 0.9025 is 0.95 squared. Spans two apart only resist folding: when shorter than 95 % of rest
    // they are pushed out to it, and they are never pulled in.
    twoRowsLowSq = 0.9025f * twoRows * twoRows;
    twoRows *= 0.95f;
    twoColumnsLowSq = 0.9025f * twoColumns * twoColumns;
    twoColumns *= 0.95f;
    // The long diagonal, across two rows and one column, is measured against the one-step diagonal
    // d.
    longDiagonal = 0.95f * d;
    longDiagonalLowSq = 0.9025f * d * d;
}

void cUnitFlag::setLocalPosition(const float position[3]) {
    localPosition = dx::Vector3(position[0], position[1], position[2]);
    // Yaw, pitch and roll must be set before this call, and setWorldMatrix builds on localMatrix,
    // so this call comes first.
    localMatrix = dx::MatrixRotationYawPitchRoll(yaw, pitch, roll) *
                  dx::MatrixTranslation(position[0], position[1], position[2]);
    inverseLocalMatrix = dx::MatrixInverse(localMatrix);
}

void cUnitFlag::setWorldMatrix(const dx::Matrix& shipMatrix) {
    // worldPoint is the flag's anchor in world space; its change from previousWorldPoint is the
    // mast motion simulate sees.
    worldPoint = dx::Vec3TransformCoord(localPosition, shipMatrix);
    worldMatrix = localMatrix * shipMatrix;
    inverseWorldMatrix = dx::MatrixInverse(worldMatrix);
    // The first step after placing sees no mast motion.
    if (!placed) previousWorldPoint = worldPoint;
    placed = 1;
}

void cUnitFlag::simulate(const float wind[3], const float* step, const float* speed) {
    // Returns when *speed is zero, so the cloth then stays still even in wind.
    if (vertices.empty() || halfCount <= 0 || !speed || *speed == 0.0f || !step) return;
    const int W = columns, H = rows;
    // A smaller grid or a front half short of W*H vertices would be indexed past its end below.
    if (W < 3 || H < 3 || halfCount < W * H) return;
    // A long step is taken as the longest the cloth holds, with the mast's motion over it scaled alike, so
    // the air moves past the cloth at the true relative speed.
    const float t = std::isfinite(*step) ? std::clamp(*step, 0.0f, kLongestStep) : 0.0f;
    const float share = *step > 0.0f && std::isfinite(*step) ? t / *step : 0.0f;
    // A gust factor in [0.9, 1.0), shared by wind and mast motion this step, if random15 stays
    // below 32768.
    const float a = 0.9f + float(plat::random15()) * 0.1f / 32768.0f;
    const dx::Vector3 w =
        wind && finite3(wind) ? dx::Vector3(wind[0], wind[1], wind[2]) : dx::Vector3(0, 0, 0);
    dx::Vector3 mastWorld = (worldPoint - previousWorldPoint) * (a * share);
    if (!std::isfinite(mastWorld.x) || !std::isfinite(mastWorld.y) || !std::isfinite(mastWorld.z))
        mastWorld = dx::Vector3(0, 0, 0);
    // TransformNormal drops translation, so both motions become vectors in the flag's own frame. R
    // is the air passing the cloth over the step. Example before rotation: wind 10 along x, t
    // 0.05, a 1 and a mast shift of 0.2 along x give R of 0.3 along x.
    const dx::Vector3 m = dx::Vec3TransformNormal(mastWorld, inverseWorldMatrix);
    const dx::Vector3 R = dx::Vec3TransformNormal(w * a, inverseWorldMatrix) * t - m;
    const dx::Vector3 G =
        dx::Vec3TransformNormal(dx::Vector3(0, -kGravity * gravityFactor, 0), inverseWorldMatrix) * t;

    const float r2 = dx::Vec3LengthSq(R);
    const float rl = std::sqrt(r2);
    for (int k = 0; k < halfCount; ++k) {
        // Column 0 is the hoist: it gets no force here, and no pull below ever moves it, so the
        // cloth hangs from it.
        if (k % W == 0) continue;
        flagVertex& v = vertices[std::size_t(k)];
        dx::Vector3 p = pos(v);
        if (r2 > 0.0f && rl > 0.0f) {
            const float e = 0.9f + float(plat::random15()) * 0.2f / 32768.0f;
            const dx::Vector3 n(v.normal[0], v.normal[1], v.normal[2]);
            // rl times dot/rl is just the dot product, so each vertex moves along its normal by
            // the air's component on it. That push is jittered by a factor in [0.9, 1.1), and
            // gravity is added.
            p += n * (rl * (dx::Vec3Dot(n, R) / rl) * e) + G;
        } else {
            p += G;
        }
        setPos(v, p);
    }

    auto at = [&](int i, int j) -> flagVertex& { return vertices[std::size_t(i * W + j)]; };
    // Pulls run row by row outward from the hoist; each keeps the first point fixed and moves the
    // second, so corrections spread away from the mast, and a different order gives a different
    // shape.
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            flagVertex& P = at(i, j);
            if (j < W - 1) {
                const float d = distanceSq(P, at(i, j + 1));
                if (d < horizontalLow || d > horizontalHigh) pull(P, at(i, j + 1), horizontal);
            }
            // Vertical and two-row pulls skip column 0 so the hoist stays put.
            if (i < H - 1 && j > 0) {
                const float d = distanceSq(P, at(i + 1, j));
                if (d < verticalLow || d > verticalHigh) pull(P, at(i + 1, j), vertical);
            }
            if (i < H - 2 && j > 0 && distanceSq(P, at(i + 2, j)) < twoRowsLowSq)
                pull(P, at(i + 2, j), twoRows);
            if (i < H - 1 && j < W - 1) {
                const float d = distanceSq(P, at(i + 1, j + 1));
                if (d < diagonalLowSq)
                    pull(P, at(i + 1, j + 1), diagonalShort);
                else if (d > diagonalHighSq)
                    pull(P, at(i + 1, j + 1), diagonalLong);
                // Both diagonals of each cell are held, which keeps the cells from shearing flat.
                const float e = distanceSq(at(i + 1, j), at(i, j + 1));
                if (e < diagonalLowSq)
                    pull(at(i + 1, j), at(i, j + 1), diagonalShort);
                else if (e > diagonalHighSq)
                    pull(at(i + 1, j), at(i, j + 1), diagonalLong);
            }
            if (j < W - 2 && distanceSq(P, at(i, j + 2)) < twoColumnsLowSq) pull(P, at(i, j + 2), twoColumns);
            if (j < W - 2 && i < H - 2) {
                if (distanceSq(P, at(i + 2, j + 1)) < longDiagonalLowSq)
                    pull(P, at(i + 2, j + 1), longDiagonal);
                if (distanceSq(at(i + 2, j), at(i, j + 2)) < longDiagonalLowSq)
                    pull(at(i + 2, j), at(i, j + 2), longDiagonal);
            }
        }
    }

    // The 12 bytes are the three position floats; back vertex halfCount + k mirrors front vertex
    // k.
    for (int k = 0; k < halfCount && halfCount + k < vertexCount; ++k)
        std::memcpy(vertices[std::size_t(halfCount + k)].position, vertices[std::size_t(k)].position, 12);

    // Each normal is the average of the unit normals of up to four triangles round the vertex, not
    // renormalised, so it can be shorter than 1 where the cloth creases. (0,-1,0) is used only for
    // a vertex with no neighbours.
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            const dx::Vector3 P = pos(at(i, j));
            dx::Vector3 sum(0, 0, 0);
            int terms = 0;
            if (j >= 1 && i >= 1) {
                const dx::Vector3 U = pos(at(i - 1, j)), L = pos(at(i, j - 1));
                sum += unitCross(P - U, L - U);
                ++terms;
            }
            if (j >= 1 && i + 1 < H) {
                const dx::Vector3 L = pos(at(i, j - 1)), D = pos(at(i + 1, j));
                sum += unitCross(P - L, D - L);
                ++terms;
            }
            if (j + 1 < W && i >= 1) {
                const dx::Vector3 R2 = pos(at(i, j + 1)), U = pos(at(i - 1, j));
                sum += unitCross(P - R2, U - R2);
                ++terms;
            }
            if (j + 1 < W && i + 1 < H) {
                const dx::Vector3 D = pos(at(i + 1, j)), R2 = pos(at(i, j + 1));
                sum += unitCross(P - D, R2 - D);
                ++terms;
            }
            const dx::Vector3 n = terms ? sum * (1.0f / float(terms)) : dx::Vector3(0, -1, 0);
            flagVertex& front = at(i, j);
            flagVertex& back = vertices[std::size_t(halfCount + i * W + j)];
            front.normal[0] = n.x, front.normal[1] = n.y, front.normal[2] = n.z;
            // Back normals are negated so each face is lit from its own side.
            back.normal[0] = -n.x, back.normal[1] = -n.y, back.normal[2] = -n.z;
        }
    }
    // The next step measures mast motion from this point, and the new vertices are uploaded at the
    // next Render.
    previousWorldPoint = worldPoint;
    uploadPending = 1;
}

void cUnitFlag::Render(plat::gfx::Device* device) {
    // Draws nothing without a size, both buffers, a device, the texture and the effect.
    if (size <= 0.0f || vertexBuffer == -1 || indexBuffer == -1 || !device) return;
    plat::gfx::BaseTexture* tex = texLib.getTexture(texture);
    plat::gfx::Effect* fx = effTextured.effect;
    if (!tex || !fx) return;
    if (uploadPending) {
        // The flag is cleared even when the buffer lookup fails, so the upload is not retried
        // every frame.
        if (vertexCount > 0 && dynBufferPool.getVB(vertexBuffer))
            dynBufferPool.fillDynVB(vertexBuffer, std::uint32_t(vertexCount) * 32u, vertices.data(), 0);
        uploadPending = 0;
    }
    device->SetVertexDeclaration(VertexPNT);
    device->SetIndices(dynBufferPool.getIB(indexBuffer));
    // Stride 32 matches the vertex size used in createBuffers.
    device->SetStreamSource(0, dynBufferPool.getVB(vertexBuffer), 0, 32);
    fx->BeginPass(0);
    fx->SetMatrix(effTextured.GetParameter("matWorld"), &worldMatrix);
    fx->SetTexture(effTextured.GetParameter("texDiffuse"), tex);
    fx->CommitChanges();
    device->DrawIndexedPrimitive(plat::gfx::PT_TRIANGLELIST, 0, 0, std::uint32_t(vertexCount), 0,
                                 std::uint32_t(faceCount));
    ++frameDrawCalls;
    fx->EndPass();
    frameTriangles += std::uint32_t(faceCount);
}

void cUnitFlag::InvalidateDeviceObjects() {
    // Only the device buffers go; the grid mesh and CPU vertices stay, so RestoreDeviceObjects can
    // rebuild the buffers as they were.
    releaseBuffers();
}

void cUnitFlag::RestoreDeviceObjects(plat::gfx::Device* device) {
    // Without a grid there is nothing to rebuild.
    if (gridMesh < 0) return;
    createBuffers(device);
}

void cUnitFlag::Release() {
    // Frees the grid, buffers and texture, but leaves kind as it was.
    releaseGrid();
    if (texture >= 0) texLib.Release(texture);
    texture = -1;
}
