"""Every number given at a scale above 2^24, and the memory the array takes
while the program runs: resources, never times."""

import os
import subprocess
import sys
import time
import unittest

from support import ASK, EMULATOR, NEWLINE, PATIENCE, PROMPT, SANITIZED, TITLE, command, wait_readable

GENERATOR = os.environ.get("NUMS_GEN_NUMBERS", "")
NO_GENERATOR = "" if GENERATOR else "no generator given (NUMS_GEN_NUMBERS)"
# 2^24 numbers under an emulator take minutes, generator and program both.
NO_SCALE = "2^24 numbers take minutes under an emulator" if EMULATOR else NO_GENERATOR
# Resident memory is read from /proc; the sanitizers' shadow memory and an
# emulator's own memory would be in the figures.
if SANITIZED:
    NO_PROC = "the sanitizers' shadow memory is in the resident figures"
elif EMULATOR:
    NO_PROC = "an emulator's own memory is in the resident figures"
elif not sys.platform.startswith("linux"):
    NO_PROC = "resident memory is read from Linux's /proc"
else:
    NO_PROC = ""

MIB = 1 << 20
# A large count, whose array (400 MB) is far more than the program needs
# besides.
COUNT = 100_000_000
ARRAY = 4 * COUNT
DEADLINE = 120  # seconds any run of these tests may take


def expected_length(count, sum_line):
    return len(TITLE) + len(ASK) + count * len(PROMPT) + len(sum_line) + len("Done!" + NEWLINE)


def expected_sum(count):
    """The sum line the program must print for the generator's input."""
    done = subprocess.run([GENERATOR, "--sum", str(count)], check=True, stdout=subprocess.PIPE, timeout=PATIENCE)
    return done.stdout.decode().strip() + NEWLINE


