// One barrel of a gun mount or torpedo tube.
#include "common/gunnery/cUnitBarrel.h"

#include <cmath>

void cUnitBarrel::update(float dt, float s) {
    // An unusable barrel is frozen: its recoil, loading and elevation stay as they are.
    if (!usable) return;
    // Reaching the wear limit pins wear at it and takes the barrel out. Every cycle flag is
    // cleared, so the mount's loading checks, which skip unusable barrels, stop waiting on it.
    if (wearLimit > 0.0f && wear >= wearLimit) {
        wear = wearLimit;
        usable = recoilRunning = reloading = readyForLoading = 0;
        toLoadingElevation = 0;
        return;
    }
    if (recoilRunning) {
        // Recoil counts down on the real step dt, not the crew step. When it ends, the barrel is
        // either ready for loading at once or first sent to its loading elevation.
        if (recoilTimer - dt <= 0.0f) {
            recoilTimer = 0.0f;
            recoilRunning = 0;
            if (toLoadingElevationAfterFiring) {
                orderedElevation = loadingElevation;
                // The exact comparison matters. If the barrel is not there, the elevation code
                // below moves it and marks it ready on arrival.
                if (elevation == loadingElevation)
                    readyForLoading = 1;
                else
                    toLoadingElevation = 1;
            } else {
                readyForLoading = 1;
            }
        } else {
            recoilTimer -= dt;
        }
        if (recoilTime > 0.0f) {
            // The barrel runs in and out again over the recoil.
            const float t = recoilTimer / recoilTime;
            // t falls from 1 to 0 over the recoil. At t = 1 the displacement is 0. It reaches the
            // full recoilLength when t^5 = 0.5 (t ≈ 0.87, about 13% into the recoil), and it is
            // back to 0 at t = 0: a fast run-in and a slow return.
            recoilDisplacement = (1.0f - std::fabs(2.0f * std::pow(t, 5.0f) - 1.0f)) * recoilLength;
        }
    }
    // Loading runs on the crew step s. The return skips the elevation code, so the barrel holds
    // its elevation while it loads.
    if (reloading && !toLoadingElevation) {
        if (reloadTimer - s <= 0.0f) {
            reloadTimer = 0.0f;
            // With no shell being loaded (-1), the barrel keeps its previous loadedShell.
            if (shellBeingLoaded != -1) loadedShell = shellBeingLoaded;
            loaded = 1;
            reloading = 0;
        } else {
            reloadTimer -= s;
        }
        return;
    }
    // Example: rate 5 rad/s and s = 0.1 give a 0.5 rad step. A 0.3 rad difference snaps to the
    // order, while 0.8 moves by 0.5.
    const float step = elevationRate * s;
    const float difference = orderedElevation - elevation;
    if (std::fabs(difference) <= step) {
        elevation = orderedElevation;
        if (toLoadingElevation) {
            toLoadingElevation = 0;
            readyForLoading = 1;
        }
    } else {
        elevation += difference > 0.0f ? step : -step;
    }
}

void cUnitBarrel::reset() {
    // Unlike the member defaults, reset leaves usable at 0, so update does nothing for this barrel
    // until usable is set again. Recoil length, loading elevation and the loaded flags are left as
    // they were.
    elevation = recoilTimer = shownElevation = orderedElevation = 0.0f;
    recoilRunning = reloading = usable = toLoadingElevation = 0;
    wearLimit = wear = 0.0f;
    shownDamage = 1.0f;
    elevationRate = 5.0f;
    recoilTime = 1.0f;
    halfRecoilTime = -1.0f;
    reloadTime = 100.0f;
    parts[0] = parts[1] = parts[2] = nullptr;
}
