// The texture library, the material library and the buffer pools: sharing and reference counts, the
// folder search and the "green.tga" stand-in, damaged files, stale handles, full tables, paint schemes,
// and the pools used from two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "GfxTestDevice.h"
#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/cDynBufferPool.h"
#include "common/engine/libMeshMaterial.h"
#include "common/engine/libTex.h"
#include "platform/base/Paths.h"
#include "platform/gfx/Buffers.h"
#include "platform/gfx/Texture.h"
#include "tests/support/TestSupport.h"

using namespace plat::gfx;

namespace {

// A 2 x 2 uncompressed TGA: 24-bit opaque, or 32-bit with alpha.
std::string tga(bool alpha) {
    std::string b(18, '\0');
    b[2] = 2;
    b[12] = 2;
    b[14] = 2;
    b[16] = char(alpha ? 32 : 24);
    b[17] = char(alpha ? 0x28 : 0x20);
    for (int i = 0; i < 4; ++i) {
        b += "\x10\x20\x30";
        // The first pixel has alpha 0 and the other three have 255, so the 32-bit file carries
        // real transparency.
        if (alpha) b += char(i == 0 ? 0 : 255);
    }
    return b;
}

class TextureLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        root = testsupport::makeScratchSubfolder("texlib");
        // TearDown restores the folders by index, so this order must match the six assignments
        // there.
        saved = {sysFiles.unitTexturesFolder, sysFiles.weaponTexturesFolder, sysFiles.commonTexturesFolder,
                 sysFiles.uiTexturesFolder,   sysFiles.seaDataFolder,        sysFiles.relifsFolder};
        sysFiles.unitTexturesFolder = root + "units/";
        sysFiles.weaponTexturesFolder = root + "weapons/";
        sysFiles.commonTexturesFolder = root + "common/";
        sysFiles.uiTexturesFolder = std::string(TESSARIN_MAIN_DIR) + "models/UI/textures/";
        sysFiles.seaDataFolder = root + "sea/";
        sysFiles.relifsFolder = root + "relief/";
        for (const char* f : {"units/", "weapons/", "common/", "sea/", "relief/"})
            plat::createFolder(root + f);
        // Low detail is off, so map requests load unless a test turns it on.
        UseLowLOD = 0;
    }
    void TearDown() override {
        // The model folder is cleared so that the next test gets the game's folder rules.
        texLib.setModelFolder("");
        texLib.Reset();
        meshMaterialLib.Clear();
        sysFiles.unitTexturesFolder = saved[0];
        sysFiles.weaponTexturesFolder = saved[1];
        sysFiles.commonTexturesFolder = saved[2];
        sysFiles.uiTexturesFolder = saved[3];
        sysFiles.seaDataFolder = saved[4];
        sysFiles.relifsFolder = saved[5];
        UseLowLOD = 0;
    }
    void file(const std::string& folder, const std::string& name, bool alpha = false) {
        testsupport::writeWholeFile(root + folder + name, tga(alpha));
    }
    int add(const char* name, int kind = 0, int role = 0, bool noFallback = false, bool managed = true,
            int mips = 0) {
        // The handle starts at -7, so a failed AddTex shows up as -1 written back, not as an
        // untouched value.
        int h = -7;
        texLib.AddTex(nullptr, name, h, kind, role, noFallback, managed, mips);
        return h;
    }

    std::string root;
    std::vector<std::string> saved;
};

} // namespace

TEST_F(TextureLibrary, SharesByNameKindMipsAndPool) {
    file("units/", "hull.tga");
    file("units/", "deck.tga");
    // Names are matched without regard to case, and a "textures" prefix with either slash is
    // dropped before matching.
    const int a = add("Hull.TGA");
    ASSERT_GE(a, 0);
    EXPECT_EQ(add("hull.tga"), a);
    // A repeated request returns the same handle and adds one reference.
    EXPECT_EQ(texLib.referencesOf(a), 2);
    EXPECT_EQ(add("textures\\deck.tga"), add("deck.tga"));
    EXPECT_EQ(texLib.getItem(add("textures/deck.tga"))->name, "deck.tga");
    // Another folder kind, mip request or pool is another slot.
    EXPECT_NE(add("hull.tga", 5), a);
    EXPECT_NE(add("hull.tga", 0, 0, false, true, 2), a);
    EXPECT_NE(add("hull.tga", 0, 0, false, false), a);
    EXPECT_NE(texLib.getTexture(a), nullptr);
    int h1 = a, h2 = a;
    // Release sets the caller's handle to -1; the texture stays until the last reference goes.
    texLib.Release(h1);
    EXPECT_EQ(h1, -1);
    EXPECT_NE(texLib.getTexture(a), nullptr);
    texLib.Release(h2);
    EXPECT_EQ(texLib.getTexture(a), nullptr);
    EXPECT_EQ(texLib.getTexture(-1), nullptr);
    // A handle equal to the used count lies past the table's end, so it gives null.
    EXPECT_EQ(texLib.getTexture(int(texLib.usedCount())), nullptr);
}

