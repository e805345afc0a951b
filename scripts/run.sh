#!/usr/bin/env bash
# Installs what the build needs, builds, writes the main folder and starts the game from it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build=${TESSARIN_BUILD:-$here/build}
"$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARIN_TESTS=OFF
cd "$build/main"
exec "$build/bin/tessarin" "$@"
