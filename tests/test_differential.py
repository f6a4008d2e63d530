"""The program against the straightforward stream-based program on seeded
random inputs: the same output bytes, the same error output, the same status.

Also the same inputs, and a few bulk ones, with the program's reads and writes
misbehaving as the system allows (interrupted, to be tried again, short).

NUMS_DIFF_SEED picks another seed to explore more inputs than the fixed one."""

import concurrent.futures
import difflib
import os
import random
import tempfile
import unittest

from support import PARALLEL, PROGRAM, PROMPT, SANITIZED, run_program

REFERENCE = os.environ["NUMS_REFERENCE"]
SEED = int(os.environ.get("NUMS_DIFF_SEED", "20261220"))
SMALL_CASES = 3000
# The most one read by the program brings, as the reader itself says.
INPUT_BUFFER = int(run_program(os.environ["NUMS_READER_CAPACITY"], b"")[1])

EXTREMES = [
    "2147483647", "-2147483648", "2147483648", "-2147483649", "+2147483647",
    "4294967296", "-4294967296", "99999999999999999999", "-0", "+0", "0",
    "0000000000000000000000000017", "-00000000000000002147483648", "1" * 40,
    "18446744073709551617", "-18446744073709551621", "0000018446744073709551616",
]
ODD_TEXT = ["+", "-", "+-3", "--4", "abc", "x", "0x1f", "7,5", ",", ".", "5.5", "1e5", ";", "\u00a0".encode().decode("latin-1")]
COUNT_TEXT = ODD_TEXT + ["-2147483648", "-2147483649", "-99999999999", "-0", "+0", "+7", "0000000000000000000000000017"]
SPACES = " \t\n\v\f\r"
# The library that makes the program's reads and writes misbehave, where the
# build made one, and the program it is preloaded into: the program itself,
# or where that is static (and so loads no library) its twin linked the
# plain way, of the same code.
FLAKY_IO = os.environ.get("NUMS_FLAKY_IO")
NO_FLAKY_IO_WHY = "only a native Linux build can preload a library (static cross builds and wine cannot)"
PRELOADABLE = os.environ.get("NUMS_PRELOADABLE", PROGRAM)


def token(rng):
    roll = rng.random()
    if roll < 0.55:
        return str(rng.randint(-1000, 1000) if rng.random() < 0.5 else rng.randint(-(2**31), 2**31 - 1))
    if roll < 0.7:
        return rng.choice(EXTREMES)
    if roll < 0.75:  # 17 to 25 significant digits, some after leading zeros
        digits = str(rng.randint(10**16, 10**25 - 1))
        return rng.choice(["", "-", "+"]) + "0" * rng.choice([0, 0, rng.randint(1, 12)]) + digits
    if roll < 0.9:
        return rng.choice(ODD_TEXT)
    return "".join(chr(rng.randrange(256)) for _ in range(rng.randint(1, 3)))


def white(rng):
    if rng.random() < 0.7:
        return rng.choice(" \n")
    return "".join(rng.choice(SPACES) for _ in range(rng.randint(1, 5)))


def small_input(rng):
    roll = rng.random()
    if roll < 0.8:
        count = str(rng.randint(0, 12))
    elif roll < 0.9:
        count = str(rng.randint(-5, -1))
    else:  # never a large count: each one would mean that many prompts
        count = rng.choice(COUNT_TEXT)
    parts = [white(rng) if rng.random() < 0.3 else "", count]
    for _ in range(rng.randint(0, 15)):
        parts += [white(rng), token(rng)]
    if rng.random() < 0.5:
        parts.append(white(rng))
    data = "".join(parts).encode("latin-1")
    if rng.random() < 0.2:  # cut short, maybe inside a number
        data = data[: rng.randint(0, len(data))]
    return data


def large_input(rng, straddler, offset):
    """About 660 KB of numbers, with `straddler` placed so that it begins
    `offset` bytes before the end of the program's first input buffer."""
    count = 60_000
    number = lambda: str(rng.randint(-(2**31), 2**31 - 1))
    start = INPUT_BUFFER - offset
    pieces = [f"{count}\n"]
    length = len(pieces[0])
    while length < start - 12:
        pieces.append(number() + " ")
        length += len(pieces[-1])
    pieces.append(" " * (start - length) + straddler + "\n")
    pieces += [number() + "\n" for _ in range(count - len(pieces) + 1)]
    return "".join(pieces).encode()


def run(program, data, env=None, pipe=False):
    if pipe:
        return run_program(program, data, env=env)
    with tempfile.TemporaryFile() as stdin:  # a file, so every read fills a whole buffer
        stdin.write(data)
        return run_program(program, None, stdin=stdin, env=env)


