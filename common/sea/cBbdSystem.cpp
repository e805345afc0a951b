// Billboard systems: starting billboards by kind, the per-frame rules of every kind, restarts in place,
// growth of the arrays and the far-to-near sort over the fixed vertex regions.
//
// The rules are written as motions in continuous time and each update advances them exactly over its
// step (exponential drag, ballistic arcs, linear growth, spin integrated against the changing size), so
// a billboard ends in the same state whether the game ran at 1 ms or 16 s steps.
#include "common/sea/cBbdSystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "common/core/cSysFiles.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/cGameCamera.h"
#include "common/sea/cEffectBbds.h"
#include "common/sea/cGameEnvironment.h"
#include "platform/base/Random.h"

using plat::dx::Vector3;

bbdFrameState bbdFrame;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kGravity = 9.80665f;
constexpr float kSpin = 3.3333333f; // spin per second before the kind's factor and the size
// A billboard this far away (22224^4 m^2) has left every view; a NaN position fails the test too.
constexpr double kFarSq = 2.4394331069094298e17;
// The smallest size the spin divides by: a billboard shrinking to nothing does not spin without bound.
constexpr float kSpinSizeFloor = 0.01f;
// The drift of a rising puff (kind 13) dies out like 0.82 per 1/60 s and stops below 0.18 m/s.
constexpr float kPuffDriftDecay = 11.9f;
constexpr float kPuffDriftStop = 0.18f;
// A foam patch past its size limit loses its growth like 0.9 per 1/60 s.
constexpr float kFoamGrowthDecay = 6.3216f;
// Means of the growth factors drawn per update (0.5..1, 0.2..1, 0.0008..0.004) and of the foam drift
// factor (15..25): one value per second rather than one per frame.
constexpr float kFlashGrowth = 0.75f, kSprayGrowth = 0.6f, kFoamGrowth = 0.0024f, kFoamDrift = 20.0f;

// How many slots ahead the update asks for a billboard's state.
constexpr std::uint32_t kPrefetchAhead = 6;

// The line of a billboard's state that every update reads and writes.
static_assert(offsetof(cBbdBillboard, position) % 64 == 0 &&
                  offsetof(cBbdBillboard, p2) + sizeof(float) - offsetof(cBbdBillboard, position) <= 64,
              "the update's state of a billboard fills one cache line");
void prefetchState(const cBbdBillboard& b) {
    __builtin_prefetch(&b.position, 1);
}

float draw() {
    return float(plat::random15());
}

