// The level of detail a hull is drawn at for its distance from the camera, per screen width and view.
#include <gtest/gtest.h>

#include "common/core/cSysFiles.h"
#include "common/engine/cGameCamera.h"
#include "common/ships/gameUnitMesh.h"
#include "tests/ships/ShipsTestSupport.h"

namespace {

namespace dx = plat::dx;

class HullLevel : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = gameCamera;
        shipstest::mainFolder();
        savedFolder = sysFiles.unitModelsFolder;
        sysFiles.unitModelsFolder = std::string(TESSARIN_MAIN_DIR) + "models/units/models/";
    }
    void TearDown() override {
        gameCamera = saved;
        sysFiles.unitModelsFolder = savedFolder;
    }

    // The level of a hull built while the screen had the given width (0: never set), seen from that far.
    static int levelAt(gameUnitMesh& hull, float distance, bool telescope) {
        const dx::Vector3 at(1200, 0, -300);
        hull.placement = dx::MatrixTranslation(at.x, at.y, at.z);
        hull.centre = at;
        gameCamera.binocularMode = telescope ? 1 : 0;
        gameCamera.SetView(at + dx::Vector3(0.6f * distance, 0, 0.8f * distance), at, {0, 1, 0});
        hull.updateLod();
        return hull.lod;
    }

    cGameCamera saved;
    std::string savedFolder;
};

struct LevelCase {
    float distance; // metres
    bool telescope;
    int level;
};

struct HullCase {
    const char* model;
    std::uint32_t width; // 0: no screen size set
    std::vector<LevelCase> levels;
};

// The battleship is 147 m across its box and the destroyer 65 m. At width 1600 the battleship turns to
// level 2 at 571 m and level 3 at 2.3 km (through the telescope 7.9 km and 32 km), the destroyer at 254 m
// and 1 km (3.5 km and 14 km); at width 800 at half these distances.
const HullCase kHulls[] = {
    {"mikasa",
     1600,
     {{10, false, 1},
      {400, false, 1},
      {800, false, 2},
      {1600, false, 2},
      {3200, false, 3},
      {6400, false, 3},
      {20000, false, 3},
      {5000, true, 1},
      {12000, true, 2},
      {20000, true, 2}}},
    {"mikasa", 800, {{200, false, 1}, {400, false, 2}, {800, false, 2}, {1600, false, 3}, {6400, true, 2}}},
    {"buyny",
     1600,
     {{10, false, 1},
      {150, false, 1},
      {400, false, 2},
      {700, false, 2},
      {1600, false, 3},
      {6400, false, 3},
      {2000, true, 1},
      {6400, true, 2},
      {20000, true, 3}}},
    {"buyny", 800, {{80, false, 1}, {200, false, 2}, {350, false, 2}, {800, false, 3}, {10000, true, 3}}},
    // No screen size yet: no distance is measured and the hull keeps its finest level, never the coarsest.
    {"mikasa", 0, {{10, false, 1}, {6400, false, 1}, {20000, true, 1}}},
};

TEST_F(HullLevel, LevelPerDistanceScreenWidthAndView) {
    for (const HullCase& c : kHulls) {
        gameCamera.screenWidth = 0;
        if (c.width) gameCamera.SetScreenSize(c.width, c.width * 9 / 16);
        gameUnitMesh hull;
        ASSERT_EQ(hull.Create(nullptr, c.model, 0), plat::S_OK) << c.model;
        for (const LevelCase& l : c.levels)
            EXPECT_EQ(levelAt(hull, l.distance, l.telescope), l.level)
                << c.model << " width " << c.width << " at " << l.distance << " m"
                << (l.telescope ? " through the telescope" : "");
    }
}

} // namespace
