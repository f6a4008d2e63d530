#!/usr/bin/env bash
# Builds the program three ways and runs the whole suite on each: g++ and
# clang++ release builds, and a g++ build under AddressSanitizer and
# UndefinedBehaviorSanitizer with leak detection on.
set -euo pipefail
cd "$(dirname "$0")/.."

check() {
    local dir=$1
    shift
    echo "== $dir"
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
    ctest --test-dir "$dir" --output-on-failure
}

check build-test-gcc -DCMAKE_CXX_COMPILER=g++
check build-test-clang -DCMAKE_CXX_COMPILER=clang++
check build-test-sanitize -DCMAKE_CXX_COMPILER=g++ -DNUMS_SANITIZE=ON
