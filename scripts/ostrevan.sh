#!/usr/bin/env bash
# Installs what the build needs, builds, writes the main folder and starts the unit viewer from it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
    echo "ostrevan.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); the viewer needs one." >&2
    exit 1
fi
"$here/scripts/setup.sh"
build=${TESSARIN_BUILD:-$here/build}
"$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARIN_TESTS=OFF
cd "$build/main"
exec "$build/bin/ostrevan"
