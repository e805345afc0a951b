// Squadron membership, target distribution and station keeping.
#include "common/ships/gameSquad.h"

#include <algorithm>
#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/core/gameUtils.h"
#include "common/engine/geometryHelpers.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameSide.h"
#include "common/ships/targetChoice.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kKnots = 1.9438444f;

bool validShip(std::int32_t ship) {
    return ship >= 0 && ship < kMaxUnits;
}

// The seconds a follower in column takes to answer her helm, by which she steers ahead of the ship before
// her.
constexpr float kColumnLead = 30.0f;

plat::dx::Vector3 forwardOf(const cGameOneUnitData& u) {
    return {std::sin(u.physics.heading), 0.0f, std::cos(u.physics.heading)};
}

// A follower's speed order towards her station: the order the distance alone gives, less a damping by
// the speed at which she already closes the station. A ship gathers and loses way over minutes, so an
// order by the distance alone overshoots and hunts; the damping is that of a critically damped lag of
// her own time constant for the gain the order has on the distance (m/s per metre).
float dampedSpeed(const cGameOneUnitData& follower, const cGameOneUnitData& guide,
                  const plat::dx::Vector3& toStation, float order, float gain) {
    const float d = std::sqrt(toStation.x * toStation.x + toStation.z * toStation.z);
    if (!(d > 0.0f) || !(gain > 0.0f)) return order;
    const plat::dx::Vector3 r = follower.physics.velocity - guide.physics.velocity;
    const float closing = (r.x * toStation.x + r.z * toStation.z) / d;
    const float damping = std::max(0.0f, 2.0f * std::sqrt(follower.physics.wayTime() * gain) - 1.0f);
    float v = order - damping * closing;
    sanitizeFloat(v);
    // Never astern for a squadron ahead, nor ahead for one astern: at worst she stops.
    return order >= 0.0f ? std::max(0.0f, v) : std::min(0.0f, v);
}

// The speed a ship makes at full telegraph: her screws drive her at the telegraph's share of her top speed
// times her power, flooded or not (flooding slows only her gathering way), while her maximum speed is cut
// by flooding as well. A squadron that slows to a flooded member's maximum must set the telegraphs by
// this, or a flooded ship runs several times the speed asked and the ships astern of her fall back.
float fullSpeed(const cGameOneUnitData& u, bool ahead) {
    const float v = u.physics.getMaxSpeed(&ahead) * (9.0f - 8.0f * u.physics.floodingFactor());
    return std::isfinite(v) ? v : 0.0f;
}

// A squadron's speed order to one of its ships, as a telegraph for the speed she really makes.
void orderSpeed(cGameOneUnitData& u, float v) {
    // The order's own rules first: a stop, a ship that cannot go astern, no power.
    u.setSpeedOrder(&v);
    const float m = fullSpeed(u, v >= 0.0f);
    if (v == 0.0f || !std::isfinite(v) || !(m > 0.0f) || u.devices.engineTelegraph == 0.0f) return;
    const float telegraph = std::clamp(v / m, -1.0f, 1.0f);
    u.setEngineOrder(&telegraph);
}

} // namespace

gameSquad* squadOf(std::int32_t ship) {
    if (!validShip(ship)) return nullptr;
    const cGameOneUnitData& u = gameUnits[ship];
    if (u.side < 0 || u.side >= gameSide::kSides || u.squadIndex < 0 || u.squadIndex >= gameSide::kMaxSquads)
        return nullptr;
    return &gameSides[u.side].squads[u.squadIndex];
}

gameSquad::gameSquad() {
    std::fill(std::begin(members), std::end(members), std::int16_t(-1));
    std::fill(std::begin(targets), std::end(targets), std::int16_t(-1));
}

gameSquad::~gameSquad() {
    // The ships may already be gone when the sides are torn down after them; only the list is cleared.
    std::fill(std::begin(members), std::end(members), std::int16_t(-1));
    count = 0;
    leader = -1;
}

