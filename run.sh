#!/usr/bin/env bash
# Installs what is missing, builds Tessary and starts it.
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: run Tessary on a desktop, or under a virtual display with: xvfb-run -a ./run.sh"
  exit 1
fi
scripts/setup.sh release
cmake --build build --target tessary
exec build/src/app/tessary
