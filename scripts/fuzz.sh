#!/usr/bin/env bash
# Runs one fuzz target (or "all", one after another) for a given time under ASan and UBSan:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   scripts/fuzz.sh build          # builds every target and runs none (CI, so that none of them rots)
# Targets: xfile image cursor settings uitext catalogue dtx scn effect wave. Needs clang 15 or later with
# libFuzzer (installed when missing); builds its own folder (build-fuzz) and the generated main folder the
# targets copy catalogues and ships from (build/main, or TESSARIN_FUZZ_MAIN_BUILD's).
# Findings land in build-fuzz/findings/TARGET/; a fixed one belongs in tests/fuzz/regressions/TARGET/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: fuzz.sh TARGET SECONDS [libFuzzer options...] | fuzz.sh build"
target=${1:?$usage}
if [ "$target" = build ]; then
    seconds=0
    shift
else
    seconds=${2:?$usage}
    shift 2
fi
build=${TESSARIN_FUZZ_BUILD:-$here/build-fuzz}
mainBuild=${TESSARIN_FUZZ_MAIN_BUILD:-$here/build}
all_targets="xfile image cursor settings uitext catalogue dtx scn effect wave"

"$here/scripts/setup.sh"
# The tree needs std::source_location, which clang has from version 15 on; Debian 12's default is 14.
clang_version=16
if ! command -v "clang++-$clang_version" >/dev/null ||
    ! ls "/usr/lib/llvm-$clang_version"/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    echo "fuzz.sh: installing clang $clang_version with its libFuzzer runtime"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "clang-$clang_version" \
        "libclang-rt-$clang_version-dev"
fi
if [ "$target" != build ] && [ ! -d "$mainBuild/main/data" ]; then
    cmake -S "$here" -B "$mainBuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$mainBuild" --target mainfolder
fi
if [ ! -f "$build/build.ninja" ]; then
    CC=clang-$clang_version CXX=clang++-$clang_version cmake -S "$here" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DTESSARIN_SANITIZE=ON -DTESSARIN_TESTS=OFF \
        -DTESSARIN_FUZZ=ON -DTESSARIN_FUZZ_MAIN_DIR="$mainBuild/main/"
fi

if [ "$target" = build ]; then
    cmake --build "$build" --target fuzz_all
    exit 0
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
    # Models and pictures are large files, and a step of their loading that grows faster than their size
    # only shows in a large one: those two get room for inputs of megabytes.
    case $t in
    xfile) max_len=4194304 ;;
    image) max_len=1048576 ;;
    *) max_len=65536 ;;
    esac
    echo "fuzz.sh: $t for ${seconds}s"
    "$build/tests/fuzz/fuzz_$t" "$work" "${seeds[@]}" -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb=3072 -malloc_limit_mb=2048 -max_len="$max_len" -artifact_prefix="$findings" \
        -print_final_stats=1 "$@"
done
