// Sea trials of every type of the data set, through the battle's frames: once a run it prints, for each
// type, the tactical diameter and the share of her speed kept in the turn, the time from rest to full speed,
// the head reach after stopping the engines, the coal burnt an hour at full power and stopped with the fires
// banked, the time to sink with every room below the waterline holed on both sides and with four heavy
// shells' holes at the waterline spread along her length (each in the room a shell meets first), and the
// period and decay of a free roll, each beside the figure of the period's trials and records for that kind
// of ship. The benchmark itself times one turn of Mikasa.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "BenchBrief.h"
#include "BenchDevice.h"
#include "BenchMainFolder.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/gameSide.h"
#include "platform/base/Random.h"
#include "tests/ships_gl/ShipTrials.h"

namespace {

namespace st = shiptrials;

// The period figures each type is held to: gathering way and head reach as the type's note gives them (with
// their sources), the turning and sinking figures by kind (the ships' README gives the sources).
struct Source {
    const char* type;
    const char* diameter; // ship lengths at full helm
    const char* toFull;   // from rest
    const char* reach;    // engines stopped at full speed
    const char* sink;     // holed below the waterline on both sides: no ship of the records took that
    const char* fewHoles; // four heavy shells' holes at the waterline
};
// Tactical diameters at full helm by kind (the ships' README gives the sources).
constexpr const char* kBattleship = "4-6 L";
constexpr const char* kIronclad = "3.5-5.5 L";
constexpr const char* kCruiser = "4-6.5 L";
constexpr const char* kLiner = "5-8 L";
constexpr const char* kGunboat = "3-5 L";
constexpr const char* kTorpedoCraft = "4-7 L";
// The share of the approach speed kept in a steady turn at full helm, by the same kinds.
const char* keptSource(const char* diameter) {
    if (diameter == kBattleship || diameter == kIronclad) return "55-70%";
    if (diameter == kCruiser) return "55-75%";
    if (diameter == kLiner) return "60-80%";
    if (diameter == kGunboat) return "50-70%";
    return "65-80%";
}
// Roll periods: battleships and large cruisers 10-16 s, smaller cruisers and gunboats 7-12 s, destroyers and
// torpedo boats 6-8 s. A free roll of a bilge-keeled ship halved in one to two periods, so after two periods
// 0.25-0.5 of it was left (the extinction trials; the sources are in the ships' README).
const char* rollSource(const Source& s, double tonnes) {
    if (s.diameter == kTorpedoCraft) return "6-8 s";
    return tonnes >= 6000.0 ? "10-16 s" : "7-12 s";
}
constexpr const char* kRollLeftSource = "0.25-0.5";
const Source kSources[] = {
    {"AdmiralUshakov", kIronclad, "5-8 min", "~1 nmi", "no record", "hours/afloat"},
    {"Amur", kCruiser, "3-6 min", "0.5-1 nmi", "no record", "0.5-4 h"},
    {"Asama", kCruiser, "5-8 min", "~1 nmi", "no record", "hours/afloat"},
    {"Borodino", kBattleship, "5-8 min", "~1 nmi", "no record", "hours/afloat"},
    {"Buyny", kTorpedoCraft, "1-2 min", "0.2-0.5 nmi", "no record", "minutes (no record)"},
    {"Chinen", kIronclad, "5-8 min", "~1 nmi", "no record", "hours/afloat"},
    {"Diana", kCruiser, "3-6 min", "0.5-1 nmi", "no record", "0.5-4 h"},
    {"Dingyuan", kIronclad, "5-8 min", "~1 nmi", "no record", "hours/afloat"},
    {"Gromoboi", kCruiser, "5-8 min", "~1 nmi", "no record", "hours/afloat"},
    {"Hayabusa", kTorpedoCraft, "1-2 min", "0.2-0.5 nmi", "no record", "minutes (no record)"},
    {"Ikazuchi", kTorpedoCraft, "1-2 min", "0.2-0.5 nmi", "no record", "minutes (no record)"},
    {"Irtysh", kLiner, "4-8 min", "0.25-0.5 nmi", "no record", "0.5-4 h"},
    {"Kasuga", kCruiser, "5-8 min", "~1 nmi", "no record", "hours/afloat"},
    {"Koreets", kGunboat, "3-6 min", "0.5-1 nmi", "no record", "0.5-4 h"},
    {"Majestic", kBattleship, "5-8 min", "~1 nmi", "no record", "hours/afloat"},
    {"Mikasa", kBattleship, "5-8 min", "~1 nmi", "no record", "hours/afloat"},
    {"Naniwa", kCruiser, "3-6 min", "0.5-1 nmi", "no record", "0.5-4 h"},
    {"Navarin", kBattleship, "5-8 min", "~1 nmi", "no record", "hours/afloat"},
    {"Niitaka", kCruiser, "3-6 min", "0.5-1 nmi", "no record", "0.5-4 h"},
    {"Nisshin", kCruiser, "5-8 min", "~1 nmi", "no record", "hours/afloat"},
    {"Novik", kCruiser, "3-6 min", "0.5-1 nmi", "no record", "0.5-4 h"},
    {"Rurik", kCruiser, "5-8 min", "~1 nmi", "no record", "hours/afloat"},
    {"Sokol", kTorpedoCraft, "1-2 min", "0.2-0.5 nmi", "no record", "minutes (no record)"},
    {"Ural", kLiner, "5-8 min", "~1 nmi", "no record", "0.5-4 h"},
};

void newBattle() {
    for (cGameOneUnitData& u : gameUnits)
        u.Clear();
    gameSide::resetAll();
    gameHistory.clear();
    battleCalendar.set(8, 2, 1904, 10, 0);
    plat::seedRandom(11);
}

void frame(float step) {
    const float gameSpeed = 1.0f;
    battleCalendar.advance(step);
    for (cGameOneUnitData& u : gameUnits)
        if (u.active) u.updateState(&step);
    for (cGameOneUnitData& u : gameUnits)
        if (u.active) u.updateMovement(nullptr, &step, &gameSpeed);
}

struct Scene {
    benchsupport::BenchDevice gl{64, 64};
    plat::gfx::Device* device = nullptr;
    bool open() {
        device = gl.device();
        if (!device) return false;
        benchsupport::useScratchFolders("tessarin-shiptrialsbench");
        return benchsupport::useMainFolderShips();
    }
};

Scene& scene() {
    static Scene s;
    static const bool opened = s.open();
    if (!opened) s.device = nullptr;
    return s;
}

void printTable(plat::gfx::Device* device) {
    UseContrflood = 0;
    std::printf("%-15s %8s %6s %7s | %9s %8s %7s | %8s %8s | %8s %11s | %8s %8s %8s %8s | %9s %11s | %9s "
                "%19s | %7s %7s %9s %8s\n",
                "type", "diameter", "lengths", "source", "turn deg/s", "speed", "source", "to full", "source",
                "reach", "source", "coal t/h", "source", "at rest", "source", "sinks", "source", "4 holes",
                "source", "roll", "source", "2 periods", "source");
    for (const Source& s : kSources) {
        // The brief run's table holds Mikasa's row alone.
        if (benchsupport::briefRun() && std::string(s.type) != "Mikasa") continue;
        newBattle();
        cGameOneUnitData& u = st::launch(device, 0, s.type, 0.0f, 0.0f, 0.0f);
        if (!u.active) {
            std::printf("%-15s not loaded\n", s.type);
            continue;
        }
        const float rated = unitTechLib.get(u.techDataIndex).aheadSpeed1;
        const float toFull = st::timeToFullSpeed(u, rated, frame);
        st::settle(u, frame);
        const float coalFull = u.devices.coalUse;
        const st::HeadReach reach = st::headReach(u, frame);
        // Stopped a minute past the head reach: the fires banked.
        for (int i = 0; i < int(60.0f / st::kStep); ++i)
            frame(st::kStep);
        const float coalAtRest = u.devices.coalUse;
        // The rated tonnes an hour of the data at full power (the type's note gives the source); a tenth
        // with the fires banked.
        const float coalRated = unitTechLib.get(u.techDataIndex).driveCoefficient;
        newBattle();
        cGameOneUnitData& v = st::launch(device, 0, s.type, 0.0f, 0.0f, 0.0f);
        const float full = 1.0f;
        v.setEngineOrder(&full);
        st::settle(v, frame);
        const st::Turn turn = st::turnCircle(v, frame);
        const float length = v.physics.hullLength;
        newBattle();
        cGameOneUnitData& w = st::launch(device, 0, s.type, 0.0f, 0.0f, 0.0f);
        st::holeBothSidesBelowWater(w, st::kSinkingHole);
        const float sinks = st::timeToSink(w, frame);
        newBattle();
        cGameOneUnitData& f = st::launch(device, 0, s.type, 0.0f, 0.0f, 0.0f);
        st::holeAtWaterline(f, 4, st::kHeavyShellHole);
        // Four hours afloat were four fifths of the brief run's time: it watches her for one.
        const int fewHours = benchsupport::fullOrBrief(4, 1);
        const float fewSinks = st::timeToSink(f, frame, float(fewHours) * 3600.0f);
        char few[16];
        if (fewSinks < 0.0f)
            std::snprintf(few, sizeof few, "afloat %dh", fewHours);
        else
            std::snprintf(few, sizeof few, "%.1fmin", double(fewSinks / 60.0f));
        newBattle();
        cGameOneUnitData& r = st::launch(device, 0, s.type, 0.0f, 0.0f, 0.0f);
        const double tonnes = r.physics.fixedMass;
        const st::FreeRoll roll = st::freeRoll(r, frame);
        std::printf("%-15s %7.0fm %6.1fL %7s | %9.2f %7.0f%% %7s | %6.1fmin %8s | %6.2fnmi %11s | %8.1f "
                    "%8.1f %8.2f %8.2f | "
                    "%7.1fmin %11s | %9s %19s | %6.1fs %7s %9.2f %8s\n",
                    s.type, turn.diameter, turn.diameter / length, s.diameter, turn.rate,
                    100.0f * turn.speedKept, keptSource(s.diameter), toFull / 60.0f, s.toFull,
                    reach.metres / st::kNauticalMile, s.reach, coalFull, coalRated, coalAtRest,
                    0.1f * coalRated, sinks / 60.0f, s.sink, few, s.fewHoles, roll.period,
                    rollSource(s, tonnes), roll.left, kRollLeftSource);
        std::fflush(stdout);
    }
    for (cGameOneUnitData& u : gameUnits)
        u.Clear();
}

// One turn of 270 degrees of Mikasa at full speed, after the table once.
void BM_TurnCircle(benchmark::State& state) {
    Scene& s = scene();
    if (!s.device) {
        state.SkipWithError("no display or no ships");
        return;
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        printTable(s.device);
    }
    newBattle();
    cGameOneUnitData& u = st::launch(s.device, 0, "Mikasa", 0.0f, 0.0f, 0.0f);
    const float rated = unitTechLib.get(u.techDataIndex).aheadSpeed1;
    st::timeToFullSpeed(u, rated, frame);
    float diameter = 0.0f;
    for (auto _ : state)
        diameter = st::turnCircle(u, frame).diameter;
    state.counters["diameter_m"] = diameter;
}
BENCHMARK(BM_TurnCircle)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runThenClearShips(argc, argv);
}
