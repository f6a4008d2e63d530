"""Answers each prompt only once it is on the screen, as a person or a driving
script does: a prompt left in a buffer makes the conversation stall, and the
time limit turns that stall into a failure."""

import os
import pty
import select
import subprocess
import tempfile
import time
import unittest

from support import ASK, NEWLINE, PROMPT, TITLE, WINDOWS, command, transcript

PATIENCE = 10  # seconds a prompt may take to appear


class Screen:
    """What the program has written so far on one descriptor."""

    def __init__(self, fd):
        self.fd = fd
        self.text = ""
        self.seen = 0  # how much of text earlier waits have matched

    def read_some(self, deadline):
        ready, _, _ = select.select([self.fd], [], [], max(0, deadline - time.monotonic()))
        if not ready:
            return None
        try:
            chunk = os.read(self.fd, 4096)
        except OSError:  # a pseudo-terminal whose other side is gone
            chunk = b""
        self.text += chunk.decode("latin-1")
        return chunk

    def wait_for(self, expected):
        deadline = time.monotonic() + PATIENCE
        while expected not in self.text[self.seen :]:
            chunk = self.read_some(deadline)
            if chunk is None:
                raise AssertionError(f"{expected!r} not on the screen after {PATIENCE} s: {self.text!r}")
            if not chunk:
                raise AssertionError(f"output ended before {expected!r}: {self.text!r}")
        self.seen = self.text.index(expected, self.seen) + len(expected)

    def wait_for_end(self):
        deadline = time.monotonic() + PATIENCE
        while (chunk := self.read_some(deadline)) != b"":
            if chunk is None:
                raise AssertionError(f"output did not end after {PATIENCE} s: {self.text!r}")


# Each answer is typed only once the text before it is on the screen; an answer
# given in pieces is typed with a pause between them.
DIALOGUE = [(ASK, [b"3\n"]), (PROMPT, [b"10\n"]), (PROMPT, [b"-", b"4\n"]), (PROMPT, [b"7\n"])]


def converse(screen, type_in):
    for expected, pieces in DIALOGUE:
        screen.wait_for(expected)
        for i, piece in enumerate(pieces):
            if i:
                time.sleep(0.2)
            type_in(piece)


class Lockstep(unittest.TestCase):
    def test_pipes(self):
        # Standard error goes to a file: under wine, a pipe there would be
        # held open by wine's helper processes.
        with tempfile.TemporaryFile() as err, subprocess.Popen(
            command(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err
        ) as proc:
            try:
                screen = Screen(proc.stdout.fileno())

                def type_in(piece):
                    proc.stdin.write(piece)
                    proc.stdin.flush()

                converse(screen, type_in)
                screen.wait_for("Done!" + NEWLINE)
                proc.stdin.close()
                screen.wait_for_end()
                self.assertEqual(proc.wait(PATIENCE), 0)
                self.assertEqual(screen.text, transcript(3, 13))
                err.seek(0)
                self.assertEqual(err.read(), b"")
            finally:
                proc.kill()

    def on_terminal(self, talk):
        """Runs the program on a pseudo-terminal, has `talk(screen, type_in)`
        drive it, waits for its end and returns the screen's text."""
        master, slave = pty.openpty()
        with subprocess.Popen(command(), stdin=slave, stdout=slave, stderr=slave) as proc:
            os.close(slave)
            try:
                screen = Screen(master)
                talk(screen, lambda piece: os.write(master, piece))
                screen.wait_for_end()
                self.assertEqual(proc.wait(PATIENCE), 0)
                return screen.text
            finally:
                proc.kill()
                os.close(master)

    @unittest.skipIf(WINDOWS, "a Windows program has no Unix terminal to talk to")
    def test_terminal(self):
        # The terminal echoes what is typed and ends lines with CR LF.
        self.assertEqual(
            self.on_terminal(converse),
            TITLE.replace("\n", "\r\n")
            + ASK + "3\r\n"
            + PROMPT + "10\r\n"
            + PROMPT + "-4\r\n"
            + PROMPT + "7\r\n"
            + "The sum is 13\r\nDone!\r\n",
        )

    @unittest.skipIf(WINDOWS, "a Windows program has no Unix terminal to talk to")
    def test_terminal_end_of_input_inside_a_number(self):
        # The first end-of-file key hands over "5" without a line end, the
        # second ends the input; no later read may wait for a third.
        def talk(screen, type_in):
            screen.wait_for(ASK)
            type_in(b"2\n")
            screen.wait_for(PROMPT)
            type_in(b"5\x04")
            time.sleep(0.2)
            type_in(b"\x04")

        self.assertTrue(self.on_terminal(talk).endswith(PROMPT + "The sum is 10\r\nDone!\r\n"))


if __name__ == "__main__":
    unittest.main()
