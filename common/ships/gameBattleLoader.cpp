// The ships, sides and squadrons of a battle built from its scenario.
#include "common/ships/gameBattleLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/core/gameUtils.h"
#include "common/core/uiTextTable.h"
#include "common/engine/CXFileEntity.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/gameModelLod.h"
#include "common/ships/catalogueHead.h"
#include "common/gunnery/mountMath.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameSide.h"
#include "common/ships/gameUnitMesh.h"
#include "common/ships/libUnitTech.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"

namespace dx = plat::dx;

namespace {

const char* const kTag = "gameBattleLoader";

// Metres ahead of a group's first ship to the point its line is ordered from; the gap added to the
// mean hull length for the squadron's interval.
constexpr float kOrderPointAhead = 9260.0f;
constexpr float kIntervalMargin = 185.2f;

// The ship's name is the last entry of its side's list: a ship that did not load leaves it again.
void dropFromSide(std::int32_t side, std::int32_t ship) {
    if (side < 0 || side >= gameSide::kSides) return;
    gameSide& s = gameSides[side];
    if (s.shipCount > 0 && s.ships[s.shipCount - 1] == ship) s.ships[--s.shipCount] = -1;
}

const std::string& typeName(const cGameOneUnitData& ship) {
    return unitTechLib.get(ship.techDataIndex).className();
}

} // namespace

gameBattleLoader::gameBattleLoader(plat::gfx::Device* d, const std::atomic<std::uint8_t>* abortFlag)
    : device(d), abortLoading(abortFlag) {}

bool gameBattleLoader::aborted() const {
    return abortLoading && abortLoading->load() != 0;
}

bool gameBattleLoader::pauseAndCheck() {
    const double start = plat::secondsSinceStart();
    plat::sleepMilliseconds(1);
    if (atCheckpoint) atCheckpoint();
    phases.pauses += plat::secondsSinceStart() - start;
    return aborted();
}

bool gameBattleLoader::build(const cGameScenario& scenario, bool withWeapons) {
    if (!loadUnits(scenario)) return false;
    if (pauseAndCheck()) return false;
    sysFiles.logPrintf("%s\n", getUIText(71).c_str());
    const double start = plat::secondsSinceStart();
    numberSameClass();
    if (aborted()) return false;
    formSquadrons(scenario);
    holdFireOfFreeShips(scenario);
    if (withWeapons) startWeapons();
    phases.squadrons = plat::secondsSinceStart() - start;
    return true;
}