bool finite3(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Integral over dt of 1 / |s| while |s| runs linearly from s0 to s1.
float inverseSizeIntegral(float s0, float s1, float dt) {
    const float a = std::max(std::fabs(s0), kSpinSizeFloor), b = std::max(std::fabs(s1), kSpinSizeFloor);
    if (std::fabs(b - a) <= 1e-5f * std::max(a, b)) return dt / (0.5f * (a + b));
    return dt * std::log(b / a) / (b - a);
}

// A size grown (or shrunk) by amount in magnitude; the sign of a mirrored billboard stays.
float growSigned(float s, float amount) {
    return s < 0 ? -std::max(0.0f, -s + amount) : std::max(0.0f, s + amount);
}

// Exponential decay of v at the given rate over t: the distance travelled; v is left decayed.
float decay(float& v, float rate, float t) {
    if (rate <= 0) {
        const float d = v * t;
        return d;
    }
    const float e = std::exp(-rate * t);
    const float d = v * (1 - e) / rate;
    v *= e;
    return d;
}

// exp(-t), the decay at 1/s, kept for the step's own length: most billboards age by the whole step, so
// the smoke's drag costs one exp a step rather than three a billboard.
struct unitDecay {
    float t = 0, e = 1;
    float over(float x) const { return x == t ? e : std::exp(-x); }
};

// Exponential decay of a velocity at 1/s over t: the distance travelled; v is left decayed.
Vector3 decay3Unit(Vector3& v, float t, const unitDecay& u) {
    const float e = u.over(t);
    const Vector3 d = v * (1 - e);
    v *= e;
    return d;
}

// Drag at 1/s while the speed is above a floor, then the velocity held: the distance travelled.
Vector3 dragAboveSpeed(Vector3& v, float floorSpeed, float t, const unitDecay& u) {
    const float speed = std::sqrt(plat::dx::Vec3LengthSq(v));
    if (speed <= floorSpeed || t <= 0) return v * t;
    const float tDrag = floorSpeed > 0 ? std::log(speed / floorSpeed) : t;
    const float t1 = std::min(t, tDrag);
    Vector3 d = decay3Unit(v, t1, u);
    if (t > t1) d += v * (t - t1);
    return d;
}

// The puff's horizontal drift: decays fast and stops below a floor speed.
float puffDrift(float& v, float t) {
    if (std::fabs(v) <= kPuffDriftStop) {
        v = 0;
        return 0;
    }
    const float tStop = std::log(std::fabs(v) / kPuffDriftStop) / kPuffDriftDecay;
    const float t1 = std::min(t, tStop);
    const float d = decay(v, kPuffDriftDecay, t1);
    if (t >= tStop) v = 0;
    return d;
}

// The puff's rise: drag while faster than 1 m/s, then 1 m/s upwards.
float puffRise(float& v, float t) {
    if (std::fabs(v) <= 1) {
        v = 1;
        return t;
    }
    const float tDrag = std::log(std::fabs(v));
    const float t1 = std::min(t, tDrag);
    float d = decay(v, 1.0f, t1);
    if (t > t1) {
        v = 1;
        d += t - t1;
    }
    return d;
}

float wrapRotation(float r) {
    if (r > kPi || r < -kPi) r = std::remainder(r, kTwoPi);
    return r;
}

// Atlas cells (ua, va, ub, vb) by kind; unlisted kinds take the whole texture.
struct atlasCell {
    float ua, va, ub, vb;
};

atlasCell cellOf(int kind) {
    switch (kind) {
    case 1:
        return {0.5f, 0.25f, 0.625f, 0.375f};
    case 2:
        return {0, 0.75f, 0.125f, 0.875f};
    case 3:
        return {0.125f, 0.75f, 0.25f, 0.875f};
    case 4:
        return {0.25f, 0.75f, 0.375f, 0.875f};
    case 5:
        return {0.375f, 0.75f, 0.5f, 0.875f};
    case 6:
        return {0.625f, 0.25f, 0.75f, 0.375f};
    case 7:
        return {0.125f, 0.875f, 0.25f, 1};
    case 8:
        return {0.5f, 0.375f, 0.5625f, 0.4375f};
    case 9:
        return {0.5625f, 0.375f, 0.625f, 0.4375f};
    case 10:
        return {0.625f, 0.375f, 0.6875f, 0.4375f};
    case 11:
        return {0.6875f, 0.375f, 0.75f, 0.4375f};
    case 12:
        return {0.5625f, 0.4375f, 0.5f, 0.5f};
    case 13:
        return {0.6875f, 0.5f, 0.75f, 0.5625f};
    case 14:
        return {0, 0.875f, 0.125f, 1};
    case 16:
        return {0.25f, 0.875f, 0.375f, 1};
    case 17:
        return {0.375f, 0.875f, 0.5f, 1};
    case 18:
    case 49:
        return {0.75f, 0.25f, 1, 0.5f};
    case 19:
        return {0.5f, 0, 0.625f, 0.125f};
    case 20:
        return {0.625f, 0, 0.75f, 0.125f};
    case 21:
        return {0.75f, 0, 0.875f, 0.125f};
    case 22:
        return {0.875f, 0, 1, 0.125f};
    case 23:
        return {0.5f, 0.125f, 0.625f, 0.25f};
    case 24:
        return {0.625f, 0.125f, 0.75f, 0.25f};
    case 25:
        return {0.875f, 0.125f, 1, 0.25f};
    case 26:
    case 45:
        return {0, 0, 0.25f, 0.25f};
    case 27:
    case 51:
        return {0, 0.25f, 0.25f, 0.5f};
    case 28:
    case 46:
        return {0.25f, 0, 0.5f, 0.25f};
    case 29:
    case 54:
        return {0.25f, 0.25f, 0.5f, 0.5f};
    case 30:
    case 31:
    case 32:
        return {0.75f, 0.125f, 0.875f, 0.25f};
    case 33:
        return {0, 0.5f, 0.25f, 0.75f};
    case 34:
        return {0.25f, 0.5f, 0.5f, 0.75f};
    case 39:
        return {0.5625f, 0.4375f, 0.625f, 0.5f};
    case 40:
        return {0.625f, 0.4375f, 0.6875f, 0.5f};
    case 41:
        return {0.6875f, 0.4375f, 0.75f, 0.5f};
    case 42:
        return {0.5f, 0.5f, 0.5625f, 0.5625f};
    case 43:
        return {0.5625f, 0.5f, 0.625f, 0.5625f};
    case 44:
        return {0.625f, 0.5f, 0.6875f, 0.5625f};
    case 47:
        return {0.5f, 0, 0.75f, 0.25f};
    case 48:
        return {0.75f, 0, 1, 0.25f};
    case 50:
        return {0.5f, 0.25f, 0.75f, 0.5f};
    case 52:
        return {0, 0.5f, 0.0675f, 0.5675f};
    case 53:
        return {0.0675f, 0.5f, 0.125f, 0.5675f};
    default:
        return {0, 0, 1, 1};
    }
}

constexpr float kCornerX[4] = {-1, -1, 1, 1};
constexpr float kCornerY[4] = {-1, 1, -1, 1};
constexpr float kUnitU[4] = {0, 0, 1, 1};
constexpr float kUnitV[4] = {1, 0, 1, 0};

// The sprite sheet frame's cell in the corners of a kind-15 billboard.
void setSheetCell(cBbdBillboard& b) {
    const std::uint32_t column = b.columns ? b.frame % b.columns : 0;
    const std::uint32_t row = b.columns ? b.frame / b.columns : 0;
    const float ua = float(column) * b.cellWidth, va = float(row) * b.cellHeight;
    const float u[4] = {ua, ua, ua + b.cellWidth, ua + b.cellWidth};
    const float v[4] = {va + b.cellHeight, va, va + b.cellHeight, va};
    for (int i = 0; i < 4; ++i) {
        b.vertices[i].texCoord0[0] = u[i];
        b.vertices[i].texCoord0[1] = v[i];
    }
}

// A next kind from a start parameter: truncated, negative values wrapping as a byte does (-1 is 255).
std::uint8_t nextKindOf(float b) {
    if (!std::isfinite(b) || b <= -256.0f || b >= 256.0f) return 0;
    return std::uint8_t(int(b) & 0xff);
}

} // namespace

int compareBbdDistance(const bbdSortEntry& x, const bbdSortEntry& y) {
    return x.key > y.key ? -1 : x.key < y.key ? 1 : 0;
}

struct cBbdSystem::stepContext {
    float dt = 0;
    Vector3 wind;
    float windSpeed = 0;
    float waveHeight = 0;
    float heading = 0;
    unitDecay stepDecay;
};

