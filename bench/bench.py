#!/usr/bin/env python3
"""Times a small run of the program (three numbers, so the cost of starting
a process) against itself built without its hardening flags, the
straightforward stream-based program and a plain C program of the same
transcript. Times the program against the stream program
and a plain pipe copy of the same bytes, side by side in one run, and
measures peak memory. Then, from a file of random numbers, the CPU time per number of the
program beside itself pinned to each reader path, itself without its
hardening and baselines built from bench/ (an io floor with the program's
I/O and no parsing, a plain fread loop, untied iostreams, scanf/printf), the
stream program and `wc -l`, each also as a ratio to the io floor of the same
round; the wall time of the program through a
pipeline against the io floor's; and the reader alone on numbers in memory,
on each way of reading in bulk (bench/parse_only.cpp). Prints figures;
judges nothing.

    python3 bench/bench.py [--numbers 1000000] [--rounds 5] [--memory-count 10000000]
                           [--cpu-numbers 10000000] [--cpu-rounds 7] [--slow-numbers 1000000]
                           [--pairs 31] [--small-spawns 100] [--small-rounds 15]
                           [--parse-numbers 10000000] [--parse-rounds 15]
                           [--big [--big-rounds 3] [--mid-rounds 7]] [--quick]
    python3 bench/bench.py --against REV [--pin CPU] [--against-runs 9] [--against-rounds 3]
                           [--against-pairs 21] [--parse-numbers 10000000] [--cpu-numbers 10000000] [--quick]
    python3 bench/bench.py --shapes [--pin CPU] [--shape-numbers 2000000] [--shape-rounds 7] [--quick]

--quick takes small sizes and few rounds, to see that everything runs; its
figures are too noisy to quote. --big adds the count 2^31-1 against a pipe of
as many bytes, with and without a number to repeat (about 20 s a run, up to
8 GiB of memory); and, with every number given by bench/gen_numbers.cpp, the
program against itself built with plain pages (NUMS_PLAIN_PAGES) and the io
floor: 2^31-1 numbers piped in and out (--big-rounds; about 30 s a run and
8 GiB each), 2^28 numbers from a file, through a pipe in, and through pipes
both ways, and 10^8 piped in and out (--mid-rounds), with their peak memory.

--against REV times only what a change replaces: the reader and the program
of commit REV (from git) beside the tree as it stands, side by side in one
run. The reader alone per path on both of parse_only's inputs (today's
bench/parse_only.cpp built against each tree's headers), and the program's
CPU from a file of random numbers and of the mix, pinned to each path both
trees have and as it picks its own, as ratios to REV: median of interleaved
pairs and best runs; and each of them, both trees', as a ratio to the io
floor (bench/io_floor.cpp), timed on the same file once in every round of
pairs. A path that REV lacks is set against the one it was added beside
(REPLACES: sse41 against sse2), and the row says so. It names the
processor and the paths it has. --pin puts
the timed runs on one CPU, after the builds.

--shapes times only the program on the same numbers written in other
shapes (CRLF, tabs, plus signs, zero-padded to 11, 16, 20 and 24 digits,
signs joined on one line, one number in 100 zero-padded to 24, runs of white
space, tables of four right-aligned columns padded with spaces or with zeros
and a sign, each with LF and with CRLF; and the mix of 1 to 10 digits),
pinned to each path the processor
has and as it picks its own: CPU per number from the file, fastest and
median of interleaved rounds, each as a ratio to the same path on plain,
and the io floor on the white runs beside them. Every transcript is checked
first. --pin as with --against.

Needs CMake, a C++ compiler (CXX, or g++), a C compiler (CC, or cc) and GNU
time (/usr/bin/time) for peak memory. Linux only, for the baselines and CPU
times."""

import argparse
import hashlib
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")


def build_jobs():
    """Parallel build jobs: one for each CPU bench.py may run on (taskset
    limits them)."""
    return len(os.sched_getaffinity(0)) or 2


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release", "-DNUMS_TESTS=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", str(build_jobs())], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(BUILD, "nums"), os.path.join(BUILD, "tests", "stream_nums")


# The baselines in bench/, built apart from the main build, the way a user
# builds a small program.
BASELINES = ["io_floor", "fread_loop", "iostream_untied", "scanf_printf"]
BASELINE_FLAGS = ["-O2", "-std=c++20"]


def build_baselines():
    out = os.path.join(BUILD, "bench")
    os.makedirs(out, exist_ok=True)
    compiler = os.environ.get("CXX", "g++")
    paths = {}
    for name in BASELINES:
        paths[name] = os.path.join(out, name)
        subprocess.run([compiler, *BASELINE_FLAGS, "-o", paths[name], os.path.join(ROOT, "bench", name + ".cpp")], check=True)
    return compiler, paths


