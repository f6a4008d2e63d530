"""The heap refusing the block, output that cannot be written, and standard
streams that are closed or were left non-blocking."""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from support import (
    ASK, EMULATOR, PATIENCE, SANITIZED, TITLE, WINDOWS, Screen, command, first_difference,
    once_more_after_emulator_fault, run, transcript, wait_with_cpu,
)

try:
    import resource
except ImportError:  # Windows
    resource = None


def limit_address_space():
    limit = 300 * 1024 * 1024
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


# An emulator's own memory counts against an address-space limit. Windows has
# no such limit to set, and macOS does not enforce the one it accepts.
if SANITIZED or EMULATOR:
    NO_LIMIT = "a sanitizer build or an emulator cannot run under an address-space limit"
elif resource is None or sys.platform == "darwin":
    NO_LIMIT = "this system sets or enforces no address-space limit"
else:
    NO_LIMIT = ""
UNIX_ONLY = "a Windows program has no such Unix descriptor or signal"
# Starting a child with code of ours run first needs fork, which Windows lacks.
HOST_FORKS = sys.platform != "win32"
# How long the tests of non-blocking descriptors keep the program waiting. Its
# CPU time over the whole run must stay under a fifth of that: a wait that
# sleeps costs next to nothing, one that spins costs the whole wait, and an
# emulator's own start-up fits in the margin.
WAIT = 2.0


class Faults(unittest.TestCase):
    @unittest.skipIf(NO_LIMIT, NO_LIMIT)
    def test_heap_refuses_the_array(self):
        for count in (200_000_000, 2147483647):
            with self.subTest(count=count):
                self.assertEqual(
                    run(f"{count}\n1\n".encode(), preexec_fn=limit_address_space),
                    (1, TITLE + ASK, f"could not allocate an array of {count} instances of Num\n"),
                )

    @unittest.skipIf(NO_LIMIT, NO_LIMIT)
    def test_array_within_the_limit(self):
        # The same limit leaves room for a large array that does fit.
        done = run(b"20000000\n1\n", stdout=subprocess.DEVNULL, preexec_fn=limit_address_space)
        self.assertEqual(done, (0, None, ""))

    @unittest.skipIf(WINDOWS, UNIX_ONLY)
    @unittest.skipUnless(os.path.exists("/dev/full"), "this system has no /dev/full")
    def test_output_to_a_full_device(self):
        with open("/dev/full", "wb") as full:
            self.assertEqual(run(b"3 1 2 3\n", stdout=full), (1, None, "write error: No space left on device\n"))

    @unittest.skipIf(WINDOWS, UNIX_ONLY)
    def test_output_closed(self):
        self.assertEqual(
            run(b"3 1 2 3\n", stdout=None, preexec_fn=lambda: os.close(1)),
            (1, None, "write error: Bad file descriptor\n"),
        )

    @unittest.skipIf(WINDOWS, UNIX_ONLY)
    def test_input_closed(self):
        self.assertEqual(run(None, preexec_fn=lambda: os.close(0)), (0, transcript(0, 0), ""))

    def reader_leaves_after_the_first_prompt(self, preexec_fn=None):
        """Runs a dialogue whose reader stops reading once the count is asked
        for, so that the sum line meets a pipe with no reader; one that
        wine's loader ended as it exited is held again."""

        def dialogue():
            with tempfile.TemporaryFile() as err, subprocess.Popen(
                command(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err, preexec_fn=preexec_fn
            ) as proc:
                try:
                    Screen(proc.stdout.fileno()).wait_for(ASK)
                    proc.stdout.close()
                    proc.stdin.write(b"3 1 2 3\n")
                    proc.stdin.close()
                    status = proc.wait(PATIENCE)
                finally:
                    proc.kill()
                err.seek(0)
                return status, err.read().decode()

        return once_more_after_emulator_fault(dialogue, "a dialogue whose reader leaves")

    @unittest.skipIf(WINDOWS, UNIX_ONLY)
    def test_reader_gone_ends_the_program_by_signal(self):
        self.assertEqual(self.reader_leaves_after_the_first_prompt(), (-signal.SIGPIPE, ""))

    def test_reader_gone_with_the_signal_ignored(self):
        # A Windows host has no SIGPIPE to ignore, nor a way to ignore it.
        ignore = lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        status, err = self.reader_leaves_after_the_first_prompt(ignore if HOST_FORKS else None)
        # Windows has no such signal, and the reason is its C runtime's own.
        self.assertEqual(status, 1)
        self.assertRegex(err, r"\Awrite error: .+\r\n\Z" if WINDOWS else r"\Awrite error: Broken pipe\n\Z")

    @unittest.skipIf(WINDOWS, UNIX_ONLY)
    def test_input_non_blocking_and_late(self):
        # Standard input left non-blocking, its data coming only once the
        # program has found none: the program waits for it, asleep.
        read_end, write_end = os.pipe()
        os.set_blocking(read_end, False)
        with tempfile.TemporaryFile() as err, subprocess.Popen(
            command(), stdin=read_end, stdout=subprocess.PIPE, stderr=err
        ) as proc:
            os.close(read_end)
            try:
                screen = Screen(proc.stdout.fileno())
                screen.wait_for(ASK)
                time.sleep(WAIT)
                try:
                    os.write(write_end, b"3\n10\n-4\n7\n")
                except BrokenPipeError:  # the program has ended; its output tells why
                    pass
                os.close(write_end)
                screen.wait_for_end()
                status, cpu = wait_with_cpu(proc)
            finally:
                proc.kill()
            err.seek(0)
            self.assertEqual((status, screen.text, err.read()), (0, transcript(3, 13), b""))
            self.assertLess(cpu, WAIT / 5, f"{cpu:.2f} s of CPU while waiting {WAIT} s for input")

    @unittest.skipIf(WINDOWS, UNIX_ONLY)
    def test_output_non_blocking_and_read_late(self):
        # Standard output a non-blocking pipe that fills up before anyone
        # reads it: the program waits for room, asleep, rather than giving up.
        count = 300_000  # 4.8 MB of prompts, more than any pipe holds
        read_end, write_end = os.pipe()
        os.set_blocking(write_end, False)
        with tempfile.TemporaryFile() as stdin, tempfile.TemporaryFile() as err:
            stdin.write(f"{count}\n".encode() + b"1\n" * count)
            stdin.seek(0)
            with subprocess.Popen(command(), stdin=stdin, stdout=write_end, stderr=err) as proc:
                os.close(write_end)
                try:
                    time.sleep(WAIT)
                    screen = Screen(read_end)
                    screen.wait_for_end()
                    status, cpu = wait_with_cpu(proc)
                finally:
                    proc.kill()
                    os.close(read_end)
            err.seek(0)
            self.assertEqual((status, err.read()), (0, b""))
            expected = transcript(count, count)
            self.assertTrue(screen.text == expected, first_difference(screen.text, expected))
            self.assertLess(cpu, WAIT / 5, f"{cpu:.2f} s of CPU while waiting {WAIT} s for room to write")


if __name__ == "__main__":
    unittest.main()
