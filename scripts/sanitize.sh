#!/usr/bin/env bash
# Builds the suite with the address and undefined-behaviour sanitizers in
# build-asan/ and runs every test there (arguments go to ctest). Slower
# than the plain build; not part of ./test.sh.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
./scripts/setup.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
cd build-asan
ctest --output-on-failure -j"$(nproc)" "$@"
