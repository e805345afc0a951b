// Ships that touch: pushed apart by their masses, an impulse for each, splinters thrown at the contact
// point by the energy of the blow, and the ramming written once per contact to the log and the battle
// message log.
#include "game/app/cAppGame.h"

#include "common/core/cSysFiles.h"
#include "common/gunnery/cBattleRecord.h"
#include "common/gunnery/cShellsArray.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/libWeapons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dx = plat::dx;

namespace {

// The two ships' shares of their summed mass; equal shares when the sum is no positive number (a hull
// with no mass in its data), so nothing divides by zero.
void massShares(double mi, double mj, float& shareI, float& shareJ) {
    const double sum = mi + mj;
    if (!(sum > 0.0) || !std::isfinite(sum) || !(mi >= 0.0) || !(mj >= 0.0)) {
        shareI = shareJ = 0.5f;
        return;
    }
    shareI = float(mi / sum);
    shareJ = float(mj / sum);
}

// Splinters of struck plating fly at this speed (m/s).
constexpr float kSplinterSpeed = 200.0f;

// Splinters of the hull of the ship struck, thrown at a point by the ship `rammer` of mass m (t): as many as
// her mass and share make them, and together as heavy as carries the energy (J) of the blow this hull takes
// at the splinters' speed. A touch too light to tear plating throws none.
void throwSplinters(const dx::Vector3& at, std::int32_t rammer, double mass, float depth, float share,
                    double energy) {
    cOneShell source = ShellSys.shellTemplate;
    source.pos = at;
    source.firerShip = rammer;
    source.depth = 0.0f;
    shellRec casing;
    casing.id = -1;
    casing.calibre = 100.0f * depth;
    casing.weight = float(2.0 * std::max(energy, 0.0) / double(kSplinterSpeed * kSplinterSpeed));
    casing.charge = 0.0f;
    const float chargeTerm = 0.05f * share * float(std::sqrt(std::max(mass, 0.0)));
    ShellSys.AddFragments(-1, source, casing, chargeTerm, false, nullptr);
}

} // namespace

bool cAppGame::CheckCollision(const float* step) {
    if (!step || !(*step > 0.0f)) return false;
    const int n = std::clamp(unitCount, 0, kMaxUnits);
    bool collided = false;
    for (int i = 0; i < n; ++i) {
        cGameOneUnitData& a = gameUnits[i];
        if (!a.active) continue;
        for (int j = i + 1; j < n; ++j) {
            cGameOneUnitData& b = gameUnits[j];
            if (!b.active) continue;
            const dx::Vector3 d = b.position - a.position;
            const float r = a.physics.halfLength + b.physics.halfLength;
            if (dx::Vec3LengthSq(d) > 2.0f * r * r) {
                if (a.collisionPartner == j) a.collisionPartner = -1;
                if (b.collisionPartner == i) b.collisionPartner = -1;
                a.contactBlows[std::size_t(j)] = b.contactBlows[std::size_t(i)] = -1.0f;
                continue;
            }
            unitHullContact A, B;
            const bool inA = a.checkHullCollision(b, A);
            const bool inB = !inA && b.checkHullCollision(a, B);
            if (!inA && !inB) continue;

            const dx::Vector3 v = inA ? A.point - A.edgeEnd : B.edgeEnd - B.point;
            const float p = dx::Vec3Length(v);
            const dx::Vector3 u = p > 0.0f ? v / p : v;
            const dx::Vector3 K = inA ? A.point : B.point;

            const double mi = a.physics.displacement, mj = b.physics.displacement;
            float shareI = 0.5f, shareJ = 0.5f;
            massShares(mi, mj, shareI, shareJ);
            dx::Vector3 normal = a.position - b.position;
            const float length = dx::Vec3Length(normal);
            if (length > 0.0f) normal = normal / length;
            const dx::Vector3 w = normal * p;
            // Taken before the impulses of this frame change the motions.
            const dx::Vector3 closing = b.physics.velocity - a.physics.velocity;
            const float closingSpeed = std::max(0.0f, closing.x * normal.x + closing.z * normal.z);

            const float one = 1.0f;
            const dx::Vector3 pushI = normal * 0.05f, pushJ = normal * -0.05f;
            a.physics.addImpulse(&K, &pushI, &shareI, &one, step);
            b.physics.addImpulse(&K, &pushJ, &shareJ, &one, step);

            // Half the penetration each way, the lighter ship moved more; a separation that is a length
            // does not grow with the game speed.
            const dx::Vector3 moveI = w * (0.5f * shareJ), moveJ = w * (-0.5f * shareI);
            const float shiftI[3] = {moveI.x, moveI.y, moveI.z}, shiftJ[3] = {moveJ.x, moveJ.y, moveJ.z};
            a.shiftOrigin(shiftI);
            b.shiftOrigin(shiftJ);

            // The damage follows the blow, not the frames the hulls stay together: a contact deals the
            // energy its closing speed along the line of centres gives, once; a harder blow while still
            // together deals only what it adds.
            float& dealtI = a.contactBlows[std::size_t(j)];
            float& dealtJ = b.contactBlows[std::size_t(i)];
            const bool newContact = dealtI < 0.0f || dealtJ < 0.0f;
            if (newContact) dealtI = dealtJ = 0.0f;
            const float dealt = std::max(dealtI, dealtJ);
            const std::int32_t firstSplinter = ShellSys.shlnew.count;
            double energy = 0.0;
            if (closingSpeed > dealt) {
                // Half the reduced mass (kg) times the square of the speed: what a blow that leaves the two
                // moving together takes out of their motion.
                const double reducedMass = std::max(mi, 0.0) * double(shareJ) * 1000.0;
                energy = 0.5 * reducedMass * (double(closingSpeed) * closingSpeed - double(dealt) * dealt);
                dealtI = dealtJ = closingSpeed;
                // The lighter hull takes the larger share of the blow.
                throwSplinters(K - u, j, mj, p, shareJ, energy * shareJ);
                throwSplinters(K + u, i, mi, p, shareI, energy * shareI);
            }
            if (ShellSys.record && (newContact || energy > 0.0))
                ShellSys.record->collision(i, j, newContact, energy, firstSplinter);

            // Written when the contact begins; while the hulls stay together it is the same ramming.
            if (newContact) {
                sysFiles.logError("cAppGame::CheckCollision", "%s vs %s [%i]",
                                  cSysFiles::logText(a.name).c_str(), cSysFiles::logText(b.name).c_str(),
                                  A.count + B.count);
                gameHistory.addHitEvent(-1, i, j, battleCalendar.localTime());
                a.collisionPartner = j;
                b.collisionPartner = i;
            }
            collided = true;
        }
    }
    return collided;
}
