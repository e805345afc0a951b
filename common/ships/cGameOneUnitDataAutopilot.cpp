// The autopilot: every frame a look-ahead for ships the ship would run into; every 5 s of game
// time the squadron logic, the ship's orders, or for a lone ship its own target and broadside.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/engine/geometryHelpers.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameSquad.h"
#include "common/ships/libUnitTech.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDecisionPeriod = 5.0f;  // s of game time
constexpr float kStopped = 0.1f;         // m/s
constexpr float kSameTrack = 0.1736482f; // sine of 10 degrees
constexpr float kDeadSlow = 0.05f;       // the least telegraph a ship keeping clear is slowed to
constexpr float kKnot = 0.5144445f;      // m/s
constexpr float kCrossing = kPi / 6.0f;  // lines closer to parallel than this converge, they do not cross
constexpr float kCloseAboard = 0.75f;    // of the two lengths: nearer than this, ships are in extremis
constexpr float kExtremisSeconds = 20.0f; // s to the two hulls meeting on their ways: in extremis
constexpr float kEndOn = kPi / 6.0f;     // within this of each other's reciprocal and bow, ships meet end on
constexpr float kSheer = kPi / 6.0f;     // the turn out of the line to pass a ship ahead
constexpr float kSheerSeconds = 60.0f;   // s to the other's stern below which she sheers out

using plat::dx::Vector2;

Vector2 flatOf(const plat::dx::Vector3& v) {
    return {v.x, v.z};
}

float bearingOf(const Vector2& from, const Vector2& to) {
    return std::atan2(to.x - from.x, to.y - from.y);
}

float lengthSq(const Vector2& v) {
    return v.x * v.x + v.y * v.y;
}

// The direction of motion in the plane, unit length, times the sign of the speed.
Vector2 wayOf(const cUnitPhisic& p, float sign) {
    Vector2 u{p.motionDirection.x, p.motionDirection.z};
    const float l = std::sqrt(lengthSq(u));
    u = l > 1e-6f ? Vector2{u.x / l, u.y / l} : Vector2{std::sin(p.heading), std::cos(p.heading)};
    return {u.x * sign, u.y * sign};
}

bool inSquadron(const cGameOneUnitData& u) {
    return u.squadIndex >= 0 && u.tactic.inSquad;
}

} // namespace

void cGameOneUnitData::autopilot(const float* step) {
    if (!active || physics.isSinking || !step) return;
    if (selected && !squadLeader) return;
    if (devices.powerFactor > 0.1f && avoidCollisions()) return;
    if (*step > 0.0f) autopilotTimer += *step;
    if (!std::isfinite(autopilotTimer)) autopilotTimer = 0.0f;
    if (autopilotTimer < kDecisionPeriod) return;
    autopilotTimer = std::fmod(autopilotTimer, kDecisionPeriod);
    if (!(devices.powerFactor > 0.0f)) return;

    if (gameSquad* q = squadOf(ownIndex)) {
        if (q->leader == ownIndex) {
            if (q->freeManoeuvre) tactic.engage(ownIndex);
            q->updateUnitsDirVel();
        } else {
            tactic.executeOrders(ownIndex);
        }
        return;
    }
    std::int32_t& target = fireControl.target;
    if (target < 0 && techDataIndex >= 0) {
        const std::uint8_t type = unitTechLib.get(techDataIndex).shipType;
        if (type == 9 || type == 10) {
            const std::int32_t found = findNextTarget(-1, FLT_MAX);
            if (found >= 0 && found < kMaxUnits) target = found;
        }
    }
    if (target < 0 || target >= kMaxUnits) return;
    const cGameOneUnitData& t = gameUnits[target];
    if (!t.active || t.physics.isSinking || t.side == side) return;
    if (!gunnery.hasGuns && !gunnery.hasTubes) return;
    tactic.engage(ownIndex);
    const float b = getBroadsideCourse();
    if (std::fabs(normalizeAnglePi(fireControl.bearing - b, true)) > 3.0f * kPi / 4.0f) {
        const float e = normalizeAnglePi(fireControl.bearing - physics.courseOrder, true);
        setCourseOrder(normalizeAnglePi(physics.courseOrder + (e > 0.0f ? kPi / 2.0f : -kPi / 2.0f), true));
    }
}

