// Billboard systems without a device: every kind's life over steps from 1 ms to 16 s, restarts in place
// and the ends of restart chains, delays, pauses, markers, growth, the far-to-near sort for a table of
// eyes, the floating-origin shift and the kinds' start settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/engine/cGameCamera.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "platform/base/Random.h"
#include "tests/support/TestSupport.h"

using plat::dx::Vector3;

namespace {

// Single-precision pi, used to bound wrapped rotations and to give the 2*kPi period of angle
// differences.
constexpr float kPi = 3.1415927f;

// Each test starts with the shared camera at the same point as eye, looking at the origin, and a
// wave height of 1. The global foam system is cleared before and after each test, because updates
// can put foam billboards there, as the debris test counts.
class BbdSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gameCamera.SetView({0, 50, -300}, {0, 0, 0}, {0, 1, 0});
        gameEnvironment.waveHeight = 1.0f;
        bbdFoam.Clear();
    }
    void TearDown() override { bbdFoam.Clear(); }
    // eye matches the camera position set in SetUp, so the view checks and the distance sort
    // measure from the same point.
    const Vector3 wind{2, 0, 1};
    const Vector3 eye{0, 50, -300};
};

// Checks all fifteen float fields of a billboard and returns false at the first NaN or infinity.
// runLife calls it after every step, so a bad value that later recovers is still caught.
bool finite(const cBbdBillboard& b) {
    const float values[] = {b.position.x, b.position.y, b.position.z, b.velocity.x, b.velocity.y,
                            b.velocity.z, b.size.x,     b.size.y,     b.size.z,     b.rotation,
                            b.alpha,      b.age,        b.p1,         b.p2,         b.p3};
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// One billboard to start: what labels the SCOPED_TRACE, the rest goes straight to Add. immortal
// marks kinds that never die, so the test expects them alive rather than freed at the late
// checkpoint.
struct LifeCase {
    const char* what;
    std::uint8_t kind;
    Vector3 position, velocity, parameters;
    float delay;
    bool immortal;
};

// One of each family, including restart chains (7 -> 9, 12 -> 5, 14 -> 5, 16 -> 3), a delayed start, a
// debris fragment that ends in a splash column, and foam that grows past its limit.
const LifeCase kLifeCases[] = {
    {"funnel smoke", 1, {0, 20, 0}, {0, 5, 0}, {2, 10, 0.8f}, 0, false},
    {"dense funnel smoke", 1, {0, 20, 0}, {3, 5, 0}, {2, 60, 0.5f}, 0, false},
    {"fire smoke", 2, {0, 5, 0}, {1, 3, 0}, {1, 5, 0.6f}, 0, false},
    {"delayed fire smoke", 5, {0, 5, 0}, {0, 3, 0}, {1, 5, 0.6f}, 1.5f, false},
    {"shell smoke", 6, {0, 5, 0}, {0, 2, 0}, {2, 3, 0.4f}, 0, false},
    {"explosion trail into a flame", 7, {0, 10, 0}, {2, 4, 1}, {2, 9, 0.5f}, 0, false},
    {"flame without successor", 8, {0, 5, 0}, {0, 2, 0}, {1.5f, 0, 0.5f}, 0, false},
    {"flame into smoke", 12, {0, 5, 0}, {0, 2, 0}, {1.2f, 5, 0.7f}, 0, false},
    {"rising puff", 13, {0, 2, 0}, {0.5f, 3, -0.4f}, {1, 0, 0.5f}, 0, false},
    {"shell flash into smoke", 14, {0, 3, 0}, {0, 0, 0}, {3, 5, 1}, 0, false},
    {"muzzle flash into smoke", 16, {0, 5, 0}, {10, 0, 0}, {3, 3, 1}, 0, false},
    {"muzzle flash alone", 17, {0, 5, 0}, {10, 0, 0}, {3, 0, 1}, 0, false},
    {"sinking spray", 18, {0, 0, 0}, {0, 2, 0}, {1, 2, 0.5f}, 0, false},
    {"bow spray", 21, {0, 0, 0}, {3, 8, 1}, {1, 2, 0.5f}, 0, false},
    {"fine spray", 25, {0, 1, 0}, {1, 6, 0}, {2, 3, 1}, 0, false},
    {"water column", 26, {0, 0, 0}, {1.5f, 12, 1.5f}, {4, 1, 500}, 0, false},
    {"wake foam", 31, {0, 0, 0}, {2, 0, 1}, {10, 2, 400}, 0, false},
    {"sinking foam", 30, {0, 0, 0}, {0, 0, 0}, {3, 0.3f, 600}, 0, false},
    {"long-lived shell foam", 34, {0, 0, 0}, {1, 0, -1}, {8, 4, 200}, 0, false},
    {"delayed shell foam", 33, {0, 0, 0}, {0, 0, 0}, {5, 0.2f, 300}, 1, false},
    {"debris into a column", 39, {0, 30, 0}, {5, 10, 2}, {2, 0, 0}, 0, false},
    {"animated fire", 15, {0, 0, 0}, {0, 0, 0}, {2, 0.05f, 0}, 0, true},
};

// The fields compared between runs at different step sizes; velocity and age are left out.
struct Snapshot {
    std::uint8_t kind;
    Vector3 position, size;
    float alpha, rotation;
};

// Runs one billboard with a fixed step up to each checkpoint; the random draws are the same every run.
std::vector<Snapshot> runLife(const LifeCase& c, float step, const std::vector<float>& checkpoints,
                              const Vector3& wind, const Vector3& eye, bool& allFinite) {
    // A fresh system puts the first billboard in slot 0, which the EXPECT_EQ checks and every
    // later read of billboards[0] relies on.
    cBbdSystem sys(0);
    plat::seedRandom(1234);
    const int slot = sys.Add(c.position, c.velocity, c.parameters, c.kind, c.delay);
    EXPECT_EQ(slot, 0);
    std::vector<Snapshot> out;
    double t = 0;
    allFinite = true;
    for (float checkpoint : checkpoints) {
        // Whole steps from the time reached so far to the checkpoint. t then advances by n steps,
        // not to the checkpoint, so rounding does not pile up over checkpoints. For example, step
        // 16 from t = 0 to 64 gives n = 4.
        const long n = std::lround((checkpoint - t) / step);
        for (long i = 0; i < n; ++i) {
            sys.Update(step, wind, {0, 0, 1}, eye);
            // Short-circuits: once one step has given a non-finite value, finite is no longer
            // called.
            allFinite = allFinite && finite(sys.billboards[0]);
        }
        t += double(n) * step;
        const cBbdBillboard& b = sys.billboards[0];
        // Slot 0 is read even when it holds kind 0, since restarts happen in the same slot and a
        // freed billboard is a valid snapshot at the late checkpoint.
        out.push_back({b.kind, b.position, b.size, b.alpha, b.rotation});
    }
    return out;
}

// Steps 1 ms at a time for at most 400 s and returns the time of the first step that leaves slot 0
// free. A restart chain keeps the kind non-zero, so this is the life of the whole chain. It
// returns -1 if the billboard never dies, which the caller's ASSERT_GT rejects.
float death(const LifeCase& c, const Vector3& wind, const Vector3& eye) {
    cBbdSystem sys(0);
    plat::seedRandom(1234);
    sys.Add(c.position, c.velocity, c.parameters, c.kind, c.delay);
    for (int i = 1; i <= 400000; ++i) {
        sys.Update(0.001f, wind, {0, 0, 1}, eye);
        if (sys.billboards[0].kind == 0) return float(i) * 0.001f;
    }
    return -1;
}

// Tolerance is the larger of 0.05 and 2% of the reference: for b = 10 it is 0.2, for b = 1 it is
// 0.05.
bool near(float a, float b) {
    return std::fabs(a - b) <= std::max(0.05f, 0.02f * std::fabs(b));
}

// std::remainder folds the difference into [-pi, pi], so 3.1 and -3.1 are about 0.083 apart, not
// 6.2.
float angleGap(float a, float b) {
    return std::fabs(std::remainder(a - b, 2 * kPi));
}

} // namespace

