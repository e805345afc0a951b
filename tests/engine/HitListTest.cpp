// The hit list's growth and removal, the grid builders, the two intersection tests and screenshot names.
#include "common/engine/cHitList.h"
#include "common/engine/geometryHelpers.h"
#include "common/engine/screenshot.h"
#include "platform/dx/Image.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace plat::dx;

namespace {

// Only the distance is set; the tests use it as a tag that shows which record ended up in which
// slot after growth, append and removal.
hitRecord hitAt(float distance) {
    hitRecord r;
    r.distance = distance;
    return r;
}

} // namespace

TEST(HitList, NewRecordAndGrowth) {
    cHitList list;
    // A new list owns no storage yet, and its record member starts at the values checked here.
    EXPECT_EQ(list.record.frameType, 9);
    EXPECT_EQ(list.record.compartmentKind, 19);
    EXPECT_EQ(list.record.mergedGroup, 19);
    EXPECT_EQ(list.record.linkNumber, -1);
    EXPECT_EQ(list.record.shipIndex, -1);
    EXPECT_EQ(list.capacity, 0);

    // Growth happens when count + 1 reaches the capacity: the first add, then the 128th record.
    for (int i = 0; i < 127; ++i) {
        hitRecord r = hitAt(float(i));
        list.add(&r);
    }
    // The first add grew the capacity from 0 to 128; later adds up to count 127 fit, because 126 +
    // 1 stays below 128.
    EXPECT_EQ(list.capacity, 128);
    // The 128th record meets count 127 + 1 = 128, so the capacity grows by another 128 to 256, and
    // all earlier records keep their distances.
    hitRecord r = hitAt(127);
    list.add(&r);
    EXPECT_EQ(list.capacity, 256);
    ASSERT_EQ(list.count, 128);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(list[i].distance, float(i));
    // A null record is ignored and the count stays at 128.
    list.add(nullptr);
    EXPECT_EQ(list.count, 128);
    // A record of the list itself survives the growth it causes.
    cHitList small(2);
    hitRecord first = hitAt(5);
    small.add(&first);
    // The argument points into the list's own storage, and 1 + 1 reaches the capacity of 2, so the
    // list grows while reading it; the copy must still come out as 5.
    small.add(&small[0]);
    ASSERT_EQ(small.count, 2);
    EXPECT_EQ(small[1].distance, 5);

    // Clearing frees the storage as well as the records, so a cleared list looks like a new one.
    list.clear();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.records, nullptr);
}

TEST(HitList, AppendAndRemove) {
    // The constructor's argument sets the capacity exactly, with no rounding to 128.
    cHitList source(300);
    EXPECT_EQ(source.capacity, 300);
    for (int i = 0; i < 300; ++i) {
        hitRecord r = hitAt(float(i));
        source.add(&r);
    }
    cHitList target;
    // Appending 300 records to an empty list gives a capacity of 384, the multiple of 128 above
    // 300.
    target.append(source);
    EXPECT_EQ(target.capacity, 384);
    ASSERT_EQ(target.count, 300);
    EXPECT_EQ(target[299].distance, 299);
    hitRecord extra = hitAt(-1);
    // Count 300 + 1 = 301 stays below 384, so one more add needs no growth.
    target.add(&extra);
    EXPECT_EQ(target.capacity, 384);
    EXPECT_EQ(target[300].distance, -1);
    cHitList empty;
    // An empty source adds nothing.
    target.append(empty);
    EXPECT_EQ(target.count, 301);
    // Appending a list to itself doubles it.
    cHitList twice;
    for (float d : {1.0f, 2.0f}) {
        hitRecord r = hitAt(d);
        twice.add(&r);
    }
    // Only the two records present when the call starts are copied, so the result is 1, 2, 1, 2
    // rather than a list that chases its own growth.
    twice.append(twice);
    ASSERT_EQ(twice.count, 4);
    EXPECT_EQ(twice[3].distance, 2);

    cHitList three;
    for (float d : {10.0f, 20.0f, 30.0f}) {
        hitRecord r = hitAt(d);
        three.add(&r);
    }
    // Indices below 0 or at the count (3 here) are ignored.
    three.remove(-1);
    three.remove(3);
    EXPECT_EQ(three.count, 3);
    // Removing fills the hole with the last record, so order is not kept: 10, 20, 30 becomes 30,
    // 20.
    three.remove(0);
    ASSERT_EQ(three.count, 2);
    EXPECT_EQ(three[0].distance, 30);
    EXPECT_EQ(three[1].distance, 20);
    // Removing the last index simply drops it, leaving 30.
    three.remove(1);
    ASSERT_EQ(three.count, 1);
    EXPECT_EQ(three[0].distance, 30);
}

