// The ship hit tests that need no model: sorting of the hit records, ships that are out of the battle or
// have no model, and hull shapes (the data set's Mikasa) crossing each other.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <vector>

#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"
#include "tests/ships/ShipsTestSupport.h"

namespace dx = plat::dx;

namespace {

std::vector<float> distancesOf(const cHitList& list) {
    std::vector<float> d;
    for (int i = 0; i < list.count; ++i)
        d.push_back(list[i].distance);
    return d;
}

// A slot with the hull shape of the data set's Mikasa, at the origin.
std::unique_ptr<cGameOneUnitData> shapedSlot() {
    const std::string main = TESSARIN_MAIN_DIR;
    shipstest::mainFolder();
    static const bool loaded =
        weaponLib.LoadData(main + "data/") && deviceLib.LoadDevices(main + "data/devices.dat");
    (void)loaded;
    sysFiles.dataFolder = main + "data/";
    auto u = std::make_unique<cGameOneUnitData>();
    u->shipFileName = "Mikasa";
    u->nameId = 0;
    const float ammunition[5] = {};
    u->initFromTechData("Mikasa", ammunition);
    shipstest::mainFolder();
    return u;
}

} // namespace

TEST(ShipHits, SortPutsTheNearestFirstAndDropsOnlyTheFarthestBeyondTenKilometres) {
    struct Case {
        std::vector<float> in, out;
    };
    const Case cases[] = {
        {{5, 20000, 3, 15000}, {3, 5, 15000}},
        {{9000, 3, 10000}, {3, 9000, 10000}},
        {{20000}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        cHitList list;
        for (float d : c.in) {
            hitRecord r;
            r.distance = d;
            list.add(&r);
        }
        cGameOneUnitData::sortHits(list);
        EXPECT_EQ(distancesOf(list), c.out) << c.in.size();
    }
}

TEST(ShipHits, AShipOutOfTheBattleOrWithoutModelIsNeverHit) {
    shipstest::mainFolder();
    cGameOneUnitData u;
    hitRecord kept;
    kept.distance = 7;
    cHitList out;
    out.add(&kept);
    u.hitLists[2].add(&kept);
    const float length = 100;
    const dx::Vector3 start(0, 0, -10), direction(0, 0, 1);
    const bool flag = false, set = true;
    dx::Vector3 push(1, 2, 3);
    for (const std::uint8_t active : {std::uint8_t(0), std::uint8_t(1)}) {
        u.active = active;
        EXPECT_FALSE(u.intersectRay(&length, &direction, &start, &out, &flag, &flag)) << int(active);
        EXPECT_FALSE(u.intersectRayParts(&length, &direction, &start, &out, &set, &flag, &flag))
            << int(active);
        EXPECT_FALSE(u.isPointInHullBox(&start, &push));
    }
    EXPECT_EQ(distancesOf(out), std::vector<float>{7});
    EXPECT_EQ(u.hitLists[2].count, 1) << "the scratch lists are left alone";
    EXPECT_EQ(push, dx::Vector3(1, 2, 3));
    // A hole on a ship without model goes nowhere.
    const float size = 1;
    const std::uint8_t kind = 0;
    u.addHole(&start, &direction, &size, &kind);
}

// One edge of this ship meets the other's deck: the contact holds that point, its face normal and the
// edge's end behind the face, count 1. Each further hit is averaged with what is stored, in edge order.
TEST(ShipHits, HullContactPointsAreAveragedHitByHit) {
    shipstest::mainFolder();
    auto other = shapedSlot();
    auto self = shapedSlot();
    const float H = other->hullShape.vertices[0].y;
    // Every edge is made a point except the ones under test.
    for (int e = 0; e < 42; ++e)
        self->hullShape.edges[e][0] = self->hullShape.edges[e][1] = 15;
    self->hullShape.vertices[15] = {0, 50, 0};
    struct Segment {
        dx::Vector3 a, b, crossing;
    };
    const Segment segments[] = {
        {{0, H + 2, 1}, {0, H, 1}, {0, H, 1}},              // ends on the deck
        {{1, H + 1, 2}, {1, H - 1, 2}, {1, H, 2}},          // through the deck
        {{-1, H + 1, -3}, {-1, H - 0.5f, -3}, {-1, H, -3}}, // through the deck
    };
    unitHullContact contact;
    dx::Vector3 expected;
    for (int n = 0; n < 3; ++n) {
        self->hullShape.vertices[2 * n] = segments[n].a;
        self->hullShape.vertices[2 * n + 1] = segments[n].b;
        self->hullShape.edges[n][0] = std::uint16_t(2 * n);
        self->hullShape.edges[n][1] = std::uint16_t(2 * n + 1);
        contact = unitHullContact();
        EXPECT_TRUE(self->checkHullCollision(*other, contact));
        EXPECT_EQ(contact.count, n + 1);
        expected = n == 0 ? segments[0].crossing : (expected + segments[n].crossing) * 0.5f;
        EXPECT_NEAR(contact.point.x, expected.x, 1e-4f) << n;
        EXPECT_NEAR(contact.point.y, expected.y, 1e-4f) << n;
        EXPECT_NEAR(contact.point.z, expected.z, 1e-4f) << n;
        // The deck's faces all look up; the far ends of the edges are the ones below the deck.
        EXPECT_NEAR(std::fabs(contact.normal.y), 1.0f, 1e-5f);
        if (n == 0) {
            EXPECT_EQ(contact.edgeEnd, segments[0].b) << "the end on the deck";
        }
    }
    EXPECT_NEAR(contact.edgeEnd.y, ((H + H - 1) * 0.5f + H - 0.5f) * 0.5f, 1e-4f);
}

// Whole hull shapes: one pushed into the other's side crosses it, in either order; apart they do not,
// and the contact record is left as it was.
TEST(ShipHits, HullShapesCrossOnlyWhenTheyOverlap) {
    shipstest::mainFolder();
    auto a = shapedSlot();
    auto b = shapedSlot();
    const float B = a->physics.halfBeam;
    struct Case {
        float offset;
        bool crossing;
    };
    for (const Case c : {Case{B * 0.5f, true}, Case{B * 6.0f, false}}) {
        // b lies across a's starboard side, its bow pointing at a and its stem at x = offset.
        const dx::Matrix m =
            dx::MatrixRotationY(-1.5707963f) * dx::MatrixTranslation(c.offset + a->physics.halfLength, 0, 0);
        for (int i = 0; i < 16; ++i)
            b->hullShape.vertices[i] = dx::Vec3TransformCoord(b->hullShape.templateVertices[i], m);
        unitHullContact ab, ba;
        ab.count = ba.count = 0;
        const bool crossAB = a->checkHullCollision(*b, ab), crossBA = b->checkHullCollision(*a, ba);
        EXPECT_EQ(crossAB || crossBA, c.crossing) << c.offset;
        if (!c.crossing) {
            EXPECT_EQ(ab.count + ba.count, 0);
            EXPECT_EQ(ab.point, dx::Vector3(0, 0, 0));
            continue;
        }
        // The bow is inside a's side: the contact lies on a's starboard side within the overlap.
        const unitHullContact& found = crossBA ? ba : ab;
        EXPECT_GT(found.count, 0);
        EXPECT_GT(found.point.x, 0.0f);
        EXPECT_LT(found.point.x, B + 1e-3f);
    }
}