bool gameSquad::memberValid(int position) const {
    return position >= 0 && position < count && validShip(members[position]);
}

std::int32_t gameSquad::findMember(std::int32_t ship) const {
    for (int i = 0; i < count; ++i)
        if (members[i] == ship) return i;
    return -1;
}

std::int32_t gameSquad::addUnit(std::int32_t ship) {
    if (!validShip(ship)) return -1;
    const std::int32_t present = findMember(ship);
    if (present >= 0) return present;
    if (count >= kMaxMembers) return -1;
    cGameOneUnitData& u = gameUnits[ship];
    if (leader < 0) {
        leader = std::int16_t(ship);
        u.squadLeader = 1;
    }
    const int position = count;
    members[position] = std::int16_t(ship);
    ++count;
    u.tactic.positionInSquad = position;
    u.tactic.inSquad = 1;
    u.tactic.outByOrder = 0;
    u.squadIndex = index;
    if (sideIndex >= 0) u.side = sideIndex;
    changed = 1;
    return position;
}

std::int32_t gameSquad::setLeader(std::int32_t ship, bool add) {
    if (!validShip(ship)) return -1;
    std::int32_t position = findMember(ship);
    if (position < 0) {
        if (!add || count >= kMaxMembers) return -1;
        position = addUnit(ship);
    }
    leader = std::int16_t(ship);
    for (int i = 0; i < count; ++i)
        if (validShip(members[i])) gameUnits[members[i]].squadLeader = members[i] == ship;
    return position;
}

void gameSquad::removeAt(std::int32_t position) {
    if (position < 0 || position >= count) return;
    if (count <= 2) {
        dissolve();
        changed = 1;
        return;
    }
    const std::int32_t ship = members[position];
    if (validShip(ship)) gameUnits[ship].leaveSquad();
    for (int i = position; i + 1 < count; ++i)
        members[i] = members[i + 1];
    --count;
    members[count] = -1;
    // A squadron whose leader is gone follows its first ship.
    if (ship == leader) {
        leader = members[0];
        if (validShip(leader)) gameUnits[leader].squadLeader = 1;
    }
    changed = 1;
    repack();
}

void gameSquad::removeShip(std::int32_t ship) {
    if (count == 0) return;
    const std::int32_t position = findMember(ship);
    if (position < 0) return;
    removeAt(position);
}

void gameSquad::dissolve() {
    leader = -1;
    for (std::int16_t& m : members) {
        if (validShip(m)) gameUnits[m].leaveSquad();
        m = -1;
    }
    freeManoeuvre = 1;
    count = 0;
}

void gameSquad::copyFormationTo(std::int32_t ship) const {
    cUnitTactic& t = gameUnits[ship].tactic;
    t.formationKind = formation;
    t.course = course;
    t.speed = speed;
    t.interval = interval;
    t.fifthValue = fifthValue;
}

void gameSquad::applyOrder(bool refuse, std::int32_t kind, float a, float b, float c) {
    if (refuse || count < 2) return;
    switch (kind) {
    case 1:
        formation = std::int32_t(a);
        course = normalizeAnglePi(b, true);
        if (c > 0.0f && std::isfinite(c)) interval = c;
        for (int i = 0; i < count; ++i) {
            if (!validShip(members[i]) || !gameUnits[members[i]].tactic.inSquad) break;
            copyFormationTo(members[i]);
        }
        break;
    case 2:
        for (int i = 0; i < count; ++i) {
            if (!validShip(members[i]) || !gameUnits[members[i]].tactic.inSquad) break;
            cGameOneUnitData& u = gameUnits[members[i]];
            if (mayTarget(u, std::int32_t(a))) u.fireControl.target = std::int32_t(a);
        }
        break;
    case 3:
        dissolve();
        changed = 1;
        break;
    default:
        break;
    }
}

