#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    libsdl2-dev libepoxy-dev libfreetype-dev libfontconfig-dev libimgui-dev libstb-dev
    libmeshoptimizer-dev nlohmann-json3-dev libcairo2-dev libgtest-dev libgmock-dev libbenchmark-dev
    libfluidsynth-dev fluid-soundfont-gm
    libgl1-mesa-dri libglx-mesa0 libegl-mesa0 mesa-utils xvfb xauth xdotool imagemagick libx11-dev
    fonts-liberation fonts-dejavu-core
    fonts-liberation2
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
