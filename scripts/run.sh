#!/usr/bin/env bash
# Installs dependencies, builds the plug-in and the application, and launches the application.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target OrvikQ_Standalone
app=$(find build -type f -name "Orvik Q" -perm -u+x -path "*Standalone*" | head -n 1)
exec "$app"
