#!/usr/bin/env bash
# Installs what the tests need (tests/install-tools.sh); checks the CI
# workflow with actionlint, and the sources' layout with clang-format; then
# builds the program every way it is tested and runs the whole suite on each
# build, with clang-tidy on the sources after the clang++ build:
# - g++ and clang++ release builds, a g++ build and a clang++ build under
#   AddressSanitizer and UndefinedBehaviorSanitizer with leak detection on,
#   and a clang++ build with LLVM's libc++; the clang++ build also runs the
#   reader's fuzz target for a minute;
# - static cross builds for s390x (big-endian) and arm64 under qemu-user, and
#   for Windows with MinGW-w64 under wine;
# - a build made as a user makes it: no warnings as errors, warning flags of
#   the user's own, then installed and run; it must be hardened and
#   static-pie, and with the static link made to fail its check, with static
#   link options that only warn, or with a sanitizer of the user's own,
#   linked the plain way;
# - the program alone, built with one option of the user's at a time that
#   takes hardening away, each failing exactly the hardening checks it must,
#   and once with linker options before the hardening's, which must win;
# - those user builds once more with a g++ that hardens by default, as
#   Ubuntu's does (a specs file of the test command's own), after each probe
#   of what a compiler gives unasked is proven to say given and not given,
#   and the hardened user build with g++s that give a weaker stack protector.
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

# What a compiler gives unasked, by the flag that would ask for it: the
# macros it predefines when optimizing (-fstack-protector-strong,
# -D_FORTIFY_SOURCE, -fcf-protection), and, for -Wl,-z,now, what its driver
# hands the linker, as a stand-in linker put first on the driver's search
# path (-B, which g++ and clang++ both heed) records it, rather than how one
# driver or another prints its command line. Succeeds where the compiler
# (the rest of the arguments: a command, with any flags of its own) gives
# the flag.
compiler_gives() {
    local flag=$1 scratch=$2
    shift 2
    local macros pattern
    case $flag in
    -Wl,-z,now)
        mkdir -p "$scratch"
        printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/linker-args"\n' "$PWD/$scratch" >"$scratch/ld"
        chmod +x "$scratch/ld"
        rm -f "$scratch/linker-args"
        "$@" -O2 -B "$PWD/$scratch/" -x c++ /dev/null -o "$scratch/none"
        [ -f "$scratch/linker-args" ] ||
            { echo "$*: the driver did not run the stand-in linker in $scratch" >&2; exit 1; }
        # The linker takes the last of -z now and -z lazy.
        awk '(prev == "-z" && ($0 == "now" || $0 == "lazy")) || $0 == "-znow" || $0 == "-zlazy" { z = $0 }
             { prev = $0 }
             END { exit !(z == "now" || z == "-znow") }' "$scratch/linker-args"
        return
        ;;
    # -strong or -all: plain -fstack-protector (__SSP__) guards only
    # functions with character arrays, and -explicit (__SSP_EXPLICIT__)
    # only those marked for it.
    -fstack-protector-strong) pattern='^#define __SSP_(STRONG|ALL)__ ' ;;
    -D_FORTIFY_SOURCE) pattern='^#define _FORTIFY_SOURCE [1-9]' ;;
    -fcf-protection) pattern='^#define __CET__ [13]$' ;;
    *) echo "no probe of whether a compiler gives $flag" >&2; exit 1 ;;
    esac
    macros=$("$@" -O2 -x c++ -dM -E - </dev/null)
    grep -Eq -- "$pattern" <<<"$macros"
}

# The flags whose giving compiler_gives reads, each with the user's option
# that takes it away; -fcf-protection on x86-64 alone, as the compiler says.
probed=(-fstack-protector-strong -D_FORTIFY_SOURCE -Wl,-z,now)
declare -A taken_away=(
    [-fstack-protector-strong]=-fno-stack-protector
    [-D_FORTIFY_SOURCE]=-U_FORTIFY_SOURCE
    [-Wl,-z,now]=-Wl,-z,lazy
    [-fcf-protection]=-fcf-protection=none
)
if [[ $(c++ -dumpmachine) == x86_64-* ]]; then
    probed+=(-fcf-protection)
fi

