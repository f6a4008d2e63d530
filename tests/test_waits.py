"""The waits of a screen (support.Screen) against stand-in programs, with
PATIENCE and START_DEADLINE shortened: a program whose pacer never ends must
fail once the start's deadline is past, not wait on; one that writes later
than PATIENCE, but within what its pacer's time allows, must pass; and one
that never writes must still fail after a pacer that ends. Each case runs in
a process of its own, which a wait that never ends cannot hold past its
deadline."""

import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PATIENCE = 2
START_DEADLINE = 8
# Longer than every wait here: a stand-in that never ends still goes away
# on its own, should a fault leave it behind.
FOREVER = 100


def writes_after(seconds, text):
    """A program that sleeps `seconds`, writes `text` and sleeps on."""
    return (f"import sys, time\ntime.sleep({seconds})\nsys.stdout.write({text!r})\nsys.stdout.flush()\n"
            f"time.sleep({FOREVER})\n")


def ends_after(seconds):
    """A program that writes nothing and ends after `seconds`."""
    return f"import time\ntime.sleep({seconds})\n"


# name, the program a screen shows, its pacer, then what the wait for
# "ready" ends with (its start: a failure goes on to say after how long).
CASES = [
    ("a program and a pacer that never end", ends_after(FOREVER), ends_after(FOREVER),
     f"fails: the program, given its whole input at once, did not end in {START_DEADLINE} s"),
    ("slower than PATIENCE, within twice its pacer's 4 s", writes_after(7, "ready"), ends_after(4), "sees it"),
    ("never writing, after a pacer of 1 s", ends_after(FOREVER), ends_after(1),
     "fails: 'ready' not on the screen after"),
]

WAIT = """
import subprocess, sys
import support
support.PATIENCE, support.START_DEADLINE = int(sys.argv[1]), int(sys.argv[2])
program = subprocess.Popen([sys.executable, "-c", sys.argv[3]], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
pacer = support.Pacer([sys.executable, "-c", sys.argv[4]])
try:
    support.Screen(program.stdout.fileno(), pacer).wait_for("ready")
    print("sees it")
except AssertionError as e:
    print(f"fails: {e}")
finally:
    for proc in program, pacer.proc:
        proc.kill()
        proc.wait()
"""


class Waits(unittest.TestCase):
    def test_cases(self):
        env = dict(os.environ, NUMS_PROGRAM=sys.executable, NUMS_EMULATOR="", NUMS_SYSTEM="", PYTHONPATH=HERE)
        started = time.monotonic()
        # All at once: the cases are mostly sleeping.
        waits = [
            subprocess.Popen([sys.executable, "-c", WAIT, str(PATIENCE), str(START_DEADLINE), program, pacer],
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            for _, program, pacer, _ in CASES
        ]
        for (name, _, _, expected), wait in zip(CASES, waits):
            with self.subTest(name):
                deadline = START_DEADLINE + 30
                # (Its output is a line, which no pipe holds up.)
                try:
                    wait.wait(timeout=max(0, started + deadline - time.monotonic()))
                    ended = True
                except subprocess.TimeoutExpired:
                    wait.kill()
                    ended = False
                out, err = wait.communicate()
                if not ended:
                    self.fail(f"the wait did not end in {deadline} s: {out!r} {err!r}")
                self.assertEqual((wait.returncode, out[: len(expected)]), (0, expected), f"{out!r} {err}")


if __name__ == "__main__":
    unittest.main()
