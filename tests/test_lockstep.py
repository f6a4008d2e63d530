"""Answers each prompt only once it is on the screen, as a person or a driving
script does: a prompt left in a buffer makes the conversation stall, and the
time limit turns that stall into a failure."""

import os
import subprocess
import tempfile
import time
import unittest

from support import (
    ASK, NEWLINE, PATIENCE, PROMPT, TITLE, WINDOWS, Screen, command, once_more_after_emulator_fault, transcript,
)

if not WINDOWS:
    import pty  # Unix only; the terminal tests are skipped for a Windows program

# Each answer is typed only once the text before it is on the screen; an answer
# given in pieces is typed with a pause between them, so that each piece is a
# read of its own.
DIALOGUE = [(ASK, [b"3\n"]), (PROMPT, [b"10\n"]), (PROMPT, [b"-", b"4\n"]), (PROMPT, [b"7\n"])]
# Blank lines before an answer: white space alone in several reads in a row.
BLANK_LINES = [(ASK, [b"2\n"]), (PROMPT, [b"\n", b"\n", b"5\n"]), (PROMPT, [b"6\n"])]


def converse(dialogue):
    def talk(screen, type_in):
        for expected, pieces in dialogue:
            screen.wait_for(expected)
            for i, piece in enumerate(pieces):
                if i:
                    time.sleep(0.2)
                type_in(piece)

    return talk


def terminal_screen(dialogue, total):
    """The whole screen of a terminal on which `dialogue` was typed, ending
    with the sum `total`: the terminal echoes what is typed and ends lines
    with CR LF."""
    screen = TITLE
    for expected, pieces in dialogue:
        screen += expected + b"".join(pieces).decode()
    return (screen + f"The sum is {total}\nDone!\n").replace("\n", "\r\n")


NO_TERMINAL = "a Windows program has no Unix terminal to talk to"


class Lockstep(unittest.TestCase):
    def on_pipes(self, talk):
        """Runs the program with pipes for its standard streams, has
        `talk(screen, type_in)` drive it, closes its input once "Done!" is
        shown, waits for its end and returns its output. A dialogue that
        wine's loader ended as it exited is held again from its start (what
        was typed cannot be taken back)."""

        def dialogue():
            # Standard error goes to a file: under wine, a pipe there would be
            # held open by wine's helper processes.
            with tempfile.TemporaryFile() as err, subprocess.Popen(
                command(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err, bufsize=0
            ) as proc:
                try:
                    screen = Screen(proc.stdout.fileno())

                    def type_in(piece):
                        try:
                            proc.stdin.write(piece)
                        except BrokenPipeError:  # the program has ended; its output tells why
                            pass

                    talk(screen, type_in)
                    screen.wait_for("Done!" + NEWLINE)
                    proc.stdin.close()
                    screen.wait_for_end()
                    status = proc.wait(PATIENCE)
                    err.seek(0)
                    return status, screen.text, err.read()
                finally:
                    proc.kill()

        status, text, err = once_more_after_emulator_fault(dialogue, "a dialogue on pipes")
        self.assertEqual((status, err), (0, b""))
        return text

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

    def test_pipes(self):
        self.assertEqual(self.on_pipes(converse(DIALOGUE)), transcript(3, 13))

    def test_pipes_white_space_in_several_reads(self):
        self.assertEqual(self.on_pipes(converse(BLANK_LINES)), transcript(2, 11))

    @unittest.skipIf(WINDOWS, NO_TERMINAL)
    def test_terminal(self):
        self.assertEqual(
            self.on_terminal(converse(DIALOGUE)),
            terminal_screen(DIALOGUE, 13),
        )

    @unittest.skipIf(WINDOWS, NO_TERMINAL)
    def test_terminal_blank_lines(self):
        self.assertEqual(
            self.on_terminal(converse(BLANK_LINES)),
            terminal_screen(BLANK_LINES, 11),
        )

    @unittest.skipIf(WINDOWS, NO_TERMINAL)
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