# A g++ that hardens by default as Ubuntu's does, in $1/g++: the installed
# g++ with a specs file that adds RELRO and immediate binding to every link,
# and, when optimizing, _FORTIFY_SOURCE=3, the strong stack protector (or
# the stack protector $2) and CET (on x86-64), each unless the user's own
# flags name it.
make_hardened_gxx() {
    local dir=$1 protector=${2:--fstack-protector-strong} cet=
    mkdir -p "$dir"
    [[ " ${probed[*]} " != *" -fcf-protection "* ]] || cet=' %{!fcf-protection*:-fcf-protection}'
    printf '%s\n' '*self_spec:' \
        "+ %{!O0:%{O*:%{!fno-stack-protector:%{!fstack-protector*:$protector}}$cet %{!D_FORTIFY_SOURCE*:%{!U_FORTIFY_SOURCE*:-D_FORTIFY_SOURCE=3}}}}" \
        '' '*link:' '+ %{!r:-z relro -z now}' '' >"$dir/hardened.specs"
    printf '#!/bin/sh\nexec g++ -specs="%s/hardened.specs" "$@"\n' "$PWD/$dir" >"$dir/g++"
    chmod +x "$dir/g++"
}

# Each probe proven both ways, with g++ and with clang++: it must say given
# for a compiler that gives its flag unasked (that g++, and clang++ given
# every flag on its command line) and not given for the same compiler with
# the user's option that takes that flag alone away, every other flag still
# given. So a probe that reads what is always there (__OPTIMIZE__), or
# another flag's mark (-z relro), fails here.
echo "== what a compiler gives unasked, as the probes see it"
rm -rf build-probes
make_hardened_gxx build-probes
hardened_gxx=$PWD/build-probes/g++
hardened_clang=(clang++ -Qunused-arguments -fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wl,-z,relro -Wl,-z,now)
[[ " ${probed[*]} " != *" -fcf-protection "* ]] || hardened_clang+=(-fcf-protection)
for flag in "${probed[@]}"; do
    for name in g++ clang++; do
        if [ "$name" = g++ ]; then given=("$hardened_gxx"); else given=("${hardened_clang[@]}"); fi
        compiler_gives "$flag" build-probes/scratch "${given[@]}" ||
            { echo "the probe of $flag says not given for ${given[*]}, which gives it" >&2; exit 1; }
        ! compiler_gives "$flag" build-probes/scratch "${given[@]}" "${taken_away[$flag]}" ||
            { echo "the probe of $flag says given for ${given[*]} ${taken_away[$flag]}, which does not give it" >&2; exit 1; }
    done
    echo "  $flag: given by $hardened_gxx and clang++ asked for it; not given with ${taken_away[$flag]} after"
done
# The weaker stack protectors are not the strong one: a g++ hardened as
# that one is but for a stack protector of its own, and clang++ given plain
# -fstack-protector in place of -strong.
weaker_protectors=(-fstack-protector -fstack-protector-explicit)
for protector in "${weaker_protectors[@]}"; do
    make_hardened_gxx "build-probes/gxx$protector" "$protector"
    given=("$PWD/build-probes/gxx$protector/g++")
    ! compiler_gives -fstack-protector-strong build-probes/scratch "${given[@]}" ||
        { echo "the probe of -fstack-protector-strong says given for ${given[*]}, which gives $protector" >&2; exit 1; }
done
given=("${hardened_clang[@]/#-fstack-protector-strong/-fstack-protector}")
! compiler_gives -fstack-protector-strong build-probes/scratch "${given[@]}" ||
    { echo "the probe of -fstack-protector-strong says given for ${given[*]}" >&2; exit 1; }
echo "  -fstack-protector-strong: not given by a g++ that gives ${weaker_protectors[*]} in its place, nor by ${given[*]}"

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
# The same with clang++, whose UndefinedBehaviorSanitizer checks what g++'s
# does not: pointer arithmetic that wraps (pointer-overflow), among others.
check build-test-sanitize-clang -DCMAKE_CXX_COMPILER=clang++ -DNUMS_SANITIZE=ON
# LLVM's C++ library, as macOS has it: its streams are the reference the
# reader is checked against, and the program uses it as it uses libstdc++.
check build-test-libcxx -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++
for target in s390x-linux-gnu aarch64-linux-gnu x86_64-w64-mingw32; do
    check "build-test-$target" -DCMAKE_TOOLCHAIN_FILE="cmake/$target.cmake"
