#!/usr/bin/env bash
# Installs what the build needs, builds, writes the main folder and starts the model viewer from it;
# an argument is a model file to open (relative to the folder this script is started in).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
    echo "marvoline.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); the viewer needs one." >&2
    exit 1
fi
model=()
if [ $# -gt 0 ]; then model=("$(realpath "$1")"); fi
"$here/scripts/setup.sh"
build=${TESSARIN_BUILD:-$here/build}
"$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARIN_TESTS=OFF
if [ ! -x "$build/bin/marvoline" ]; then
    echo "marvoline.sh: the model viewer was not built (the engine has no model renderer yet)." >&2
    exit 1
fi
cd "$build/main"
exec "$build/bin/marvoline" "${model[@]}"