bool gameBattleLoader::loadUnits(const cGameScenario& scenario) {
    focusedUnit = playerSide = -1;
    loadedCount = 0;
    focusedLeadsSquad = false;
    phases = {};
    unitCount = std::clamp<std::int32_t>(
        scenario.unitCount, 0, std::min<std::int32_t>(kMaxUnits, std::int32_t(scenario.units.size())));
    sysFiles.logPrintf(unitCount > 0 ? "Start of load and prepare units\n" : "No one unit\n");
    const float total = float(unitCount);
    // Ships of the battle before this one would still sail, steer clear and be hit in the slots this
    // battle does not use, and in the slots it fills later: a ship's first update would steer clear of
    // the old ship in the next slot.
    for (std::int32_t i = 0; i < kMaxUnits; ++i) {
        gameUnits[i].Clear();
        namedByScenario[i] = false;
    }
    if (atCheckpoint) atCheckpoint();
    const double readStart = plat::secondsSinceStart();
    readModelsAhead(scenario, unitCount);
    phases.readAhead = plat::secondsSinceStart() - readStart;
    // Hulls, mounts and device models built once for the load: dropped at its end, also on an abort, while
    // the ships hold their meshes.
    const gameModelBuildCacheScope builtModels;
    // Each ship's first update asks whether the camera sees her (a ship in view waves her flags, drawing on
    // the generator): the camera looks from its start until the battle's own view is set, not from where
    // the last battle left it.
    gameCamera.SetView({0.0f, 100.0f, -250.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});

    for (std::int32_t i = 0; i < unitCount; ++i) {
        if (pauseAndCheck()) return false;
        const cGameScenarioUnit& u = scenario.units[std::size_t(i)];
        cGameOneUnitData& ship = gameUnits[i];
        ship.Clear();
        ship.initForScenario();
        ship.ownIndex = i;
        if (u.shipFileName.empty()) continue;

        ship.shipFileName = u.shipFileName;
        ship.nameId = u.nameId;
        const dx::Matrix world = dx::MatrixTranslation(u.x, 0.0f, u.z);
        ship.model->placement = world;
        ship.model->centre = {u.x, 0.0f, u.z};
        ship.worldMatrix = world;
        for (int k = 0; k < 16; ++k)
            checkFloat(world.data() + k);
        ship.position = {u.x, 0.0f, u.z};
        ship.physics.heading = ship.physics.courseOrder = u.course;
        ship.physics.speed = ship.physics.speedOrder = u.speed;
        ship.squadIndex = u.squad;
        ship.tactic.inSquad = u.squad >= 0;
        ship.paintVariant = u.color;
        // Crew factors 1 to 3 are the gun crews', 4 the engine room's, 5 the other weapons'.
        const cGameScenarioUnitCondition& c = u.condition;
        ship.crew.factors[0] = ship.crew.factors[1] = ship.crew.factors[2] = c.experienceGn;
        ship.crew.factors[3] = c.experienceMc;
        ship.crew.factors[4] = c.experienceGl;
        ship.physics.fuelType = c.fuelType;
        ship.physics.fuelFraction = c.fuel;
        ship.physics.steamFraction = c.steam;

        const std::uint8_t nation = u.side == 0 ? scenario.playerCountry : scenario.enemyCountry;
        const std::uint8_t player = u.side == 0;
        std::int32_t side = u.side;
        if (side >= 0 && side < gameSide::kSides && gameSides[side].shipCount == 0)
            side = gameSides[side].claim(side, nation, player);
        if (side < 0 || side >= gameSide::kSides) {
            // A side held by another country takes no ship of this one.
            sysFiles.logError(kTag,
                              "unit %d ('%s'): side %d refused for country %d; the battle starts without it",
                              int(i), u.shipFileName.c_str(), int(u.side), int(nation));
            ship.Clear();
            continue;
        }
        gameSides[side].addToList(i);
        ship.side = side;
        ship.nation = nation;

        const float ammunition[5] = {c.ammunition[0], c.ammunition[1], c.ammunition[2], c.ammunitionT,
                                     c.ammunitionM};
        const double modelStart = plat::secondsSinceStart();
        ship.LoadXmodel(device, ammunition);
        phases.models += plat::secondsSinceStart() - modelStart;
        if (!ship.active) {
            sysFiles.logError(kTag, "unit %d: ship '%s' could not be loaded; the battle starts without it",
                              int(i), u.shipFileName.c_str());
            dropFromSide(side, i);
            continue;
        }
        // A stand-in carries the name of the ship she plays, not her type's.
        namedByScenario[i] = !u.standInNames.empty() && !pickLanguageText(u.standInNames).empty();
        if (namedByScenario[i]) ship.name = "\"" + pickLanguageText(u.standInNames) + "\"";
        if (pauseAndCheck()) return false;
        if (focusedUnit == -1 && u.side == 0) {
            focusedUnit = i;
            ship.selected = 1;
            playerSide = side;
        }
        const double startStart = plat::secondsSinceStart();
        ship.initSubsystems(device, &side, &u);
        const float one = 1.0f;
        ship.updateMovement(device, &one, &one);
        phases.start += plat::secondsSinceStart() - startStart;

        ++loadedCount;
        const std::int32_t percent = std::int32_t(float(loadedCount) * 100.0f / total);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%.2d", int(percent));
        const std::string line = getUIText(69) + ":   " + digits + "% (\"" + typeName(ship) + "\")";
        if (onProgress) onProgress(line, percent);
        sysFiles.logPrintf("%s %s\n", getUIText(70).c_str(), ship.name.c_str());
    }
    return true;
}

