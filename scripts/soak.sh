#!/usr/bin/env bash
# The soak: the Tsushima battle fought headless under the sanitizers at game speed 16 for an hour of game
# time, every ship checked finite after each frame and resident memory logged every few game minutes.
#   soak.sh [game minutes (60)] [minutes between samples (5)] [seed (19050527)]
# Builds the sanitized build (TESSARIN_SOAK_BUILD, default build-test) with TESSARIN_JOBS cores (2), runs at
# low priority and writes its log to the main folder's logs/soak_*.txt. Exit status 0: no fault.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-60}
every=${2:-5}
seed=${3:-19050527}
build=${TESSARIN_SOAK_BUILD:-$here/build-test}
jobs=${TESSARIN_JOBS:-2}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARIN_SANITIZE=ON \
        -DTESSARIN_TESTS=ON -DTESSARIN_BENCH=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
fi
cmake --build "$build" --target tessarin_battle mainfolder --parallel "$jobs"
if ! grep -q '^TESSARIN_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "soak.sh: $build is not a sanitized build" >&2
    exit 1
fi

export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export LSAN_OPTIONS=suppressions=$here/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
main=$build/main
mkdir -p "$main/logs"
log=$main/logs/soak_$(date -u +%Y%m%dT%H%M%SZ).txt
echo "soak: Tsushima, seed $seed, game speed 16, $minutes game minutes; load $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$log"
status=0
nice -n 10 "$build/bin/tessarin_battle" 1905_05_27_Tsushima "$seed" 16 --minutes "$minutes" --sample "$every" \
    --folder "$main" >>"$log" 2>&1 || status=$?
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)" >>"$log"
grep -E '^(loaded|sample|NOT FINITE|over |fired |wall |report )' "$log" || true
# The battle may end before the hour (a side gone); the soak wants the hour fought.
if ! grep -q "^over 0" "$log"; then
    echo "soak: the battle ended before $minutes game minutes" | tee -a "$log"
fi
if [ "$status" -ne 0 ] || grep -qE 'ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:' "$log"; then
    echo "soak: FAULT (exit status $status); see $log" >&2
    exit 1
fi
echo "soak: no fault; log $log"