cBbdBillboard::cBbdBillboard() {
    std::memset(vertices, 0, sizeof(vertices));
    for (auto& v : vertices) {
        v.normal0[0] = v.normal0[1] = v.normal0[2] = 1;
    }
    BuildQuad();
}

float bbdLightClass(int kind) {
    if (kind >= 7 && kind <= 17) return 0;
    if (kind >= 30 && kind <= 34) return 1;
    if (kind >= 18 && kind <= 29) return 2;
    if (kind >= 45 && kind <= 54) return 3;
    return 4;
}

void cBbdBillboard::BuildQuad() {
    const atlasCell c = cellOf(kind);
    const float u[4] = {c.ua, c.ua, c.ub, c.ub};
    const float v[4] = {c.va, c.vb, c.va, c.vb};
    const bool foamKind = kind >= 30 && kind <= 34;
    // Only smoke spreads its soot as it grows; flames, flashes and spray keep their strength.
    const bool smokeKind = (kind >= 1 && kind <= 6) || kind == 13;
    for (int i = 0; i < 4; ++i) {
        bbdVertex& x = vertices[i];
        x.texCoord0[0] = u[i];
        x.texCoord0[1] = v[i];
        x.position[0] = kCornerX[i];
        x.position[1] = kCornerY[i];
        x.position[2] = mode == 0 ? -0.67f : mode == 1 ? (kCornerY[i] < 0 ? -0.45f : -0.1f) : 0.0f;
        x.color0[0] = mode == 1 ? 1.0f : 0.0f;
        x.color0[1] = mode == 2 ? 1.0f : 0.0f;
        x.color0[2] = foamKind ? 1.0f : 0.0f;
        x.color0[3] = smokeKind ? 1.0f : 0.0f;
        x.texCoord1[0] = kUnitU[i];
        x.texCoord1[1] = kUnitV[i];
        x.color1[0] = bbdLightClass(kind);
        x.color1[1] = 0;
        x.color1[2] = rotation;
        x.color1[3] = alpha;
    }
}

cBbdSystem::cBbdSystem(std::uint32_t index) : index(index) {}

void cBbdSystem::markLive(std::uint32_t slot) {
    const std::uint64_t bit = std::uint64_t(1) << (slot & 63);
    if (billboards[slot].kind != 0)
        liveSlots[slot >> 6] |= bit;
    else
        liveSlots[slot >> 6] &= ~bit;
}

void cBbdSystem::sizeLiveSlots() {
    liveSlots.assign((std::size_t(capacity) + 63) / 64, 0);
    for (std::uint32_t i = 0; i < capacity; ++i)
        markLive(i);
}

std::uint32_t cBbdSystem::nextLive(std::uint32_t from) const {
    std::size_t word = from >> 6;
    if (from >= capacity || word >= liveSlots.size()) return capacity;
    std::uint64_t bits = liveSlots[word] & (~std::uint64_t(0) << (from & 63));
    while (bits == 0) {
        if (++word >= liveSlots.size()) return capacity;
        bits = liveSlots[word];
    }
    return std::min(capacity, std::uint32_t(word * 64 + std::size_t(__builtin_ctzll(bits))));
}

// The teardown after the entry point frees only the system's own memory: the device objects, the
// textures and the shared effect were released by the application, and their libraries are gone.
cBbdSystem::~cBbdSystem() {
    freeArrays();
}

bool cBbdSystem::Grow(bool marker) {
    const std::uint64_t wanted = capacity ? std::uint64_t(capacity) * 2 : 256;
    // The vertex regions (4 per slot) and the buffer size (384 bytes per slot) must stay in 32 bits.
    if (wanted * sizeof(bbdVertex) * 4 > 0xffffffffull) return false;
    const auto newCapacity = std::uint32_t(wanted);
    auto* newBillboards = new (std::nothrow) cBbdBillboard[newCapacity];
    auto* newSort = new (std::nothrow) bbdSortEntry[newCapacity];
    if (!newBillboards || !newSort) {
        delete[] newBillboards;
        delete[] newSort;
        return false;
    }
    for (std::uint32_t i = capacity; i < newCapacity; ++i) {
        newBillboards[i] = templateBillboard;
        newSort[i] = {i, FLT_MAX, 4 * i};
    }
    {
        plat::CriticalSectionLock guard(lock);
        for (std::uint32_t i = 0; i < capacity; ++i) {
            newBillboards[i] = billboards[i];
            newSort[i] = sortList[i];
        }
        delete[] billboards;
        delete[] sortList;
        billboards = newBillboards;
        sortList = newSort;
        capacity = newCapacity;
        liveSlots.resize((std::size_t(capacity) + 63) / 64, 0);
        grown = 1;
    }
    sysFiles.logPrintf(marker ? "bbdCountH upped to %i\n" : "bbdCount upped to %i\n", int(newCapacity));
    return true;
}

int cBbdSystem::freeSlot(bool marker) {
    for (std::size_t word = std::min(freeHint, capacity) >> 6; word < liveSlots.size(); ++word) {
        // The free slots of this word at or after the hint.
        std::uint64_t bits = ~liveSlots[word];
        if (word == freeHint >> 6) bits &= ~std::uint64_t(0) << (freeHint & 63);
        if (bits == 0) continue;
        const auto i = std::uint32_t(word * 64 + std::size_t(__builtin_ctzll(bits)));
        if (i >= capacity) break;
        freeHint = i + 1;
        return int(i);
    }
    const std::uint32_t first = capacity;
    if (!Grow(marker)) return -1;
    freeHint = first + 1;
    return int(first);
}