namespace {

void reorder(gameSquad& q, bool reverseInFormation) {
    std::int16_t inFormation[gameSquad::kMaxMembers], others[gameSquad::kMaxMembers];
    int n = 0, m = 0;
    for (int i = 0; i < q.count; ++i) {
        const std::int16_t s = q.members[i];
        if (validShip(s) && gameUnits[s].tactic.inSquad)
            inFormation[n++] = s;
        else
            others[m++] = s;
    }
    if (reverseInFormation) std::reverse(inFormation, inFormation + n);
    bool differs = false;
    for (int i = 0; i < n + m; ++i) {
        const std::int16_t s = i < n ? inFormation[i] : others[i - n];
        differs = differs || q.members[i] != s;
        q.members[i] = s;
        if (validShip(s)) gameUnits[s].tactic.positionInSquad = i < n ? i : -1;
    }
    if (differs) q.changed = 1;
}

} // namespace

void gameSquad::repack() {
    reorder(*this, false);
}

void gameSquad::sortMembers() {
    reorder(*this, true);
}

void gameSquad::moveMember(std::int32_t& position, bool towardsRear) {
    if (!memberValid(position) || !gameUnits[members[position]].tactic.inSquad) return;
    const std::int32_t other = towardsRear ? position + 1 : position - 1;
    if (!memberValid(other) || !gameUnits[members[other]].tactic.inSquad) return;
    std::swap(members[position], members[other]);
    gameUnits[members[position]].tactic.positionInSquad = position;
    gameUnits[members[other]].tactic.positionInSquad = other;
    position = other;
    changed = 1;
}

void gameSquad::distributeTargets() {
    if (mode == 0 || mode == 1) {
        for (int i = 0; i < count; ++i) {
            targets[i] = -1;
            if (mode == 1 && validShip(members[i])) gameUnits[members[i]].ownTargetChoice = 1;
        }
        return;
    }
    if (mode < 2 || mode > 4) return;
    // The enemy's: a ship of the squadron's own side is never its target, however the slot came to be
    // named (a leader's target or a slot of an earlier battle).
    auto hostile = [&](std::int32_t ship) {
        return validShip(ship) && gameUnits[ship].active && gameUnits[ship].side != sideIndex;
    };
    std::int32_t t = targetShip;
    const bool keep = hostile(t) && !gameUnits[t].physics.isSinking && squadOf(t);
    if (!keep) {
        t = -1;
        if (validShip(leader) && hostile(gameUnits[leader].fireControl.target))
            t = gameUnits[leader].fireControl.target;
    }
    if (!validShip(t)) {
        targetShip = -1;
        return;
    }
    targetShip = std::int16_t(t);
    // The enemy's line; a target outside any squadron stands alone.
    std::int16_t enemy[kMaxMembers];
    int k = 0;
    bool turned = false;
    if (const gameSquad* e = squadOf(t)) {
        for (int i = 0; i < e->count; ++i)
            if (validShip(e->members[i])) enemy[k++] = e->members[i];
        turned = e->formation == 4 || e->formation == 5 || e->formation == 6;
    }
    if (k == 0) enemy[k++] = std::int16_t(t);
    auto aim = [&](int i, std::int32_t target) {
        targets[i] = std::int16_t(target);
        if (!validShip(members[i]) || !mayTarget(gameUnits[members[i]], target)) return;
        // A ship the player gave a target keeps it.
        if (gameUnits[members[i]].fireControl.playerTarget >= 0) return;
        gameUnits[members[i]].fireControl.target = target;
        gameUnits[members[i]].ownTargetChoice = 0;
    };
    if (mode == 2 || mode == 3) {
        const bool last = (mode == 2) == turned;
        const std::int32_t aimed = last ? enemy[k - 1] : enemy[0];
        targetShip = std::int16_t(aimed);
        for (int i = 0; i < count; ++i)
            aim(i, aimed);
        return;
    }
    const int n = count;
    if (n > k) {
        const int r = n % k, q = n / k;
        int member = 0;
        for (int j = 0; j < k; ++j)
            for (int c = 0; c < q + (j < r ? 1 : 0) && member < n; ++c)
                aim(member++, enemy[j]);
    } else {
        for (int i = 0; i < n; ++i)
            aim(i, enemy[i]);
    }
}