TEST_F(BbdSystemTest, EveryKindEndsInTheSameStateWhateverTheStepAndDiesWhenItsLifeEnds) {
    const float steps[] = {0.001f, 0.002f, 0.005f, 0.01f, 0.025f, 0.05f, 0.125f, 0.25f, 1, 4, 16};
    for (const LifeCase& c : kLifeCases) {
        SCOPED_TRACE(c.what);
        // Immortal kinds get a nominal 20 s life, so mid and late are still defined for them.
        const float end = c.immortal ? 20.0f : death(c, wind, eye);
        ASSERT_GT(end, 0) << "never dies";
        // A checkpoint at about half the life, on a grid that as many steps as possible land on.
        float grid = end > 40 ? 16.0f : end > 4 ? 1.0f : end > 1 ? 0.25f : end > 0.1f ? 0.01f : 0.002f;
        // The max keeps mid above zero for very short lives: end = 0.003 gives grid 0.002,
        // floor(0.75) = 0, so mid = 0.002.
        const float mid = std::max(grid, std::floor(0.5f * end / grid) * grid);
        // A multiple of 16 at least 16 s past the death, so every step size, 16 included, lands on
        // it. For end = 20: ceil(20.5 / 16) = 2, so late = 32 + 16 = 48.
        const float late = std::ceil((end + 0.5f) / 16) * 16 + 16;
        bool finiteRef = true;
        // The 1 ms run at mid is the reference every coarser step is held to.
        const auto ref = runLife(c, 0.001f, {mid}, wind, eye, finiteRef);
        EXPECT_TRUE(finiteRef);
        // A reference taken after the death would only compare empty slots, so mid must find the
        // billboard alive.
        ASSERT_NE(ref[0].kind, 0) << "alive at " << mid;
        for (float step : steps) {
            SCOPED_TRACE(step);
            // True when a whole number of steps reaches mid within 1e-5. Only then is a mid
            // snapshot taken and compared.
            const bool landsOnMid = std::fabs(std::lround(mid / step) * step - mid) < 1e-5f;
            std::vector<float> checkpoints;
            if (landsOnMid) checkpoints.push_back(mid);
            checkpoints.push_back(late);
            bool allFinite = true;
            const auto got = runLife(c, step, checkpoints, wind, eye, allFinite);
            EXPECT_TRUE(allFinite);
            // Coarse and fine runs must agree in kind, position, size and alpha. Rotation is
            // compared through angleGap so a wrap across pi does not count as a difference.
            if (landsOnMid) {
                const Snapshot& a = got[0];
                const Snapshot& r = ref[0];
                EXPECT_EQ(a.kind, r.kind);
                EXPECT_TRUE(near(a.position.x, r.position.x) && near(a.position.y, r.position.y) &&
                            near(a.position.z, r.position.z))
                    << a.position.x << "," << a.position.y << "," << a.position.z << " vs " << r.position.x
                    << "," << r.position.y << "," << r.position.z;
                EXPECT_TRUE(near(a.size.x, r.size.x) && near(a.size.y, r.size.y))
                    << a.size.x << " vs " << r.size.x;
                EXPECT_NEAR(a.alpha, r.alpha, 0.03f);
                EXPECT_LT(angleGap(a.rotation, r.rotation), 0.1f) << a.rotation << " vs " << r.rotation;
            }
            // Every step size, 16 s included, must leave a mortal billboard freed by late and an
            // immortal one still alive.
            if (c.immortal) {
                EXPECT_NE(got.back().kind, 0);
            } else {
                EXPECT_EQ(got.back().kind, 0) << "alive at " << late;
            }
        }
    }
}