int cBbdSystem::Add(const Vector3& position, const Vector3& velocity, const Vector3& parameters,
                    std::uint8_t kind, float delay) {
    const int slot = freeSlot(false);
    if (slot < 0) return -1;
    Start(std::uint32_t(slot), position, velocity, parameters, kind, delay);
    return slot;
}

void cBbdSystem::AddAt(const Vector3& position, float size, std::uint8_t kind) {
    plat::CriticalSectionLock guard(lock);
    const int slot = freeSlot(true);
    if (slot < 0) return;
    cBbdBillboard& b = billboards[slot];
    b.kind = kind;
    b.age = 0;
    b.position = position;
    b.size = b.startSize = Vector3(size, size, size);
    b.rotation = 0;
    b.lifetime = 1000;
    b.mode = 0;
    b.BuildQuad();
    markLive(std::uint32_t(slot));
}

void cBbdSystem::Start(std::uint32_t slot, const Vector3& p, const Vector3& v, const Vector3& parameters,
                       std::uint8_t kind, float delay) {
    plat::CriticalSectionLock guard(lock);
    if (slot >= capacity) return;
    cBbdBillboard& b = billboards[slot];
    const float a = parameters.x, pb = parameters.y, c = parameters.z;
    const int r = plat::random15();
    const float g = float(r) / 32768.0f;
    // A start from a position, velocity or size that is not a number would poison the sort.
    if (!finite3(p) || !finite3(v) || !finite3(parameters) || !std::isfinite(delay)) kind = 0;
    b.kind = kind;
    b.age = -delay;
    b.velocity = v;
    b.position = p;
    b.size = b.startSize = Vector3(a, std::fabs(a), std::fabs(a));
    b.p1 = b.p2 = b.p3 = c;
    b.flip = g < 0.5f ? 1 : 0;
    b.rotation = 3.1415927f - float(r) * 0.0001917476f;
    const auto sprayLife = [&] { return (5 - 5.5f * g) * pb * (0.75f + 0.25f * g * g) + 5.5f * g; };
    const auto foamLife = [&] {
        const float g4 = g * g * g * g;
        return (25 - g) * pb * (0.25f + 0.75f * g4) + g;
    };
    if (kind == 1) {
        const float g8 = std::pow(g, 8.0f);
        b.lifetime = pb * (0.2f + 1.8f * g8) + g + 0.001f;
        b.p2 = 1;
        b.p3 = 0;
        b.mode = 0;
    } else if (kind >= 2 && kind <= 6) {
        const float g4 = g * g * g * g;
        b.lifetime = (0.02f + 1.98f * g4) * pb * (a + 0.25f) + g + 0.001f;
        b.mode = 0;
    } else if (kind >= 7 && kind <= 14) {
        b.lifetime = a * (0.005f + 0.495f * g) + 0.0025f + 0.3475f * g;
        b.nextKind = nextKindOf(pb);
        b.mode = 0;
    } else if (kind == 15) {
        b.age = 0;
        b.lifetime = FLT_MAX;
        b.columns = 8;
        b.rows = 4;
        b.cellWidth = 0.125f;
        b.cellHeight = 0.25f;
        b.frame = std::uint32_t(31 * g);
        b.frameTimer = 0;
        b.frameTime = pb;
        b.size.y *= 3;
        b.startSize.y *= 3;
        for (int i = 0; i < 4; ++i)
            b.vertices[i].position[1] = kCornerY[i] < 0 ? -0.4f : 1.6f;
        setSheetCell(b);
        b.mode = 1;
    } else if (kind == 16 || kind == 17) {
        b.lifetime = (2 * a + 20) * (0.25f + 0.75f * g) + 0.1f * g;
        b.nextKind = nextKindOf(pb);
        b.mode = 0;
    } else if (kind >= 18 && kind <= 25) {
        b.age = 0;
        b.lifetime = sprayLife();
        const float s = (1.5f + float(r) / 65536.0f) * a * (kind == 25 ? 0.01f : 1.0f);
        b.size = b.startSize = Vector3(s, s, s);
        b.p1 = kind == 25 ? 5 * c : 20 * c;
        b.p2 = kind == 25 ? 0.0005f * c : 0.003f * c;
        if (p.y == 0) b.position.y = -0.01f * a;
        b.mode = 0;
    } else if (kind >= 26 && kind <= 29) {
        b.age = 0;
        b.lifetime = sprayLife();
        b.rotation = 0;
        b.position.y = -0.01f * a;
        b.p1 = 5 * a;
        b.p2 = b.p3 = 0.001f * c;
        b.size.x = b.startSize.x = 0.25f * a;
        b.size.z = b.startSize.z = 0.25f * std::fabs(a);
        b.mode = 1;
    } else if (kind >= 30 && kind <= 34) {
        if (kind <= 32) b.age = 0;
        b.lifetime = foamLife();
        b.position.y = 0.01f;
        b.size = b.startSize = Vector3(0.1f * a, 0.1f * a, 0.1f * a);
        b.p1 = a;
        b.p2 = c;
        b.p3 = 0;
        b.mode = 2;
    } else if (kind >= 39 && kind <= 44) {
        const float w = 0.5f * a;
        b.lifetime = w * (125 + 125 * g) + 50 + 50.1f * g;
        b.velocity.y *= 1.33f;
        b.size = b.startSize = Vector3(0.5f * a, 0.5f * a, 0.5f * a);
        b.mode = 0;
    } else {
        b.kind = 0;
        b.lifetime = 0;
        freeHint = std::min(freeHint, slot);
    }
    b.alpha = 1;
    if (b.kind != 0 && b.kind != 15) b.BuildQuad();
    // The sizes and alpha the draw reads, before the first update writes them.
    for (auto& x : b.vertices) {
        x.color1[3] = b.alpha;
        x.position1[0] = b.position.x;
        x.position1[1] = b.position.y;
        x.position1[2] = b.position.z;
        x.normal0[0] = b.size.x;
        x.normal0[1] = b.size.y;
        x.normal0[2] = b.size.z;
    }
    markLive(slot);
}