void gameSquad::checkMembers() {
    if (count == 1) {
        dissolve();
        changed = 1;
        return;
    }
    if (count < 2) return;
    std::int16_t snapshot[kMaxMembers];
    const int n = count;
    std::copy(members, members + n, snapshot);
    bool dropped = false;
    for (int i = 0; i < n && count > 0; ++i) {
        const std::int32_t ship = snapshot[i];
        if (!validShip(ship) || findMember(ship) < 0) continue;
        cGameOneUnitData& u = gameUnits[ship];
        const float e = unitEfficiency(ship);
        // A slot cleared out of the battle counts as sunk.
        const bool sinking = u.physics.isSinking || !u.active;
        if (e >= cUnitTactic::kDropOutEfficiency) {
            if (sinking) {
                removeShip(ship);
            } else if (u.steeringLost || u.propulsionLost) {
                u.tactic.inSquad = 0;
                dropped = true;
            } else if (u.tactic.outByOrder) {
                // The player took her out: she stays out until the player gives her back.
                u.tactic.inSquad = 0;
                dropped = true;
            } else {
                u.tactic.inSquad = 1;
            }
        } else if (e < cUnitTactic::kLeaveEfficiency || sinking) {
            removeShip(ship);
        } else {
            u.tactic.inSquad = 0;
            dropped = true;
        }
    }
    if (count == 0) return;
    float longest = 0.0f;
    bool any = false;
    for (int i = 0; i < count; ++i)
        if (validShip(members[i]) && gameUnits[members[i]].tactic.inSquad) {
            longest = std::max(longest, gameUnits[members[i]].physics.hullLength);
            any = true;
        }
    if (any && longest > 0.0f) interval = 2.0f * longest;
    if (dropped) repack();
    // A squadron that lost its leader without getting another follows its first ship in formation.
    if (!validShip(leader) || findMember(leader) < 0) {
        leader = -1;
        for (int i = 0; i < count; ++i)
            if (validShip(members[i]) && gameUnits[members[i]].tactic.inSquad) {
                setLeader(members[i], false);
                break;
            }
    }
}

void gameSquad::keepFormation(std::int32_t ship, bool keep) {
    if (!validShip(ship) || findMember(ship) < 0) return;
    cUnitTactic& t = gameUnits[ship].tactic;
    if (t.inSquad == std::uint8_t(keep) && t.outByOrder == std::uint8_t(!keep)) return;
    t.inSquad = keep;
    t.outByOrder = !keep;
    repack();
    changed = 1;
    if (keep || ship != leader) return;
    // The line follows the first ship that keeps formation; with none the leader stays.
    for (int i = 0; i < count; ++i)
        if (validShip(members[i]) && gameUnits[members[i]].tactic.inSquad) {
            setLeader(members[i], false);
            break;
        }
}

bool gameSquad::bearingOf(std::int32_t formation, float& angle) {
    constexpr float kDegree = kPi / 180.0f;
    switch (formation) {
    case 2:
        angle = 135.0f * kDegree;
        return true;
    case 3:
        angle = 90.0f * kDegree;
        return true;
    case 4:
        angle = 45.0f * kDegree;
        return true;
    case 6:
        angle = -45.0f * kDegree;
        return true;
    case 7:
        angle = -90.0f * kDegree;
        return true;
    case 8:
        angle = -135.0f * kDegree;
        return true;
    default:
        return false;
    }
}

float gameSquad::speedCap(bool ahead) const {
    float cap = -1.0f;
    for (int i = 0; i < count; ++i) {
        if (!validShip(members[i]) || !gameUnits[members[i]].tactic.inSquad) continue;
        const float v = 0.9f * gameUnits[members[i]].physics.getMaxSpeed(&ahead);
        if (!(v > 0.0f)) continue;
        cap = cap == -1.0f ? v : std::min(cap, v);
    }
    return cap;
}