TEST(Grids, FlatGridPositionsAndWinding) {
    std::vector<Vector3> pos;
    std::vector<uint16_t> idx;
    // The 10 by 20 extents are spread over the gaps between 2 columns (1 gap, along x) and 3 rows
    // (2 gaps, along z), centred on the given centre: x runs -5..5 and z runs -10, 0, 10.
    ASSERT_TRUE(makeGridMesh(3, 2, 10, 20, {0, 0, 0}, pos, idx, false));
    ASSERT_EQ(pos.size(), 6u);
    EXPECT_EQ(pos[0], Vector3(-5, 0, -10));
    EXPECT_EQ(pos[1], Vector3(5, 0, -10));
    EXPECT_EQ(pos[2], Vector3(-5, 0, 0));
    EXPECT_EQ(pos[5], Vector3(5, 0, 10));
    EXPECT_EQ(idx, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}));
    // The centre shifts every position, so (-5, 0, -10) plus (1, 2, 3) gives (-4, 2, -7). With the
    // last flag set, the first quad is split along the diagonal 0–3 instead of 1–2, and the second
    // quad keeps its indices.
    ASSERT_TRUE(makeGridMesh(3, 2, 10, 20, {1, 2, 3}, pos, idx, true));
    EXPECT_EQ(pos[0], Vector3(-4, 2, -7));
    EXPECT_EQ(idx, (std::vector<uint16_t>{2, 0, 3, 3, 0, 1, 2, 3, 4, 4, 3, 5}));

    // Sizes the 16-bit indices cannot reach, or without spacing, leave the lists as they were.
    struct Case {
        uint16_t rows, columns;
    };
    // 256 x 257 = 65792 vertices exceeds 16 bits, a single row leaves no gap to space, and zero
    // columns gives no quads.
    const Case refused[] = {{256, 257}, {1, 10}, {10, 0}};
    for (const auto& c : refused) {
        EXPECT_FALSE(makeGridMesh(c.rows, c.columns, 1, 1, {0, 0, 0}, pos, idx, false));
        EXPECT_EQ(pos.size(), 6u);
    }
    // 255 x 257 = 65535 vertices is the largest grid accepted, so the highest index is 65534.
    EXPECT_TRUE(makeGridMesh(255, 257, 1, 1, {0, 0, 0}, pos, idx, false)); // 65535 vertices
    EXPECT_EQ(idx.back(), 65534);
}

