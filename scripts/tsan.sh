#!/usr/bin/env bash
# Builds the loading and music tests with ThreadSanitizer (its own folder, build-tsan) and runs them once
# headless: the scenario loading thread and its hand-over, the screen flow around it, and the music loader.
#   scripts/tsan.sh [extra gtest filter for test_app]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build=${TESSARIN_TSAN_BUILD:-$here/build-tsan}
if [ ! -f "$build/CMakeCache.txt" ]; then
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARIN_TSAN=ON \
        -DTESSARIN_TESTS=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
fi
cmake --build "$build" --parallel "${TESSARIN_TSAN_JOBS:-$(nproc)}" --target test_app test_sound

export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true
export SDL_AUDIODRIVER=dummy
# A race reported fails the run.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME=$config
cd "$build"
./tests/test_sound --gtest_brief=1 --gtest_filter='Music.*'
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ./tests/test_app --gtest_brief=1 \
    --gtest_filter="ScenarioLoading.*:ScreenFlow.*${1:+:$1}"