TEST_F(TextureLibrary, SearchesTheKindsFoldersAndFallsBackToTheStandIn) {
    file("units/", "only_unit.tga");
    // Kind 1 looks in the weapon textures, then the unit textures.
    EXPECT_GE(add("only_unit.tga", 1), 0);
    // A missing plain texture becomes "green.tga" of the UI textures, with success.
    int h = -7;
    EXPECT_EQ(texLib.AddTex(nullptr, "foo.tga", h, 0, 0, false, true, 0), plat::S_OK);
    ASSERT_GE(h, 0);
    EXPECT_EQ(texLib.getItem(h)->name, "green.tga");
    EXPECT_EQ(texLib.getItem(h)->kind, 3);
    EXPECT_FALSE(texLib.hasAlpha(h));
    int standIn = h;
    // With the no-fallback flag, for maps and for cube textures it fails instead.
    EXPECT_EQ(texLib.AddTex(nullptr, "foo.tga", h, 0, 0, true, true, 0), plat::E_FAIL);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(add("foo.tga", 0, 1), -1);
    EXPECT_EQ(add("foo.dds", 0, 4), -1);
    // Without a stand-in the request fails, and does not loop.
    texLib.Release(standIn);
    sysFiles.uiTexturesFolder = root + "common/";
    EXPECT_EQ(add("bar.tga"), -1);
}

// The model viewer's folder kind 8: the loaded model's folder, the "textures" folder beside it, then the
// common textures; without a model folder (the game) kind 8 is the relief folder.
TEST_F(TextureLibrary, ModelViewerFindsTexturesBesideTheLoadedModel) {
    for (const char* f : {"ship/models/", "ship/textures/"})
        plat::createFolder(root + f);
    file("ship/models/", "beside.tga");
    file("ship/textures/", "paint.tga");
    file("common/", "shared.tga");
    file("relief/", "rock.tga");
    struct FolderCase {
        const char* name;
        const char* folder; // where it is found; null: nowhere
    };
    const FolderCase cases[] = {
        {"beside.tga", "ship/models/"},
        {"paint.tga", "ship/textures/"},
        {"shared.tga", "common/"},
        {"rock.tga", nullptr},
    };
    // The folder is given without a trailing slash; getModelFolder returns it with one added.
    texLib.setModelFolder(root + "ship/models");
    EXPECT_EQ(texLib.getModelFolder(), root + "ship/models/");
    for (const auto& c : cases) {
        int h = -7;
        const plat::HRESULT hr = texLib.AddTex(nullptr, c.name, h, 8, 0, true, true, 0);
        if (!c.folder) {
            EXPECT_EQ(hr, plat::E_FAIL) << c.name;
            continue;
        }
        ASSERT_GE(h, 0) << c.name;
        EXPECT_EQ(texLib.getItem(h)->path, "") << "managed textures keep no path";
        texLib.Release(h);
        // The unmanaged pool is another slot; those textures record the file they were loaded
        // from.
        ASSERT_GE(add(c.name, 8, 0, true, false), 0) << c.name;
        // This second request shares the slot from the line above, so the path checked is the one
        // recorded by the first load.
        EXPECT_EQ(texLib.getItem(add(c.name, 8, 0, true, false))->path, root + c.folder + c.name);
    }
    // The game's library: kind 8 is the relief folder, then the UI textures.
    texLib.setModelFolder("");
    EXPECT_GE(add("rock.tga", 8, 0, true), 0);
    // "paint.tga" exists only under ship/textures, which the game's library does not search.
    EXPECT_EQ(add("paint.tga", 8, 0, true), -1);
}