void cBbdSystem::Clear() {
    plat::CriticalSectionLock guard(lock);
    for (std::uint32_t i = 0; i < capacity; ++i)
        billboards[i] = templateBillboard;
    std::fill(liveSlots.begin(), liveSlots.end(), 0);
    freeHint = 0;
}

void cBbdSystem::ResetOne(std::uint32_t slot) {
    if (slot >= capacity) return;
    billboards[slot] = templateBillboard;
    markLive(slot);
    freeHint = std::min(freeHint, slot);
}

void cBbdSystem::Shift(const Vector3& d) {
    // Every live billboard moves, including those started since the last update counted them.
    plat::CriticalSectionLock guard(lock);
    for (std::uint32_t i = nextLive(0); i < capacity; i = nextLive(i + 1)) {
        cBbdBillboard& b = billboards[i];
        if (b.kind != 0 && b.lifetime > 0 && b.age < b.lifetime) b.position += d;
    }
}

void cBbdSystem::restart(std::uint32_t slot, std::uint8_t kind, const Vector3& parameters, float leftover,
                         const stepContext& c, int depth) {
    cBbdBillboard& b = billboards[slot];
    // Kinds that never age are not made by a restart: nothing would ever remove them.
    if (kind == 15 || kind >= 45) {
        ResetOne(slot);
        return;
    }
    const Vector3 position = b.position, velocity = b.velocity;
    Start(slot, position, velocity, parameters, kind, 0);
    // A restarted billboard has no successor of its own, so every chain ends.
    b.nextKind = 0;
    if (b.kind != 0 && leftover > 0 && depth < 3) {
        stepContext rest = c;
        rest.dt = leftover;
        advance(slot, leftover, rest, depth + 1);
    }
}