done
# The Windows program's hardening: the PE marks for address-space
# randomisation (64-bit, relocatable) and data that is not executable, and
# main checking its stack canary.
windows_program=build-test-x86_64-w64-mingw32/nums.exe
windows_marks=$(x86_64-w64-mingw32-objdump -p "$windows_program")
for mark in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    grep -qw "$mark" <<<"$windows_marks" || { echo "$windows_program lacks $mark" >&2; exit 1; }
done
# (Read whole first: grep -q would close the pipe early, and pipefail then
# takes objdump's SIGPIPE for a failure.)
windows_main=$(x86_64-w64-mingw32-objdump -d --disassemble=main "$windows_program")
grep -q '__stack_chk_guard' <<<"$windows_main" ||
    { echo "$windows_program: main does not check its stack canary" >&2; exit 1; }
echo "$windows_program is marked DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT, and main checks its stack canary"

# The hardening of a built program, as readelf and objdump see it: RELRO,
# immediate binding, a stack that is not executable, and main, code of our
# own, checking its stack canary, calling the C library's checked functions
# (_FORTIFY_SOURCE) and, on x86-64, starting with an indirect branch target
# (CET). Each check is known by the flag that gives it. Sets checks_made to
# the flags of the checks made, lacking to those the program fails, refused
# to those the configure step's output said the toolchain refused, and
# check_what to what each check looks for.
inspect_hardening() {
    local program=$1 configured=$2
    local segments dynamic main_code
    segments=$(readelf -lW "$program")
    dynamic=$(readelf -dW "$program")
    main_code=$(objdump -d --no-show-raw-insn --disassemble=main "$program")
    local checks=(
        "-Wl,-z,relro|GNU_RELRO|segments|RELRO"
        "-Wl,-z,now|BIND_NOW|dynamic|immediate binding"
        "-Wl,-z,noexecstack|GNU_STACK +(0x[0-9a-f]+ +){5}RW |segments|a stack that is not executable"
        "-fstack-protector-strong|call +[0-9a-f]+ <__stack_chk_fail(@plt)?>|main_code|main checking its stack canary"
        "-D_FORTIFY_SOURCE|call +[0-9a-f]+ <_*[a-z]+_chk(@plt)?>|main_code|main calling checked functions"
    )
    if [ "$(uname -m)" = x86_64 ]; then
        checks+=("-fcf-protection|<main>:\n +[0-9a-f]+:\s+endbr64|main_code|main marked for indirect branch tracking")
    fi
    checks_made=() lacking=() refused=()
    declare -gA check_what=()
    local check flag pattern where what
    for check in "${checks[@]}"; do
        IFS='|' read -r flag pattern where what <<<"$check"
        checks_made+=("$flag")
        check_what[$flag]=$what
        grep -Pzq -- "$pattern" <<<"${!where}" || lacking+=("$flag")
        if grep -q -- "refuses $flag" <<<"$configured"; then refused+=("$flag"); fi
    done
}

# Whether the word $1 is one of the rest.
among() {
    local word=$1 each
    shift
    for each; do [ "$each" = "$word" ] && return 0; done
    return 1
}

# A program that must pass every hardening check. A flag that the configure
# step said was refused is not checked, saying so.
check_hardened() {
    local program=$1 configured=$2 flag failed=0
    inspect_hardening "$program" "$configured"
    for flag in "${checks_made[@]}"; do
        if among "$flag" "${refused[@]}"; then
            echo "  not checked: ${check_what[$flag]} (the toolchain refused $flag)"
        elif among "$flag" "${lacking[@]}"; then
            echo "$program lacks ${check_what[$flag]} ($flag)" >&2
            failed=1
        else
            echo "  hardened: ${check_what[$flag]}"
        fi
    done
    ((!failed)) || exit 1
}

# Builds as a user does (no warnings as errors, warning flags of the user's
# own, the tests left out), installs, and checks the installed program's
# transcript, its hardening and how it is linked: static-pie (no program
# interpreter) or, with the static link made to fail its check, the plain
# way.
user_build() {
    local dir=$1 linked=$2
    shift 2
    echo "== $dir"
    rm -rf "$dir"
    local configured
    configured=$(cmake -S . -B "$dir" "-DCMAKE_CXX_FLAGS=-Wconversion -Wsign-conversion -Wshadow" "$@")
    # Kept for the checks of the unhardened builds below.
    printf '%s\n' "$configured" >"$dir/configured.txt"
    grep -- '-- nums' <<<"$configured" || true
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
    check_hardened "$program" "$configured"
    echo "the installed $program gives the expected transcript, is hardened and is linked $linked"
}

