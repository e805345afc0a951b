#!/usr/bin/env bash
# Installs what the build needs, builds with the sanitizers and runs every test headless.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build=${TESSARIN_TEST_BUILD:-$here/build-test}
# Line tables are enough for the sanitizers' reports; full debug information doubles the compile time.
"$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARIN_SANITIZE=ON -DTESSARIN_TESTS=ON \
    -DTESSARIN_BENCH=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"

# Headless: a virtual X server, Mesa's software OpenGL, no audio device, scratch settings. The server
# is kept up between clients (-noreset): one that resets when its last client leaves cuts off a program
# that connects at that moment, and the tests start many short-lived clients.
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=llvmpipe
# The leak checker's tracer can crash (signal 11) while it stops the software driver's render threads at a
# program's exit, failing a program whose tests all passed; the driver drawing on the calling thread has none.
export LP_NUM_THREADS=0
# Nor may Mesa's shader cache keep its writer thread.
export MESA_SHADER_CACHE_DISABLE=true
export SDL_AUDIODRIVER=dummy
# The tracer also crashed now and then scanning a dynamic TLS block at a bogus address (blocks of the GL
# driver, loaded and unloaded at run time): the leak checker does not follow __tls_get_addr, so it scans
# no such blocks. The GL test programs report no leak without them.
# The allocator keeps the pages it frees instead of handing them back to the system every few seconds: each
# hand-back is a madvise whose TLB flush waits on every busy core, and with the software driver's frame
# buffers coming and going it took a third of a GL case's time on a loaded machine (13 battle cases at -j8:
# 1,227 s of processor time with it, 719 without). Detection is the same either way.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0:allocator_release_to_os_interval_ms=-1}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME=$config

cd "$build"
# Every test case is a CTest test of its own, and every benchmark runs once, briefly, so none of them
# rots; a case that fails once fails the run.
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure --parallel "$(nproc)" "$@"