bool cBbdSystem::advance(std::uint32_t slot, float dt, const stepContext& c, int depth) {
    cBbdBillboard& b = billboards[slot];
    const float s = b.size.x;
    const float spinSign = b.flip ? -1.0f : 1.0f;
    const float sizeSign = s < 0 ? -1.0f : 1.0f;
    const float H = c.waveHeight;
    const auto spin = [&](float factor, float s0, float s1, float t) {
        b.rotation += factor * kSpin * spinSign * sizeSign * inverseSizeIntegral(s0, s1, t);
    };
    const auto setSize = [&](float v) { b.size = Vector3(v, std::fabs(v), std::fabs(v)); };
    const auto reset = [&] {
        ResetOne(slot);
        return false;
    };
    const int kind = b.kind;

    if (kind == 1) {
        b.age += 0.5f * dt;
        if (b.age >= b.lifetime) return reset();
        b.position += dragAboveSpeed(b.velocity, 1.0f, dt, c.stepDecay) + c.wind * dt;
        const float s1 = growSigned(s, 2 * (1 + 0.001f * c.windSpeed) * dt * b.p1);
        spin(0.5f, s, s1, dt);
        setSize(s1);
        const float L = b.lifetime;
        b.alpha = b.age < 0.05f * L ? 0.8f * b.age / (0.05f * L) : 0.8f * (L - b.age) / L;
    } else if (kind >= 2 && kind <= 6) {
        const float m = kind == 2 ? 2.1f : kind == 3 ? 4.5f : kind == 6 ? 5.0f : 3.0f;
        b.age += 0.5f * m * dt;
        if (b.age >= b.lifetime) return reset();
        // The rising column of smoke keeps its own lift; sideways it goes with three times the wind.
        const Vector3 d = decay3Unit(b.velocity, dt, c.stepDecay);
        b.position += Vector3(0, d.y, 0) + c.wind * (3 * dt);
        const float s1 = growSigned(s, dt * b.p1 * (kind == 5 ? 2.0f : 1.5f));
        spin(0.2f, s, s1, dt);
        setSize(s1);
        const float L = b.lifetime;
        b.alpha = b.age < 0.03f * L ? 0.8f * b.age / (0.03f * L) : 0.8f * (L - b.age) / L;
    } else if ((kind >= 7 && kind <= 12) || kind == 14) {
        const float rate = kind == 14 ? 2.5f : b.nextKind == 5 ? 0.5f : 1.0f;
        const float L = b.lifetime;
        b.age += rate * dt;
        if (b.age >= L) {
            if (b.nextKind == 0) return reset();
            const float leftover = (b.age - L) / rate;
            const float lived = dt - leftover;
            b.position += decay3Unit(b.velocity, lived, c.stepDecay) + c.wind * lived;
            // The size at the moment of expiry: a flame has shrunk to nothing, a flash has grown.
            const float sEnd = kind == 14 ? std::fabs(growSigned(s, lived * b.p1)) : 0.0f;
            const float g = draw() / 32768.0f;
            Vector3 parameters(1.1f * sEnd, 0.5f * (sEnd + 1), 0.53f + 0.27f * g);
            if (b.nextKind == 5) {
                const float g2 = draw() / 32768.0f;
                parameters.y = (sEnd + 1) * (2.5f + 5 * g2);
                parameters.z *= parameters.z;
            }
            restart(slot, b.nextKind, parameters, leftover, c, depth);
            return false;
        }
        b.position += decay3Unit(b.velocity, dt, c.stepDecay) + c.wind * dt;
        const float frac = (L - b.age) / L;
        if (kind == 14) {
            const float s1 = growSigned(s, dt * b.p1);
            spin(4.0f, s, s1, dt);
            setSize(s1);
        } else {
            const float s1 = frac * b.startSize.x;
            spin(0.45f, s, s1, dt);
            b.size = b.startSize * frac;
        }
        b.alpha = b.age < 0.03f * L ? std::min(1.0f, b.age / (0.03f * L)) : std::min(1.0f, 3 * frac);
    } else if (kind == 13) {
        const float L = b.lifetime;
        b.age += 2 * dt;
        if (b.age >= L) {
            const float leftover = (b.age - L) / 2;
            const float lived = dt - leftover;
            b.position += Vector3(puffDrift(b.velocity.x, lived), puffRise(b.velocity.y, lived),
                                  puffDrift(b.velocity.z, lived));
            const float sEnd = std::fabs(growSigned(s, 0.4f * (dt - leftover) * b.p1));
            const float g = draw() / 32768.0f;
            restart(slot, b.nextKind,
                    Vector3(0.75f * sEnd, 0.1f * (sEnd + 1), (0.01f + 0.09f * g) * (sEnd + 1)), leftover, c,
                    depth);
            return false;
        }
        b.position +=
            Vector3(puffDrift(b.velocity.x, dt), puffRise(b.velocity.y, dt), puffDrift(b.velocity.z, dt));
        setSize(growSigned(s, 0.4f * dt * b.p1));
        b.alpha = std::min(1.0f, 2 * (L - b.age) / L);
    } else if (kind == 15) {
        b.alpha = 1;
        b.frameTimer += dt;
        const std::uint32_t frames = b.columns * b.rows;
        if (frames > 0 && b.frameTime > 0 && std::isfinite(b.frameTime) && b.frameTimer >= b.frameTime) {
            const double steps = std::floor(double(b.frameTimer) / b.frameTime);
            b.frame = std::uint32_t((b.frame + std::uint64_t(std::fmod(steps, double(frames)))) % frames);
            setSheetCell(b);
            b.frameTimer = std::fmod(b.frameTimer, b.frameTime);
        } else if (!(b.frameTime > 0) || !std::isfinite(b.frameTime)) {
            b.frameTimer = 0; // a sheet without a frame time shows its first frame
        }
    } else if (kind == 16 || kind == 17) {
        const float L = b.lifetime;
        b.age += 75 * dt;
        if (b.age >= L) {
            const float leftover = (b.age - L) / 75;
            b.position += b.velocity * (dt - leftover);
            const float sEnd = std::fabs(growSigned(s, kFlashGrowth * (dt - leftover) * b.p1));
            const float g = draw() / 32768.0f;
            restart(slot, b.nextKind,
                    Vector3(1.5f * sEnd, 0.3f * (sEnd + 1), (0.02f + 0.18f * g) * (sEnd + 1)), leftover, c,
                    depth);
            return false;
        }
        b.position += b.velocity * dt;
        const float s1 = growSigned(s, kFlashGrowth * dt * b.p1);
        spin(0.7f, s, s1, dt);
        setSize(s1);
        const float frac = (L - b.age) / L;
        b.alpha = b.age < 0.01f * L ? std::min(1.0f, b.age / (0.01f * L)) : std::min(1.0f, 2 * frac);
    } else if (kind >= 18 && kind <= 25) {
        const float L = b.lifetime;
        b.age += dt;
        if (b.age >= L) return reset();
        b.alpha = std::min(1.0f, 2 * (L - b.age) / L);
        b.position.x += decay(b.velocity.x, 0.1f, dt);
        b.position.z += decay(b.velocity.z, 0.1f, dt);
        // Below the trough a drop rises without weight until it is out of the water, then flies.
        float t = dt;
        const float floorY = -std::fabs(s) - H;
        if (b.position.y < floorY) {
            if (b.velocity.y > 0 && (floorY - b.position.y) < b.velocity.y * t) {
                t -= (floorY - b.position.y) / b.velocity.y;
                b.position.y = floorY;
            } else {
                b.position.y += b.velocity.y * t;
                t = 0;
            }
        }
        if (t > 0) {
            b.position.y += b.velocity.y * t - 0.5f * kGravity * t * t;
            b.velocity.y -= kGravity * t;
        }
        const float s1 = growSigned(s, kSprayGrowth * dt * b.p2);
        if (kind != 25) spin(0.1f, s, s1, dt);
        setSize(s1);
        if (b.position.y < -0.5f * std::fabs(s1) - 0.5f * H && b.velocity.y < 0) return reset();
    } else if (kind >= 26 && kind <= 29) {
        const float L = b.lifetime;
        b.age += dt;
        if (b.age >= L) return reset();
        b.alpha = std::min(1.0f, 2 * (L - b.age) / L);
        b.size.x += decay(b.velocity.x, b.p3, dt);
        b.size.z += decay(b.velocity.z, b.p3, dt);
        // The column grows while the water still rises, then sinks back as a whole.
        float t = dt;
        if (b.velocity.y > 0) {
            const float tPeak = b.velocity.y / kGravity;
            const float t1 = std::min(t, tPeak);
            b.size.y += b.velocity.y * t1 - 0.5f * kGravity * t1 * t1;
            b.velocity.y = t1 >= tPeak ? 0.0f : b.velocity.y - kGravity * t1;
            b.position.y = 0.4f * b.size.y;
            t -= t1;
        }
        if (t > 0) {
            b.position.y += b.velocity.y * t - 0.5f * kGravity * t * t;
            b.velocity.y -= kGravity * t;
        }
        if (b.size.y < 0) b.age = L;
        if (b.position.y < -H - b.size.x) return reset();
        b.rotation = c.heading;
    } else if (kind >= 30 && kind <= 34) {
        const float L = b.lifetime;
        b.age += (kind == 31 || kind == 32 ? 1.0f : 0.5f) * dt;
        if (b.age >= L) return reset();
        b.alpha = std::min(1.0f, 2 * (L - b.age) / L);
        b.velocity.y = 0;
        b.position.x += kFoamDrift * decay(b.velocity.x, 0.279f, dt);
        b.position.z += kFoamDrift * decay(b.velocity.z, 0.279f, dt);
        // Growth at a steady rate up to the size limit p1, then fading out.
        float m = std::fabs(s), t = dt;
        if (m <= b.p1 && b.p2 > 0) {
            const float tLimit = (b.p1 - m) / (kFoamGrowth * b.p2);
            const float t1 = std::min(t, tLimit);
            m = t1 >= tLimit ? b.p1 : m + kFoamGrowth * b.p2 * t1;
            t -= t1;
        }
        if (t > 0) {
            if (m > b.p1 || (m >= b.p1 && b.p2 > 0)) {
                const float e = std::exp(-kFoamGrowthDecay * t);
                m += kFoamGrowth * b.p2 * (1 - e) / kFoamGrowthDecay;
                b.p2 *= e;
            } else {
                m = std::max(0.0f, m + kFoamGrowth * b.p2 * t);
            }
        }
        const float s1 = s < 0 ? -m : m;
        if (kind == 31 || kind == 32) spin(0.2f, s, s1, dt);
        setSize(s1);
    } else if (kind >= 39 && kind <= 44) {
        const float L = b.lifetime;
        const float waterLine = s - H;
        // The time of reaching the water during this step, if the arc reaches it.
        float tHit = -1;
        if (b.position.y < waterLine && b.velocity.y < 0) {
            tHit = 0;
        } else {
            // y + v t - g t^2 / 2 = waterLine, the later root.
            const float A = 0.5f * kGravity, B = -b.velocity.y, C = waterLine - b.position.y;
            const float disc = B * B - 4 * A * C;
            if (disc >= 0) {
                const float root = (-B + std::sqrt(disc)) / (2 * A);
                if (root >= 0 && root < dt) tHit = root;
            }
        }
        const float tExpire = (L - b.age) / 0.5f;
        if (tHit >= 0 && tHit <= tExpire) {
            b.position.x += b.velocity.x * tHit;
            b.position.z += b.velocity.z * tHit;
            b.position.y += b.velocity.y * tHit - 0.5f * kGravity * tHit * tHit;
            b.velocity.y -= kGravity * tHit;
            if (!gameCamera.IsPointVisible(b.position)) return reset();
            const float r = draw(), g2 = draw() / 32768.0f;
            const int foamSlot = bbdFoam.freeSlot(false);
            if (foamSlot >= 0)
                bbdFoam.Start(std::uint32_t(foamSlot), b.position, Vector3(),
                              Vector3(25 * s, s * r / 65536.0f, 600 * g2), 30, 0);
            const float g3 = draw() / 32768.0f, g4 = draw() / 32768.0f, g5 = draw() / 32768.0f;
            b.velocity = Vector3(1.5f, 2.5f, 1.5f);
            restart(slot, std::uint8_t(26 + int(3.9f * g3)), Vector3(2 * s, 2 * s * g4, 750 * g5), dt - tHit,
                    c, depth);
            return false;
        }
        b.age += 0.5f * dt;
        if (b.age >= L) return reset();
        b.position += b.velocity * dt + Vector3(0, -0.5f * kGravity * dt * dt, 0);
        b.velocity.y -= kGravity * dt;
        b.rotation += 0.345f * kSpin * dt * spinSign / (sizeSign * std::max(std::fabs(s), kSpinSizeFloor));
        b.alpha = 1;
    } else if (kind >= 45 && kind <= 54) {
        b.size = b.startSize;
        b.alpha = 1;
    } else {
        return reset();
    }
    return true;
}