TEST_F(BbdSystemTest, StartSettingsByKind) {
    cBbdSystem sys(0);
    // A kind-13 puff rises at exactly 1 m/s once slow; a fast one slows down.
    sys.Add({0, 0, 0}, {0, 0.5f, 0}, {1, 0, 0}, 13, 0);
    sys.Add({5, 0, 0}, {0, 3, 0}, {1, 0, 0}, 13, 0);
    // Both lifetimes are raised to 100 so neither puff can expire before the velocities are read.
    sys.billboards[0].lifetime = sys.billboards[1].lifetime = 100;
    sys.Update(0.1f, {}, {0, 0, 1}, eye);
    // The slow puff's vertical speed becomes 1 in one step, and its position of 0.1 shows the new
    // speed applied over the whole 0.1 s step. The fast one decays as 3·e^-0.1, about 2.71.
    EXPECT_FLOAT_EQ(sys.billboards[0].velocity.y, 1.0f);
    EXPECT_NEAR(sys.billboards[0].position.y, 0.1f, 1e-5f);
    EXPECT_NEAR(sys.billboards[1].velocity.y, 3 * std::exp(-0.1f), 1e-4f);

    // Kinds without a rule free their slot at once; a non-number start frees it too.
    for (std::uint8_t kind : {std::uint8_t(0), std::uint8_t(35), std::uint8_t(38), std::uint8_t(55)}) {
        // Add still returns a slot index when the kind is refused; the slot is left with kind and
        // lifetime 0.
        const int slot = sys.Add({0, 0, 0}, {}, {1, 1, 1}, kind, 0);
        EXPECT_EQ(sys.billboards[slot].kind, 0) << int(kind);
        EXPECT_EQ(sys.billboards[slot].lifetime, 0);
    }
    // A NaN in the start position makes Add free the slot it took.
    const int bad = sys.Add({NAN, 0, 0}, {}, {1, 1, 1}, 2, 0);
    EXPECT_EQ(sys.billboards[bad].kind, 0);

    // Upright columns stand on the water, foam lies on it, mirrored billboards keep their sign.
    const int column = sys.Add({3, 7, 3}, {0, 5, 0}, {4, 1, 100}, 27, 0);
    const cBbdBillboard& col = sys.billboards[column];
    EXPECT_EQ(col.mode, 1);
    EXPECT_FLOAT_EQ(col.position.y, -0.04f);
    EXPECT_FLOAT_EQ(col.size.x, 1.0f);
    EXPECT_FLOAT_EQ(col.size.y, 4.0f);
    EXPECT_FLOAT_EQ(col.vertices[0].position[2], -0.45f);
    EXPECT_FLOAT_EQ(col.vertices[1].position[2], -0.1f);
    EXPECT_FLOAT_EQ(col.vertices[0].color0[0], 1.0f);
    // Foam of kind 32 is placed at height 0.01 in mode 2, and its size.x takes the second
    // parameter, 1.
    const int foam = sys.Add({3, 7, 3}, {}, {10, 1, 100}, 32, 0);
    EXPECT_EQ(sys.billboards[foam].mode, 2);
    EXPECT_FLOAT_EQ(sys.billboards[foam].position.y, 0.01f);
    EXPECT_FLOAT_EQ(sys.billboards[foam].size.x, 1.0f);
    EXPECT_FLOAT_EQ(sys.billboards[foam].vertices[2].color0[1], 1.0f);
    EXPECT_FLOAT_EQ(sys.billboards[foam].vertices[2].color0[2], 1.0f);
    // A negative first parameter keeps its sign in size.x, while size.y holds its magnitude, 2.
    const int mirrored = sys.Add({0, 5, 0}, {}, {-2, 3, 0.5f}, 3, 0);
    EXPECT_FLOAT_EQ(sys.billboards[mirrored].size.x, -2.0f);
    EXPECT_FLOAT_EQ(sys.billboards[mirrored].size.y, 2.0f);

    // Atlas cells: corner (-1, -1) takes (ua, va), (1, 1) takes (ub, vb); kind 12 is mirrored.
    struct Cell {
        std::uint8_t kind;
        float ua, va, ub, vb;
    };
    for (const Cell& c : {Cell{1, 0.5f, 0.25f, 0.625f, 0.375f}, Cell{12, 0.5625f, 0.4375f, 0.5f, 0.5f},
                          Cell{26, 0, 0, 0.25f, 0.25f}, Cell{44, 0.625f, 0.5f, 0.6875f, 0.5625f}}) {
        // A default billboard with only its kind set, so the texture coordinates checked come from
        // the kind alone.
        cBbdBillboard b;
        b.kind = c.kind;
        b.BuildQuad();
        EXPECT_FLOAT_EQ(b.vertices[0].texCoord0[0], c.ua) << int(c.kind);
        EXPECT_FLOAT_EQ(b.vertices[0].texCoord0[1], c.va) << int(c.kind);
        EXPECT_FLOAT_EQ(b.vertices[3].texCoord0[0], c.ub) << int(c.kind);
        EXPECT_FLOAT_EQ(b.vertices[3].texCoord0[1], c.vb) << int(c.kind);
    }
}

