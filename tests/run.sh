#!/usr/bin/env bash
# Installs what the tests need (tests/install-tools.sh); checks the CI
# workflow with actionlint, and the sources' layout with clang-format; then
# builds the program every way it is tested and runs the whole suite on each
# build, with clang-tidy on the sources after the clang++ build:
# - g++ and clang++ release builds, and a g++ build under AddressSanitizer and
#   UndefinedBehaviorSanitizer with leak detection on; the clang++ build also
#   runs the reader's fuzz target for a minute;
# - static cross builds for s390x (big-endian) and arm64 under qemu-user, and
#   for Windows with MinGW-w64 under wine;
# - a build made as a user makes it: no warnings as errors, warning flags of
#   the user's own, then installed and run; it must be static-pie, and with
#   the static link made to fail its check, or with a sanitizer of the
#   user's own, linked the plain way.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tests/install-tools.sh

# The program, its headers and the test programs; clang-tidy reads the
# headers as part of each file that includes them.
sources=(main.cpp *.h $(find tests -name '*.cpp' | sort))
units=(main.cpp $(find tests -name '*.cpp' | sort))

echo "== actionlint"
node tests/actionlint/check.mjs .github/workflows/*.yml
echo "== clang-format"
clang-format --dry-run -Werror "${sources[@]}"
echo "formatting changes nothing in ${#sources[@]} files"
# MSVC warns about GNU attributes (and /WX fails on it): they are spelled
# only in the guarded definitions of number_reader.h and number_reader_x86.h.
if grep -n '\[\[gnu::' "${sources[@]}" | grep -v -E "^number_reader(_x86)?\.h:[0-9]*:#define NUMS_"; then
    echo "a [[gnu::...]] attribute outside number_reader.h's guarded definitions" >&2
    exit 1
fi

check() {
    local dir=$1
    shift
    echo "== $dir"
    cmake -S . -B "$dir" -DNUMS_TESTS=ON -DNUMS_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
}

check build-test-gcc -DCMAKE_CXX_COMPILER=g++
check build-test-clang -DCMAKE_CXX_COMPILER=clang++ -DNUMS_FUZZ=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
echo "== clang-tidy"
printf '%s\n' "${units[@]}" |
    xargs -P "$(nproc)" -n 1 clang-tidy -p build-test-clang --quiet --warnings-as-errors='*'
echo "clang-tidy finds nothing in ${#units[@]} files and the header they include"
check build-test-sanitize -DCMAKE_CXX_COMPILER=g++ -DNUMS_SANITIZE=ON
for target in s390x-linux-gnu aarch64-linux-gnu x86_64-w64-mingw32; do
    check "build-test-$target" -DCMAKE_TOOLCHAIN_FILE="cmake/$target.cmake"
done

# Builds as a user does (no warnings as errors, warning flags of the user's
# own, the tests left out), installs, and checks the installed program's
# transcript and how it is linked: static-pie (no program interpreter) or,
# with the static link made to fail its check, the plain way.
user_build() {
    local dir=$1 linked=$2
    shift 2
    echo "== $dir"
    rm -rf "$dir"
    cmake -S . -B "$dir" "-DCMAKE_CXX_FLAGS=-Wconversion -Wsign-conversion -Wshadow" "$@" >/dev/null
    cmake --build "$dir"
    cmake --install "$dir" --prefix "$dir/prefix"
    local program=$dir/prefix/bin/nums
    local expected=$'Dyanmic Memory: Arrays of Instances (Solved)\nHow many instances of Num would you like to add? Enter a number: Enter a number: Enter a number: The sum is 13\nDone!'
    local actual
    actual=$(printf '3\n10\n-4\n7\n' | "$program")
    if [ "$actual" != "$expected" ]; then
        diff <(echo "$expected") <(echo "$actual") || true
        echo "the installed program's transcript differs" >&2
        exit 1
    fi
    local headers
    headers=$(readelf -lh "$program")
    if ! grep -q 'Type: *DYN' <<<"$headers"; then
        echo "$program is not position-independent" >&2
        exit 1
    fi
    if grep -q INTERP <<<"$headers"; then
        [ "$linked" = plain ] || { echo "$program is linked dynamically, not static-pie" >&2; exit 1; }
    else
        [ "$linked" = static-pie ] || { echo "$program is static-pie, not linked the plain way" >&2; exit 1; }
    fi
    echo "the installed $program gives the expected transcript and is linked $linked"
}

user_build build-user static-pie
# A system without the static libraries, as a link option that cannot link.
user_build build-user-plain plain "-DNUMS_STATIC_LINK_OPTIONS=-static-pie;-lnums_no_such_library"
# A sanitizer of the user's own links static but crashes at the start.
user_build build-user-asan plain -DCMAKE_CXX_FLAGS=-fsanitize=address -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address