TEST(Grids, VerticalGridIsDoubleSided) {
    std::vector<Vector3> pos;
    std::vector<uint16_t> idx;
    // Vertices lie in the plane x = 0, starting at the origin rather than centred: the 3 columns
    // run along -z over 10 (0, -5, -10) and the 2 rows run down y over 4. Vertex 4 is row 1,
    // column 1, so it sits at (0, -4, -5).
    ASSERT_TRUE(makeVerticalGridMesh(2, 3, 10, 4, pos, idx));
    ASSERT_EQ(pos.size(), 12u);
    EXPECT_EQ(pos[0], Vector3(0, 0, 0));
    EXPECT_EQ(pos[2], Vector3(0, 0, -10));
    EXPECT_EQ(pos[4], Vector3(0, -4, -5));
    // The second side repeats the 6 positions from index 6 and uses the reversed winding shown
    // below.
    EXPECT_EQ(pos[6 + 4], pos[4]);
    EXPECT_EQ(idx, (std::vector<uint16_t>{3, 0, 4,  4,  0, 1, 4, 1, 5,  5,  1, 2, //
                                          7, 6, 10, 10, 6, 9, 8, 7, 11, 11, 7, 10}));
    // The two sides face opposite ways.
    auto faceNormal = [&](size_t t) {
        return Vec3Cross(pos[idx[t + 1]] - pos[idx[t]], pos[idx[t + 2]] - pos[idx[t]]);
    };
    EXPECT_LT(faceNormal(0).x * faceNormal(12).x, 0);
    // 2 x 182 x 181 vertices do not fit 16-bit indices: refused, lists untouched.
    EXPECT_FALSE(makeVerticalGridMesh(182, 181, 1, 1, pos, idx));
    EXPECT_EQ(pos.size(), 12u);
    EXPECT_TRUE(makeVerticalGridMesh(181, 181, 1, 1, pos, idx));
    EXPECT_EQ(pos.size(), 2u * 181 * 181);
}

TEST(Intersections, Segments2D) {
    struct Case {
        const char* name;
        Vector2 p1, p2, q1, q2;
        bool hit;
        Vector2 at;
    };
    const Case cases[] = {
        {"cross", {0, 0}, {4, 4}, {0, 4}, {4, 0}, true, {2, 2}},
        {"touching end", {0, 0}, {2, 0}, {2, 0}, {2, 5}, true, {2, 0}},
        {"collinear sharing an end", {0, 0}, {2, 0}, {2, 0}, {5, 0}, true, {2, 0}},
        {"collinear overlapping", {0, 0}, {3, 0}, {1, 0}, {5, 0}, false, {}},
        {"parallel", {0, 0}, {4, 0}, {0, 1}, {4, 1}, false, {}},
        {"apart in x", {0, 0}, {1, 1}, {2, 0}, {3, 1}, false, {}},
        {"lines cross beyond the ends", {0, 0}, {2, 2}, {3, 0}, {1.9f, 1.5f}, false, {}},
        {"T junction", {0, 0}, {4, 0}, {2, -1}, {2, 0}, true, {2, 0}},
    };
    for (const auto& c : cases) {
        // The output starts at -9 so that a hit which never writes it shows up as wrong.
        Vector2 out(-9, -9);
        // Touching ends and T junctions count as hits; collinear segments hit only when they share
        // a single end, and an overlap counts as a miss.
        EXPECT_EQ(segmentIntersect2D(c.p1, c.p2, c.q1, c.q2, out), c.hit) << c.name;
        if (c.hit) {
            EXPECT_NEAR(out.x, c.at.x, 1e-5f) << c.name;
            EXPECT_NEAR(out.y, c.at.y, 1e-5f) << c.name;
        }
    }
}