TEST_F(BbdSystemTest, RestartsHappenInPlaceAndChainsEnd) {
    cBbdSystem sys(0);
    plat::seedRandom(7);
    // The second parameter, 9, becomes the successor kind.
    const int slot = sys.Add({0, 10, 0}, {0, 1, 0}, {2, 9, 0.5f}, 7, 0);
    ASSERT_EQ(sys.billboards[slot].nextKind, 9);
    int kindsSeen = 0;
    std::uint8_t last = 7;
    // Runs at most 20 s in 0.01 s steps, or until the slot is freed. Each change to a new non-zero
    // kind counts as a restart.
    for (int i = 0; i < 2000 && sys.billboards[slot].kind != 0; ++i) {
        sys.Update(0.01f, {}, {0, 0, 1}, eye);
        const std::uint8_t k = sys.billboards[slot].kind;
        if (k != last && k != 0) {
            EXPECT_EQ(k, 9) << "restarts as its next kind in the same slot";
            EXPECT_EQ(sys.billboards[slot].nextKind, 0) << "a restarted billboard has no successor";
            ++kindsSeen;
        }
        last = k;
    }
    // Exactly one restart and then a free: the successor has no successor of its own, so the chain
    // ends.
    EXPECT_EQ(kindsSeen, 1);
    EXPECT_EQ(sys.billboards[slot].kind, 0);

    // A successor that would never age (the fire sheet, a marker) is not made: the slot is freed.
    for (float next : {15.0f, 47.0f}) {
        // Kind 8 asked to restart as 15 or 47. Both never age, so after 2 s the slot must simply
        // be free.
        const int s = sys.Add({0, 10, 0}, {}, {1, next, 0.5f}, 8, 0);
        for (int i = 0; i < 200; ++i)
            sys.Update(0.01f, {}, {0, 0, 1}, eye);
        EXPECT_EQ(sys.billboards[s].kind, 0) << next;
    }
}

