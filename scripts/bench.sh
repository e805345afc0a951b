#!/usr/bin/env bash
# Builds Release with the benchmarks and runs every one of them: bench.sh [benchmark options...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build=${TESSARIN_BENCH_BUILD:-$here/build-bench}
"$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTESSARIN_TESTS=OFF -DTESSARIN_BENCH=ON
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe SDL_AUDIODRIVER=dummy
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME=$config
shopt -s nullglob
status=0
for b in "$build"/bench/bench_*; do
    echo "== $(basename "$b")"
    if [ -n "${DISPLAY:-}" ]; then "$b" "$@" || status=1
    else xvfb-run -a -s "-screen 0 1920x1080x24" "$b" "$@" || status=1; fi
done
exit $status
