#!/usr/bin/env bash
# Installs what is missing, builds the optimised build and starts the editor.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKIN_SANITIZE=OFF -DVELKIN_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
editor="$build/bin/velkin_vavoviruv"
if [[ ! -x "$editor" ]]; then
  echo "The editor velkin_vavoviruv is not built yet: the libraries, servers and tools are in $build/bin." >&2
  exit 1
fi
if [[ "${XDG_SESSION_TYPE:-}" == "wayland" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  export QT_QPA_PLATFORM=xcb
fi
exec "$editor" "$@"
