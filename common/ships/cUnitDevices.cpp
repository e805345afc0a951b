// A ship's device set and its power plant: coal to steam, steam to the engines and screws, the helm
// to the rudders, and the pumps and steering engines by their power source.
#include "common/ships/cUnitDevices.h"

#include <algorithm>
#include <cmath>

namespace {

// Heat of the Welsh steam coal (MJ/kg) the ships' rated coal use is given for.
constexpr float kRatedCoalHeat = 36.0f;
// Share of its rating a boiler burns with its fires banked.
constexpr float kBankedFires = 0.1f;

// Moves value towards target by at most maxStep without passing it; true when it moved a full step.
bool approach(float& value, float target, float maxStep) {
    // Example: value 0, target 0.25, maxStep 0.1 gives 0.1 and returns true; value 0.2 with the
    // same target snaps to 0.25 and returns false. So callers count only full steps as motion.
    const float difference = target - value;
    if (std::fabs(difference) <= maxStep) {
        value = target;
        return false;
    }
    value += difference > 0.0f ? maxStep : -maxStep;
    return true;
}

// damaged counts the records the rule matches, intact is the rest, and the total is returned. An
// empty array gives 0 for all three.
template <class Record, class Rule>
std::int32_t countBy(const std::vector<Record>& records, std::int32_t& intact, std::int32_t& damaged,
                     Rule rule) {
    damaged = std::int32_t(std::count_if(records.begin(), records.end(), rule));
    const std::int32_t total = std::int32_t(records.size());
    intact = total - damaged;
    return total;
}

// Boilers and steam engines count as damaged when out of action or above 0.7 damage.
bool damagedOrOut(const unitDeviceHead& d) {
    return d.outOfAction || d.damageRatio > 0.7f;
}

// Other kinds ignore outOfAction. A ratio of exactly 0.7 still counts as intact.
bool badlyDamaged(const unitDeviceHead& d) {
    return d.damageRatio > 0.7f;
}

} // namespace

// Assigning a default-built object puts every member back at its declared value and empties every
// array. electricPower and steamAvailable start at 1.
void cUnitDevices::init() {
    // One list of start values, the members' own: a field added later cannot be forgotten here.
    *this = cUnitDevices{};
}

// Only the arrays are cleared: scalar state such as pumpingCapacity, coalOnBoard or the flags
// keeps its value until init.
void cUnitDevices::release() {
    boilers.clear();
    steamEngines.clear();
    screws.clear();
    rudders.clear();
    bunkers.clear();
    funnels.clear();
    dynamos.clear();
    steeringEngines.clear();
    deflectors.clear();
    rudderPosts.clear();
    rangefinderPosts.clear();
    boats.clear();
    launches.clear();
    searchlights.clear();
    pumps.clear();
    engineTelegraphs.clear();
    compasses.clear();
    coolers.clear();
    radioTelegraphs.clear();
    masts.clear();
}

// Coal and capacity arrive in tonnes and are stored per bunker in kg, weighted by each bunker's
// health. For example, healths 30 and 10 with 400 t give 300000 kg and 100000 kg. With no bunkers
// the first loops do nothing.
void cUnitDevices::initPowerPlant(float coal, float capacity, float ratedUse, float heatValue,
                                  float fuelFactor) {
    float volume = 0.0f;
    for (const cUnitBunker& b : bunkers)
        volume += b.health;
    for (cUnitBunker& b : bunkers) {
        // Without volumes the coal is shared evenly.
        const float share = volume > 0.0f ? b.health / volume : 1.0f / float(bunkers.size());
        b.capacity = share * capacity * 1000.0f;
        b.coal = double(share * coal) * 1000.0;
    }
    // The rated use is tonnes an hour at full power with the Welsh coal the figures of the period are
    // quoted for; the rating is kept in kilograms a second of coal of the draw factor's 30 MJ/kg.
    for (cUnitBoiler& b : boilers)
        b.consumptionRating = ratedUse / 3.6f * (kRatedCoalHeat / 30.0f) / float(boilers.size());
    coalOnBoard = coal;
    // A 30 MJ/kg fuel gives a factor of 1 and a 25 MJ/kg fuel gives 1.2. A heat value of zero or
    // less falls back to 30.
    fuelDrawFactor = heatValue > 0.0f ? 30.0f / heatValue : 30.0f;
    smokeFactor = fuelFactor * 0.5f;
}