bool cGameOneUnitData::avoidCollisions() {
    const cUnitPhisic& p = physics;
    if (std::fabs(p.speed) < kStopped) return false;
    // The player's own ship only looks ahead while it leads a squadron (it steers the line then).
    if (selected && !squadLeader) return false;

    float best = FLT_MAX;
    std::int32_t chosen = -1;
    float chosenCourse = 0.0f;
    const bool inSquad = inSquadron(*this);
    const std::uint8_t type = techDataIndex >= 0 ? unitTechLib.get(techDataIndex).shipType : 0;
    const bool torpedoCraft = type == 9 || type == 10;
    const float sign = p.speedOrder < 0.0f ? -1.0f : 1.0f;
    // She looks as far ahead as her way carries her, not her order: slowing, or stopped with way on, she
    // still runs on.
    const float D = std::max(std::fabs(p.speedOrder), std::fabs(p.speed)) * p.length * (inSquad ? 2.0f : 10.0f);
    const Vector2 centre = flatOf(position);
    const Vector2 u = wayOf(p, sign);
    const Vector2 B{centre.x - u.x * p.length, centre.y - u.y * p.length};
    const Vector2 F{centre.x + u.x * p.length, centre.y + u.y * p.length};
    const Vector2 A{F.x + u.x * D, F.y + u.y * D};
    const gameSquad* ownSquad = inSquad ? squadOf(ownIndex) : nullptr;
    const std::int32_t astern =
        ownSquad && tactic.positionInSquad >= 0 && tactic.positionInSquad + 1 < ownSquad->count
            ? ownSquad->members[tactic.positionInSquad + 1]
            : -1;

    for (int j = 0; j < kMaxUnits; ++j) {
        if (j == ownIndex) continue;
        const cGameOneUnitData& other = gameUnits[j];
        if (!other.active) continue;
        const cUnitPhisic& q = other.physics;
        const Vector2 c = flatOf(other.position);
        const Vector2 gap{c.x - centre.x, c.y - centre.y};
        // In extremis: a ship of her side close aboard, or running in to meet her hull within seconds,
        // whatever the rules had either do. With the other forward of her beam she turns away from the side
        // the other lies on; with the other abaft it, no turn of hers helps, and the other turns.
        if (other.side == side) {
            const float range2 = lengthSq(gap), close = kCloseAboard * (p.length + q.length);
            const Vector2 rel{q.velocity.x - p.velocity.x, q.velocity.z - p.velocity.z};
            const float rel2 = lengthSq(rel);
            // The nearest the two come on their present ways, and when.
            const float tNearest = rel2 > 1e-6f ? -(gap.x * rel.x + gap.y * rel.y) / rel2 : 0.0f;
            const float nearest2 = lengthSq({gap.x + rel.x * tNearest, gap.y + rel.y * tNearest});
            const float hulls = 0.5f * (p.length + q.length);
            const bool closeAboard = range2 < close * close;
            const bool runningIn = tNearest < kExtremisSeconds && nearest2 < hulls * hulls;
            if (range2 > 0.0f && (closeAboard || runningIn)) {
                const float closing = -(gap.x * rel.x + gap.y * rel.y) / std::sqrt(range2);
                if (closing > kStopped && gap.x * u.x + gap.y * u.y > 0.0f) {
                    if (-closing < best) {
                        best = -closing;
                        chosen = j;
                        // Met end on or nearly, both turn to starboard, as the rule of the road has it;
                        // turning away from the other's side, one of two nearly bow to bow turns with her.
                        const float offside = gap.x * u.y - gap.y * u.x;
                        const Vector2 uo = wayOf(q, q.speed < 0.0f ? -1.0f : 1.0f);
                        const bool meeting = u.x * uo.x + u.y * uo.y < -std::cos(kEndOn) &&
                                             std::fabs(offside) < std::sin(kEndOn) * std::sqrt(range2);
                        chosenCourse =
                            normalizeAnglePi(p.heading + (offside > 0.0f && !meeting ? -kPi : kPi) / 2.0f, true);
                    }
                    continue;
                }
            }
        }
        if (lengthSq(gap) > D * D) continue;
        const float sj = q.speed < 0.0f ? -1.0f : 1.0f;
        const Vector2 uj = wayOf(q, sj);
        const Vector2 Rj{c.x - uj.x * q.length, c.y - uj.y * q.length};
        const Vector2 Fj{c.x + uj.x * q.length, c.y + uj.y * q.length};
        const Vector2 nj{uj.y, -uj.x};
        Vector2 X{0, 0};
        if (std::fabs(q.speed) >= kStopped) {
            const Vector2 Aj{Fj.x + uj.x * D, Fj.y + uj.y * D};
            // Ships of squadrons of her side keep their stations by speed, as the lines do; a flotilla of
            // torpedo craft gives way by the helm to the ships of her side's other squadrons, as it kept
            // off its own battle line.
            const bool ownSide = other.side == side;
            const bool mate =
                inSquad && ownSide && inSquadron(other) && (other.squadIndex == squadIndex || !torpedoCraft);
            // Two ships on one track (a column) have no crossing point worth the name: the other's
            // rear point stands for it when it lies ahead on the own track, and a ship of her side
            // there is followed at a distance, in a squadron or not.
            // A ship on the same track behind this ship is no danger to it.
            // Abreast her track by less than the two beams (twice what the hulls need), she runs into
            // her if she comes up.
            const float abeam = gap.x * u.y - gap.y * u.x;
            const float gapAlong = gap.x * u.x + gap.y * u.y;
            const bool sameTrack = ownSide && std::fabs(u.x * uj.y - u.y * uj.x) < kSameTrack &&
                                   u.x * uj.x + u.y * uj.y > 0.0f && std::fabs(abeam) < p.beam + q.beam;
            // Two ships meeting end on, on one line, have parallel tracks that never cross: they
            // meet where their bows do.
            const bool endOn = !mate && u.x * uj.x + u.y * uj.y < 0.0f &&
                               std::fabs(u.x * uj.y - u.y * uj.x) < kSameTrack && gapAlong > 0.0f &&
                               std::fabs(gap.x * u.y - gap.y * u.x) < p.beam + q.beam;
            if (sameTrack) {
                // Ahead by her centre: once closer than a length the other's stern lies abreast or
                // astern of this ship's centre, and she is still the ship to keep off.
                if (gapAlong <= 0.0f) continue;
                X = Rj;
            } else if (endOn) {
                const float share = std::fabs(p.speed) / (std::fabs(p.speed) + std::fabs(q.speed));
                X = {F.x + (Fj.x - F.x) * share, F.y + (Fj.y - F.y) * share};
                if (lengthSq({X.x - F.x, X.y - F.y}) > D * D) continue;
            } else if (!segmentIntersect2D(B, A, Rj, Aj, X)) {
                continue;
            }
            // Two divisions of her side whose lines cross: speed alone never parts two lines that steam
            // alike. The one that has the other on her starboard side gives way, as the rule of the road
            // has it: she turns onto the other line's reciprocal, away from it, and holds off until its
            // last ship has passed, then crosses in its wake. The other stands on.
            if (mate && !sameTrack && other.squadIndex != squadIndex &&
                std::fabs(normalizeAnglePi(q.heading - p.heading, true)) > kCrossing) {
                if (normalizeAnglePi(bearingOf(centre, c) - p.heading, true) <= 0.0f) continue;
                const float v2 = p.speed * p.speed, vj2 = q.speed * q.speed;
                auto T = [&](const Vector2& P, float speed2) {
                    return lengthSq({P.x - X.x, P.y - X.y}) / speed2;
                };
                if (!(T(Fj, vj2) <= T(B, v2) && T(F, v2) <= T(Rj, vj2))) continue;
                const float t = T(F, v2);
                if (t < best) {
                    best = t;
                    chosen = j;
                    chosenCourse = normalizeAnglePi(q.heading + kPi, true);
                }
                continue;
            }
            if (mate || sameTrack) {
                // Her next astern is no danger to her while she is astern; one that has come up past her
                // is.
                if (j == astern && gapAlong <= 0.0f) continue;
                const float I = ownSquad ? ownSquad->interval : cUnitTactic::kDefaultInterval;
                const float d = std::sqrt(lengthSq({X.x - centre.x, X.y - centre.y}));
                float telegraph = 0.0f;
                if (std::fabs(p.speedOrder) > std::fabs(q.speed) && sign == sj) {
                    if (d < 0.5f * I)
                        telegraph = 0.3f;
                    else if (d < 0.75f * I)
                        telegraph = 0.7f;
                    else if (d < I)
                        telegraph = 0.9f;
                }
                // Close up, carrying a knot or more of way above the other's speed along her track (a ship
                // turning across her bow, or stopped, runs none of it), she drops back below that speed,
                // whatever share of her power it is: at a third of her power she still ran into a slower
                // ship ahead. Never quite stopped, so that her line can order her on again.
                const float along = std::max(0.0f, u.x * uj.x + u.y * uj.y) * std::fabs(q.speed);
                const float excess = std::fabs(p.speed) - along;
                const bool ahead = sign > 0.0f;
                const float full = p.getMaxSpeed(&ahead);
                if (d < 0.5f * I && excess > kKnot && full > 0.0f) {
                    const float limit = std::max(kDeadSlow, 0.8f * along / full);
                    telegraph = telegraph > 0.0f ? std::min(telegraph, limit) : limit;
                }
                // It slows down: a telegraph already lower than the level stays.
                if (telegraph > 0.0f && telegraph < std::fabs(devices.engineTelegraph)) {
                    if (!p.canGoAstern && physics.maxSpeedAstern < 0.0f) physics.maxSpeedAstern = 0.0f;
                    devices.setThrottle(sign * telegraph);
                    speedOrderFromTelegraph();
                }
                // A ship carries her way for minutes after the engines slow: closing on the stern of a
                // ship ahead that is not of her line (fallen out of it, or of another) too fast to lose
                // the way before she is there, she sheers out and passes her, away from the side the
                // other lies on. Her own line she keeps station on by speed.
                const float clear = gapAlong - 0.5f * (p.length + q.length);
                if (sameTrack && !mate && excess > kKnot && clear < kSheerSeconds * excess) {
                    const float t = std::max(clear, 0.0f) / excess;
                    if (t < best) {
                        best = t;
                        chosen = j;
                        chosenCourse = normalizeAnglePi(p.heading + (abeam > 0.0f ? -kSheer : kSheer), true);
                    }
                }
                continue;
            }
            const float v2 = p.speed * p.speed, vj2 = q.speed * q.speed;
            auto T = [&](const Vector2& P, float speed2) {
                return lengthSq({P.x - X.x, P.y - X.y}) / speed2;
            };
            if (!(T(Fj, vj2) <= T(B, v2) && T(F, v2) <= T(Rj, vj2))) continue;
            const float t = std::max(T(Fj, vj2), T(F, v2));
            if (t < best) {
                best = t;
                chosen = j;
                // Crossing at a fine angle: fall in on its course. Otherwise both give way to
                // starboard, as the rule of the road has it; neither the other's course mirrored
                // nor its reciprocal turns away from a ship met end on.
                if (std::fabs(normalizeAnglePi(q.heading - p.heading, true)) < kPi / 3.0f) {
                    chosenCourse = q.heading;
                } else if (endOn || !ownSide) {
                    chosenCourse = normalizeAnglePi(p.heading + kPi / 2.0f, true);
                } else {
                    // Crossing a ship of her side: she steers for a point two lengths astern of the
                    // other, so as to pass under her stern; a course taken off her own heading turned
                    // two torpedo boats in circles in each other's way while the danger lasted.
                    const Vector2 wake{Rj.x - uj.x * 2.0f * q.length, Rj.y - uj.y * 2.0f * q.length};
                    chosenCourse = bearingOf(centre, wake);
                }
            }
        } else {
            const float v = std::fabs(p.speedOrder) > 0.0f ? std::fabs(p.speedOrder) : std::fabs(p.speed);
            if (segmentIntersect2D(B, A, Rj, Fj, X)) {
                const float t = std::sqrt(lengthSq({X.x - A.x, X.y - A.y})) / v;
                if (t < best) {
                    best = t;
                    chosen = j;
                    const float toStern = bearingOf(B, Rj), toBow = bearingOf(B, Fj);
                    const float ds = std::fabs(normalizeAnglePi(toStern - p.heading, true));
                    const float db = std::fabs(normalizeAnglePi(toBow - p.heading, true));
                    chosenCourse = ds < db ? toStern : toBow;
                }
            } else {
                const Vector2 left{c.x - nj.x * q.beam, c.y - nj.y * q.beam};
                const Vector2 right{c.x + nj.x * q.beam, c.y + nj.y * q.beam};
                if (!segmentIntersect2D(B, A, left, right, X)) continue;
                const float t = std::sqrt(lengthSq({X.x - B.x, X.y - B.y})) / v;
                if (t < best) {
                    best = t;
                    chosen = j;
                    const Vector2 one{c.x - 2.0f * nj.x * q.beam, c.y - 2.0f * nj.y * q.beam};
                    const Vector2 two{c.x + 2.0f * nj.x * q.beam, c.y + 2.0f * nj.y * q.beam};
                    const float a1 = bearingOf(B, one), a2 = bearingOf(B, two);
                    const float d1 = std::fabs(normalizeAnglePi(a1 - p.heading, true));
                    const float d2 = std::fabs(normalizeAnglePi(a2 - p.heading, true));
                    chosenCourse = d1 < d2 ? a1 : a2;
                }
            }
        }
    }
    if (chosen < 0) return false;
    if (!steeringLost) setCourseOrder(chosenCourse);
    return true;
}
