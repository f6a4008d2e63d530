#!/usr/bin/env python3
"""Times the program against the straightforward stream-based program and a
plain pipe copy of the same bytes, side by side in one run, and measures peak
memory. Prints figures; judges nothing.

    python3 bench/bench.py [--numbers 1000000] [--rounds 5] [--memory-count 10000000]

Needs CMake, a C++ compiler and GNU time (/usr/bin/time) for peak memory."""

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


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", str(os.cpu_count() or 2)], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(BUILD, "nums"), os.path.join(BUILD, "tests", "stream_nums")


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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--numbers", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--memory-count", type=int, default=10_000_000)
    args = parser.parse_args()

    program, reference = build()
    with tempfile.TemporaryDirectory() as tmp:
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
        same = digest(f"cat '{data}' | '{program}'") == digest(f"cat '{data}' | '{reference}'")
        print(f"{args.numbers} numbers: {os.path.getsize(data)} bytes in, {os.path.getsize(expected)} bytes out; "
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
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