void gameSquad::setSpeed(float v) {
    if (!std::isfinite(v)) return;
    const bool ahead = v >= 0.0f;
    const float cap = speedCap(ahead);
    float size = std::fabs(v);
    // Under free manoeuvre the line runs at its best speed whatever is ordered.
    if (cap != -1.0f) size = freeManoeuvre ? cap : std::min(size, cap);
    speed = ahead ? size : -size;
}

void gameSquad::updateUnitsDirVel() {
    if (!validShip(leader) || count == 0) return;
    // An order that is not a number steers nobody: it becomes a stop on course north.
    if (!std::isfinite(speed)) speed = 0.0f;
    if (!std::isfinite(course)) course = 0.0f;
    if (!(interval > 0.0f) || !std::isfinite(interval)) interval = cUnitTactic::kDefaultInterval;
    // Sizes compared, the sign kept: a squadron going astern stays astern.
    const bool ahead = speed >= 0.0f;
    float cap = speedCap(ahead);
    if (!freeManoeuvre) cap = cap == -1.0f ? std::fabs(speed) : std::min(cap, std::fabs(speed));
    if (cap != -1.0f && cap != std::fabs(speed)) speed = ahead ? cap : -cap;
    if (!validShip(members[0])) return;
    cGameOneUnitData& first = gameUnits[members[0]];
    orderSpeed(first, speed);
    first.setCourseOrder(course);
    sysFiles.logInfo("gameSquad::updateUnitsDirVel", "%s SetVelocity: %0.0f", first.name.c_str(),
                     double(speed * kKnots));
    updateOneUnitDirVel(members[0]);
}