user_build build-user static-pie
# A system without the static libraries, as a link option that cannot link.
user_build build-user-plain plain "-DNUMS_STATIC_LINK_OPTIONS=-static-pie;-lnums_no_such_library"
# A sanitizer of the user's own links static but crashes at the start.
user_build build-user-asan plain -DCMAKE_CXX_FLAGS=-fsanitize=address -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address
# Static link options that only warn must not pass for a static link: clang
# ignores -pie beside -static, saying so, and would make a program that is
# static and not position-independent.
user_build build-user-clang-pie-static plain -DCMAKE_CXX_COMPILER=clang++ "-DNUMS_STATIC_LINK_OPTIONS=-pie;-static"

# Each hardening check met by a program that must fail it: the program alone
# (the default build, not installed), built with one option of the user's
# that takes one piece of hardening away, must fail exactly the checks named
# (by the flags that give them) and pass the rest; -DNUMS_HARDENING=OFF
# must fail every check that the toolchain does not make on its own. So a
# check that passes what it should not, a check not made, or hardening flags
# that override the user's own, fail here. The installed program of
# the table's hardened user build is the one these are held against.
unhardened_build() {
    local dir=$1 option=$2
    shift 2
    local must_fail=("$@")
    echo "== $dir ($option)"
    rm -rf "$dir"
    local configured
    configured=$(cmake -S . -B "$dir" "${table_compiler[@]}" "$option")
    grep -- '-- nums' <<<"$configured" || true
    cmake --build "$dir"
    if [ "${must_fail[*]}" = defaults ]; then
        # The toolchain's own defaults, from a program that asks for nothing:
        # a copy to a buffer on the stack, in main.
        local compiler
        compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")
        "$compiler" -O2 -x c++ -o "$dir/bare" - <<<$'#include <cstring>\nint main(int argc, char** argv) { char b[16]; std::strcpy(b, argv[argc - 1]); return b[argc]; }'
        inspect_hardening "$dir/bare" ""
        must_fail=("${lacking[@]}")
        echo "  a program built with $compiler and no flags lacks: ${must_fail[*]:-nothing}"
        # Only what the hardened program has can be taken away: a check that
        # it fails too shows nothing here, and is left out where its flag
        # was refused.
        inspect_hardening "$hardened" "$hardened_configured"
        local flag kept=()
        for flag in "${must_fail[@]}"; do
            if ! among "$flag" "${lacking[@]}"; then
                kept+=("$flag")
            elif among "$flag" "${refused[@]}"; then
                echo "  not checked: ${check_what[$flag]} (the toolchain refused $flag)"
            else
                echo "$hardened lacks ${check_what[$flag]} ($flag) as well" >&2
                exit 1
            fi
        done
        must_fail=("${kept[@]}")
        # The compiler's own word on what it gives unasked, which no program
        # built here decides (compiler_gives, proven both ways above). The
        # checks to fail must be exactly those of its flags that it does not
        # give: each that it does not give among them, so that the set can
        # never be emptied by what the row builds (as it would be if taken
        # from the program under test); and none that it gives, which its
        # programs keep with the hardening off.
        local unasked=() missed=0
        for flag in "${probed[@]}"; do
            among "$flag" "${checks_made[@]}" || continue
            if compiler_gives "$flag" "$dir/probe" "$compiler"; then
                if among "$flag" "${must_fail[@]}"; then
                    echo "$option: $compiler gives $flag on its own, yet a program it built with no flags lacks ${check_what[$flag]}" >&2
                    missed=1
                fi
            else
                unasked+=("$flag")
            fi
        done
        echo "  $compiler does not give on its own: ${unasked[*]:-anything checked}"
        for flag in "${unasked[@]}"; do
            if ! among "$flag" "${must_fail[@]}" && ! among "$flag" "${refused[@]}"; then
                echo "$option must fail the check of ${check_what[$flag]} ($flag), which $compiler does not give on its own; it is not among the checks to fail (${must_fail[*]:-none})" >&2
                missed=1
            fi
        done
        ((!missed)) || exit 1
    fi
    local program=$dir/nums flag failed=0
    inspect_hardening "$program" "$configured"
    for flag in "${must_fail[@]}"; do
        if ! among "$flag" "${checks_made[@]}"; then
            echo "$program: no check of $flag was made, which $option must fail" >&2
            failed=1
        fi
    done
    for flag in "${checks_made[@]}"; do
        if among "$flag" "${must_fail[@]}"; then
            if among "$flag" "${lacking[@]}"; then
                echo "  lacks, as it must: ${check_what[$flag]}"
            else
                echo "$program passes the check of ${check_what[$flag]} ($flag), which $option must fail" >&2
                failed=1
            fi
        elif among "$flag" "${refused[@]}"; then
            echo "  not checked: ${check_what[$flag]} (the toolchain refused $flag)"
        elif among "$flag" "${lacking[@]}"; then
            echo "$program lacks ${check_what[$flag]} ($flag), which $option must leave" >&2
            failed=1
        else
            echo "  hardened: ${check_what[$flag]}"
        fi
    done
    ((!failed)) || exit 1
    echo "$program fails the checks it must (${must_fail[*]:-none}), and only those"
}

