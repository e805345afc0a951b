#!/usr/bin/env bash
# Installs what the build needs, builds, writes the main folder and starts the game from it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The game shows a window; without a display there is nothing to start it on.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
    echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); the game needs one to show its window." >&2
    echo "run.sh: start it from a desktop session, or run scripts/test.sh for the headless tests." >&2
    exit 1
fi
"$here/scripts/setup.sh"
build=${TESSARIN_BUILD:-$here/build}
"$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARIN_TESTS=OFF
cd "$build/main"
exec "$build/bin/tessarin" "$@"
