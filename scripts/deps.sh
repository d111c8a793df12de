#!/usr/bin/env bash
# Installs the Debian packages Brennik builds and tests with. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    juce-modules-source
    libasound2-dev libx11-dev libxext-dev libxcursor-dev libxinerama-dev libxrandr-dev
    libxss-dev libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth libxtst-dev x11-apps
    fonts-jetbrains-mono fonts-dejavu-core
    python3 openssl
    nlohmann-json3-dev
    ardour
    qtractor jackd2 xdotool
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
