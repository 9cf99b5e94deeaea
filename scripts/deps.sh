#!/usr/bin/env bash
# Installs what building and testing need from Debian, skipping what is present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config patch
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  juce-modules-source
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev libxcursor-dev
  libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libgl-dev
  xvfb xauth fonts-dejavu-core
  clang g++-aarch64-linux-gnu qemu-user
  # A real host that is not built on JUCE, run headless by the tests.
  ardour jackd2
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
