// The gun mount's rounds into the shells array: each barrel that can fire this step launches its shell
// or torpedo and shows its muzzle blast.
#include "common/gunnery/cShellsArray.h"
#include "common/gunnery/cUnitWeapon.h"
#include "common/ships/cGameOneUnitData.h"

int cUnitWeapon::fire(cGameOneUnitData& ownShip, std::int32_t mountIndex, float dt) {
    int fired = 0;
    for (std::size_t j = 0; j < barrels.size(); ++j) {
        mountShot shot;
        if (!takeShot(ownShip, int(j), dt, shot)) continue;
        const std::int32_t firer = ownShip.ownIndex, carrier = -1;
        ShellSys.AddShell(&shot.shell, &shot.start, &shot.velocity, &shot.runVelocity, &firer, &mountIndex,
                          &shot.rangingMark, &shot.torpedo, &shot.depth, &shot.range, shot.speedFactor,
                          &carrier);
        const plat::dx::Vector3& blastVelocity = shot.torpedo ? shot.runVelocity : shot.velocity;
        const float base = 0.0f;
        const std::uint8_t flag = 0;
        ShellSys.AddExplosion(&shot.muzzle, &blastVelocity, &shot.blastKind, &shot.blast, &base, &flag);
        ++fired;
    }
    return fired;
}