TEST_F(TextureLibrary, MapsDeriveTheirNamesAndLowDetailSkipsThem) {
    file("units/", "deck.tga");
    file("units/", "deckn.tga");
    const int n = add("deck.tga", 0, 1);
    ASSERT_GE(n, 0);
    // Role 1 loads the name with "n" added before the extension, so "deck.tga" becomes
    // "deckn.tga".
    EXPECT_EQ(texLib.getItem(n)->name, "deckn.tga");
    EXPECT_EQ(add("deck.tga", 0, 2), -1); // no decks.tga
    UseLowLOD = 1;
    // With low detail on, map requests are refused, while the plain texture of the same name still
    // loads.
    EXPECT_EQ(add("deck.tga", 0, 1), -1);
    EXPECT_GE(add("deck.tga"), 0);
}

TEST_F(TextureLibrary, AlphaFlagsFollowTheFormatAndTheNamedExceptions) {
    struct AlphaCase {
        const char* name;
        int kind;
        bool alpha, cutout;
    };
    // Only the 32-bit files report alpha. "rigginga.tga" is a cutout under kind 2 but not kind 0,
    // and "state_fld" and "armor" stay blended under kind 2.
    const AlphaCase cases[] = {
        {"plain.tga", 0, false, false},  {"sail.tga", 2, true, true},       {"rigginga.tga", 0, true, false},
        {"rigginga.tga", 2, true, true}, {"state_fld.tga", 2, true, false}, {"armor.tga", 2, true, false},
    };
    file("units/", "plain.tga");
    for (const char* n : {"sail.tga", "rigginga.tga", "state_fld.tga", "armor.tga"}) {
        // Each alpha file is written to both folders, so requests of kind 0 and kind 2 both find
        // it.
        file("units/", n, true);
        file("common/", n, true);
    }
    for (const auto& c : cases) {
        const int h = add(c.name, c.kind);
        ASSERT_GE(h, 0) << c.name;
        EXPECT_EQ(texLib.hasAlpha(h), c.alpha) << c.name;
        EXPECT_EQ(texLib.isAlphaCutout(h), c.cutout) << c.name << " kind " << c.kind;
    }
    // The model viewer's library cuts out a stem ending in "a" too; the named textures stay blended.
    file("units/", "canvasa.tga", true);
    file("units/", "state_bbx.tga", true);
    // The model folder does not exist on disk; setting it only switches the library to the
    // viewer's alpha rules, and kind 0 still finds the files in the unit folder.
    texLib.setModelFolder(root + "ship/models");
    const int canvas = add("canvasa.tga", 0), state = add("state_bbx.tga", 0);
    ASSERT_GE(canvas, 0);
    ASSERT_GE(state, 0);
    EXPECT_TRUE(texLib.isAlphaCutout(canvas));
    EXPECT_FALSE(texLib.isAlphaCutout(state));
}

TEST_F(TextureLibrary, DamagedFileFailsAndKeepsNoSlot) {
    testsupport::writeWholeFile(root + "units/broken.tga",
                                std::string("\0\0\2\0\0\0\0\0\0\0\0\0\xff\x7f\xff\x7f\x20\x20", 18));
    const std::uint32_t before = texLib.usedCount();
    int h = -7;
    EXPECT_EQ(texLib.AddTex(nullptr, "broken.tga", h, 0, 0, false, true, 0), plat::E_FAIL);
    EXPECT_EQ(h, -1);
    file("units/", "good.tga");
    const int g = add("good.tga");
    EXPECT_GE(g, 0);
    // The failed load leaves no slot behind, so the successful add grows the used count by at most
    // one.
    EXPECT_LE(texLib.usedCount(), before + 1); // the failed load's slot was taken again
}