// Each boiler's wanted level is reset to 1, while its current level is set directly.
void cUnitDevices::setBoilerLevels(float level) {
    for (cUnitBoiler& b : boilers) {
        b.wantedLevel = 1.0f;
        b.level = level;
    }
}

// The telegraph is signed. Boilers use its magnitude, screws take its sign as their turning
// direction, and each engine starts at its first screw's shaft speed, or 0 without a valid screw.
void cUnitDevices::startPowerPlant(float telegraph) {
    const float a = std::fabs(telegraph);
    for (cUnitBoiler& b : boilers) {
        b.level = a * b.wantedLevel;
        b.consumption = a * b.consumptionRating;
    }
    for (cUnitScrew& s : screws)
        s.shaftSpeed = s.fullThrottleSpeed * telegraph;
    for (cUnitSteamEngine& e : steamEngines) {
        const std::int32_t first = e.screws.empty() ? -1 : e.screws.front();
        e.output = e.wantedOutput =
            first >= 0 && first < std::int32_t(screws.size()) ? screws[std::size_t(first)].shaftSpeed : 0.0f;
    }
    balancePowerPlant();
    engineTelegraph = telegraph;
}

// Rudders out of action keep their last wanted angle. A forward-facing rudder scales the helm by
// its minimum angle. The result is clamped to the span between the two limits, whichever of them
// is larger.
void cUnitDevices::applyHelm() {
    for (cUnitRudder& r : rudders) {
        if (r.outOfAction) continue;
        const float wanted = helmCommand * (r.forwardFacing ? r.minimumAngle : r.maximumAngle);
        r.wantedAngle = std::clamp(wanted, std::min(r.minimumAngle, r.maximumAngle),
                                   std::max(r.minimumAngle, r.maximumAngle));
    }
}

// Reads steamAvailable and electricPower. balancePowerPlant sets both before it calls this, so
// steering engines and pumps see the current state.
bool cUnitDevices::worksOn(std::uint8_t powerSource) const {
    switch (powerSource) {
    case 1:
    case 2:
        return true;
    case 3:
        return steamAvailable != 0;
    case 4:
        return electricPower != 0;
    default:
        return false;
    }
}

