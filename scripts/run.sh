#!/usr/bin/env bash
# Sets up a fresh machine, builds the program alone, and runs brevanolith with
# the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh brevanolith
exec "${BUILD_DIR:-build}/brevanolith" "$@"