# directory (after the table's own)|the user's option|the checks it must fail
unhardened=(
    "hardening-off|-DNUMS_HARDENING=OFF|defaults"
    "no-stack-protector|-DCMAKE_CXX_FLAGS=-fno-stack-protector|-fstack-protector-strong"
    "no-fortify|-DCMAKE_CXX_FLAGS=-U_FORTIFY_SOURCE|-D_FORTIFY_SOURCE"
    "lazy|-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,lazy|-Wl,-z,now"
    "execstack|-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,execstack|-Wl,-z,noexecstack"
    "norelro|-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,norelro|-Wl,-z,relro"
    # A linker that makes neither RELRO nor a stack that is not executable
    # unless asked, as this one does on its own: the user's compile flags
    # come before every link flag on the link line, so the hardening's own
    # -Wl,-z,relro, -Wl,-z,now and -Wl,-z,noexecstack must be there to win.
    "linker-asks|-DCMAKE_CXX_FLAGS=-Wl,-z,norelro -Wl,-z,lazy -Wl,-z,execstack|"
)
# x86-64 as the compiler says, not as the checks ask uname: a CET check
# that runs nowhere fails here.
if [[ $(c++ -dumpmachine) == x86_64-* ]]; then
    unhardened+=("no-cet|-DCMAKE_CXX_FLAGS=-fcf-protection=none|-fcf-protection")
fi
# The table (or the rows of it given after $1), its directories named after
# $1, held against the hardened user build $1; the compiler is
# table_compiler's (the default if empty).
unhardened_table() {
    local table=$1 row dir option must_fail
    shift
    local rows=("$@")
    ((${#rows[@]})) || rows=("${unhardened[@]}")
    hardened=$table/prefix/bin/nums
    hardened_configured=$(cat "$table/configured.txt")
    for row in "${rows[@]}"; do
        IFS='|' read -r dir option must_fail <<<"$row"
        unhardened_build "$table-$dir" "$option" $must_fail
    done
}
table_compiler=()
unhardened_table build-user

# The hardened user build and the table again with the g++ that hardens by
# default: with the hardening off, its program keeps what that compiler
# gives (on this linker, every check), and -DNUMS_HARDENING=OFF must fail
# exactly what it does not give: nothing.
table_compiler=("-DCMAKE_CXX_COMPILER=$hardened_gxx")
user_build build-hardened-gxx static-pie "${table_compiler[@]}"
unhardened_table build-hardened-gxx

# With a g++ that gives only a weaker stack protector unasked, which the
# probe reads as not giving the strong one, the build adds the strong one:
# the hardened user build must have main checking its canary. With
# -fstack-protector-explicit, main of the program built with
# -DNUMS_HARDENING=OFF must lack it. (Plain -fstack-protector guards main
# anyway, for its buffer of char, so that row is not made with it.)
for protector in "${weaker_protectors[@]}"; do
    table_compiler=("-DCMAKE_CXX_COMPILER=$PWD/build-probes/gxx$protector/g++")
    user_build "build-gxx$protector" static-pie "${table_compiler[@]}"
done
unhardened_table build-gxx-fstack-protector-explicit "${unhardened[0]}"