TEST_F(TextureLibrary, StaleAndForeignHandlesFreeNothing) {
    file("units/", "a.tga");
    file("units/", "b.tga");
    int a = add("a.tga");
    const int stale = a;
    texLib.Release(a);
    int b = add("b.tga"); // takes the freed slot
    ASSERT_GE(b, 0);
    int again = stale;
    // Releasing the stale handle clears the caller's copy but leaves the new occupant's count
    // untouched, so a handle names more than its slot index.
    texLib.Release(again);
    EXPECT_EQ(again, -1);
    EXPECT_EQ(texLib.referencesOf(b), 1);
    EXPECT_NE(texLib.getTexture(b), nullptr);
    EXPECT_EQ(texLib.getTexture(stale), nullptr);
    // Negative, far out of range and huge handles are each reset to -1 and give no item.
    for (int bad : {-2, -5, -2049, 1 << 30}) {
        int h = bad;
        texLib.Release(h);
        EXPECT_EQ(h, -1);
        EXPECT_EQ(texLib.getItem(bad), nullptr);
    }
    EXPECT_EQ(texLib.referencesOf(b), 1);
    // After the library is emptied, an old handle cannot release the slot's next occupant.
    texLib.Reset();
    int c = add("a.tga");
    int old = b;
    texLib.Release(old);
    // The new texture may sit in b's old slot, yet the old handle frees nothing.
    EXPECT_EQ(texLib.referencesOf(c), 1);
}

TEST_F(TextureLibrary, AFullTableRefusesUntilASlotIsFreed) {
    file("units/", "t.tga");
    std::vector<int> handles;
    // One file under 2048 mip requests fills every slot.
    for (int m = 1; m <= libTex::kSlots; ++m) {
        handles.push_back(add("t.tga", 0, 0, false, true, m));
        ASSERT_GE(handles.back(), 0) << m;
    }
    EXPECT_EQ(add("t.tga", 0, 0, false, true, libTex::kSlots + 1), -1);
    // handles[100] is the hundred-and-first slot filled.
    texLib.Release(handles[100]);
    const int reused = add("t.tga", 0, 0, false, true, libTex::kSlots + 1);
    ASSERT_GE(reused, 0);
    // The reused handle is 100 plus a multiple of kSlots, which is how a handle to a reused slot
    // differs from the stale one.
    EXPECT_EQ(reused % libTex::kSlots, 100);
}

TEST_F(TextureLibrary, MaterialsShareTexturesAndResolvePaintSchemes) {
    struct SchemeCase {
        const char* name;
        int scheme;
        std::vector<std::string> tried;
        const char* base;
    };
    // The requested scheme is tried first, then c0 to c5 skipping it, then the name itself. An
    // "_lN" suffix keeps the "_cN" in front of it, as in hull_c3_l1.tga, and an existing "_cN" is
    // removed to give the base, so "hull_c1.tga" has the base "hull.tga".
    const SchemeCase cases[] = {
        {"hull_l1.tga",
         3,
         {"hull_c3_l1.tga", "hull_c0_l1.tga", "hull_c1_l1.tga", "hull_c2_l1.tga", "hull_c4_l1.tga",
          "hull_c5_l1.tga", "hull_l1.tga"},
         "hull_l1.tga"},
        {"hull_c1.tga",
         2,
         {"hull_c2.tga", "hull_c0.tga", "hull_c1.tga", "hull_c3.tga", "hull_c4.tga", "hull_c5.tga",
          "hull_c1.tga"},
         "hull.tga"},
        {"_cabin.tga",
         0,
         {"_cabin_c0.tga", "_cabin_c1.tga", "_cabin_c2.tga", "_cabin_c3.tga", "_cabin_c4.tga",
          "_cabin_c5.tga", "_cabin.tga"},
         "_cabin.tga"},
    };
    for (const auto& c : cases) {
        std::string base;
        EXPECT_EQ(schemeTextureNames(c.name, c.scheme, base), c.tried) << c.name;
        EXPECT_EQ(base, c.base) << c.name;
    }

    file("units/", "hull_c0_l1.tga");
    file("units/", "hull_l1n.tga");
    Material9 colours{};
    colours.Diffuse = {1, 1, 1, 1};
    // Scheme 3 finds only hull_c0_l1.tga on disk, which becomes the loaded file, while the
    // requested name is kept as the record's name.
    const int m = meshMaterialLib.Add(nullptr, 2, colours, "hull_l1.tga", 3, 0);
    ASSERT_GE(m, 0);
    const gameMeshMaterial& rec = meshMaterialLib.getItem(m);
    EXPECT_EQ(rec.fileName, "hull_c0_l1.tga");
    EXPECT_EQ(rec.name, "hull_l1.tga");
    // The normal map takes its name from the base, "hull_l1" plus "n", which exists; no specular
    // file exists, so that handle is -1.
    EXPECT_GE(rec.normalTexture, 0);
    EXPECT_EQ(rec.specularTexture, -1);
    // The diffuse alpha is 1 and the texture is opaque, giving kind 0.
    EXPECT_EQ(rec.transparencyKind, 0);
    // A second ship of the class shares the record and its textures.
    int m2 = meshMaterialLib.Add(nullptr, 2, colours, "hull_l1.tga", 3, 0);
    EXPECT_EQ(m2, m);
    const int diffuse = rec.diffuseTexture;
    // The material holds two references but its diffuse texture only one, so releasing one
    // material leaves the texture loaded.
    EXPECT_EQ(texLib.referencesOf(diffuse), 1);
    meshMaterialLib.Release(m2);
    EXPECT_EQ(m2, -1);
    EXPECT_NE(texLib.getTexture(diffuse), nullptr);
    int m1 = m;
    meshMaterialLib.Release(m1);
    // Releasing the material's last reference frees its texture too.
    EXPECT_EQ(texLib.getTexture(diffuse), nullptr);

    // With scheme -1 only the name itself is tried.
    EXPECT_EQ(meshMaterialLib.Add(nullptr, 2, colours, "hull_l1.tga", -1, 0), -1);
}

