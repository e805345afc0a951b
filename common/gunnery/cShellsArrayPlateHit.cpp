// What a struck surface does to a shell: the sea and collision meshes end it, armour is penetrated by the
// penetration formula or turns it away, unarmoured structure counts as a 15 mm plate; a shell that passes
// loses speed and is slowed further in rooms and devices; fuses start; the penetration line is logged.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/core/cSysFiles.h"
#include "common/core/coreUtils.h"
#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/gunnery/cShellsArray.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/libWeapons.h"
#include "platform/base/Random.h"

namespace dx = plat::dx;

namespace {

constexpr float kStructure = 15.0f; // mm: what unarmoured plating stands for
// Slowing in rooms and devices is per crossing, as it costs over one step of 1/60 s: it does not depend
// on how long the steps are.
constexpr float kSlowingTime = 1.0f / 60.0f;
// A plate the shell pierces with this share of its power or less tries its fuse at once; a thicker one
// leaves the try to the plating or room behind it, so the shell still bursts inside.
constexpr float kFuseShare = 0.2f;
// m: the models' plates are slabs at least this thick; a turned shell starts this far off the face.
constexpr float kThinnestSlab = 0.02f;
constexpr float kOffTheFace = 0.001f;

float armourFactor(std::uint8_t make) {
    switch (make) {
    case 2:
        return 0.9090909f;
    case 3:
        return 0.86956525f;
    case 4:
        return 0.8333333f;
    case 5:
        return 0.7434944f;
    case 6:
        return 0.5813953f;
    case 7:
        return 0.41152263f;
    default:
        return 1.0f;
    }
}

float roomSlowing(std::uint8_t compartmentKind) {
    if (compartmentKind == 4 || compartmentKind == 5) return 0.9f; // bunker, powder room
    if (compartmentKind == 14) return 0.8f;                        // cofferdam
    return 0.1f;
}

float deviceSlowing(std::uint8_t deviceKind) {
    if (deviceKind >= 2 && deviceKind <= 6) return 0.9f;   // boilers, engines, screws, dynamos, steering
    if (deviceKind >= 24 && deviceKind <= 30) return 0.8f; // bridges and platforms
    return 0.5f;
}

std::string uiText(std::int32_t id) {
    return cSysFiles::logText(getUIText(id));
}

void logPenetration(const cOneShell& s, const shellRec& rec, const hitRecord& c, float p, float v) {
    std::string time;
    gameTimeToString(time, battleCalendar.localTime());
    const bool fragment = s.shellType == 0;
    const float d = fragment ? s.fragSize * 1000.0f : rec.calibre;
    const float mass = fragment ? s.mass : rec.weight;
    const int angle = 90 - int(std::floor(std::acos(std::clamp(c.cosine, -1.0f, 1.0f)) * 57.295776f));
    const std::string mm = uiText(188);
    sysFiles.logPrintf("%s\t%s %d %s %s (%s %d, %s < %d %s, %0.1f %s), %s %d %s %0.1f%s\n", time.c_str(),
                       uiText(208).c_str(), int(std::lround(c.armourThickness)), mm.c_str(),
                       cSysFiles::logText(getArmorMakeName(c.armourClass)).c_str(), uiText(219).c_str(),
                       angle, uiText(220).c_str(), int(p), mm.c_str(), double(v), uiText(190).c_str(),
                       fragment ? "осколок" : "снаряд", int(d), mm.c_str(), double(mass),
                       uiText(197).c_str());
}

} // namespace

const shellRec& cShellsArray::shellRecord(std::int32_t shellType) {
    if (shellType > 0) return weaponLib.getShell(std::uint32_t(shellType));
    // Fragments have no catalogue record of their own: the smallest id stands in, without a log line.
    static const shellRec none;
    return weaponLib.shells.empty() ? none : weaponLib.shells.begin()->second;
}

float cShellsArray::Penetration(float cosine, float speed, std::uint8_t armourMake, float massRoot,
                                float calibreTerm, std::uint8_t flag0, std::uint8_t flag1) {
    if (!(calibreTerm > 0.0f)) return 0.0f;
    const float x = armourFactor(armourMake) * speed * massRoot * calibreTerm;
    float p = x > 0.0f ? 0.9991646f * std::pow(x, 1.42857f) * std::pow(std::fabs(cosine), 2.139998f) : 0.0f;
    const int r = plat::random15();
    if (!flag1) p *= 0.55f + float(r) * 7.6293945e-06f;
    if (!flag0) p *= 0.5f + float(r) * 6.1035157e-06f;
    return p;
}

void reflectAboutNormal(const dx::Vector3& n, dx::Vector3& v) {
    // The mirror image in the plane; decks and the sea (n straight up or down) need no rotation axis.
    v = v - n * (2.0f * dx::Vec3Dot(v, n));
}

void cShellsArray::Deflect(const dx::Vector3& normal, dx::Vector3& velocity, bool torpedo) {
    float s = dx::Vec3Length(velocity);
    dx::Vector3 u = s > 0.0f ? velocity / s : velocity;
    const float along = dx::Vec3Dot(u, normal);
    if (!torpedo) s *= 1.0f - 0.80999994f * along * along;
    reflectAboutNormal(normal, u);
    velocity = u * s;
}

