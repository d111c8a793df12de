#!/usr/bin/env bash
# Builds Brennik.vst3 and Brennik.clap in release form and installs them into ~/.vst3 and ~/.clap.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"
source "$root/scripts/ccache-env.sh"

build="$root/build-release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRENNIK_LTO=ON
targets=(Brennik_VST3)
if cmake --build "$build" --target help | grep -q "Brennik_CLAP"; then targets+=(Brennik_CLAP); fi
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

mkdir -p "$HOME/.vst3" "$HOME/.clap"
rm -rf "$HOME/.vst3/Brennik.vst3"
cp -r "$build/Brennik_artefacts/Release/VST3/Brennik.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Brennik.vst3"
if [ -f "$build/Brennik_artefacts/Release/CLAP/Brennik.clap" ]; then
    install -m 755 "$build/Brennik_artefacts/Release/CLAP/Brennik.clap" "$HOME/.clap/Brennik.clap"
    echo "Installed $HOME/.clap/Brennik.clap"
fi
