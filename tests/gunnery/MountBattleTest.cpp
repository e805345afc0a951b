// Mounts as the battle loader builds them from a scenario: gun classes from the technical data, gun groups
// that stay usable through the weapon-state update, the crews' training, crew casualties that stay counted,
// and every mount owning its own model.
#include <gtest/gtest.h>

#include <new>
#include <set>

#include "common/core/uiTextTable.h"
#include "common/engine/gameModelLod.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameBattleLoader.h"
#include "common/ships/gameSide.h"
#include "common/ships/libDevice.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"
#include "tests/ships/ShipsTestSupport.h"

namespace {

const std::string kMain = TESSARIN_MAIN_DIR;

class MountBattle : public ::testing::Test {
  protected:
    void SetUp() override {
        shipstest::mainFolder();
        sysFiles.dataFolder = kMain + "data/";
        shipstest::useMainFolderModels();
        ASSERT_TRUE(weaponLib.LoadData(kMain + "data/") && deviceLib.LoadDevices(kMain + "data/devices.dat"));
        loadTextTable();
        ASSERT_TRUE(gameScenario.scnLoadDataScnFile(kMain + "scens/1904_08_10_YellowSea.scn"));
        gameSide::resetAll();
        gameBattleLoader loader(nullptr, nullptr);
        ASSERT_TRUE(loader.build(gameScenario));
    }
    void TearDown() override {
        for (cGameOneUnitData& u : gameUnits) {
            u.~cGameOneUnitData();
            new (&u) cGameOneUnitData();
        }
        gameSide::resetAll();
        sysFiles.dataFolder = shipstest::dataFolder();
    }
};

const weaponRec& weaponOf(const cUnitWeapon& w) {
    return weaponLib.getWeapon(std::uint32_t(w.weaponId));
}

TEST_F(MountBattle, GunsCarryTheirClassAndTheirGroupsStayUsable) {
    int guns = 0;
    for (int i = 0; i < unitCount; ++i) {
        cGameOneUnitData& s = gameUnits[i];
        ASSERT_TRUE(s.active) << i;
        const unitTechData& D = unitTechLib.get(s.techDataIndex);
        const cGameScenarioUnit& unit = gameScenario.units[std::size_t(i)];
        bool hasClass[3] = {};
        for (std::size_t n = 0; n < s.weapons.size(); ++n) {
            const cUnitWeapon& w = s.weapons[n];
            if (weaponOf(w).kind != 0) continue;
            ++guns;
            const std::uint8_t c = D.mounts[n].mountClass;
            const std::uint8_t expected = c == 1 ? 1 : c == 2 ? 2 : 4;
            EXPECT_EQ(w.classByte, expected) << s.name << " mount " << n;
            hasClass[expected == 1 ? 0 : expected == 2 ? 1 : 2] = true;
            // The scenario's gunnery experience trains every gun crew.
            EXPECT_FLOAT_EQ(w.crewTraining, unit.condition.experienceGn) << s.name << " mount " << n;
            EXPECT_EQ(w.manned, 1) << s.name << " mount " << n;
        }
        // A step of the battle's weapon-state update keeps every group that has guns able to fire.
        const float step = 0.1f;
        s.inView = 1;
        s.updateWeaponStates(&step);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(s.gunnery.hasGunClass[k], hasClass[k]) << s.name << " class " << k;
            EXPECT_EQ(s.gunnery.usableGunClass[k], hasClass[k]) << s.name << " class " << k;
            EXPECT_EQ(s.gunnery.gunGroupFire[k], hasClass[k]) << s.name << " class " << k;
        }
    }
    EXPECT_GT(guns, 50);
}

TEST_F(MountBattle, CasualtiesLeaveTheirPostsEmpty) {
    // The first turret with a crew of two or more, turned off its rest so its crew stands to the guns.
    cGameOneUnitData* ship = nullptr;
    cUnitWeapon* turret = nullptr;
    for (int i = 0; i < unitCount && !turret; ++i)
        for (cUnitWeapon& w : gameUnits[i].weapons)
            if (weaponOf(w).kind == 0 && w.crewSlots.size() >= 2) {
                ship = &gameUnits[i];
                turret = &w;
                break;
            }
    ASSERT_NE(turret, nullptr);
    const int crew = int(turret->crewSlots.size());
    turret->orderedTraverse = turret->restTraverse() + 0.3f;
    const float step = 0.5f;
    ship->inView = 1;
    for (int i = 0; i < 20; ++i)
        ship->updateWeaponStates(&step);
    ASSERT_EQ(turret->awayFromRest, 1);
    EXPECT_EQ(turret->crewPresent, crew);

    // A burst at one man's post: he falls, the count goes down and the next update keeps it down.
    const cUnitCrewSlot& first = turret->crewSlots[0];
    const plat::dx::Vector3 at{first.matrix[12], first.matrix[13], first.matrix[14]};
    const float strength = 1.0f;
    ship->applyCrewCasualties(&at, &strength);
    EXPECT_EQ(turret->crewSlots[0].visible, 0);
    EXPECT_EQ(turret->crewPresent, crew - 1);
    ship->updateWeaponStates(&step);
    EXPECT_EQ(turret->crewPresent, crew - 1);
    EXPECT_EQ(turret->disabled, 0);

    // The whole crew down: the mount is disabled until someone takes a post.
    for (const cUnitCrewSlot& s : turret->crewSlots) {
        const plat::dx::Vector3 p{s.matrix[12], s.matrix[13], s.matrix[14]};
        ship->applyCrewCasualties(&p, &strength);
    }
    ship->updateWeaponStates(&step);
    EXPECT_EQ(turret->crewPresent, 0);
    EXPECT_EQ(turret->disabled, 1);
}

TEST_F(MountBattle, EveryMountOwnsItsModel) {
    std::set<const gameModelLod*> models;
    int withModel = 0;
    for (int i = 0; i < unitCount; ++i)
        for (const cUnitWeapon& w : gameUnits[i].weapons) {
            if (!w.model) continue;
            ++withModel;
            EXPECT_TRUE(models.insert(w.model.get()).second) << "a model shared by two mounts";
            // The frames bound to the mount are its own model's.
            gameMeshFrame* turret = nullptr;
            ASSERT_TRUE(w.model->FindFrame(kFrameSystem, 40, 0, turret));
            EXPECT_EQ(w.turretParts[0], turret);
            for (std::size_t j = 0; j < w.barrels.size(); ++j) {
                gameMeshFrame* barrel = nullptr;
                ASSERT_TRUE(w.model->FindFrame(kFrameSystem, 41, std::int32_t(j), barrel));
                EXPECT_EQ(w.barrels[j].parts[0], barrel);
            }
            for (const cUnitCrewSlot& s : w.crewSlots) {
                gameMeshFrame* f = nullptr;
                const std::uint8_t kind = s.post >= cUnitCrew::kFirstOfficerPost ? 63 : 62;
                EXPECT_TRUE(s.post >= cUnitCrew::kFirstOfficerPost ? s.post <= 49
                                                                   : s.post >= 10 && s.post <= 25)
                    << "post " << int(s.post);
                EXPECT_TRUE(w.model->FindFrame(kFrameCtrlPoint, kind, 0, f));
            }
            // A mount's model gives the mount its own barrel length; the catalogue keeps its figure.
            EXPECT_GT(w.barrelLength, 0.0f);
            EXPECT_GT(w.health, 0.0f);
            for (const cUnitBarrel& b : w.barrels)
                EXPECT_GT(b.wearLimit, 0.0f);
        }
    EXPECT_GT(withModel, 50);
}

} // namespace