def make_input(path, count, seed):
    rng = random.Random(seed)
    with open(path, "w") as f:
        f.write(f"{count}\n")
        for _ in range(count // 10_000 + 1):
            n = min(10_000, count)
            f.write("".join(f"{rng.randint(-(2**31), 2**31 - 1)}\n" for _ in range(n)))
            count -= n


def pipeline(command):
    """Seconds of wall time for a shell pipeline that must succeed."""
    start = time.perf_counter()
    subprocess.run(["bash", "-c", "set -o pipefail; " + command], check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def digest(command):
    out = subprocess.run(["bash", "-c", command], check=True, stdout=subprocess.PIPE).stdout
    return hashlib.sha256(out).hexdigest(), len(out)


def peak_kib(program, stdin_path):
    """Peak resident memory of one run, as GNU time reports it."""
    if not os.path.exists("/usr/bin/time"):
        return "? (needs GNU time, Debian's package time)"
    with open(stdin_path, "rb") as stdin:
        done = subprocess.run(
            ["/usr/bin/time", "-f", "%M", program], stdin=stdin, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, check=True,
        )
    return int(done.stderr.split()[-1])


def cpu_seconds(argv, stdin_path):
    """User + system CPU seconds of one run from a file to /dev/null."""
    with open(stdin_path, "rb") as stdin:
        actions = [(os.POSIX_SPAWN_DUP2, stdin.fileno(), 0), (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{argv} < {stdin_path}: status {os.waitstatus_to_exitcode(status)}")
    return usage.ru_utime + usage.ru_stime


def output_of(argv, stdin_path):
    with open(stdin_path, "rb") as stdin:
        return subprocess.run(argv, stdin=stdin, stdout=subprocess.PIPE, check=True).stdout


def with_sum_zero(transcript):
    """The transcript as the io floor writes it: the same, but the sum 0."""
    start = transcript.rindex(b"The sum is ")
    end = transcript.index(b"\n", start)
    return transcript[:start] + b"The sum is 0" + transcript[end:]


def median_ratio(a, b):
    return statistics.median(x / y for x, y in zip(a, b))


def build_plain_c():
    """The small run's baseline, bench/plain_c.c, built as a C program usually is."""
    path = os.path.join(BUILD, "bench", "plain_c")
    compiler = os.environ.get("CC", "cc")
    subprocess.run([compiler, "-O2", "-o", path, os.path.join(ROOT, "bench", "plain_c.c")], check=True)
    return compiler, path


def spawn_seconds(argv, stdin_path, spawns):
    """Wall seconds per run of `spawns` runs one after another, each from the
    file to /dev/null."""
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as null:
        actions = [(os.POSIX_SPAWN_DUP2, stdin.fileno(), 0), (os.POSIX_SPAWN_DUP2, null.fileno(), 1)]
        start = time.perf_counter()
        for _ in range(spawns):
            os.lseek(stdin.fileno(), 0, os.SEEK_SET)
            pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
            _, status, _ = os.wait4(pid, 0)
            if status != 0:
                raise RuntimeError(f"{argv} < {stdin_path}: status {os.waitstatus_to_exitcode(status)}")
        return (time.perf_counter() - start) / spawns


def small_run(args, program, unhardened, reference, tmp):
    """A run of three numbers, the run people make most, whose cost is the
    process start: the program against itself without its hardening, the
    stream program and a plain C program of the same transcript, many runs a
    round, rounds interleaved."""
    compiler, plain_c = build_plain_c()
    data = os.path.join(tmp, "small-in")
    with open(data, "w") as f:
        f.write("3 10 -4 7\n")
    runs = {"the program": program, "not hardened": unhardened, "stream program": reference, "plain C": plain_c}
    expected = output_of([program], data)
    for name, path in runs.items():
        if output_of([path], data) != expected:
            print(f"{name}: its transcript differs from the program's")
            return False
    times = {name: [] for name in runs}
    for path in runs.values():  # warm-up
        spawn_seconds([path], data, 10)
    for i in range(args.small_rounds):
        order = list(runs) if i % 2 == 0 else list(reversed(runs))
        for name in order:
            times[name].append(spawn_seconds([runs[name]], data, args.small_spawns))
    print(f"a small run, '3 10 -4 7' from a file to /dev/null, {args.small_spawns} runs a round, "
          f"{args.small_rounds} interleaved rounds (plain C built with {compiler} -O2, dynamically linked):")
    print(f"  {'program':15} {'ms a run':>8}  (min .. max)  x plain C (median of per-round ratios)")
    for name, t in times.items():
        print(f"  {name:15} {statistics.median(t) * 1e3:8.3f}  ({min(t) * 1e3:.3f} .. {max(t) * 1e3:.3f})  "
              f"{median_ratio(t, times['plain C']):.2f}x")
    for other in ("not hardened", "stream program"):
        print(f"  the program / {other}: {median_ratio(times['the program'], times[other]):.2f}x")
    return True


def cpu_per_number(args, program, pinned, unhardened, reference, baselines, tmp):
    """CPU per number from a file, median of interleaved rounds; beside each,
    its ratio to the io floor's in the same round, and the program pinned to
    each reader path (pinned: {path: program}) against the io floor."""
    data = os.path.join(tmp, "cpu-in")
    make_input(data, args.cpu_numbers, 3)
    small = data
    if args.slow_numbers != args.cpu_numbers:
        small = os.path.join(tmp, "cpu-in-small")
        make_input(small, args.slow_numbers, 4)
    size, small_size = os.path.getsize(data), os.path.getsize(small)

    # name: (command, input, numbers in it). The stream program is the slow
    # one; it reads the smaller file and its figure is per number all the same.
    runs = {
        "the program": ([program], data, args.cpu_numbers),
        **{"pinned to " + path: ([p], data, args.cpu_numbers) for path, p in pinned.items()},
        "not hardened": ([unhardened], data, args.cpu_numbers),
        "io floor": ([baselines["io_floor"], str(size)], data, args.cpu_numbers),
        "fread loop": ([baselines["fread_loop"]], data, args.cpu_numbers),
        "iostreams untied": ([baselines["iostream_untied"]], data, args.cpu_numbers),
        "scanf/printf": ([baselines["scanf_printf"]], data, args.cpu_numbers),
        "stream program": ([reference], small, args.slow_numbers),
        "wc -l": (["wc", "-l"], data, args.cpu_numbers),
    }
    # Every baseline must write the program's transcript (the io floor with
    # the sum 0) before its time means anything.
    expected = {data: output_of([program], data)}
    if small != data:
        expected[small] = output_of([program], small)
    for name, (argv, path, _) in runs.items():
        if name in ("the program", "wc -l"):
            continue
        want = with_sum_zero(expected[path]) if name == "io floor" else expected[path]
        if output_of(argv, path) != want:
            print(f"{name}: its transcript differs from the program's")
            return False
    del expected

    print(f"\nCPU per number from a file (user + sys of the finished process; input on standard input, "
          f"output to /dev/null), median of {args.cpu_rounds} interleaved rounds:")
    print(f"  input: {args.cpu_numbers} random 32-bit numbers, {size} bytes; the stream program reads "
          f"{args.slow_numbers} of them ({small_size} bytes) and is scaled per number")
    times = {name: [] for name in runs}
    for argv, path, _ in runs.values():  # warm-up
        cpu_seconds(argv, path)
    for _ in range(args.cpu_rounds):
        for name, (argv, path, numbers) in runs.items():
            times[name].append(cpu_seconds(argv, path) * 1e9 / numbers)
    floor = times["io floor"]
    print(f"  {'program':18} {'ns per number':>13}  (min .. max)  x io floor (median of per-round ratios)")
    for name, ns in times.items():
        print(f"  {name:18} {statistics.median(ns):13.1f}  ({min(ns):.1f} .. {max(ns):.1f})  "
              f"{median_ratio(ns, floor):.2f}x")
    print(f"  against the io floor ({statistics.median(floor):.2f} ns), each path's program (median of per-round "
          f"ratios): " + ", ".join(f"{name} {median_ratio(times[name], floor):.2f}x"
                                   for name in ["the program", *("pinned to " + path for path in pinned)]))
    med = {name: statistics.median(ns) for name, ns in times.items()}
    for other in ("not hardened", "io floor", "fread loop"):
        print(f"  the program / {other}: {med['the program'] / med[other]:.2f}x (ratio of medians), "
              f"{median_ratio(times['the program'], times[other]):.2f}x (median of per-round ratios)")
    return True


def pipeline_ratio(args, program, baselines, tmp):
    """Wall time through cat FILE | ... | wc -c, the program against the io floor.

    The io floor cannot know how many prompts each read has earned, as it
    parses nothing. Given the input's size it owes them in proportion to the
    input read so far, so that its output overlaps its input as the
    program's does; without it (a pipe gives no size) it owes them all at
    the end of input. Both floors are timed."""
    data = os.path.join(tmp, "pipe-in")
    make_input(data, args.cpu_numbers, 5)
    size = os.path.getsize(data)
    commands = {
        "program": f"cat '{data}' | '{program}' | wc -c",
        "io floor": f"cat '{data}' | '{baselines['io_floor']}' {size} | wc -c",
        "io floor, prompts at the end": f"cat '{data}' | '{baselines['io_floor']}' | wc -c",
    }
    times = {name: [] for name in commands}
    for command in commands.values():  # warm-up
        pipeline(command)
    for i in range(args.pairs):  # side by side, the order alternating
        order = list(commands) if i % 2 == 0 else list(reversed(commands))
        for name in order:
            times[name].append(pipeline(commands[name]))
    print(f"\nthrough a pipeline, cat FILE | PROGRAM | wc -c, {args.cpu_numbers} numbers ({size} bytes), "
          f"{args.pairs} interleaved rounds:")
    for name, runs in times.items():
        print(f"  {name:28} wall seconds, median {statistics.median(runs):.4f}  ({min(runs):.4f} .. {max(runs):.4f})")
    for floor in list(commands)[1:]:
        print(f"  program / {floor}, wall time: {median_ratio(times['program'], times[floor]):.2f}x "
              f"(median of per-round ratios)")


def biggest_count(args, program):
    """The count 2^31-1 against a pipe of the same number of bytes: with no
    number after it (every record keeps its 0), and with 5 after it (stored
    into every record once reading has stopped)."""
    count = 2**31 - 1
    fixed = len("Dyanmic Memory: Arrays of Instances (Solved)\n") + len("How many instances of Num would you like to add? ")
    size = lambda total: fixed + count * len("Enter a number: ") + len(f"The sum is {total}\n") + len("Done!\n")
    held = 5
    held_sum = (held * count + 2**31) % 2**32 - 2**31
    commands = {  # name: (command, bytes it must write)
        "program": (f"printf '{count}\\n' | '{program}' | wc -c", size(0)),
        "pipe floor": (f"head -c {size(0)} /dev/zero | wc -c", size(0)),
        f"program, {held} held": (f"printf '{count} {held}\\n' | '{program}' | wc -c", size(held_sum)),
    }
    times = {name: [] for name in commands}
    for i in range(args.big_rounds):
        order = list(commands) if i % 2 == 0 else list(reversed(commands))
        for name in order:
            command, expected = commands[name]
            start = time.perf_counter()
            out = subprocess.run(["bash", "-c", "set -o pipefail; " + command], check=True,
                                 stdout=subprocess.PIPE).stdout
            times[name].append(time.perf_counter() - start)
            if int(out) != expected:
                print(f"  {name}: {int(out)} bytes out, not {expected}")
                return False
    print(f"\nthe count {count}: {size(0)} bytes out, {args.big_rounds} interleaved rounds:")
    for name, runs in times.items():
        print(f"  {name:16} wall seconds, median {statistics.median(runs):.2f}  ({min(runs):.2f} .. {max(runs):.2f})")
    for name in ("program", f"program, {held} held"):
        print(f"  {name} / pipe floor (head -c {size(0)} /dev/zero | wc -c): "
              f"{median_ratio(times[name], times['pipe floor']):.2f}x (median of per-round ratios)")
    bound = 8 * 1024 * 1024 + 4 * 1024
    with tempfile.TemporaryDirectory() as tmp:
        for name, text in (("program", f"{count}\n"), (f"program, {held} held", f"{count} {held}\n")):
            path = os.path.join(tmp, "in")
            with open(path, "w") as f:
                f.write(text)
            print(f"  peak memory, {name}: {peak_kib(program, path)} KiB (8 GiB + 4 MiB = {bound} KiB)")
    return True


def build_program(source, build_dir, *options):
    """The program of the tree at source, built as the main build builds it
    (Release, no tests) with CMake options of its own; its path."""
    subprocess.run(["cmake", "-S", source, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release", "-DNUMS_TESTS=OFF", *options],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j", str(build_jobs())], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "nums")


def build_pinned(source, build_dir, path):
    """The program of the tree at source pinned to one reader path
    (NUMS_READER_PATH); its path."""
    return build_program(source, build_dir, f"-DCMAKE_CXX_FLAGS=-DNUMS_READER_PATH={path}")


def build_plain_pages():
    """The program with its page policy compiled out (NUMS_PLAIN_PAGES): its
    array's pages come one page fault at a time, as plain pages. For
    comparison only."""
    return build_program(ROOT, BUILD + "-plain-pages", "-DCMAKE_CXX_FLAGS=-DNUMS_PLAIN_PAGES")


def build_unhardened():
    """The program without its hardening flags (NUMS_HARDENING=OFF)."""
    return build_program(ROOT, BUILD + "-unhardened", "-DNUMS_HARDENING=OFF")


def build_generator(compiler):
    """bench/gen_numbers.cpp: input with every number given, at pipe speed."""
    path = os.path.join(BUILD, "bench", "gen_numbers")
    subprocess.run([compiler, *BASELINE_FLAGS, "-o", path, os.path.join(ROOT, "bench", "gen_numbers.cpp")], check=True)
    return path


def generated(gen, count):
    """The input's size in bytes and the sum line the program must end with."""
    size = int(subprocess.run([gen, "--bytes", str(count)], check=True, stdout=subprocess.PIPE).stdout)
    total = subprocess.run([gen, "--sum", str(count)], check=True, stdout=subprocess.PIPE).stdout
    return size, total


def timed_with_peak(command, tail, tmp):
    """Wall seconds of a pipeline in which PROGRAM stands for the program
    under GNU time, and the program's peak memory in KiB; the pipeline's
    output must be the bytes tail."""
    peak_file = os.path.join(tmp, "peak")
    command = command.replace("PROGRAM", f"/usr/bin/time -f %M -o '{peak_file}'")
    start = time.perf_counter()
    out = subprocess.run(["bash", "-c", "set -o pipefail; " + command], check=True, stdout=subprocess.PIPE).stdout
    seconds = time.perf_counter() - start
    if out != tail:
        raise RuntimeError(f"{command}: ends {out!r}, not {tail!r}")
    with open(peak_file) as f:
        return seconds, int(f.read().split()[-1])


def every_number_given(args, program, plain, baselines, gen, tmp):
    """Every number given, so that every page of the array is stored into:
    the program, the program with plain pages and the io floor (paced, its
    records stored as its input arrives), side by side, in rounds whose
    order alternates. Each case prints medians, worst rounds and peak
    memory, and the program against the others as medians and worst of the
    per-round ratios."""
    if not os.path.exists("/usr/bin/time"):
        print("\nevery number given: needs GNU time (/usr/bin/time)")
        return True
    ends = lambda total: (b"Enter a number: " * 3 + total + b"Done!\n")[-40:]
    floor = baselines["io_floor"]
    big, mid, small = (2**24, 2**22, 10**6) if args.quick else (2**31 - 1, 2**28, 10**8)
    big_size, big_sum = generated(gen, big)
    mid_size, mid_sum = generated(gen, mid)
    small_size, small_sum = generated(gen, small)
    data = os.path.join(tmp, "every")
    subprocess.run(["bash", "-c", f"'{gen}' {mid} > '{data}'"], check=True)
    # name, rounds, {who: (command, last 40 bytes of output)}; PROGRAM is
    # where GNU time comes in, to take the peak memory of the process after it.
    cases = [
        (f"{big} numbers from the generator, piped in and out (tail -c 40)", args.big_rounds, {
            "program": (f"'{gen}' {big} | PROGRAM '{program}' | tail -c 40", ends(big_sum)),
            "plain pages": (f"'{gen}' {big} | PROGRAM '{plain}' | tail -c 40", ends(big_sum)),
            "io floor": (f"'{gen}' {big} | PROGRAM '{floor}' {big_size} | tail -c 40", ends(b"The sum is 0\n")),
        }),
    ]
    for name, shape in ((f"{mid} numbers, PROGRAM < FILE > /dev/null", "PROGRAM X < '{f}' > /dev/null"),
                        (f"{mid} numbers, cat FILE | PROGRAM > /dev/null", "cat '{f}' | PROGRAM X > /dev/null"),
                        (f"{mid} numbers, cat FILE | PROGRAM | tail -c 40", "cat '{f}' | PROGRAM X | tail -c 40")):
        piped_out = shape.endswith("tail -c 40")
        who = {}
        for label, argv, total in (("program", f"'{program}'", mid_sum), ("plain pages", f"'{plain}'", mid_sum),
                                   ("io floor", f"'{floor}' {mid_size}", b"The sum is 0\n")):
            who[label] = (shape.replace("X", argv).replace("{f}", data), ends(total) if piped_out else b"")
        cases.append((name, args.mid_rounds, who))
    cases.append((f"{small} numbers from the generator, piped in and out (tail -c 40)", args.mid_rounds, {
        "program": (f"'{gen}' {small} | PROGRAM '{program}' | tail -c 40", ends(small_sum)),
        "plain pages": (f"'{gen}' {small} | PROGRAM '{plain}' | tail -c 40", ends(small_sum)),
        "io floor": (f"'{gen}' {small} | PROGRAM '{floor}' {small_size} | tail -c 40", ends(b"The sum is 0\n")),
    }))

    print(f"\nevery number given (bench/gen_numbers.cpp; {big} numbers are {big_size} bytes in), "
          f"wall seconds and peak memory of the program's process, rounds in alternating order:")
    for name, rounds, who in cases:
        times = {label: [] for label in who}
        peaks = {label: [] for label in who}
        for i in range(rounds):
            order = list(who) if i % 2 == 0 else list(reversed(who))
            for label in order:
                seconds, peak = timed_with_peak(*who[label], tmp)
                times[label].append(seconds)
                peaks[label].append(peak)
        print(f"  {name}, {rounds} rounds:")
        for label, runs in times.items():
            print(f"    {label:12} median {statistics.median(runs):7.3f} s, worst {max(runs):7.3f} s, "
                  f"best {min(runs):7.3f} s; peak memory, worst {max(peaks[label])} KiB")
        for other in list(who)[1:]:
            ratios = [a / b for a, b in zip(times["program"], times[other])]
            print(f"    program / {other}: median {statistics.median(ratios):.2f}x, worst round {max(ratios):.2f}x")
    os.remove(data)


def make_mixed_input(path, count, seed, with_count=False):
    """count numbers of 1 to 10 digits (as many of each length), half of
    them negative, a space or a line end after each; no count before them
    unless with_count (the program's input)."""
    rng = random.Random(seed)
    with open(path, "w") as f:
        if with_count:
            f.write(f"{count}\n")
        for _ in range(count // 10_000 + 1):
            n = min(10_000, count)
            parts = []
            for _ in range(n):
                digits = rng.randint(1, 10)
                value = rng.randint(0 if digits == 1 else 10 ** (digits - 1), min(10**digits - 1, 2**31 - 1))
                parts.append(("-" if rng.random() < 0.5 else "") + str(value) + rng.choice(" \n"))
            f.write("".join(parts))
            count -= n


PARSE_INPUTS = {"random 32-bit numbers": make_input, "a mix of 1 to 10 digits": make_mixed_input}
# A path added beside an older one, which the processors that have it took
# before: --against an earlier tree without it compares the two.
REPLACES = {"sse41": "sse2"}


def build_parse_only(source, tool):
    """bench/parse_only.cpp built against the headers of the tree at source
    (the file itself is this tree's, put there beside them)."""
    compiler = os.environ.get("CXX", "g++")
    cpp = os.path.join(source, "bench", "parse_only.cpp")
    if source != ROOT:
        with open(os.path.join(ROOT, "bench", "parse_only.cpp")) as f, open(cpp, "w") as out:
            out.write(f.read())
    os.makedirs(os.path.dirname(tool), exist_ok=True)
    subprocess.run([compiler, "-O3", "-DNDEBUG", "-std=c++20", "-o", tool, cpp], check=True)
    return compiler, tool


def run_parse_only(tool, data, rounds):
    """{path: (best ns, median ns, numbers, sum)}, "copy" among them."""
    rows = subprocess.run([tool, data, str(rounds)], check=True, stdout=subprocess.PIPE, text=True).stdout
    figures = {}
    for row in filter(None, rows.split("\n")):
        path, best, median, numbers, total = row.split()
        figures[path] = (float(best), float(median), numbers, total)
    return figures


def parse_only(args, tmp):
    """The reader alone on numbers in memory (bench/parse_only.cpp, built with
    the Release build's flags): ns per number for each way of reading in bulk
    that the processor has, the paths in turn in every round."""
    compiler, tool = build_parse_only(ROOT, os.path.join(BUILD, "bench", "parse_only"))
    print(f"\nthe reader alone on {args.parse_numbers} numbers in memory (no system calls; built with {compiler} -O3), "
          f"ns per number, best and median of {args.parse_rounds} rounds, the paths in turn:")
    for name, make in PARSE_INPUTS.items():
        data = os.path.join(tmp, "parse-in")
        make(data, args.parse_numbers, 6)
        figures = run_parse_only(tool, data, args.parse_rounds)
        # The refills alone (the text copied into the buffer), which every
        # path's figure includes.
        copy = figures.pop("copy")[0]
        print(f"  {name}:")
        print(f"    {'refills':9} {copy:6.2f}  (the text copied into the buffer alone, in every path's figure)")
        for path, (best, median, numbers, total) in figures.items():
            print(f"    {path:9} {best:6.2f}  (median {median:.2f})")
        if len({(numbers, total) for _, _, numbers, total in figures.values()}) != 1:
            print("    the paths read different numbers")
            return False
        for fast, slow in (("avx512", "avx2"), ("avx2", "sse41"), ("sse41", "sse2")):
            if fast in figures and slow in figures:
                fast_best, slow_best = figures[fast][0], figures[slow][0]
                print(f"    {fast} / {slow}: {fast_best / slow_best:.2f}x (best rounds); "
                      f"{(fast_best - copy) / (slow_best - copy):.2f}x without the refills")
        os.remove(data)
    return True


def reader_paths(tool, tmp):
    """The paths the reader built as tool (bench/parse_only.cpp) takes on this
    processor, from a small reading."""
    probe = os.path.join(tmp, "probe")
    make_input(probe, 1000, 7)
    paths = [p for p in run_parse_only(tool, probe, 1) if p != "copy"]
    os.remove(probe)
    return paths


def processor():
    """The processor's name, and which of the features the paths need it has."""
    name, flags = "?", set()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key.strip() == "model name" and name == "?":
                    name = value.strip()
                elif key.strip() == "flags" and not flags:
                    flags = set(value.split())
    except OSError:
        pass
    wanted = ["sse2", "ssse3", "sse4_1", "popcnt", "avx2", "bmi1", "bmi2", "avx512f", "avx512bw", "avx512vl", "avx512vbmi", "avx512_vbmi2"]
    return name, [f for f in wanted if f in flags]


def against(args, tmp):
    """The reader and the program of an earlier commit beside today's (the
    tree as it stands), side by side in one run: the reader alone per path
    on both inputs, and the program's CPU from a file, pinned to each path
    both have and as it picks its own, as ratios to that commit. The reader
    alone is today's bench/parse_only.cpp built against each tree's headers,
    so that both are timed by the same harness; each tree's pinned programs
    are its own build with NUMS_READER_PATH set."""
    old = os.path.join(tmp, "against")
    os.makedirs(old)
    rev = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", args.against + "^{commit}"], check=True,
                         stdout=subprocess.PIPE, text=True).stdout.strip()
    subprocess.run(["bash", "-c", f"set -o pipefail; git -C '{ROOT}' archive '{rev}' | tar -x -C '{old}'"], check=True)
    trees = {"today": ROOT, rev: old}
    compiler = ""
    tools = {}
    for who, source in trees.items():
        compiler, tools[who] = build_parse_only(source, os.path.join(tmp, "parse_only-" + who))
    paths = {who: reader_paths(tool, tmp) for who, tool in tools.items()}
    # Each path of today's against the same path at rev, or where rev has
    # none of that name, against the one it was added beside (REPLACES).
    match = {p: p if p in paths[rev] else REPLACES.get(p) for p in paths["today"]}
    match = {p: q for p, q in match.items() if q in paths[rev]}
    pinned = list(match)
    programs = {}  # (variant, who): program
    for who, source in trees.items():
        programs["own choice", who] = build_program(source, os.path.join(tmp, f"build-{who}"))
        for path in pinned:
            theirs = path if who == "today" else match[path]
            programs[path, who] = build_pinned(source, os.path.join(tmp, f"build-{who}-{path}"), theirs)
    # The io floor, today's, timed on each file in the same rounds.
    floor = os.path.join(tmp, "io_floor")
    subprocess.run([os.environ.get("CXX", "g++"), *BASELINE_FLAGS, "-o", floor, os.path.join(ROOT, "bench", "io_floor.cpp")],
                   check=True)
    if args.pin is not None:
        os.sched_setaffinity(0, {args.pin})

    name, features = processor()
    print(f"against {rev}: today is the tree at {ROOT} as it stands")
    print(f"processor: {name}; it has {' '.join(features)}")
    print(f"paths here, today: {' '.join(paths['today'])}; at {rev}: {' '.join(paths[rev])}"
          f"{'; timed on CPU ' + str(args.pin) if args.pin is not None else ''}")

    same = True
    runs = args.against_runs
    print(f"\nthe reader alone (bench/parse_only.cpp built against each tree's headers with {compiler} -O3) on "
          f"{args.parse_numbers} numbers in memory, ns per number; {runs} runs of each, interleaved, "
          f"{args.against_rounds} rounds a run:")
    for input_name, make in PARSE_INPUTS.items():
        data = os.path.join(tmp, "parse-in")
        make(data, args.parse_numbers, 6)
        best = {who: {} for who in trees}  # path: the best round of each run
        read = set()  # every path of both trees must read the same numbers
        for i in range(runs):
            for who in list(trees) if i % 2 == 0 else list(reversed(trees)):
                for path, (fastest, _, numbers, total) in run_parse_only(tools[who], data, args.against_rounds).items():
                    best[who].setdefault(path, []).append(fastest)
                    if path != "copy":
                        read.add((numbers, total))
        os.remove(data)
        if len(read) != 1:
            print("  the readers read different numbers")
            same = False
        print(f"  {input_name}:")
        print(f"    {'path':9} {'today':>7} {rev:>8}   today / {rev}: best rounds, median of per-run ratios")
        for path in ["copy"] + paths["today"]:
            mine = best["today"][path]
            if path != "copy" and path not in match:
                print(f"    {path:9} {min(mine):7.2f} {'-':>8}")
                continue
            theirs = best[rev][match.get(path, path)]
            against_other = f"   (against {rev}'s {match[path]})" if match.get(path, path) != path else ""
            print(f"    {path:9} {min(mine):7.2f} {min(theirs):8.2f}   {min(mine) / min(theirs):.3f}x, "
                  f"{median_ratio(mine, theirs):.3f}x{against_other}")

    pairs = args.against_pairs
    print(f"\nthe program's CPU (user + sys) from a file of {args.cpu_numbers} numbers to /dev/null, ms; "
          f"{pairs} interleaved pairs, the order alternating; the io floor (bench/io_floor.cpp, built with "
          f"{os.environ.get('CXX', 'g++')} {' '.join(BASELINE_FLAGS)}) once in each round, on the same file:")
    inputs = {"random 32-bit numbers": lambda path: make_input(path, args.cpu_numbers, 3),
              "a mix of 1 to 10 digits": lambda path: make_mixed_input(path, args.cpu_numbers, 3, with_count=True)}
    variants = ["own choice"] + pinned
    for input_name, make in inputs.items():
        data = os.path.join(tmp, "cpu-in")
        make(data)
        for variant in variants:
            if output_of([programs[variant, "today"]], data) != output_of([programs[variant, rev]], data):
                print(f"  {variant}: today's transcript differs from {rev}'s")
                same = False
        floor_argv = [floor, str(os.path.getsize(data))]
        if output_of(floor_argv, data) != with_sum_zero(output_of([programs["own choice", "today"]], data)):
            print("  io floor: its transcript differs from the program's (with the sum 0)")
            same = False
        times = {key: [] for key in programs}
        floor_ms = []
        for key in programs:  # warm-up
            cpu_seconds([programs[key]], data)
        cpu_seconds(floor_argv, data)
        for i in range(pairs):
            # The floor first in one round, last in the next.
            if i % 2 == 0:
                floor_ms.append(cpu_seconds(floor_argv, data) * 1e3)
            for k, variant in enumerate(variants):
                for who in list(trees) if (i + k) % 2 == 0 else list(reversed(trees)):
                    times[variant, who].append(cpu_seconds([programs[variant, who]], data) * 1e3)
            if i % 2 != 0:
                floor_ms.append(cpu_seconds(floor_argv, data) * 1e3)
        os.remove(data)
        print(f"  {input_name}:")
        print(f"    {'program':18} {'today':>7} {rev:>8}   today / {rev}: median of per-pair ratios "
              f"(quartiles), best runs   x io floor: today, {rev} (median of per-round ratios)")
        for variant in variants:
            mine, theirs = times[variant, "today"], times[variant, rev]
            ratios = [a / b for a, b in zip(mine, theirs)]
            q = statistics.quantiles(ratios, n=4) if len(ratios) > 1 else ratios * 3
            label = variant if variant == "own choice" else "pinned to " + variant
            against_other = f"   (against {rev}'s {match[variant]})" if match.get(variant, variant) != variant else ""
            print(f"    {label:18} {statistics.median(mine):7.1f} {statistics.median(theirs):8.1f}   "
                  f"{statistics.median(ratios):.3f}x ({q[0]:.3f} .. {q[2]:.3f}), {min(mine) / min(theirs):.3f}x   "
                  f"{median_ratio(mine, floor_ms):.2f}x, {median_ratio(theirs, floor_ms):.2f}x{against_other}")
        print(f"    {'io floor':18} {statistics.median(floor_ms):7.1f}   ({min(floor_ms):.1f} .. {max(floor_ms):.1f})")
    return same


def zero_padded(width):
    """A number's text: '-' for a negative, its magnitude zero-padded to width
    digits, a line end."""
    return lambda v: ("-" if v < 0 else "") + f"{abs(v):0{width}d}\n"


WHITE_RUN = "\n" * 3 + " " * 200


def table(field, gap, line_end):
    """A number's text as a table of 4 columns prints it: right-aligned in its
    field (a format of its own), the gap between columns, line_end after
    every 4th and after the count."""
    return lambda i, v: format(v, field) + (line_end if i is None or i % 4 == 3 else gap)


# The shapes of --shapes, name: (how a number is written, its text given its
# place among the numbers (None for the count) and its value, what ends the
# file). All hold the same numbers; the count is written as a number of its
# shape, except where the numbers are joined on one line.
SHAPES = {
    "plain": ("%d\\n", lambda i, v: f"{v}\n", ""),
    "CRLF": ("%d\\r\\n", lambda i, v: f"{v}\r\n", ""),
    "tabs": ("%d\\t\\t", lambda i, v: f"{v}\t\t", ""),
    "plus": ("%+d\\n", lambda i, v: f"{v:+d}\n", ""),
    "zero-padded to 11": ("the sign, %011d of the magnitude, \\n", lambda i, v, pad=zero_padded(11): pad(v), ""),
    "zero-padded to 16": ("the sign, %016d of the magnitude, \\n", lambda i, v, pad=zero_padded(16): pad(v), ""),
    "zero-padded to 20": ("the sign, %020d of the magnitude, \\n", lambda i, v, pad=zero_padded(20): pad(v), ""),
    "zero-padded to 24": ("the sign, %024d of the magnitude, \\n", lambda i, v, pad=zero_padded(24): pad(v), ""),
    "signs joined": ("%+d, nothing between, one line after the count's",
                     lambda i, v: f"{v}\n" if i is None else f"{v:+d}", "\n"),
    "1% padded past a lane": ("%d\\n, every 100th as zero-padded to 24",
                              lambda i, v, pad=zero_padded(24): pad(v) if i is not None and i % 100 == 99 else f"{v}\n",
                              ""),
    "white runs": ("%d, 3 line feeds and 200 spaces", lambda i, v: f"{v}{WHITE_RUN}", ""),
    "table, spaces, CRLF": ("4 columns of %12d (padded with spaces), \\r\\n after each row",
                            table(">12", "", "\r\n"), ""),
    "table, zeros, LF": ("4 columns of %+012d (a sign, zero-padded), a space between, \\n after each row",
                         table("+012", " ", "\n"), ""),
    "table, spaces, LF": ("4 columns of %12d (padded with spaces), \\n after each row", table(">12", "", "\n"), ""),
    "table, zeros, CRLF": ("4 columns of %+012d (a sign, zero-padded), a space between, \\r\\n after each row",
                           table("+012", " ", "\r\n"), ""),
}
MIX = "1 to 10 digits"


def make_shape_input(path, values, text, tail):
    """The count and the numbers values, each as text gives it, then tail."""
    with open(path, "w", newline="") as f:
        f.write(text(None, len(values)))
        for start in range(0, len(values), 10_000):
            f.write("".join(text(i, v) for i, v in enumerate(values[start:start + 10_000], start)))
        f.write(tail)


def wrapped(total):
    """A sum as the program prints it: wrapped to 32 bits, signed."""
    return (total + 2**31) % 2**32 - 2**31


def sum_is(transcript, total):
    """Whether the transcript's sum line says total."""
    start = transcript.rfind(b"The sum is ")
    return start >= 0 and transcript.startswith(f"The sum is {total}\n".encode(), start)


def shapes(args, tmp):
    """The program's CPU per number on input written in other shapes than one
    plain number a line, pinned to each reader path the processor has and as
    it picks its own: the fastest and the median of interleaved rounds, each
    as a ratio to the same path on plain; the io floor beside it on the white
    runs."""
    _, tool = build_parse_only(ROOT, os.path.join(BUILD, "bench", "parse_only"))
    paths = reader_paths(tool, tmp)
    programs = {path: build_pinned(ROOT, f"{BUILD}-{path}", path) for path in paths}
    programs["own choice"] = build_program(ROOT, BUILD + "-own-choice")
    compiler, baselines = build_baselines()
    floor = baselines["io_floor"]

    count = args.shape_numbers
    rng = random.Random(8)
    values = [rng.getrandbits(32) - 2**31 for _ in range(count)]
    files = {}  # shape: (file, the sum the program must print)
    for name, (_, text, tail) in SHAPES.items():
        files[name] = (os.path.join(tmp, f"shape-{len(files)}"), wrapped(sum(values)))
        make_shape_input(files[name][0], values, text, tail)
    del values
    mix = os.path.join(tmp, "shape-mix")
    make_mixed_input(mix, count, 8, with_count=True)
    with open(mix, "rb") as f:
        files[MIX] = (mix, wrapped(sum(int(token) for token in f.read().split()[1:])))

    # Each program's transcript on each shape is the one the program that
    # picks its own path writes on plain (the mix has numbers of its own),
    # with the sum of the numbers written; the io floor's the same with the
    # sum 0.
    plain = output_of([programs["own choice"]], files["plain"][0])
    for shape, (path, total) in files.items():
        want = output_of([programs["own choice"]], path) if shape == MIX else plain
        if not sum_is(want, total):
            print(f"own choice on {shape}: the sum is not {total}")
            return False
        for variant, program in programs.items():
            if output_of([program], path) != want:
                print(f"{variant} on {shape}: its transcript differs from own choice's on "
                      f"{'the mix' if shape == MIX else 'plain'}")
                return False
    white = files["white runs"][0]
    floor_argv = [floor, str(os.path.getsize(white))]
    if output_of(floor_argv, white) != with_sum_zero(plain):
        print("io floor on white runs: its transcript differs from the program's (with the sum 0)")
        return False
    del plain

    if args.pin is not None:
        os.sched_setaffinity(0, {args.pin})
    variants = list(programs)
    times = {(shape, variant): [] for shape in files for variant in variants}
    times["white runs", "io floor"] = []
    for r in range(args.shape_rounds):
        for shape, (path, _) in files.items():
            runs = [(variant, [programs[variant]]) for variant in variants]
            if shape == "white runs":
                runs.append(("io floor", floor_argv))
            for variant, argv in runs if r % 2 == 0 else reversed(runs):
                times[shape, variant].append(cpu_seconds(argv, path) * 1e9 / count)

    name, features = processor()
    print(f"shapes of input: processor {name}; AVX-512: {'yes' if 'avx512f' in features else 'no'}; "
          f"paths here: {' '.join(paths)}; {count} numbers a file (uniformly random 32-bit, one seed); "
          f"{args.shape_rounds} rounds{'; timed on CPU ' + str(args.pin) if args.pin is not None else ''}")
    print(f"CPU (user + sys) per number, ns, from the file to /dev/null, the paths in turn in each round "
          f"(the order alternating); each program's transcript checked on each file first; "
          f"the io floor built with {compiler} {' '.join(BASELINE_FLAGS)}")
    label = lambda variant: variant if variant == "own choice" else "pinned " + variant
    for title, pick in (("fastest", min), ("median", statistics.median)):
        print(f"\n  {title} of {args.shape_rounds} rounds, ns (x the same path on plain):")
        print(f"  {'shape':23} {'bytes':>5}" + "".join(f"  {label(v):>16}" for v in variants))
        best = {key: pick(ns) for key, ns in times.items()}
        for shape, (path, _) in files.items():
            cells = [f"{best[shape, v]:.2f} ({best[shape, v] / best['plain', v]:.2f}x)" for v in variants]
            print(f"  {shape:23} {os.path.getsize(path) / count:5.1f}" + "".join(f"  {c:>16}" for c in cells))
        cells = [f"{best['white runs', v] / best['white runs', 'io floor']:.2f}x" for v in variants]
        print(f"  {'white runs / io floor':23} {'':5}" + "".join(f"  {c:>16}" for c in cells))
        print(f"  (the io floor on white runs: {best['white runs', 'io floor']:.2f} ns)")
    print("\n  how each shape is written:")
    for shape, (how, _, _) in SHAPES.items():
        print(f"    {shape:23} {how}")
    print(f"    {MIX:23} as many numbers of each length, half negative, a space or a line end after each")
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--numbers", type=int)
    parser.add_argument("--rounds", type=int)
    parser.add_argument("--memory-count", type=int)
    parser.add_argument("--cpu-numbers", type=int, help="numbers in the file for CPU and pipeline figures")
    parser.add_argument("--cpu-rounds", type=int)
    parser.add_argument("--slow-numbers", type=int, help="numbers in the stream program's smaller file")
    parser.add_argument("--pairs", type=int, help="pipeline pairs, program and io floor")
    parser.add_argument("--small-spawns", type=int, help="runs a round of the small run")
    parser.add_argument("--small-rounds", type=int, help="rounds of the small run")
    parser.add_argument("--big", action="store_true", help="also the count 2^31-1 (slow)")
    parser.add_argument("--big-rounds", type=int)
    parser.add_argument("--mid-rounds", type=int, help="rounds of the --big cases of 2^28 and 10^8 numbers")
    parser.add_argument("--parse-numbers", type=int, help="numbers in each parse-only input")
    parser.add_argument("--parse-rounds", type=int)
    parser.add_argument("--quick", action="store_true", help="small sizes, few rounds")
    parser.add_argument("--against", metavar="REV", help="only the reader and the program against commit REV's")
    parser.add_argument("--against-runs", type=int, help="interleaved runs of each reader alone, with --against")
    parser.add_argument("--against-rounds", type=int, help="rounds in each run of the reader alone, with --against")
    parser.add_argument("--against-pairs", type=int, help="interleaved pairs of each program, with --against")
    parser.add_argument("--pin", type=int, metavar="CPU", help="with --against or --shapes, the timed runs on this "
                        "CPU alone (the builds on those bench.py was given)")
    parser.add_argument("--shapes", action="store_true", help="only the program on input of other shapes, per path")
    parser.add_argument("--shape-numbers", type=int, help="numbers in each file, with --shapes")
    parser.add_argument("--shape-rounds", type=int, help="interleaved rounds, with --shapes")
    args = parser.parse_args()
    defaults = dict(numbers=1_000_000, rounds=5, memory_count=10_000_000, cpu_numbers=10_000_000, cpu_rounds=7,
                    slow_numbers=1_000_000, pairs=31, big_rounds=3, mid_rounds=7, small_spawns=100,
                    small_rounds=15, parse_numbers=10_000_000, parse_rounds=15,
                    against_runs=9, against_rounds=3, against_pairs=21, shape_numbers=2_000_000, shape_rounds=7)
    if args.quick:
        defaults = dict(numbers=100_000, rounds=3, memory_count=1_000_000, cpu_numbers=1_000_000, cpu_rounds=3,
                        slow_numbers=100_000, pairs=7, big_rounds=1, mid_rounds=1, small_spawns=20, small_rounds=3,
                        parse_numbers=1_000_000, parse_rounds=3,
                        against_runs=2, against_rounds=2, against_pairs=3, shape_numbers=100_000, shape_rounds=2)
    for key, value in defaults.items():
        if getattr(args, key) is None:
            setattr(args, key, value)

    if args.against:
        with tempfile.TemporaryDirectory() as tmp:
            return 0 if against(args, tmp) else 1
    if args.shapes:
        with tempfile.TemporaryDirectory() as tmp:
            return 0 if shapes(args, tmp) else 1
    program, reference = build()
    unhardened = build_unhardened()
    compiler, baselines = build_baselines()
    with tempfile.TemporaryDirectory() as tmp:
        same = small_run(args, program, unhardened, reference, tmp)
        data = os.path.join(tmp, "in")
        expected = os.path.join(tmp, "out")
        make_input(data, args.numbers, 1)
        subprocess.run(["bash", "-c", f"'{reference}' < '{data}' > '{expected}'"], check=True)

        commands = {
            "program": f"cat '{data}' | '{program}' | wc -c",
            "stream reference": f"cat '{data}' | '{reference}' | wc -c",
            # The same bytes through the same pipes, with no program logic:
            # all of the input read from a pipe, all of the output written to one.
            "pipe copy": f"cat '{data}' | sh -c 'cat >/dev/null; exec cat \"$0\"' '{expected}' | wc -c",
        }
        same = digest(f"cat '{data}' | '{program}'") == digest(f"cat '{data}' | '{reference}'") and same
        print(f"\n{args.numbers} numbers: {os.path.getsize(data)} bytes in, {os.path.getsize(expected)} bytes out; "
              f"output identical to the reference: {'yes' if same else 'NO'}")

        times = {name: [] for name in commands}
        for name, command in commands.items():  # warm-up
            pipeline(command)
        for _ in range(args.rounds):  # interleaved, so drift hits all alike
            for name, command in commands.items():
                times[name].append(pipeline(command))

        print(f"wall seconds, median of {args.rounds} interleaved rounds (min .. max):")
        for name, runs in times.items():
            print(f"  {name:17} {statistics.median(runs):8.4f}  ({min(runs):.4f} .. {max(runs):.4f})")
        ratio = lambda a, b: statistics.median(x / y for x, y in zip(times[a], times[b]))
        print(f"stream reference / program: {ratio('stream reference', 'program'):.1f}x (median of per-round ratios)")
        print(f"program / pipe copy:        {ratio('program', 'pipe copy'):.2f}x")
        print(f"peak memory at {args.numbers} numbers: program {peak_kib(program, data)} KiB, "
              f"stream reference {peak_kib(reference, data)} KiB")

        make_input(data, args.memory_count, 2)
        peak = peak_kib(program, data)
        bound = (4 * args.memory_count + 4 * 1024 * 1024) // 1024
        print(f"peak memory at {args.memory_count} numbers: program {peak} KiB "
              f"({peak * 1024 / args.memory_count:.2f} bytes per number; 4 bytes each + 4 MiB = {bound} KiB)")
        os.remove(data)
        os.remove(expected)

        print(f"\nbaselines from bench/ built with {compiler} {' '.join(BASELINE_FLAGS)}; "
              f"the program and the stream program by the main build (Release)")
        _, tool = build_parse_only(ROOT, os.path.join(BUILD, "bench", "parse_only"))
        pinned = {path: build_pinned(ROOT, f"{BUILD}-{path}", path) for path in reader_paths(tool, tmp)}
        same = cpu_per_number(args, program, pinned, unhardened, reference, baselines, tmp) and same
        pipeline_ratio(args, program, baselines, tmp)
        same = parse_only(args, tmp) and same
        if args.big:
            same = biggest_count(args, program) and same
            same = every_number_given(args, program, build_plain_pages(), baselines, build_generator(compiler), tmp) and same
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