void burstHitRecord(std::int32_t ship, const cOneShell& s, hitRecord& r) {
    r = hitRecord{};
    r.distance = 0.0f;
    r.frameType = 9;
    r.meshKind = 0;
    r.linkNumber = -1;
    r.point = s.pos;
    r.mergedNumber = r.mountIndex = r.visualIndex = -1;
    r.shipIndex = ship;
}

bool cShellsArray::PlateHit(std::int32_t index, cOneShell& s, const hitRecord& c, float remainingTime,
                            std::uint8_t& armourTested, std::uint8_t& passed) {
    (void)remainingTime;
    armourTested = passed = 0;
    const dx::Vector3 before = s.pos;
    const shellRec& rec = shellRecord(s.shellType);
    const std::uint8_t off = 0, on = 1;
    s.strikeSpeed = strikingSpeed(s);

    if (c.meshKind == 6 || c.meshKind == 7) {
        // A collision mesh or the sea ends the record: it bursts there if it can.
        const std::uint8_t burst = s.shellType != 0 && !s.inert ? 1 : 0;
        const std::uint8_t underWater =
            c.meshKind == 6 ? (s.pos.y < 0.0f && s.carrierShip != -1 ? 1 : 0) : (s.carrierShip == -1 ? 1 : 0);
        const std::int32_t ship = c.shipIndex;
        HitEffects(&index, &ship, &off, &off, &burst, &underWater, &c);
        KillShell(index, s.carrierShip);
        return true;
    }

    const bool fragment = s.shellType == 0;
    const float v = s.strikeSpeed;
    const float massRoot = fragment ? (s.mass > 0.0f ? std::sqrt(s.mass) : 0.0f) : rec.weightRoot;
    const float d = fragment ? s.fragSize * 1000.0f : rec.calibre;
    const float calibreTerm = fragment ? (d > 0.0f ? std::pow(d, -0.75f) : 0.0f) : rec.calibreTerm;
    const std::uint8_t flag0 = fragment ? 0 : rec.option0, flag1 = fragment ? 0 : rec.option1;

    float p = 0.0f;
    if (c.meshKind == 1 && c.armourClass != 0 && !s.torpedo) {
        armourTested = 1;
        p = Penetration(c.cosine, v, c.armourClass, massRoot, calibreTerm, flag0, flag1);
        // A plate stops what does not reach its thickness, and anything with no penetration at all.
        if (p >= c.armourThickness && p > 0.0f) {
            logPenetration(s, rec, c, p, v);
            passed = 1;
            const float share = c.armourThickness / p;
            s.vel *= 1.0f - share * share;
        } else {
            Deflect(c.normal, s.vel, false);
        }
    } else if (!s.torpedo) {
        p = Penetration(c.cosine, v, 0, massRoot, calibreTerm, flag0, flag1);
        if (p > kStructure) {
            passed = 1;
            const float share = kStructure / p;
            s.vel *= 1.0f - share * share;
        } else {
            Deflect(c.normal, s.vel, false);
        }
    } else {
        Deflect(c.normal, s.vel, true);
        // A torpedo still running on its launch velocity is turned on that too.
        if (s.dropping) Deflect(c.normal, s.runVel, true);
    }

    const float speed = dx::Vec3Length(s.vel);
    s.dir = speed > 0.0f ? s.vel / speed : dx::Vector3(0, 0, 0);
    if (passed) {
        // One calibre beyond the surface along its course.
        s.pos = c.point + s.dir * (d * 0.001f);
        if (c.meshKind == 1 && !c.leaving) {
            s.plateEntry = c.point;
            s.plateInward = -c.normal;
            s.plateDepth = std::max(c.armourThickness * 0.001f, kThinnestSlab);
        }
    } else {
        // Just off the face it was turned from, on its own side: a calibre's move could pass a face near by.
        s.pos = c.point + c.normal * kOffTheFace;
    }

    if (passed) {
        float k = 0.0f;
        if (c.frameType == 4) {
            k = roomSlowing(c.compartmentKind);
            s.roomGroup = c.compartmentKind;
            s.roomNumber = std::int16_t(c.linkNumber);
            s.inRoom = 1;
        } else if (c.frameType == 5) {
            k = deviceSlowing(c.subType);
        }
        s.vel *= std::max(0.0f, 1.0f - k * kSlowingTime);
    }
    s.carrierShip = c.shipIndex;

    if (!s.inert && !s.fuseLit) {
        bool tried = false;
        if (armourTested && passed)
            tried = c.armourThickness <= kFuseShare * p;
        else if (passed)
            tried = true;
        else
            tried = rec.kind == 5 || rec.kind == 7 || rec.kind == 9;
        if (tried) {
            if (plat::random01() <= rec.fuseFactor)
                s.fuseLit = 1; // the delay given at launch now runs
            else
                s.inert = 1;
        }
    }

    if (!s.torpedo) {
        const std::int32_t ship = s.carrierShip;
        HitEffects(&index, &ship, &armourTested, &passed, &off, &off, &c);
    }

    if (dx::Vec3LengthSq(s.vel) < 10.0f && s.pos == before) {
        if (!fragment && !s.inert) {
            hitRecord r;
            burstHitRecord(s.carrierShip, s, r);
            const std::int32_t ship = s.carrierShip;
            const std::uint8_t underWater = s.pos.y < 0.0f && s.carrierShip != -1 ? 1 : 0;
            HitEffects(&index, &ship, &off, &off, &on, &underWater, &r);
        }
        KillShell(index, s.carrierShip);
        return true;
    }
    return false;
}