// Recomputes every derived plant value from damage and links, in this order: funnel draught,
// boiler draw and smoke, steam and electric power, rudder forces, screw condition, steering
// engines and pumps, engine shares, and boiler targets. Each stage reads what the stage before it
// wrote.
void cUnitDevices::balancePowerPlant() {
    for (cUnitFunnel& f : funnels) {
        f.smokeLevel = 0.0f;
        f.boilerCounter = 0;
        // Draught falls from 1 for a whole funnel to 0.25 for a destroyed one.
        f.draughtEfficiency = (1.0f - f.damageRatio) * 0.75f + 0.25f;
    }
    float steamSum = 0.0f;
    bool anyFed = false;
    for (cUnitBoiler& b : boilers) {
        // A boiler at or above 0.15 damage burns nothing and draws from none of its links.
        if (!b.works()) {
            b.consumption = 0.0f;
            for (unitBunkerLink& l : b.links)
                l.draw = 0.0f;
            continue;
        }
        int fed = 0;
        for (unitBunkerLink& l : b.links) {
            // A link feeds only when its index is in range and its bunker is below half damage and
            // still holds coal.
            const bool good = l.bunker >= 0 && l.bunker < std::int32_t(bunkers.size()) &&
                              bunkers[std::size_t(l.bunker)].damageRatio < 0.5f &&
                              bunkers[std::size_t(l.bunker)].coal > 0.0f;
            l.draw = good ? 1.0f : 0.0f;
            fed += good ? 1 : 0;
        }
        // The boiler's draw is split over the bunkers that feed it. Example: 1.5 kg/s with a
        // factor of 1 and two feeding bunkers gives 0.75 kg/s from each.
        if (fed > 0) anyFed = true;
        // The boiler's whole draw, shared by the bunkers that feed it; a fuel of less heat is burnt in
        // greater weight for the same steam.
        const float u = fed > 0 ? b.consumption * fuelDrawFactor / float(fed) : 0.0f;
        cUnitFunnel* funnel = b.funnel >= 0 && b.funnel < std::int32_t(funnels.size())
                                  ? &funnels[std::size_t(b.funnel)]
                                  : nullptr;
        // Gives 1.0 for an intact funnel (or none) and 0.4 for a destroyed one.
        b.draughtFactor = (funnel ? funnel->draughtEfficiency : 1.0f) * 0.8f + 0.2f;
        // Only boilers that actually draw coal add to the steam sum.
        if (u != 0.0f) steamSum += (1.0f - b.damageRatio) * b.draughtFactor;
        for (unitBunkerLink& l : b.links)
            if (l.draw == 1.0f) l.draw = u;
        if (funnel) {
            ++funnel->boilerCounter;
            if (b.consumptionRating > 0.0f)
                funnel->smokeLevel += smokeFactor * b.consumption / b.consumptionRating;
        }
    }
    for (cUnitFunnel& f : funnels)
        f.smokeLevel = f.boilerCounter > 0 ? f.smokeLevel / float(f.boilerCounter) : 0.0f;
    steamAvailable = anyFed;
    // Example: four intact boilers with a factor of 1 give 1.25 × 4 / 4, capped at 1; three of the
    // four fed give 0.9375. A poorer fuel lowers the level.
    steamLevel =
        boilers.empty() ? 0.0f : std::min(1.0f, 1.25f * steamSum / (float(boilers.size()) * fuelDrawFactor));
    // Electric power needs steam and at least one dynamo that is not out of action.
    electricPower = steamAvailable && std::any_of(dynamos.begin(), dynamos.end(),
                                                  [](const cUnitSimpleDevice& d) { return !d.outOfAction; });

    bool anyForce = false;
    for (cUnitRudder& r : rudders) {
        float h = r.health - r.damage;
        // A rudder whose damage exceeds its health gives a negative cube root, which fails the h >
        // 0 test below.
        if (h != 0.0f) h = std::cbrt(h);
        if (!r.outOfAction && !r.blocked && h > 0.0f && r.position[2] != 0.0f) {
            // A rudder with a zero position[2] gives no force.
            const float k = 0.07716049f / r.position[2];
            r.across = std::sin(r.angle) * h * k;
            r.along = std::cos(r.angle) * h * k;
            r.product = r.across * r.along;
            anyForce = true;
        } else {
            r.across = r.along = r.product = 0.0f;
        }
    }
    // Steering counts as lost when no rudder gives any force.
    steeringLost = !anyForce;

    float conditionSum = 0.0f, outputSum = 0.0f, maximumSum = 0.0f;
    for (cUnitSteamEngine& e : steamEngines) {
        float screwSum = 0.0f;
        int counted = 0;
        // Output and maximum are added once per valid screw, so an engine driving two screws
        // weighs twice in engineLoad.
        for (std::int32_t s : e.screws) {
            if (s < 0 || s >= std::int32_t(screws.size())) continue;
            screwSum += 1.0f - screws[std::size_t(s)].damageRatio;
            ++counted;
            outputSum += e.output;
            maximumSum += e.maximumOutput;
        }
        e.screwCondition = counted > 0 ? screwSum / float(counted) : 0.0f;
        conditionSum += e.screwCondition;
    }
    screwCondition = steamEngines.empty() ? 0.0f : conditionSum / float(steamEngines.size());
    powerFactor = screwCondition * steamLevel;
    // Example: every engine at half its maximum gives an engine load of 1.0.
    engineLoad = maximumSum > 0.0f ? 2.0f * outputSum / maximumSum : 0.0f;
    // Propulsion is lost when all screws are wrecked (mean condition 0) or when there is no steam.
    propulsionLost = screwCondition == 0.0f || !steamAvailable;

    // Steering engines and pumps that are out of action keep their last works flag; such pumps add
    // no capacity.
    for (cUnitSteeringEngine& s : steeringEngines)
        if (!s.outOfAction) s.works = worksOn(s.powerSource);
    pumpingCapacity = 0.0f;
    for (cUnitPump& p : pumps) {
        if (p.outOfAction) continue;
        p.works = worksOn(p.powerSource);
        if (p.works) pumpingCapacity += (1.0f - p.damageRatio) * p.capacity;
    }

    // Engines share the load: the weakest of those still above half strength sets the pace.
    float weakest = 1.0f;
    bool found = false;
    for (const cUnitSteamEngine& e : steamEngines) {
        const float v = (1.0f - e.damageRatio) * e.screwCondition;
        if (v > 0.5f && (!found || v < weakest)) {
            weakest = v;
            found = true;
        }
    }
    for (cUnitSteamEngine& e : steamEngines) {
        e.telegraphCopy = engineTelegraph;
        float v = (1.0f - e.damageRatio) * e.screwCondition;
        // Example: engines at 0.6 and 0.9 give weakest 0.6, so the first becomes 1.0 and the
        // second 0.7. Engines at or below 0.5 keep their own value.
        if (weakest < 1.0f && v > 0.5f) v = weakest + 1.0f - v;
        e.availablePower = v * steamLevel;
        e.wantedOutput = e.availablePower * engineTelegraph * e.maximumOutput;
    }

    if (!boilers.empty()) {
        float sum = 0.0f;
        int working = 0;
        for (const cUnitBoiler& b : boilers)
            if (b.works()) {
                sum += (1.0f - b.damageRatio) * b.draughtFactor;
                ++working;
            }
        // Example: telegraph 0.5 and two working boilers whose (1 − damage) × draught are 1.0 and
        // 0.5 give a mean of 0.75 and a level of 0.375. The second boiler is then wanted at
        // 0.1875.
        const float level = working > 0 ? std::fabs(engineTelegraph) * sum / float(working) : 0.0f;
        for (cUnitBoiler& b : boilers)
            b.wantedLevel = b.works() ? (1.0f - b.damageRatio) * level * b.draughtFactor : 0.0f;
    }
}