TEST_F(BbdSystemTest, DelaysPausesAndMarkers) {
    cBbdSystem sys(0);
    // A delay of 2 keeps the billboard hidden for 4 s of game time, then its life starts at age 0.
    const int slot = sys.Add({0, 5, 0}, {}, {1, 5, 0.5f}, 4, 2);
    for (int i = 0; i < 39; ++i)
        sys.Update(0.1f, {}, {0, 0, 1}, eye);
    EXPECT_LT(sys.billboards[slot].age, 0);
    // The update leaves a delayed billboard out of the sort list, so nothing is drawn for it.
    EXPECT_EQ(sys.sortCount, 0u) << "not drawn while delayed";
    sys.Update(0.1f, {}, {0, 0, 1}, eye);
    EXPECT_NEAR(sys.billboards[slot].age, 0, 1e-4f);

    // A paused game moves and ages nothing, but frees what has expired.
    const int expired = sys.Add({0, 5, 0}, {}, {1, 5, 0.5f}, 2, 0);
    // Setting age to lifetime marks the billboard as expired without stepping time.
    sys.billboards[expired].age = sys.billboards[expired].lifetime;
    const cBbdBillboard before = sys.billboards[slot];
    // A step of 0, even with a strong wind, leaves position and age unchanged. It still frees the
    // expired slot, so only the first billboard stays listed.
    sys.Update(0, {5, 0, 0}, {0, 0, 1}, eye);
    EXPECT_EQ(sys.billboards[slot].position, before.position);
    EXPECT_EQ(sys.billboards[slot].age, before.age);
    EXPECT_EQ(sys.billboards[expired].kind, 0);
    EXPECT_EQ(sys.sortCount, 1u);

    // Markers and the fire sheet never expire.
    cBbdSystem markers(2);
    markers.AddAt({1, 2, 3}, 4, 47);
    const int fire = sys.Add({0, 0, 0}, {}, {2, 0.05f, 0}, 15, 0);
    for (int i = 0; i < 100; ++i) {
        markers.Update(30, {}, {0, 0, 1}, eye);
        sys.Update(30, {}, {0, 0, 1}, eye);
    }
    EXPECT_EQ(markers.billboards[0].kind, 47);
    EXPECT_FLOAT_EQ(markers.billboards[0].size.x, 4);
    EXPECT_EQ(sys.billboards[fire].kind, 15);
    // After 3000 s the fire sheet is still kind 15 and its size.y reads 6.
    EXPECT_FLOAT_EQ(sys.billboards[fire].size.y, 6);
}