void cBbdSystem::Update(float step, const Vector3& wind, const Vector3& /*forward*/, const Vector3& eye) {
    {
        plat::CriticalSectionLock guard(lock);
        sortCount = 0;
        activeCount = 0;
        if (step <= 0 || !std::isfinite(step)) {
            for (std::uint32_t i = nextLive(0); i < capacity; i = nextLive(i + 1)) {
                cBbdBillboard& b = billboards[i];
                if (b.kind == 0 || !(b.lifetime > 0)) continue;
                if (b.age >= b.lifetime) {
                    ResetOne(i);
                    continue;
                }
                ++activeCount;
                const double dx = double(b.position.x) - eye.x, dy = double(b.position.y) - eye.y,
                             dz = double(b.position.z) - eye.z;
                sortList[sortCount].slot = i;
                sortList[sortCount].key = dx * dx + dy * dy + dz * dz;
                ++sortCount;
            }
        } else {
            stepContext c;
            c.dt = step;
            c.wind = wind;
            c.windSpeed = std::sqrt(plat::dx::Vec3LengthSq(wind));
            c.waveHeight = gameEnvironment.waveHeight;
            c.heading = gameCamera.heading;
            c.stepDecay = {step, std::exp(-step)};
            for (std::uint32_t i = nextLive(0); i < capacity; i = nextLive(i + 1)) {
                // A battle holds a hundred thousand and more, far beyond the cache: the fields the rules
                // read of a slot a few ahead are on their way while this one is worked.
                if (i + kPrefetchAhead < capacity) prefetchState(billboards[i + kPrefetchAhead]);
                cBbdBillboard& b = billboards[i];
                if (b.kind == 0 || !(b.lifetime > 0)) continue;
                ++activeCount;
                if (b.age >= b.lifetime || !(std::fabs(b.size.x) <= 500.0f)) {
                    ResetOne(i);
                    continue;
                }
                float dt = step;
                if (b.age < 0) {
                    // A delay runs at half speed; the time left after it is the billboard's own.
                    b.age += 0.5f * dt;
                    if (b.age < 0) continue;
                    dt = b.age / 0.5f;
                    b.age = 0;
                }
                const double dx = double(b.position.x) - eye.x, dy = double(b.position.y) - eye.y,
                             dz = double(b.position.z) - eye.z;
                const double d2 = dx * dx + dy * dy + dz * dz;
                if (!(d2 < kFarSq)) {
                    ResetOne(i);
                    continue;
                }
                c.dt = dt;
                if (!advance(i, dt, c, 0)) continue;
                if (!finite3(b.position) || !std::isfinite(b.rotation) || !finite3(b.size)) {
                    ResetOne(i);
                    continue;
                }
                b.rotation = wrapRotation(b.rotation);
                sortList[sortCount].slot = i;
                sortList[sortCount].key = d2;
                ++sortCount;
            }
        }
    }
    // The order and the buffer are only for the draw: a step that is not drawn (a fast game speed, a
    // battle with no window) leaves them to the next draw.
    plat::CriticalSectionLock guard(lock);
    for (std::uint32_t i = 0; i < sortCount; ++i)
        sortList[i].vertexBase = 4 * i;
    sortPending = sortCount > 0 ? 1 : 0;
}

