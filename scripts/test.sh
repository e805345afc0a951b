#!/usr/bin/env bash
# Installs what the build needs, builds with the sanitizers and runs every test headless.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build=${TESSARIN_TEST_BUILD:-$here/build-test}
# Line tables are enough for the sanitizers' reports; full debug information doubles the compile time.
"$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARIN_SANITIZE=ON -DTESSARIN_TESTS=ON \
    -DTESSARIN_BENCH=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"

# Headless: a virtual X server, Mesa's software OpenGL, no audio device, scratch settings.
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=llvmpipe
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME=$config

cd "$build"
# A program whose tests all pass can still be failed by the leak checker's own tracer crashing
# while it stops the GL driver's threads at exit; a second run tells that apart from a real fault.
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --repeat until-pass:2 --parallel "$(nproc)" "$@"

# Every benchmark once, briefly, so none of them rots; a failing one fails the run.
export LSAN_OPTIONS=suppressions=$here/scripts/lsan.supp:print_suppressions=0
shopt -s nullglob
status=0
for b in "$build"/bench/bench_*; do
    echo "== $(basename "$b") (one short run)"
    xvfb-run -a -s "-screen 0 1920x1080x24" "$b" --benchmark_min_time=0.01 || status=1
done
exit $status