TEST_F(BbdSystemTest, SprayDropsGoWhenTheySinkFalling) {
    cBbdSystem sys(0);
    // Below -0.5 s - 0.5 H: falling drops go, rising ones stay.
    const int falling = sys.Add({0, -3, 0}, {0, -1, 0}, {1, 5, 0.5f}, 18, 0);
    const int rising = sys.Add({0, -3, 0}, {0, 1, 0}, {1, 5, 0.5f}, 18, 0);
    sys.Update(0.01f, {}, {0, 0, 1}, eye);
    EXPECT_EQ(sys.billboards[falling].kind, 0);
    EXPECT_EQ(sys.billboards[rising].kind, 18);
}

TEST_F(BbdSystemTest, DebrisSplashesOnlyWhereTheCameraLooks) {
    cBbdSystem sys(0);
    // The first fragment is near the origin in front of the camera. The second is at z = -1000,
    // behind an eye at z = -300 looking towards +z. Twenty steps of 0.05 s give both fragments a
    // full second to fall.
    const int seen = sys.Add({0, 0.5f, 0}, {0, -5, 0}, {1, 0, 0}, 40, 0);
    const int unseen = sys.Add({0, 0.5f, -1000}, {0, -5, 0}, {1, 0, 0}, 41, 0);
    for (int i = 0; i < 20; ++i)
        sys.Update(0.05f, {}, {0, 0, 1}, eye);
    const std::uint8_t k = sys.billboards[seen].kind;
    // The fragment in view restarts as a water column of kind 26 to 29. The unseen one is just
    // freed.
    EXPECT_TRUE(k >= 26 && k <= 29) << int(k);
    EXPECT_EQ(sys.billboards[unseen].kind, 0);
    int foam = 0;
    for (std::uint32_t i = 0; i < bbdFoam.capacity; ++i)
        foam += bbdFoam.billboards[i].kind == 30;
    // Exactly one kind-30 foam appears in the global foam system, from the fragment in view.
    EXPECT_EQ(foam, 1);
}

