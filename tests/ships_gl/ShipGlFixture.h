// The GL ship tests' set-up: a device, the main folder's models, effects and catalogues, ships built on the
// device from a type of the data set or from a fixture type written to the scratch data folder, and the
// pictures drawn.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ships/cGameOneUnitData.h"
#include "content/src/ShipTechEncoding.h"
#include "tests/engine/EngineTestDevice.h"

namespace shipsgltest {

struct Pixel {
    int r, g, b;
};

class ShipGlFixture : public ::testing::Test {
  protected:
    // A device of the given back buffer; the scratch sub-folder of the given name holds the system's
    // folders, its data folder the fixture types.
    ShipGlFixture(int width, int height, std::string scratchName);
    void SetUp() override;
    void TearDown() override;

    // The fixture type's technical data, written to the data folder.
    void writeType(const std::string& type, const content::json& source);
    // The type built into the ship on the device, every device at full strength.
    cGameOneUnitData& loadShip(cGameOneUnitData& u, const std::string& type);
    // The back buffer's pixels, row by row from the top.
    std::vector<Pixel> readBack();
    // Saved as name.png in the current test's folder under the build's screenshots folder.
    void save(const std::vector<Pixel>& px, const std::string& name);

    std::unique_ptr<enginetest::TestDevice> testDevice;
    plat::gfx::Device* device = nullptr;

  private:
    int width, height;
    std::string scratchName;
};

} // namespace shipsgltest
