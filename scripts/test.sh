#!/usr/bin/env bash
# Sets up, builds and runs every test: a normal build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer. The keyring tests run against
# a real gnome-keyring on a private session bus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
BUILD_TYPE=Debug scripts/setup.sh build-asan -DBV_SANITIZE=ON
run_ctest() {
  local dir=$1; shift
  dbus-run-session -- sh -c 'eval "$(printf ci | gnome-keyring-daemon --unlock --components=secrets)"; export SSH_AUTH_SOCK; ctest --test-dir "$0" --output-on-failure -j"$(nproc)" "$@"' "$dir" "$@"
}
run_ctest build "$@"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest build-asan -LE 'e2e|nosan' "$@"