// Each step moves the boilers toward their wanted levels and burns coal from the linked bunkers.
// The engines then approach their wanted output and drive their screws, screw thrust and the
// rudders turn, and the funnels smoke. Coal on board is summed last.
void cUnitDevices::update(float step, const plat::dx::Matrix& world) {
    coalUse = 0.0f;
    // Per second a level rises by 0.003, scaled by boilerRaiseFactor, and falls by 0.001.
    const float raise = step * 0.003f * boilerRaiseFactor, drop = step * 0.001f;
    float levelSum = 0.0f;
    int working = 0;
    for (cUnitBoiler& b : boilers) {
        if (!b.works()) continue;
        float f;
        const float w = b.wantedLevel;
        float& l = b.level;
        if (w > l) {
            // Example: raising from 0.4 to a wanted 0.8 gives f = 1.5, a burn of 1.2 times the
            // rating. Lowering from 0.8 to 0.4 gives f = 0.5, a burn of 0.2.
            f = (w - l) / w + 1.0f;
            l = std::min(l + raise, w);
        } else if (l > w) {
            f = w != 0.0f ? (w - l) / l + 1.0f : 0.1f;
            l = std::max(l - drop, w);
        } else {
            f = 1.0f;
        }
        // f is the cost of the change of level; a boiler burns for the level it is wanted at, and one
        // with its fires banked (wanted at 0, as when stopped) a tenth of its rating.
        const float burn = w > 0.0f ? std::max(f * w, kBankedFires) : kBankedFires;
        b.consumption = burn * b.consumptionRating;
        // Only links left drawing by balancePowerPlant count. A link closed when its bunker ran
        // empty stays closed until the next balance.
        int fed = 0;
        for (const unitBunkerLink& link : b.links)
            if (link.draw > 0.0f && link.bunker >= 0 && link.bunker < std::int32_t(bunkers.size())) ++fed;
        const float draw = fed > 0 ? b.consumption * fuelDrawFactor / float(fed) : 0.0f;
        for (unitBunkerLink& link : b.links) {
            if (link.draw <= 0.0f || link.bunker < 0 || link.bunker >= std::int32_t(bunkers.size())) continue;
            cUnitBunker& bunker = bunkers[std::size_t(link.bunker)];
            // The draw is per second: taken per frame, the coal would run out by the frame rate.
            link.draw = draw;
            bunker.coal -= double(draw * step);
            coalUse += draw;
            // An emptied bunker is held at 0 and its link stops drawing.
            if (bunker.coal <= 0.0) {
                bunker.coal = 0.0;
                link.draw = 0.0f;
            }
        }
        levelSum += l;
        ++working;
    }
    // Converts kg/s to t/h.
    coalUse *= 3.6f;
    boilerLevel = working > 0 ? levelSum / float(working) : 0.0f;

    for (cUnitSteamEngine& e : steamEngines) {
        e.rateCopy = e.turningRate;
        // Output moves by turningRate per second, and every valid screw of the engine takes it as
        // its shaft speed.
        approach(e.output, e.wantedOutput, e.turningRate * step);
        for (std::int32_t s : e.screws)
            if (s >= 0 && s < std::int32_t(screws.size())) screws[std::size_t(s)].shaftSpeed = e.output;
    }
    enginePointWorld = plat::dx::Vec3TransformCoord(enginePoint, world);

    thrustTurning = 0.0f;
    // Needs two or more screws and working steering; centreline screws (x = 0) are skipped.
    // Example: screws at x = ±2 with speeds 10 and 0 give q = 1, so thrustTurning is 0.75 times
    // the first rudder's minimum angle. A |q| of 0.2 or less gives none.
    if (screws.size() >= 2 && !steeringLost) {
        float sum = 0.0f, magnitude = 0.0f;
        for (const cUnitScrew& s : screws) {
            if (s.position[0] == 0.0f) continue;
            const float t = (1.0f - s.damageRatio) * s.position[0] * s.shaftSpeed;
            sum += t;
            magnitude += std::fabs(t);
        }
        const float q = magnitude > 0.0f ? sum / magnitude : 0.0f;
        if (std::fabs(q) > 0.2f && !rudders.empty()) thrustTurning = q * rudders.front().minimumAngle * 0.75f;
    }

    if (!rudders.empty()) {
        float position = 0.0f, rate = 0.0f, motion = 0.0f;
        int counted = 0;
        for (cUnitRudder& r : rudders) {
            if (r.outOfAction) continue;
            const float limit = std::fabs(r.maximumAngle);
            // Each angle is normalised by the rudder's maximum and flipped for forward-facing
            // rudders; the results are averaged over working rudders.
            const float angle = limit > 0.0f ? r.angle / limit : 0.0f;
            position += r.forwardFacing ? -angle : angle;
            rate += r.turningRate;
            if (approach(r.angle, r.wantedAngle, r.turningRate * step)) motion += r.turningRate;
            r.world = r.local * world;
            ++counted;
        }
        if (counted > 0) {
            rudderPosition = position / float(counted);
            rudderRate = rate / float(counted);
            rudderMotion = motion / float(counted);
        } else {
            // With every rudder out of action, the helm command stands in for the position.
            rudderPosition = helmCommand;
            rudderRate = rudderMotion = 0.0f;
        }
    }

    for (cUnitFunnel& f : funnels) {
        float consumption = 0.0f;
        for (std::int32_t b : f.boilers)
            if (b >= 0 && b < std::int32_t(boilers.size()))
                consumption += boilers[std::size_t(b)].consumption;
        // Example: with a smokeFactor of 0.5 the multiplier is 0.0625 + 0.025 = 0.0875 per kg/s
        // burnt.
        f.smoke = f.boilers.empty() ? 0.0f : (smokeFactor * smokeFactor * 0.25f + 0.025f) * consumption;
        // A funnel without health keeps the ratio its blows gave it: the first one knocks it off, as the
        // damage code has it, and the next step must not stand it up again.
        if (f.health > 0.0f) f.damageRatio = f.damage / f.health;
    }
    // Bunkers are summed in kg as a double and converted to tonnes.
    double coal = 0.0;
    for (const cUnitBunker& b : bunkers)
        coal += b.coal;
    coalOnBoard = float(coal * 0.001);
}