def flaky_env(seed, percent):
    """The environment of a run whose reads and writes on standard input and
    output misbehave in `percent` calls of a hundred, chosen by `seed`."""
    env = dict(os.environ, LD_PRELOAD=FLAKY_IO, FLAKY_IO_SEED=str(seed), FLAKY_IO_PERCENT=str(percent))
    if SANITIZED:  # AddressSanitizer wants to be loaded first; after the library is fine
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    return env


def bulk_input(rng, count):
    """`count` numbers of every kind the reader meets, in one long input."""
    parts = [f"{count}"]
    for _ in range(count):
        roll = rng.random()
        if roll < 0.9:
            number = str(rng.randint(-(2**31), 2**31 - 1))
        elif roll < 0.97:
            number = rng.choice(EXTREMES)
        else:
            number = rng.choice(["+", "-"]) + "0" * rng.randint(0, 30) + str(rng.randint(0, 10**9))
        parts += [white(rng), number]
    return "".join(parts).encode() + b"\n"


def explain(data, ours, theirs):
    def lines(out):
        return out.decode("latin-1").replace(PROMPT, PROMPT + "\n").splitlines()

    diff = difflib.unified_diff(lines(theirs[1]), lines(ours[1]), "reference", "program", lineterm="", n=2)
    return (
        f"input {data[:200]!r}{'...' if len(data) > 200 else ''} ({len(data)} bytes, seed {SEED})\n"
        f"status {ours[0]} vs reference {theirs[0]}; stderr {ours[2]!r} vs {theirs[2]!r}\n"
        + "\n".join(list(diff)[:40])
    )


class Differential(unittest.TestCase):
    def compare_all(self, inputs, flaky=False, pipe=False):
        def both(numbered):
            i, data = numbered
            seed, percent = SEED + i, (10, 50, 90)[i % 3]
            env = flaky_env(seed, percent) if flaky else None
            how = f"FLAKY_IO_SEED={seed} FLAKY_IO_PERCENT={percent}, " if flaky else ""
            how += "through a pipe" if pipe else "from a file"
            return data, how, run(PRELOADABLE if flaky else PROGRAM, data, env, pipe), run(REFERENCE, data)

        with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
            for data, how, ours, theirs in pool.map(both, enumerate(inputs)):
                if ours != theirs:
                    self.fail(f"input {how}: " + explain(data, ours, theirs))

    def test_small_random_inputs(self):
        rng = random.Random(SEED)
        self.compare_all([small_input(rng) for _ in range(SMALL_CASES)])

    def boundary_inputs(self):
        rng = random.Random(SEED + 1)
        straddlers = ["-2147483648", "+0000000000000000000000123", "99999999999", "-", "+", "abc", "2147483647"]
        inputs = []
        for straddler in straddlers:
            for offset in range(1, len(straddler) + 1):
                inputs.append(large_input(rng, straddler, offset))
        # White space alone across the boundary, and an input that ends there.
        inputs.append(large_input(rng, " \t\r\n\v\f" * 4, 12))
        inputs.append(large_input(rng, "123", 2)[: INPUT_BUFFER + 1])
        inputs.append(large_input(rng, "123", 2)[:INPUT_BUFFER])
        return inputs

    def test_numbers_across_the_input_buffer_boundary(self):
        self.compare_all(self.boundary_inputs())

    @unittest.skipIf(not FLAKY_IO, NO_FLAKY_IO_WHY)
    def test_misbehaving_io_is_loaded(self):
        # Had the library not been loaded, every test with it would pass
        # on calls that never misbehaved.
        with tempfile.TemporaryDirectory() as tmp:
            trace = os.path.join(tmp, "trace")
            env = dict(flaky_env(SEED, 90), FLAKY_IO_TRACE=trace)
            ours = run(PRELOADABLE, b"3 10 -4 7\n", env, True)
            self.assertEqual(ours, run(REFERENCE, b"3 10 -4 7\n"))
            self.assertTrue(os.path.exists(trace), f"{PRELOADABLE} did not load {FLAKY_IO}")
            with open(trace) as f:
                self.assertGreater(int(f.read()), 0, "no read or write misbehaved")

    @unittest.skipIf(not FLAKY_IO, NO_FLAKY_IO_WHY)
    def test_small_inputs_with_misbehaving_io(self):
        rng = random.Random(SEED)  # the first third of the small random inputs
        self.compare_all([small_input(rng) for _ in range(SMALL_CASES // 3)], flaky=True)

    @unittest.skipIf(not FLAKY_IO, NO_FLAKY_IO_WHY)
    def test_bulk_inputs_with_misbehaving_io(self):
        # Input from a file and through a pipe, of 0.2 to 2 MB.
        rng = random.Random(SEED + 2)
        bulk = [bulk_input(rng, count) for count in (20_000, 200_000)]
        inputs = self.boundary_inputs()[::4] + bulk
        self.compare_all(inputs, flaky=True)
        self.compare_all(bulk, flaky=True, pipe=True)


if __name__ == "__main__":
    unittest.main()
