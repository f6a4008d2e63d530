"""The heap refusing the block, output that cannot be written, and standard
streams that are closed."""

import os
import resource
import signal
import subprocess
import unittest

from support import ASK, EMULATOR, SANITIZED, TITLE, WINDOWS, command, run, transcript


def limit_address_space():
    limit = 300 * 1024 * 1024
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


# An emulator's own memory counts against an address-space limit.
NO_LIMIT = SANITIZED or bool(EMULATOR)
NO_LIMIT_WHY = "a sanitizer build or an emulator cannot run under an address-space limit"
UNIX_ONLY = "a Windows program has no such Unix descriptor or signal"


class Faults(unittest.TestCase):
    @unittest.skipIf(NO_LIMIT, NO_LIMIT_WHY)
    def test_heap_refuses_the_array(self):
        for count in (200_000_000, 2147483647):
            with self.subTest(count=count):
                self.assertEqual(
                    run(f"{count}\n1\n".encode(), preexec_fn=limit_address_space),
                    (1, TITLE + ASK, f"could not allocate an array of {count} instances of Num\n"),
                )

    @unittest.skipIf(NO_LIMIT, NO_LIMIT_WHY)
    def test_array_within_the_limit(self):
        # The same limit leaves room for a large array that does fit.
        done = run(b"20000000\n1\n", stdout=subprocess.DEVNULL, preexec_fn=limit_address_space)
        self.assertEqual(done, (0, None, ""))

    @unittest.skipIf(WINDOWS, UNIX_ONLY)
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
        for, so that the sum line meets a pipe with no reader."""
        with subprocess.Popen(
            command(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=preexec_fn
        ) as proc:
            shown = b""
            while not shown.endswith(ASK.encode()):
                chunk = proc.stdout.read1()
                self.assertTrue(chunk, f"output ended early: {shown!r}")
                shown += chunk
            proc.stdout.close()
            _, err = proc.communicate(b"3 1 2 3\n", timeout=60)
            return proc.returncode, err.decode()

    @unittest.skipIf(WINDOWS, UNIX_ONLY)
    def test_reader_gone_ends_the_program_by_signal(self):
        self.assertEqual(self.reader_leaves_after_the_first_prompt(), (-signal.SIGPIPE, ""))

    def test_reader_gone_with_the_signal_ignored(self):
        # The array is live when the write fails; a sanitizer build also
        # checks that leaving then loses nothing to a leak.
        ignore = lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        status, err = self.reader_leaves_after_the_first_prompt(ignore)
        # Windows has no such signal, and the reason is its C runtime's own.
        self.assertEqual(status, 1)
        self.assertRegex(err, r"\Awrite error: .+\r\n\Z" if WINDOWS else r"\Awrite error: Broken pipe\n\Z")


if __name__ == "__main__":
    unittest.main()