void gameSquad::updateOneUnitDirVel(std::int32_t ship) {
    // Front to back: each step steers the follower of the ship before it.
    std::int32_t p = ship;
    for (int guard = 0; guard < kMaxMembers; ++guard) {
        if (!validShip(p)) return;
        cGameOneUnitData& P = gameUnits[p];
        const std::int32_t position = P.tactic.positionInSquad;
        if (position < 0 || position + 1 >= count || members[position] != p) return;
        const std::int32_t f = members[position + 1];
        if (!validShip(f)) return;
        cGameOneUnitData& F = gameUnits[f];
        if (!F.tactic.inSquad) return;
        if (P.tactic.inSquad) {
            cUnitTactic& a = F.tactic;
            const cUnitTactic& b = P.tactic;
            a.formationKind = b.formationKind;
            a.course = b.course;
            a.speed = b.speed;
            a.interval = b.interval;
            a.fifthValue = b.fifthValue;
        }
        const float gap = interval > 0.0f ? interval : cUnitTactic::kDefaultInterval;
        float bearing = 0.0f;
        if (isColumn()) {
            // The station is one interval astern of the ship ahead. The follower steers for a point ahead
            // of that ship, as far as she runs in the time the follower takes to answer her helm: a point
            // on the leader's centreline astern of her swings by the whole interval for each degree she
            // yaws, and a column steering for such points weaves, each ship more than the one before.
            const plat::dx::Vector3 fp = forwardOf(P);
            const float L = P.physics.halfLength + F.physics.halfLength;
            const plat::dx::Vector3 A = P.position - fp * L;
            const plat::dx::Vector3 T = A + fp * (std::fabs(P.physics.speed) * kColumnLead);
            const float tx = T.x - F.position.x, tz = T.z - F.position.z;
            const float dx = A.x - F.position.x, dz = A.z - F.position.z;
            const float dist = std::sqrt(dx * dx + dz * dz);
            // Closed up to within half her station, that point lies abreast the ship before her: she steers
            // that ship's course instead, and drops back into the wake as her speed falls. Nearer her station
            // she keeps to the wake, so a turn in succession is made where the ship ahead made it.
            if (dist < 0.5f * gap)
                F.setCourseOrder(P.physics.heading);
            else if (tx != 0.0f || tz != 0.0f)
                F.setCourseOrder(std::atan2(tx, tz));
            // A follower that has run up past her station (her bow at the stern of the ship before her)
            // stops there; the distance alone would speed her on into that ship.
            float e = dist > 0.0f && dx * fp.x + dz * fp.z > 0.0f ? std::sqrt(dist / gap) : 0.0f;
            sanitizeFloat(e);
            // The order's gain on the distance at the station, where e is 1.
            float v = dampedSpeed(F, P, {dx, 0.0f, dz}, speed * e, std::fabs(speed) / (2.0f * gap));
            orderSpeed(F, v);
            sysFiles.logInfo("gameSquad::updateOneUnitDirVel", "%s SetVelocity: %0.0f (%0.3f)",
                             F.name.c_str(), double(v * kKnots), double(e));
        } else if (bearingOf(formation, bearing) && validShip(members[0])) {
            const cGameOneUnitData& head = gameUnits[members[0]];
            const float k = float(F.tactic.positionInSquad) * gap;
            const float lead = speed * 25.0f;
            const plat::dx::Vector3 h{std::sin(course), 0.0f, std::cos(course)};
            const plat::dx::Vector3 g{std::sin(course + bearing), 0.0f, std::cos(course + bearing)};
            const plat::dx::Vector3 T = head.position + g * k + h * lead;
            const float dx = T.x - F.position.x, dz = T.z - F.position.z;
            float dist = std::sqrt(dx * dx + dz * dz);
            float q = dist - lead;
            sanitizeFloat(dist);
            sanitizeFloat(q);
            float v = speed;
            if (lead != 0.0f && std::fabs(q) > F.physics.halfLength) {
                const float r = std::clamp(q / lead, -1.0f, 1.0f);
                v += (q < 0.0f ? 1.5f : r * r) * r * speed;
            }
            sanitizeFloat(v);
            // Short of the station the order gains 1.5 times the speed over the lead.
            if (lead != 0.0f) v = dampedSpeed(F, head, {dx, 0.0f, dz}, v, 1.5f * std::fabs(speed / lead));
            // The speed order keeps its sign; the telegraph limits it to the ship's power either way.
            orderSpeed(F, v);
            if (dist > 0.0f) {
                const float wanted = std::atan2(dx, dz);
                if (lead > q) {
                    const float c = F.physics.courseOrder;
                    float err = normalizeAnglePi(wanted - c, true);
                    if (std::fabs(err) > kPi / 2.0f) err = err > 0.0f ? kPi - err : -kPi - err;
                    if (q < F.physics.hullLength) err *= 0.25f;
                    F.setCourseOrder(c + err);
                } else {
                    F.setCourseOrder(wanted);
                }
            }
        } else {
            F.tactic.inSquad = 0;
            F.setCourseOrder(P.physics.courseOrder);
            orderSpeed(F, P.physics.speed);
            return;
        }
        p = f;
    }
}

bool squadFollowsLeader(std::int32_t ship, leaderSpeed how) {
    gameSquad* q = squadOf(ship);
    if (!q || q->leader != ship || q->count < 2) return false;
    const cGameOneUnitData& u = gameUnits[ship];
    q->course = normalizeAnglePi(u.physics.courseOrder, true);
    if (how == leaderSpeed::stop) {
        q->speed = 0.0f;
    } else if (how == leaderSpeed::telegraph) {
        // The speed her telegraph now drives her at, flooded or not.
        const bool ahead = u.devices.engineTelegraph >= 0.0f;
        float v = fullSpeed(u, ahead) * u.devices.engineTelegraph;
        sanitizeFloat(v);
        q->speed = v;
    }
    // Free manoeuvre would steer her by the enemy again at its next pass.
    q->freeManoeuvre = 0;
    q->changed = 1;
    q->updateUnitsDirVel();
    return true;
}

void shipOrdered(std::int32_t ship, leaderSpeed how, bool alone) {
    if (squadFollowsLeader(ship, how)) return;
    gameSquad* q = squadOf(ship);
    if (!q || !gameUnits[ship].tactic.inSquad) return;
    if (!alone && validShip(q->leader) && gameUnits[q->leader].selected) return;
    q->keepFormation(ship, false);
}