def status_field(pid, name):
    """A field of /proc/PID/status, in KiB for the memory figures."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    raise AssertionError(f"no {name} in /proc/{pid}/status")


def wait_until_blocked(pid, deadline):
    """Waits until the process sleeps (here: on a full pipe); its memory
    figures then stand still."""
    while True:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        if state in "SD":
            return
        if time.monotonic() > deadline:
            raise AssertionError(f"the program did not wait on its output within {DEADLINE} s (state {state})")
        time.sleep(0.01)


class Output:
    """A program's standard output read as it comes, by the byte count, with
    its first and last bytes kept."""

    def __init__(self, fd, deadline):
        self.fd = fd
        self.deadline = deadline
        self.length = 0
        self.head = b""
        self.tail = b""

    def read(self, most=None):
        """Reads up to `most` bytes more (to the end if None); False at the end."""
        while most is None or most > 0:
            if not wait_readable(self.fd, self.deadline):
                raise AssertionError(f"no output for {DEADLINE} s after {self.length} bytes")
            chunk = os.read(self.fd, MIB if most is None else min(MIB, most))
            if not chunk:
                return False
            if len(self.head) < 200:
                self.head += chunk[: 200 - len(self.head)]
            self.tail = (self.tail + chunk)[-200:]
            self.length += len(chunk)
            if most is not None:
                most -= len(chunk)
        return True


class Resources(unittest.TestCase):
    def start(self, stdin):
        proc = subprocess.Popen(command(), stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(proc.wait, PATIENCE)
        self.addCleanup(proc.stderr.close)
        self.addCleanup(proc.stdout.close)
        self.addCleanup(proc.kill)
        return proc

    def generator(self, count):
        gen = subprocess.Popen([GENERATOR, str(count)], stdout=subprocess.PIPE)
        self.addCleanup(gen.wait, PATIENCE)
        self.addCleanup(gen.stdout.close)
        self.addCleanup(gen.kill)
        return gen

    def finish(self, proc, out, sum_line, count):
        """Reads the rest of the output and checks its length, its ends and
        the program's exit."""
        out.read()
        want = expected_length(count, sum_line)
        start, end = TITLE + ASK + PROMPT * 4, PROMPT * 8 + sum_line + "Done!" + NEWLINE
        self.assertEqual(
            (out.length, out.head[: len(start)].decode(), out.tail[-len(end) :].decode()), (want, start, end)
        )
        self.assertEqual((proc.wait(PATIENCE), proc.stderr.read()), (0, b""))

    @unittest.skipIf(NO_SCALE, NO_SCALE)
    def test_every_number_given_above_2_to_the_24(self):
        # Every record stored, through more than 64 MiB of array: a page
        # policy that loses or corrupts records shows in the sum line.
        count = 2**24 + 54_321
        gen = self.generator(count)
        proc = self.start(gen.stdout)
        self.finish(proc, Output(proc.stdout.fileno(), time.monotonic() + DEADLINE), expected_sum(count), count)
        self.assertEqual(gen.wait(PATIENCE), 0)

    @unittest.skipIf(NO_PROC, NO_PROC)
    def test_stopped_fill_keeps_pace_with_its_prompts(self):
        # Once reading stops, the rest repeat the last number, each chunk of
        # records stored with its prompts written after it: once the first
        # MiB of prompts is out and the program waits on the full pipe, only
        # a few chunks are stored.
        proc = self.start(subprocess.PIPE)
        proc.stdin.write(b"%d 7\n" % COUNT)
        proc.stdin.close()
        out = Output(proc.stdout.fileno(), time.monotonic() + DEADLINE)
        out.read(MIB)
        wait_until_blocked(proc.pid, out.deadline)
        resident = status_field(proc.pid, "VmRSS") * 1024
        self.assertLess(resident, ARRAY // 10, f"{resident} bytes resident after {MIB} bytes of output")
        self.finish(proc, out, f"The sum is {(7 * COUNT + 2**31) % 2**32 - 2**31}{NEWLINE}", COUNT)

    @unittest.skipIf(NO_PROC, NO_PROC)
    def test_a_held_0_is_never_stored(self):
        # Nothing after the count: every record keeps the 0 it was made
        # with, so none of the array's pages is ever touched. The peak is
        # read with all but the last 16 MiB of output out, every chunk but
        # the last few behind the program.
        proc = self.start(subprocess.PIPE)
        proc.stdin.write(b"%d\n" % COUNT)
        proc.stdin.close()
        sum_line = "The sum is 0" + NEWLINE
        out = Output(proc.stdout.fileno(), time.monotonic() + DEADLINE)
        out.read(expected_length(COUNT, sum_line) - 16 * MIB)
        wait_until_blocked(proc.pid, out.deadline)
        peak = status_field(proc.pid, "VmHWM") * 1024
        self.assertLess(peak, 16 * MIB, f"peak memory {peak} bytes")
        self.finish(proc, out, sum_line, COUNT)

    @unittest.skipIf(NO_PROC or NO_GENERATOR, NO_PROC or NO_GENERATOR)
    def test_pages_made_resident_only_near_the_reading(self):
        # Every number given: the array's pages may be made resident ahead
        # of the records being read, but only a little ahead. With 16 MiB of
        # prompts out and the program waiting on the full pipe, it has stored
        # a record per prompt out, in the pipe or in its block of prompts.
        gen = self.generator(COUNT)
        proc = self.start(gen.stdout)
        out = Output(proc.stdout.fileno(), time.monotonic() + DEADLINE)
        out.read(16 * MIB)
        wait_until_blocked(proc.pid, out.deadline)
        resident = status_field(proc.pid, "VmRSS") * 1024
        stored = 4 * (16 * MIB + 2 * MIB) // len(PROMPT)
        self.assertLess(resident, stored + 16 * MIB, f"{resident} bytes resident with {stored} bytes stored")
        self.finish(proc, out, expected_sum(COUNT), COUNT)


if __name__ == "__main__":
    unittest.main()