TEST_F(TextureLibrary, ColourMaterialsAndTheFallbackRecord) {
    Material9 half{};
    half.Diffuse = {0.2f, 0.3f, 0.4f, 0.5f};
    const int a = meshMaterialLib.Add(nullptr, 0, half, nullptr, -1, 0);
    const int b = meshMaterialLib.Add(nullptr, 0, half, nullptr, -1, 0);
    // Two colour-only materials with equal values share one record with two references.
    EXPECT_EQ(a, b);
    EXPECT_EQ(meshMaterialLib.getItem(a).references, 2);
    // A diffuse alpha of 0.5 gives transparency kind 2, where the textured opaque material above
    // gave 0.
    EXPECT_EQ(meshMaterialLib.getItem(a).transparencyKind, 2);
    // The fallback has no textures, so a subset drawn with it never shows slot 0's texture.
    const gameMeshMaterial& fallback = meshMaterialLib.getItem(-1);
    EXPECT_EQ(fallback.diffuseTexture, -1);
    EXPECT_EQ(fallback.normalTexture, -1);
    EXPECT_EQ(fallback.specularTexture, -1);
    EXPECT_EQ(fallback.colours.Diffuse.a, 1.0f);
    // Any index out of range returns the same fallback record.
    EXPECT_EQ(&meshMaterialLib.getItem(12345), &fallback);
    // The array grows from 256 to 512 at the 256th record.
    meshMaterialLib.Clear();
    Material9 c{};
    // Each Power value differs, so no two records are shared, and the indices run 0 to 254.
    for (int i = 0; i < 255; ++i) {
        c.Power = float(i);
        ASSERT_EQ(meshMaterialLib.Add(nullptr, 0, c, nullptr, -1, 0), i);
    }
    EXPECT_EQ(meshMaterialLib.capacity(), 256);
    c.Power = 1000;
    // This is the 256th record, and the capacity doubles to 512.
    meshMaterialLib.Add(nullptr, 0, c, nullptr, -1, 0);
    EXPECT_EQ(meshMaterialLib.capacity(), 512);
}

class BufferPool : public gfxtest::DeviceFixture {
  protected:
    void TearDown() override {
        // The pool is global, so each test empties it and the next one starts again at entry 0.
        dynBufferPool.clearDynBuffers();
        DeviceFixture::TearDown();
    }
};

