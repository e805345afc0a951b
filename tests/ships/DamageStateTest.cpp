// The per-frame damage state: spray and smoke by speed and steam, sinking and sunk with their
// messages once each, flooded machinery, and crews wounded by a burst by distance.
#include <gtest/gtest.h>

#include <cmath>

#include "common/core/userSettings.h"
#include "common/sea/cEmtSystem.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameSide.h"
#include "common/ships/libWeapons.h"
#include "tests/ships/ShipsTestSupport.h"

namespace {

// All tests share global slot 60 of gameUnits, the shared emitter system and the history, so each
// test resets them.
constexpr int kShip = 60;

// An afloat 100 m ship of two rooms, with its spray emitters.
cGameOneUnitData& afloat() {
    // Reset the slot and its physics, because an earlier test may have left it sunk, holed or
    // holding emitters.
    cGameOneUnitData& u = gameUnits[kShip];
    u.Clear();
    u.physics = cUnitPhisic{};
    u.active = 1;
    u.name = "\"Diana\"";
    u.side = 0;
    u.model = std::make_unique<gameUnitMesh>();
    cUnitPhisic& p = u.physics;
    p.ownerIndex = kShip;
    p.length = p.hullLength = 100.0f;
    p.halfLength = 50.0f;
    p.beam = 14.0f;
    p.draught = 6.0f;
    p.height = 6.0f;
    p.displacement = p.startDisplacement = 5000.0;
    p.initDerived(10.0f, -4.0f, 10.0f, -4.0f);
    const std::uint8_t room = 1, boilers = 2;
    const std::int32_t zero = 0;
    // Two rooms each 14 m wide, 6 m deep and 20 m long sit below the waterline at y 0, one forward
    // of midships and one aft. Each has a floor area of 14 x 20 = 280 and a volume of 14 x 6 x 20
    // = 1680, the figures passed below.
    const plat::dx::Vector3 lo1{-7, -6, 0}, hi1{7, 0, 20}, c1{0, -3, 10}, lo2{-7, -6, -20}, hi2{7, 0, 0},
        c2{0, -3, -10};
    const float area = 280.0f, volume = 1680.0f, scale = 0.02f;
    p.addCompartment(&room, &zero, &hi1, &lo1, nullptr, &c1, &area, &volume, &scale);
    p.addCompartment(&boilers, &zero, &hi2, &lo2, nullptr, &c2, &area, &volume, &scale);
    // The totals and the damage-control order are built only after every compartment has been
    // added.
    p.initCompartmentTotals(plat::dx::MatrixIdentity());
    p.buildDamageControlOrder();
    return u;
}

TEST(DamageState, SprayFollowsTheSpeed) {
    cGameOneUnitData& u = afloat();
    // Setting up the afloat ship creates four spray records.
    ASSERT_EQ(u.physics.sprayRecords.size(), 4u);
    const float step = 0.05f;
    float atRest = 0.0f, atSpeed = 0.0f;
    u.updateBowSpray(&step);
    atRest = u.physics.sprayRecords[0].strength;
    const float a = u.physics.hullValueA * u.physics.beam;
    // At rest, the strength must lie between 0.15 and 0.25 of 0.1 x hullValueA x beam.
    EXPECT_GE(atRest, 0.15f * 0.1f * a - 1e-4f);
    EXPECT_LE(atRest, 0.25f * 0.1f * a + 1e-4f);
    u.physics.speed = 10.0f;
    u.updateBowSpray(&step);
    atSpeed = u.physics.sprayRecords[0].strength;
    // At 10 of speed, the spray must be more than five times as strong as at rest.
    EXPECT_GT(atSpeed, 5.0f * atRest);
    for (const unitSprayRecord& r : u.physics.sprayRecords) {
        EXPECT_TRUE(std::isfinite(r.strength));
        // Every spray record must point at a live emitter, that is, one with a nonzero kind.
        EXPECT_EQ(emtSystem.emitters[r.emitter].kind == 0, false);
    }
    // Astern the bow spray is thrown at the stern.
    u.physics.speed = -3.0f;
    u.updateBowSpray(&step);
    // A z below 0 is in the aft half of the 100 m hull.
    EXPECT_LT(emtSystem.emitters[u.physics.sprayRecords[0].emitter].position.z, 0.0f);
    u.Clear();
    // Clear also drops the spray records.
    EXPECT_TRUE(u.physics.sprayRecords.empty());
}

TEST(DamageState, SmokeOnlyWithSteam) {
    cGameOneUnitData& u = afloat();
    u.physics.canGoAstern = true;
    u.devices.funnels.resize(1);
    cUnitFunnel& f = u.devices.funnels[0];
    const plat::dx::Vector3 top{0, 20, 0}, up{0, 1, 0};
    const std::uint8_t kind = 2, sub = 0;
    const float one = 1.0f, none = 0.0f;
    const int owner = kShip, noOwner = -1;
    const std::uint32_t tag = 0;
    // The funnel's emitter index must be valid before it is used to index emitters.
    f.emitter = emtSystem.addEmitter(owner, kind, one, top, up, none, sub, noOwner, noOwner, tag);
    ASSERT_GE(f.emitter, 0);
    f.smoke = 0.0f;
    const float step = 0.05f;
    u.emitFunnelSmoke(&step);
    // With no smoke, the emitter gets no strength and no upward direction.
    EXPECT_FLOAT_EQ(emtSystem.emitters[f.emitter].strength, 0.0f);
    EXPECT_FLOAT_EQ(emtSystem.emitters[f.emitter].direction.y, 0.0f);
    f.smoke = 0.4f;
    f.size = 1.0f;
    f.smokeLevel = 1.0f;
    f.draughtEfficiency = 1.0f;
    u.emitFunnelSmoke(&step);
    // At smoke 0.4, with size, level and draught efficiency all at 1, the emitter is fed at full
    // strength 1.
    EXPECT_FLOAT_EQ(emtSystem.emitters[f.emitter].strength, 1.0f);
    // A ship without the second drive flag never feeds its smoke here.
    u.physics.canGoAstern = false;
    f.smoke = 0.0f;
    u.emitFunnelSmoke(&step);
    // The strength is still the 1.0 set before: with the flag off, the emitter is not touched at
    // all.
    EXPECT_FLOAT_EQ(emtSystem.emitters[f.emitter].strength, 1.0f);
    u.Clear();
    // After Clear, slot 0 is either free or owned by another ship.
    EXPECT_EQ(emtSystem.emitters[0].kind == 0 || emtSystem.emitters[0].ownerShip != kShip, true);
}

TEST(DamageState, FloodingSinksTheShipAndReportsItOnce) {
    shipstest::mainFolder();
    cGameOneUnitData& u = afloat();
    gameHistory.clear();
    const float step = 0.1f;
    // Both rooms lie below the waterline; the reserve stands for the hull above it. Half the reserve
    // is still afloat, a drop more and she goes.
    u.physics.reserveVolume = 1000.0;
    u.physics.compartments[1].water = 500.0f;
    // 500 is exactly half of the 1000 reserve: not yet sinking, because sinking needs strictly
    // more than half.
    u.updateState(&step);
    EXPECT_FALSE(u.physics.isSinking);
    u.physics.compartments[1].water = 501.0f;
    u.updateState(&step);
    ASSERT_TRUE(u.physics.isSinking);
    // A sinking ship loses its selection.
    EXPECT_EQ(u.selected, 0);
    const std::size_t sinkingRecords = u.physics.sprayRecords.size();
    EXPECT_EQ(sinkingRecords, std::size_t(int(0.2f * 100.0f) + 1)); // 21 bubbles for 100 m
    // A further update while sinking adds no second "sinking" entry.
    u.updateState(&step);
    ASSERT_EQ(gameHistory.allEntries().size(), 1u); // "sinking" once
    // Deeper than three quarters of its length: sunk, reported once, the slot cleared.
    u.position.y = -76.0f;
    u.updateState(&step);
    EXPECT_EQ(gameHistory.allEntries().size(), 2u);
    EXPECT_EQ(u.active, 0);
    // Once the ship is sunk and inactive, another update adds no entry.
    u.updateState(&step);
    EXPECT_EQ(gameHistory.allEntries().size(), 2u);
    gameHistory.clear();
}

TEST(DamageState, FloodedRoomsRuinTheirMachinery) {
    cGameOneUnitData& u = afloat();
    u.devices.steamEngines.resize(1);
    // An engine with health 50 in room 0 and a boiler with health 40 in room 1.
    u.devices.steamEngines[0].health = 50.0f;
    u.devices.steamEngines[0].compartment = 0;
    u.devices.boilers.resize(1);
    u.devices.boilers[0].health = 40.0f;
    u.devices.boilers[0].compartment = 1;
    u.crew.ratings = u.crew.ratingsToPlace = 4;
    const float none[8] = {};
    // Two ratings at post 35 form the boiler's crew.
    u.devices.boilers[0].crew = {u.crew.add(nullptr, 35, -1, 1, none, false),
                                 u.crew.add(nullptr, 35, -1, 1, none, false)};
    // 0.7 x 1680 = 1176 is below the engine-room threshold of 1260, while 0.25 x 1680 = 420
    // exactly meets the boiler-room threshold.
    u.physics.compartments[0].water = 0.7f * 1680.0f;  // an engine room needs 75 %
    u.physics.compartments[1].water = 0.25f * 1680.0f; // a boiler room 25 %
    u.applyFloodDamage();
    EXPECT_FLOAT_EQ(u.devices.steamEngines[0].damage, 0.0f);
    EXPECT_FLOAT_EQ(u.devices.boilers[0].damage, 40.0f);
    EXPECT_TRUE(u.crew.member(0)->killed); // scalded: 40 / 2 each
    // At exactly 1260 the engine takes damage equal to its full health of 50.
    u.physics.compartments[0].water = 0.75f * 1680.0f;
    u.applyFloodDamage();
    EXPECT_FLOAT_EQ(u.devices.steamEngines[0].damage, 50.0f);
    u.Clear();
}

TEST(DamageState, BurstsWoundByDistance) {
    cGameOneUnitData& u = afloat();
    weaponRec turret;
    turret.id = 9301;
    turret.kind = 0;
    turret.mountKind = 3;
    // The turret is registered in the global weapon library and erased again at the end of the
    // test.
    weaponLib.weapons[9301] = turret;
    u.crew.ratings = u.crew.ratingsToPlace = 4;
    const float none[8] = {};
    u.weapons.resize(1);
    cUnitWeapon& w = u.weapons[0];
    w.weaponId = 9301;
    w.awayFromRest = 1;
    w.crewPresent = 2;
    gameMeshFrame* const someFrame = reinterpret_cast<gameMeshFrame*>(&w);
    for (int i = 0; i < 2; ++i) {
        cUnitCrewSlot slot;
        slot.member = std::int16_t(u.crew.add(nullptr, 10, -1, 1, none, false));
        slot.visible = 1;
        slot.frame = someFrame;
        // Element 12 holds the x translation, so the two crew stand 10 m apart.
        slot.matrix[12] = float(i) * 10.0f; // one at the origin, one 10 m off
        w.crewSlots.push_back(slot);
    }
    // 1 m behind a turret with a burst of strength 1: 0.2 / 50.0005, unhurt.
    const plat::dx::Vector3 metreAway{1, 0, 0};
    float strength = 1.0f;
    u.applyCrewCasualties(&metreAway, &strength);
    EXPECT_FLOAT_EQ(u.crew.member(0)->health, 1.0f);
    // A heavy burst at the first man kills him and spares the far one.
    const plat::dx::Vector3 atFirst{0, 0, 0.1f};
    strength = 10.0f;
    u.applyCrewCasualties(&atFirst, &strength);
    EXPECT_TRUE(u.crew.member(0)->killed);
    EXPECT_FALSE(u.crew.member(1)->killed);
    // The dead man's slot is hidden, and the crew present drops from 2 to 1.
    EXPECT_EQ(w.crewSlots[0].visible, 0);
    EXPECT_EQ(w.crewPresent, 1);
    for (cUnitCrewSlot& s : w.crewSlots)
        s.frame = nullptr;
    weaponLib.weapons.erase(9301);
    u.Clear();
}

TEST(DamageState, StaysFiniteForEveryStepLength) {
    // Step lengths range from 1 ms to 16 s.
    for (float step : {0.001f, 0.016f, 0.25f, 1.0f, 16.0f}) {
        cGameOneUnitData& u = afloat();
        u.physics.speed = 8.0f;
        const std::uint8_t kind = 1;
        const std::int32_t number = 0;
        const plat::dx::Vector3 at{-7, -4, 10}, normal{-1, 0, 0};
        const float size = 0.4f;
        const bool through = false;
        // A hole of size 0.4 on the port side, 4 m below the waterline, in the forward room.
        u.physics.addHole(&kind, &number, &kind, &number, &at, &normal, &through, &size);
        // Run for up to 120 s of simulated time, or until the ship is no longer active.
        for (float t = 0.0f; t < 120.0f && u.active; t += step) {
            u.updateState(&step);
            u.updateBowSpray(&step);
            for (const cUnitCompartment& c : u.physics.compartments)
                ASSERT_TRUE(std::isfinite(c.water) && c.water >= 0.0f && c.water <= c.capacity) << step;
            for (const unitSprayRecord& r : u.physics.sprayRecords)
                ASSERT_TRUE(std::isfinite(r.strength)) << step;
            ASSERT_TRUE(std::isfinite(u.physics.damageHeel) && std::isfinite(u.physics.damageSinkage))
                << step;
        }
        // At every step length, water has come in through the hole into room 0.
        EXPECT_GT(u.physics.compartments[0].water, 0.0f) << step;
        u.Clear();
    }
}

TEST(DamageState, CounterfloodingIsAllowedInAFreeSquadron) {
    // UseContrflood is a global setting, so it is saved here and restored at the end.
    const std::uint8_t saved = UseContrflood;
    UseContrflood = 1;
    cGameOneUnitData& u = afloat();
    u.counterfloodingAllowed = 0;
    u.side = 2;
    u.squadIndex = 3;
    gameSides[2].squads[3].freeManoeuvre = 0;
    u.physics.reserveVolume = 1000.0; // afloat with a little water in her
    u.physics.compartments[0].water = 10.0f;
    const float step = 0.1f;
    u.updateState(&step);
    // While squad 3 of side 2 is not in free manoeuvre, counterflooding stays forbidden.
    EXPECT_EQ(u.counterfloodingAllowed, 0);
    gameSides[2].squads[3].freeManoeuvre = 1;
    u.updateState(&step);
    // Once the squad is free, the next update allows counterflooding.
    EXPECT_EQ(u.counterfloodingAllowed, 1);
    gameSides[2].squads[3].freeManoeuvre = 1;
    UseContrflood = saved;
    u.Clear();
}

} // namespace
