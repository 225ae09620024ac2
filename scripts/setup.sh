#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and builds.
# Usage: scripts/setup.sh [build-dir] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}; shift || true
missing=()
while read -r p; do
  [ -z "$p" ] && continue
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done < scripts/packages.txt
# The page tests need Node 20; machines that carry it bring npm inside, so Debian's
# own nodejs and npm come only where there is no node at all.
command -v node >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  pkgs=$(printf '%s\n' "${missing[@]}")
  if [ -n "$pkgs" ]; then
    sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq $pkgs
  fi
fi
# The page tests drive Chromium through the pinned playwright-core (no browser download).
(cd tests/frontend && npm ci --ignore-scripts --no-audit --no-fund --prefer-offline --loglevel=error)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