void cBbdSystem::sortFarToNear() {
    if (slotMarks.size() != capacity) {
        slotMarks.assign(capacity, 0);
        slotKeys.assign(capacity, 0.0);
        sortMark = 0;
    }
    if (sortMark > 0xfffffff0u) {
        std::fill(slotMarks.begin(), slotMarks.end(), 0);
        sortMark = 0;
    }
    const std::uint32_t listed = sortMark + 1, taken = sortMark + 2;
    sortMark = taken;
    for (std::uint32_t i = 0; i < sortCount; ++i) {
        const bbdSortEntry& e = sortList[i];
        if (e.slot >= capacity) continue;
        slotMarks[e.slot] = listed;
        slotKeys[e.slot] = e.key;
    }
    // What the last draw sorted and the update listed again, in the last order; then what is new.
    sortScratch.clear();
    sortScratch.reserve(sortCount);
    for (const std::uint32_t slot : lastOrder) {
        if (slot >= capacity || slotMarks[slot] != listed) continue;
        slotMarks[slot] = taken;
        sortScratch.push_back({slot, slotKeys[slot], 0});
    }
    const std::size_t kept = sortScratch.size();
    for (std::uint32_t i = 0; i < sortCount; ++i) {
        const std::uint32_t slot = sortList[i].slot;
        if (slot >= capacity || slotMarks[slot] != listed) continue;
        slotMarks[slot] = taken;
        sortScratch.push_back({slot, slotKeys[slot], 0});
    }
    // compareBbdDistance's order, compared in line: this sort runs over every billboard every drawn frame.
    const auto farther = [](const bbdSortEntry& x, const bbdSortEntry& y) { return x.key > y.key; };
    const auto first = sortScratch.begin(), middle = first + std::ptrdiff_t(kept), last = sortScratch.end();
    // Insertion into the last order costs as much as the billboards that changed places. Past a few
    // moves a billboard (a fast or jumping eye) a full sort is cheaper; it still gains from the order being
    // nearly right.
    const std::size_t movesAllowed = 8 * kept + 64;
    std::size_t moves = 0;
    for (auto i = first + (kept > 0 ? 1 : 0); i < middle && moves <= movesAllowed; ++i) {
        if (!(i[-1].key < i->key)) continue;
        const bbdSortEntry x = *i;
        auto j = i;
        do {
            *j = j[-1];
            --j;
        } while (j > first && j[-1].key < x.key);
        *j = x;
        moves += std::size_t(i - j);
    }
    if (moves > movesAllowed) std::sort(first, middle, farther);
    std::sort(middle, last, farther);
    sortCount = std::uint32_t(std::merge(first, middle, middle, last, sortList, farther) - sortList);
    lastOrder.resize(sortCount);
    for (std::uint32_t i = 0; i < sortCount; ++i)
        lastOrder[i] = sortList[i].slot;
}

void cBbdSystem::SortForDraw() {
    plat::CriticalSectionLock guard(lock);
    if (!sortPending) return;
    sortPending = 0;
    sortFarToNear();
    for (std::uint32_t i = 0; i < sortCount; ++i) {
        sortList[i].vertexBase = 4 * i;
        cBbdBillboard& b = billboards[sortList[i].slot];
        const float lightClass = bbdLightClass(b.kind);
        // Where the steps since the last draw left it.
        for (auto& x : b.vertices) {
            x.position1[0] = b.position.x;
            x.position1[1] = b.position.y;
            x.position1[2] = b.position.z;
            x.color1[0] = lightClass;
            x.color1[1] = 0;
            x.color1[2] = b.rotation;
            x.color1[3] = b.alpha;
            x.normal0[0] = b.size.x;
            x.normal0[1] = b.size.y;
            x.normal0[2] = b.size.z;
        }
    }
}