TEST(Intersections, SegmentTriangle) {
    const Vector3 v0(0, 0, 0), v1(4, 0, 0), v2(0, 4, 0); // normal +z
    struct Case {
        const char* name;
        Vector3 s0, s1;
        bool hit;
        Vector3 point, farEnd;
    };
    const Case cases[] = {
        {"through from the front", {1, 1, 5}, {1, 1, -5}, true, {1, 1, 0}, {1, 1, -5}},
        {"through from the back", {1, 1, -5}, {1, 1, 5}, true, {1, 1, 0}, {1, 1, -5}},
        {"ends on the triangle", {1, 1, 5}, {1, 1, 0}, true, {1, 1, 0}, {1, 1, 0}},
        {"on an edge", {2, 0, 1}, {2, 0, -1}, true, {2, 0, 0}, {2, 0, -1}},
        {"short of the plane", {1, 1, 5}, {1, 1, 1}, false, {}, {}},
        {"beside the triangle", {3, 3, 1}, {3, 3, -1}, false, {3, 3, 0}, {}},
        {"in the plane", {-1, 1, 0}, {5, 1, 0}, false, {}, {}},
    };
    for (const auto& c : cases) {
        // The point starts at 9 for the same reason: a hit that leaves it unwritten fails the
        // check.
        Vector3 point(9, 9, 9), normal, farEnd;
        // The normal is always the triangle's own +z, whichever side the segment comes from.
        // farEnd is the segment end behind the plane (z < 0) in either direction, or the hit point
        // itself when the segment stops on the triangle.
        EXPECT_EQ(segmentTriangleIntersect(v0, v1, v2, c.s0, c.s1, point, normal, farEnd), c.hit) << c.name;
        if (c.hit) {
            EXPECT_EQ(point, c.point) << c.name;
            EXPECT_EQ(normal, Vector3(0, 0, 1)) << c.name;
            EXPECT_EQ(farEnd, c.farEnd) << c.name;
        }
    }
    // A missed triangle still reports where the segment met its plane.
    Vector3 point, normal, farEnd;
    segmentTriangleIntersect(v0, v1, v2, {3, 3, 1}, {3, 3, -1}, point, normal, farEnd);
    EXPECT_EQ(point, Vector3(3, 3, 0));
    // Three collinear corners enclose no area, so the call reports no hit even though the segment
    // passes through their line.
    EXPECT_FALSE(segmentTriangleIntersect(v0, v1, {8, 0, 0}, {1, 0, 1}, {1, 0, -1}, point, normal, farEnd));
}

TEST(Screenshots, NamesAndFormats) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    struct Case {
        const char* prefix;
        int format;
        const char* name;
    };
    const Case cases[] = {{nullptr, 3, "scr20240131_235959.png"}, {"ingame", 1, "ingame20240131_235959.jpg"},
                          {"x", 0, "x20240131_235959.bmp"},       {"x", 2, "x20240131_235959.tga"},
                          {"x", 4, "x20240131_235959.jpg"},       {"", 8, "20240131_235959.jpg"}};
    for (const auto& c : cases)
        EXPECT_EQ(screenshotFileName("shots/", c.prefix, c.format, t), std::string("shots/") + c.name);
    EXPECT_EQ(screenshotImageFormat(4), ImageFileFormat::Jpg); // written as the extension says
}

TEST(Screenshots, TwoInOneSecondKeepBoth) {
    std::string dir = testsupport::makeScratchSubfolder("shots");
    // Two rows of 2 pixels at 4 bytes each, so each row is 8 bytes, which matches the pitch passed
    // below.
    const uint8_t rows[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // Format 3 is png. Three saves in one second would share a time stamp, yet each call must
    // return a distinct path.
    std::string first = saveScreenshotPixels(dir, "ingame", 3, 2, 2, rows, 8);
    std::string second = saveScreenshotPixels(dir, "ingame", 3, 2, 2, rows, 8);
    std::string third = saveScreenshotPixels(dir, "ingame", 3, 2, 2, rows, 8);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_NE(first, third);
    // The written content is the format the extension names.
    for (const auto& path : {first, second, third}) {
        EXPECT_EQ(path.substr(path.size() - 4), ".png");
        Image img;
        ASSERT_TRUE(loadImageFile(path, img));
        EXPECT_EQ(img.fileFormat, ImageFileFormat::Png);
        // One channel of the last pixel is read back to show that the pixels survived the round
        // trip.
        EXPECT_EQ(img.level(0, 0).bytes[4 * 3 + 2], 255);
    }
    std::string jpeg = saveScreenshotPixels(dir, "ingame", 4, 2, 2, rows, 8);
    Image img;
    ASSERT_TRUE(loadImageFile(jpeg, img));
    EXPECT_EQ(img.fileFormat, ImageFileFormat::Jpg);
    EXPECT_EQ(jpeg.substr(jpeg.size() - 4), ".jpg");
    // A missing folder or missing pixel data writes nothing and returns an empty path.
    EXPECT_EQ(saveScreenshotPixels("", "x", 3, 2, 2, rows, 8), "");
    EXPECT_EQ(saveScreenshotPixels(dir, "x", 3, 2, 2, nullptr, 8), "");
}
