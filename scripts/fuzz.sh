#!/usr/bin/env bash
# Runs one fuzz target (or "all", one after another) for a given time under ASan and UBSan:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# Targets: xfile image cursor settings uitext catalogue dtx scn effect. Needs clang with libFuzzer; builds
# its own folder (build-fuzz) and the generated main folder the targets copy catalogues and ships from.
# Findings land in build-fuzz/findings/TARGET/; a fixed one belongs in tests/fuzz/regressions/TARGET/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: fuzz.sh TARGET SECONDS [libFuzzer options...]}
seconds=${2:?usage: fuzz.sh TARGET SECONDS [libFuzzer options...]}
shift 2
build=${TESSARIN_FUZZ_BUILD:-$here/build-fuzz}
mainBuild=${TESSARIN_FUZZ_MAIN_BUILD:-$here/build}
all_targets="xfile image cursor settings uitext catalogue dtx scn effect"

"$here/scripts/setup.sh"
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    echo "fuzz.sh: installing clang with its libFuzzer runtime"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends clang libclang-rt-dev ||
        "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi
if [ ! -d "$mainBuild/main/data" ]; then
    cmake -S "$here" -B "$mainBuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$mainBuild" --target mainfolder
fi
if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTESSARIN_SANITIZE=ON -DTESSARIN_TESTS=OFF -DTESSARIN_FUZZ=ON -DTESSARIN_FUZZ_MAIN_DIR="$mainBuild/main/"
fi

[ "$target" = all ] && targets=$all_targets || targets=$target
for t in $targets; do
    cmake --build "$build" --target "fuzz_$t"
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for t in $targets; do
    work="$build/corpus/$t"
    findings="$build/findings/$t/"
    mkdir -p "$work" "$findings"
    seeds=("$here/tests/fuzz/corpus/$t")
    [ -d "$here/tests/fuzz/regressions/$t" ] && seeds+=("$here/tests/fuzz/regressions/$t")
    echo "fuzz.sh: $t for ${seconds}s"
    "$build/tests/fuzz/fuzz_$t" "$work" "${seeds[@]}" -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb=3072 -malloc_limit_mb=2048 -max_len=65536 -artifact_prefix="$findings" -print_final_stats=1 "$@"
done