TEST_F(BbdSystemTest, SortPutsBillboardsFarToNearForEveryEye) {
    cBbdSystem sys(0);
    const Vector3 positions[] = {{0, 5, 0},   {100, 5, 0},  {-80, 20, 40},
                                 {0, 5, 300}, {30, 2, -60}, {0, 50, -280}};
    // Six long-lived kind-6 billboards, so none dies across the five tiny updates.
    for (const Vector3& p : positions)
        sys.Add(p, {}, {2, 20, 0.5f}, 6, 0);
    const Vector3 eyes[] = {{0, 50, -300}, {0, 10, 400}, {300, 30, 0}, {-200, 5, 50}, {0, 500, 0}};
    for (const Vector3& e : eyes) {
        // A 1 ms update per eye rebuilds the sort list with keys measured from that eye.
        sys.Update(0.001f, {}, {0, 0, 1}, e);
        // The order is the draw's: it sorts what the update left.
        sys.SortForDraw();
        ASSERT_EQ(sys.sortCount, 6u);
        std::set<std::uint32_t> bases, slots;
        for (std::uint32_t i = 0; i < sys.sortCount; ++i) {
            const bbdSortEntry& s = sys.sortList[i];
            const Vector3 d = sys.billboards[s.slot].position - e;
            // Each key is the squared distance to the eye, within 1% plus 1e-3.
            EXPECT_NEAR(s.key, plat::dx::Vec3LengthSq(d), 1e-2 * s.key + 1e-3);
            if (i > 0) {
                // Non-increasing keys put the farthest billboard first.
                EXPECT_GE(sys.sortList[i - 1].key, s.key) << "eye " << e.x << "," << e.y << "," << e.z;
            }
            bases.insert(s.vertexBase);
            slots.insert(s.slot);
        }
        // The sort must move entries whole: six distinct vertex bases and six distinct slots, none
        // duplicated or lost.
        EXPECT_EQ(bases.size(), 6u) << "vertex regions stay distinct";
        EXPECT_EQ(slots.size(), 6u);
    }
}

// The draw's sort starts from the last draw's order. Whatever happened since (the eye circling slowly,
// jumping to the far side, billboards dying and starting, the arrays growing), it must give exactly the
// update's list in a full sort's far-to-near order.
TEST_F(BbdSystemTest, SortFromTheLastOrderMatchesAFullSort) {
    // Growth writes to the log file, so each run gets its own scratch folder.
    sysFiles.initFolders(testsupport::makeScratchSubfolder("bbdresort"));
    cBbdSystem sys(0);
    plat::seedRandom(77);
    // Adds n smoke billboards of kinds 2 to 6 at random in a 400 m square, 0 to 30 m high.
    // Lifetimes run from 0.2 to 20.2 s.
    const auto addSmoke = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // A 15-bit random value divided by 32768 gives a float in [0, 1).
            const auto r = [] { return float(plat::random15()) / 32768.0f; };
            // Short and long lives, so some die between the draws.
            sys.Add({400 * r() - 200, 30 * r(), 400 * r() - 200}, {4 * r() - 2, 3 * r(), 4 * r() - 2},
                    {1 + 2 * r(), 0.2f + 20 * r(), 0.5f}, std::uint8_t(2 + i % 5), 0);
        }
    };
    addSmoke(200);
    struct Draw {
        const char* what;
        Vector3 eye;
        int added;
    };
    std::vector<Draw> draws;
    // Twelve eyes on a 300 m circle, 0.05 rad apart, with 60 new billboards at every third draw.
    for (int k = 0; k < 12; ++k) {
        const float a = 0.05f * float(k);
        draws.push_back({"circling", {300 * std::cos(a), 40, 300 * std::sin(a)}, k % 3 == 0 ? 60 : 0});
    }
    draws.push_back({"turned round to the far side", {-300, 40, 0}, 0});
    draws.push_back({"above", {0, 600, 0}, 0});
    // 600 billboards added before one draw; the final capacity check relies on this batch.
    draws.push_back({"among them, after growth", {0, 10, 0}, 600});
    draws.push_back({"still", {0, 10, 0}, 0});
    for (const Draw& d : draws) {
        addSmoke(d.added);
        sys.Update(0.1f, wind, {0, 0, 1}, d.eye);
        // The reference copies the update's list and fully sorts it before SortForDraw reorders
        // sortList in place.
        std::vector<bbdSortEntry> full(sys.sortList, sys.sortList + sys.sortCount);
        std::sort(full.begin(), full.end(),
                  [](const bbdSortEntry& x, const bbdSortEntry& y) { return compareBbdDistance(x, y) < 0; });
        std::set<std::uint32_t> listed;
        for (const bbdSortEntry& e : full)
            listed.insert(e.slot);
        sys.SortForDraw();
        ASSERT_EQ(sys.sortCount, full.size()) << d.what;
        std::set<std::uint32_t> sorted;
        for (std::uint32_t i = 0; i < sys.sortCount; ++i) {
            const bbdSortEntry& e = sys.sortList[i];
            // Keys must match place by place. Each entry's vertex region is renumbered in draw
            // order, four vertices per place.
            EXPECT_EQ(e.key, full[i].key) << d.what << ", place " << i;
            EXPECT_EQ(e.vertexBase, 4 * i);
            sorted.insert(e.slot);
        }
        // The sorted list must hold exactly the slots the update listed, none lost and none
        // repeated.
        EXPECT_EQ(sorted, listed) << d.what;
    }
    EXPECT_GT(sys.capacity, 512u) << "the arrays grew between two draws";
}