std::int32_t cUnitDevices::countBoilers(std::int32_t& intact, std::int32_t& damaged) const {
    return countBy(boilers, intact, damaged, damagedOrOut);
}
std::int32_t cUnitDevices::countSteamEngines(std::int32_t& intact, std::int32_t& damaged) const {
    return countBy(steamEngines, intact, damaged, damagedOrOut);
}
std::int32_t cUnitDevices::countPropellers(std::int32_t& intact, std::int32_t& damaged) const {
    return countBy(screws, intact, damaged, badlyDamaged);
}
std::int32_t cUnitDevices::countRudders(std::int32_t& intact, std::int32_t& damaged) const {
    return countBy(rudders, intact, damaged, badlyDamaged);
}
std::int32_t cUnitDevices::countSteeringEngines(std::int32_t& intact, std::int32_t& damaged) const {
    return countBy(steeringEngines, intact, damaged, badlyDamaged);
}
std::int32_t cUnitDevices::countRudderPosts(std::int32_t& intact, std::int32_t& damaged) const {
    return countBy(rudderPosts, intact, damaged, badlyDamaged);
}
std::int32_t cUnitDevices::countDynamos(std::int32_t& intact, std::int32_t& damaged) const {
    return countBy(dynamos, intact, damaged, badlyDamaged);
}
std::int32_t cUnitDevices::countPumps(std::int32_t& intact, std::int32_t& damaged) const {
    return countBy(pumps, intact, damaged, badlyDamaged);
}
std::int32_t cUnitDevices::countRangefinderPosts(std::int32_t& intact, std::int32_t& damaged) const {
    return countBy(rangefinderPosts, intact, damaged, badlyDamaged);
}
