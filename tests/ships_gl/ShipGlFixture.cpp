// The GL ship tests' set-up, shared by the drawing and the hit tests.
#include "tests/ships_gl/ShipGlFixture.h"

#include <cstdint>
#include <filesystem>
#include <utility>

#include "common/core/cSysFiles.h"
#include "common/engine/cEffect.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/effectParameters.h"
#include "common/engine/vertexDecls.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"
#include "common/ships/unitDrawState.h"
#include "platform/base/Random.h"
#include "platform/dx/Image.h"
#include "tests/engine/ScreenPixels.h"
#include "tests/ships/ShipsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace shipsgltest {

namespace {

const std::string kMain = TESSARIN_MAIN_DIR;
const float kFull[5] = {1, 1, 1, 1, 1};

} // namespace

ShipGlFixture::ShipGlFixture(int width, int height, std::string scratchName)
    : width(width), height(height), scratchName(std::move(scratchName)) {}

void ShipGlFixture::SetUp() {
    testDevice = std::make_unique<enginetest::TestDevice>(width, height);
    device = testDevice->device();
    // Skipping leaves device null, and TearDown and the derived fixtures test device before
    // touching anything, so a machine without a display skips every test cleanly.
    if (!device) GTEST_SKIP() << "no display";
    const std::string scratch = testsupport::makeScratchSubfolder(scratchName);
    // The scratch data folder must exist before initFolders points the system at it, since
    // writeType puts fixture types there.
    std::filesystem::create_directories(scratch + "data/");
    sysFiles.initFolders(scratch);
    // Set after initFolders so the effects come from the main folder, not the scratch one.
    sysFiles.effectsFolder = kMain + "effects/";
    shipstest::useMainFolderModels();
    weaponLib.LoadData(kMain + "data/");
    deviceLib.LoadDevices(kMain + "data/devices.dat");
    createVertexDecls(device);
    // Reset to a fresh state before Attach so nothing from the previous test's device carries
    // over.
    renderStates = cRenderStates();
    renderStates.Attach(device);
    effTextured.Init(device, "textured.hlsl", 0);
    effNormalMap.Init(device, "normalmap.hlsl", 0);
    lookUpParameters(effTextured, effEnsignParams);
    // Parameter lookups need the effects already initialised above.
    lookUpParameters(effNormalMap, effMainMeshParams);
    gameEnvironment.applySunAngles(200, 35);
    unitDraw = unitDrawState();
    // A fixed seed keeps the drawn pictures the same from run to run.
    plat::seedRandom(7);
}

void ShipGlFixture::TearDown() {
    if (!device) return;
    effTextured.Release();
    effNormalMap.Release();
    releaseVertexDecls();
    // The state is cleared again so the next test's SetUp attaches to a fresh one.
    renderStates = cRenderStates();
}

void ShipGlFixture::writeType(const std::string& type, const content::json& source) {
    testsupport::writeWholeFile(sysFiles.dataFolder + type + ".dtx", content::encodeShipTech(source));
}

cGameOneUnitData& ShipGlFixture::loadShip(cGameOneUnitData& u, const std::string& type) {
    // Clearing first frees the device objects of whatever ship the slot held before.
    u.Clear();
    u.shipFileName = type;
    u.nameId = 0;
    u.LoadXmodel(device, kFull);
    return u;
}

std::vector<Pixel> ShipGlFixture::readBack() {
    std::vector<Pixel> px;
    for (std::uint32_t p : enginetest::readScreen(device).px)
        px.push_back({int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)});
    return px;
}

void ShipGlFixture::save(const std::vector<Pixel>& px, const std::string& name) {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string folder = kMain + "../screenshots/" + test + "/";
    std::filesystem::create_directories(folder);
    std::vector<std::uint8_t> rgba;
    for (const Pixel& p : px)
        rgba.insert(rgba.end(), {std::uint8_t(p.r), std::uint8_t(p.g), std::uint8_t(p.b), 255});
    EXPECT_TRUE(plat::dx::saveImageFile(folder + name + ".png", plat::dx::ImageFileFormat::Png, width, height,
                                        rgba.data(), width * 4));
}

} // namespace shipsgltest