TEST_F(BufferPool, HandlesAreLowestFreeEntriesAndFillsStayInBounds) {
    int h = 5;
    // A size of 0 is refused, and the handle is set to -1 even though it started at 5.
    EXPECT_FALSE(dynBufferPool.createDynVB(device, h, 0x144, 0, nullptr));
    EXPECT_EQ(h, -1);
    EXPECT_FALSE(dynBufferPool.createDynIB(device, h, 0, nullptr));
    const std::uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    int a = -1, b = -1;
    ASSERT_TRUE(dynBufferPool.createDynVB(device, a, 0x144, 16, bytes));
    EXPECT_EQ(a, 0);
    ASSERT_TRUE(dynBufferPool.createDynVB(device, b, 0x144, 16, nullptr));
    EXPECT_EQ(b, 1);
    EXPECT_EQ(dynBufferPool.getVB(a)->contents(), std::vector<std::uint8_t>(bytes, bytes + 16));
    // The arguments are handle, byte count, data and offset: 16 bytes at offset 8 would end at 24,
    // past the 16-byte buffer, so the fill is refused.
    EXPECT_FALSE(dynBufferPool.fillDynVB(a, 16, bytes, 8));
    // Four bytes from bytes + 12 go to offset 4, so byte 4 now holds 13.
    EXPECT_TRUE(dynBufferPool.fillDynVB(a, 4, bytes + 12, 4));
    EXPECT_EQ(dynBufferPool.getVB(a)->contents()[4], 13);
    // Bad handles fail the fill, and releasing them only resets the caller's copy, leaving entry a
    // in place.
    for (int bad : {-1, -3, 40000}) {
        int handle = bad;
        EXPECT_FALSE(dynBufferPool.fillDynVB(handle, 4, bytes, 0));
        dynBufferPool.releaseDynVB(handle);
        EXPECT_EQ(handle, -1);
    }
    EXPECT_NE(dynBufferPool.getVB(a), nullptr);
    dynBufferPool.releaseDynVB(a);
    EXPECT_EQ(a, -1);
    int c = -1;
    ASSERT_TRUE(dynBufferPool.createDynVB(device, c, 0x144, 8, nullptr));
    // The freed entry 0 is the lowest free one, so the next buffer gets it.
    EXPECT_EQ(c, 0);
}

TEST_F(BufferPool, AFillThatCannotLockLeavesTheEntryWithItsOwner) {
    int a = -1;
    ASSERT_TRUE(dynBufferPool.createDynVB(device, a, 0x144, 16, nullptr));
    void* p = nullptr;
    // The buffer is locked outside the pool, so the pool's own lock fails during the fill.
    ASSERT_EQ(dynBufferPool.getVB(a)->Lock(0, 0, &p, 0), plat::S_OK); // someone else holds the lock
    const std::uint8_t bytes[16] = {};
    EXPECT_FALSE(dynBufferPool.fillDynVB(a, 16, bytes, 0));
    dynBufferPool.getVB(a)->Unlock();
    EXPECT_NE(dynBufferPool.getVB(a), nullptr);
    int other = -1;
    ASSERT_TRUE(dynBufferPool.createDynVB(device, other, 0x144, 16, nullptr));
    // The failed fill neither freed the entry nor handed it to the next create.
    EXPECT_NE(other, a);
    // Once the outside lock is gone, a fill of the same entry works.
    EXPECT_TRUE(dynBufferPool.fillDynVB(a, 16, bytes, 0));
}

TEST_F(BufferPool, TwoThreadsNeverShareAnEntry) {
    // A fetch_add that finds a non-zero count means the other thread holds the same handle at the
    // same time.
    std::atomic<int> owners[64] = {};
    std::atomic<bool> clash{false};
    auto worker = [&](std::uint8_t mark) {
        for (int round = 0; round < 300; ++round) {
            int h = -1;
            if (!dynBufferPool.createDynVB(device, h, 0x144, 64, nullptr)) continue;
            if (h < 64 && owners[h].fetch_add(1) != 0) clash = true;
            std::uint8_t data[64];
            std::fill(std::begin(data), std::end(data), mark);
            dynBufferPool.fillDynVB(h, 64, data, 0);
            const auto seen = dynBufferPool.getVB(h)->contents();
            // If the two threads shared a buffer, the other thread's mark would show up in the
            // contents read back here.
            if (seen != std::vector<std::uint8_t>(std::begin(data), std::end(data))) clash = true;
            if (h < 64) owners[h].fetch_sub(1);
            dynBufferPool.releaseDynVB(h);
        }
    };
    std::thread other(worker, std::uint8_t(0xaa));
    worker(0x55);
    other.join();
    EXPECT_FALSE(clash);
    // Every entry was released by its owner, so none of the first 64 is left.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(dynBufferPool.getVB(i), nullptr);
}

class CreatedTextures : public gfxtest::DeviceFixture {
  protected:
    void TearDown() override {
        texLib.Reset();
        DeviceFixture::TearDown();
    }
};