void gameBattleLoader::readModelsAhead(const cGameScenario& scenario, std::int32_t count) {
    // Reading the model files is most of a big battle's loading, and one file does not wait for another;
    // the ships are then built one by one from what was read.
    std::vector<std::string> paths;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string& file = scenario.units[std::size_t(i)].shipFileName;
        if (file.empty()) continue;
        const unitTechData& D = unitTechLib.get(unitTechLib.getOrLoad(file));
        const std::string path = gameUnitMesh::modelPath(D.modelName);
        if (path.empty()) continue;
        std::string levels[3], roots[3];
        levelPathsOf(path, levels, roots);
        paths.insert(paths.end(), std::begin(levels), std::end(levels));
        // The mounts' models, which every level of a mount loads whole.
        const int mounts = std::min<int>(D.mountCount, int(D.mounts.size()));
        for (int n = 0; n < mounts; ++n) {
            const std::int16_t id = D.mounts[std::size_t(n)].weaponId;
            const weaponRec& weapon = mountmath::weaponOf(id);
            if (id < 0 || weapon.modelName.empty() || weapon.modelName == "none" ||
                !plat::isPlainFileName(weapon.modelName))
                continue;
            std::string mount = sysFiles.weaponModelsFolder + weapon.modelName + ".x";
            if (std::find(paths.begin(), paths.end(), mount) == paths.end())
                paths.push_back(std::move(mount));
        }
    }
    if (paths.empty() || aborted()) return;
    const double start = plat::secondsSinceStart();
    const std::size_t read = xFileEntityLib.Prefetch(device, paths, abortLoading, readThreads);
    sysFiles.logInfo(kTag, "%zu model files read ahead in %.2f s", read, plat::secondsSinceStart() - start);
}

void gameBattleLoader::numberSameClass() {
    bool numbered[kMaxUnits] = {};
    for (std::int32_t i = 0; i + 1 < unitCount; ++i) {
        cGameOneUnitData& first = gameUnits[i];
        if (!first.active || numbered[i] || namedByScenario[i]) continue;
        const std::string type = typeName(first);
        std::int32_t number = 1;
        for (std::int32_t j = i + 1; j < unitCount; ++j) {
            cGameOneUnitData& other = gameUnits[j];
            if (!other.active || numbered[j] || namedByScenario[j] || other.nameId != first.nameId ||
                typeName(other) != type)
                continue;
            const unitTechData& D = unitTechLib.get(first.techDataIndex);
            const std::string base = first.nameId < 0 ? type : D.shipName(first.nameId);
            if (number == 1) {
                first.name = "\"" + base + " 1\"";
                numbered[i] = true;
            }
            other.name = "\"" + base + " " + std::to_string(++number) + "\"";
            numbered[j] = true;
        }
    }
}