TEST_F(BbdSystemTest, GrowthDoublesLogsAndKeepsBillboards) {
    sysFiles.initFolders(testsupport::makeScratchSubfolder("bbdgrow"));
    cBbdSystem sys(0);
    // 1024 adds fill the initial capacity exactly. grown is reset to 0 so only the next growth is
    // counted.
    for (int i = 0; i < 1024; ++i)
        sys.Add({float(i), 5, 0}, {}, {1, 100, 0}, 6, 0);
    EXPECT_EQ(sys.capacity, 1024u);
    sys.grown = 0;
    // The 1025th add takes slot 1024, doubles the capacity and keeps the existing billboards, as
    // slot 700 shows.
    EXPECT_EQ(sys.Add({-1, 5, 0}, {}, {1, 100, 0}, 6, 0), 1024);
    EXPECT_EQ(sys.capacity, 2048u);
    EXPECT_EQ(sys.grown, 1);
    EXPECT_EQ(sys.billboards[700].position.x, 700.0f);
    // The system built with 2 grows the same way after 1025 markers, and logs it under bbdCountH.
    cBbdSystem markers(2);
    for (int i = 0; i < 1025; ++i)
        markers.AddAt({0, 0, 0}, 1, 45);
    EXPECT_EQ(markers.capacity, 2048u);
    const std::string log = testsupport::readWholeFile(sysFiles.logFilePath);
    EXPECT_NE(log.find("bbdCount upped to 2048"), std::string::npos);
    EXPECT_NE(log.find("bbdCountH upped to 2048"), std::string::npos);
    // Every vertex region belongs to one sort entry after growing.
    std::set<std::uint32_t> bases;
    // After growing, the 2048 sort entries hold 2048 distinct vertex bases, so no two entries
    // share a region.
    for (std::uint32_t i = 0; i < sys.capacity; ++i)
        bases.insert(sys.sortList[i].vertexBase);
    EXPECT_EQ(bases.size(), 2048u);
}

TEST_F(BbdSystemTest, ShiftMovesEveryLiveBillboardAndRotationWraps) {
    cBbdSystem sys(0);
    const int a = sys.Add({10, 5, 10}, {}, {1, 100, 0}, 6, 0);
    // Started after the last update, but shifted all the same.
    sys.Shift({-9260, 0, 0});
    // 10 + (-9260) = -9250.
    EXPECT_FLOAT_EQ(sys.billboards[a].position.x, -9250);
    sys.Clear();
    EXPECT_EQ(sys.billboards[a].kind, 0);

    // Kind 15 never expires, so the same slot can be updated repeatedly.
    const int m = sys.Add({0, 0, 0}, {}, {1, 0, 0}, 15, 0);
    for (float r : {3.2f, -3.2f, 40.0f}) {
        sys.billboards[m].rotation = r;
        sys.Update(0.001f, {}, {0, 0, 1}, eye);
        const float got = sys.billboards[m].rotation;
        // The update wraps rotation into [-pi, pi] while keeping it equal modulo 2·pi: 40 becomes
        // about 40 - 6·2·pi ≈ 2.30.
        EXPECT_LE(std::fabs(got), kPi + 1e-5f) << r;
        EXPECT_NEAR(std::remainder(got - r, 2 * kPi), 0, 1e-4f) << r;
    }
}