TEST_F(CreatedTextures, TargetsDrawingSurfacesAndTheShadowCaster) {
    int a = -1, b = -1, shadow = -1, draw = -1, none = 5;
    // Names are stored lower-case, and a second target of the same name still gets its own slot.
    ASSERT_EQ(texLib.AddTexAsTarget(device, "Target_SeaReflect", 64, 32, true, a), plat::S_OK);
    ASSERT_EQ(texLib.AddTexAsTarget(device, "target_seareflect", 64, 32, true, b), plat::S_OK);
    EXPECT_NE(a, b); // each target is a slot of its own
    EXPECT_EQ(texLib.getItem(a)->name, "target_seareflect");
    EXPECT_GT(texLib.getTexture(a)->GetLevelCount(), 1u);
    EXPECT_TRUE(texLib.getTexture(a)->isRenderTarget());
    ASSERT_EQ(texLib.AddTexAsShadowCaster(device, "target_shadowcaster", 128, 128, shadow), plat::S_OK);
    // The shadow caster is a single-channel float texture of kind 6, which has no alpha.
    EXPECT_EQ(texLib.getTexture(shadow)->GetFormat(), FMT_R32F);
    EXPECT_FALSE(texLib.hasAlpha(shadow));
    EXPECT_EQ(texLib.getItem(shadow)->kind, 6);
    ASSERT_EQ(texLib.AddTexAsDraw(device, "minimap", 16, 16, POOL_MANAGED, draw), plat::S_OK);
    LockedRect lr;
    // The drawing texture in the managed pool can be locked for writing.
    EXPECT_EQ(texLib.getTexture(draw)->LockRect(0, &lr, nullptr, 0), plat::S_OK);
    texLib.getTexture(draw)->UnlockRect(0);
    // An empty name or a zero width fails, and the handle is set to -1.
    EXPECT_EQ(texLib.AddTexAsTarget(device, "", 64, 64, false, none), plat::E_FAIL);
    EXPECT_EQ(none, -1);
    EXPECT_EQ(texLib.AddTexAsTarget(device, "target_bad", 0, 64, false, none), plat::E_FAIL);
    EXPECT_EQ(none, -1);
}

namespace {

// An uncompressed 32-bit DDS cube map of 4 x 4 faces, each face filled with 0xAARRGGBB = 0xff0000ff + face.
std::string ddsCube() {
    std::string b = "DDS ";
    auto put = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b += char((v >> (8 * i)) & 0xff);
    };
    put(124);
    put(0x1 | 0x2 | 0x4 | 0x1000); // caps, height, width, pixel format
    put(4);
    put(4);
    put(16);
    put(0);
    put(1);
    for (int i = 0; i < 11; ++i)
        put(0);
    put(32);
    put(0x40 | 0x1); // RGB with alpha
    put(0);
    put(32);
    put(0x00ff0000);
    put(0x0000ff00);
    put(0x000000ff);
    put(0xff000000);
    put(0x1000 | 0x8);
    put(0x200 | 0xfc00);
    put(0);
    put(0);
    put(0);
    for (std::uint32_t face = 0; face < 6; ++face)
        for (int t = 0; t < 16; ++t)
            put(0xff0000ffu + (face << 8));
    return b;
}

} // namespace

TEST_F(TextureLibrary, CubeMapsLoadEveryFaceFromTheFile) {
    testsupport::writeWholeFile(root + "common/sky.dds", ddsCube());
    int h = -7;
    // Kind 2 with role 4 loads the file as a cube, found here in the common folder, so the
    // ordinary texture accessor gives null for this slot.
    ASSERT_EQ(texLib.AddTex(nullptr, "sky.dds", h, 2, 4, false, true, 0), plat::S_OK);
    CubeTexture* cube = texLib.getCubeTexture(h);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(texLib.getTexture(h), nullptr);
    EXPECT_EQ(texLib.getItem(h)->mipLevels, -3); // a "dds" name asks for the file's own count
    for (CubeFace f = 0; f < 6; ++f) {
        LockedRect lr;
        ASSERT_EQ(cube->LockRect(f, 0, &lr, nullptr, LOCK_READONLY), plat::S_OK);
        // Every texel of a face holds the same value, so index 5 stands for the whole face; face
        // 2, for example, must read 0xff0002ff.
        EXPECT_EQ(static_cast<const std::uint32_t*>(lr.pBits)[5], 0xff0000ffu + (f << 8)) << f;
        cube->UnlockRect(f, 0);
    }
}