void gameBattleLoader::formSquadrons(const cGameScenario& scenario) {
    gameSides[0].country = scenario.playerCountry;
    gameSides[1].country = scenario.enemyCountry;
    for (std::int32_t sideIndex = 0; sideIndex < 2; ++sideIndex) {
        gameSide& side = gameSides[sideIndex];
        for (std::int32_t number = 0; number < kScenarioSquadsFormed; ++number) {
            std::int32_t group[kMaxUnits];
            float key[kMaxUnits];
            int n = 0;
            for (std::int32_t i = 0; i < unitCount; ++i) {
                const cGameOneUnitData& s = gameUnits[i];
                if (s.active && s.side == sideIndex && s.squadIndex == number) group[n++] = i;
            }
            if (n < 2) continue;
            const cGameOneUnitData& head = gameUnits[group[0]];
            const dx::Vector3 P{head.position.x + kOrderPointAhead * std::sin(head.physics.heading),
                                head.position.y,
                                head.position.z + kOrderPointAhead * std::cos(head.physics.heading)};
            for (int k = 0; k < n; ++k)
                key[k] = dx::Vec3LengthSq(gameUnits[group[k]].position - P);
            for (int a = 0; a + 1 < n; ++a)
                for (int d = a + 1; d < n; ++d)
                    if (key[d] < key[a]) {
                        std::swap(key[a], key[d]);
                        std::swap(group[a], group[d]);
                    }

            side.addUnit(group[0]);
            gameSquad* q = squadOf(group[0]);
            if (!q || q->findMember(group[0]) < 0) {
                sysFiles.logError(kTag, "side %d: no room for the squadron of scenario number %d",
                                  int(sideIndex), int(number));
                continue;
            }
            float lengths = 0.0f;
            int members = 0;
            for (int k = 0; k < n; ++k) {
                const std::int32_t ship = group[k];
                // A full squadron takes no more; the ship is left to itself below.
                if (k > 0 && q->addUnit(ship) < 0) continue;
                lengths += gameUnits[ship].physics.hullLength;
                ++members;
                if (scenario.units[std::size_t(ship)].squadFlag) q->setLeader(ship, false);
            }
            if (q->leader < 0 || q->leader >= kMaxUnits) continue;
            const cGameOneUnitData& leader = gameUnits[q->leader];
            const float interval = lengths / float(members) + kIntervalMargin;
            q->speed = leader.physics.speedOrder;
            q->applyOrder(false, 1, 1.0f, leader.physics.courseOrder, interval);
            // The line's first orders are those its station keeping gives (the speed within what its
            // slowest ship keeps), so the panels show the orders in force from the first frame.
            q->updateUnitsDirVel();
        }
    }
    // A ship left outside every squadron (a number not formed, or a group of one) steers for itself;
    // its number from the file would otherwise name some other squadron of its side.
    for (std::int32_t i = 0; i < unitCount; ++i) {
        cGameOneUnitData& s = gameUnits[i];
        const gameSquad* q = squadOf(i);
        if (s.squadIndex >= 0 && (!q || q->findMember(i) < 0)) s.leaveSquad();
    }
}

void gameBattleLoader::holdFireOfFreeShips(const cGameScenario& scenario) {
    if (!scenario.scenarioFlag0) return;
    for (std::int32_t i = 0; i < unitCount; ++i) {
        const cGameOneUnitData& s = gameUnits[i];
        if (s.active && s.side != playerSide && s.weapons.empty()) return;
    }
    for (std::int32_t i = 0; i < unitCount; ++i) {
        cGameOneUnitData& s = gameUnits[i];
        if (!s.active || s.side != playerSide || s.squadIndex != -1) continue;
        // Only a ship the scenario itself put in no squadron waits for the player's word: a file's squadron
        // of one is no squadron in the battle, but her captain was given his orders and fights.
        if (i >= std::int32_t(scenario.units.size()) || scenario.units[std::size_t(i)].squad >= 0) continue;
        s.ownTargetChoice = 0;
        unitGunneryFlags& g = s.gunnery;
        g.allWeaponsFree = g.gunsFree = g.torpedoesFree = g.thirdGroupFree = 0;
        g.gunFire = g.torpedoFire = g.thirdGroupSwitch = 0;
    }
}

void gameBattleLoader::startWeapons() {
    // Who sees whom first: the weapons start from it.
    for (cGameOneUnitData& s : gameUnits)
        if (s.active) s.updateDetectionLevel();
    const float none = 0.0f;
    for (cGameOneUnitData& s : gameUnits)
        if (s.active) s.updateWeaponStates(&none);
    focusedLeadsSquad = false;
    if (focusedUnit < 0 || focusedUnit >= kMaxUnits) return;
    const gameSquad* q = squadOf(focusedUnit);
    if (!q || q->leader != focusedUnit) return;
    focusedLeadsSquad = true;
    if (playerSide >= 0 && playerSide < gameSide::kSides) gameSides[playerSide].squads[0].freeManoeuvre = 0;
}
