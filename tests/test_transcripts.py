"""Whole transcripts: the input beside the output and status it must give."""

import concurrent.futures
import tempfile
import unittest

from support import NEWLINE, PARALLEL, PROMPT, WINDOWS, first_difference, run, transcript

# name, standard input, number prompts written, sum printed; every case exits 0
# with nothing on standard error.
CASES = [
    ("one number per line", b"3\n10\n-4\n7\n", 3, 13),
    ("all on one line", b"3 10 -4 7\n", 3, 13),
    ("no final line end", b"3 10 -4 7", 3, 13),
    ("CRLF line ends", b"3\r\n10\r\n-4\r\n7\r\n", 3, 13),
    ("every kind of white space", b" \t3\v1\f2\r3\n", 3, 6),
    ("explicit plus signs", b"2\n+5\n+6\n", 2, 11),
    ("negative entries", b"2\n-5\n-6\n", 2, -11),
    ("leading zeros and minus zero", b"2\n000000000000000000000000000042\n-0\n", 2, 42),
    ("count of zero", b"0\n", 0, 0),
    ("wraps past the top", b"2\n2147483647\n1\n", 2, -2147483648),
    ("wraps past the bottom", b"2\n-2147483648\n-1\n", 2, 2147483647),
    # Out of range gives the nearer bound, and every later read repeats it.
    ("above the range", b"2\n2147483648\n1\n", 2, -2),
    ("below the range", b"3\n1\n-2147483649\n5\n", 3, 1),
    ("a long run of digits", b"1\n" + b"9" * 5000 + b"\n", 1, 2147483647),
    # 17 to 25 significant digits: past any 64-bit value, too, and still
    # the bound, however the digits fall; 2^64 + 1 must not wrap to 1.
    ("17 digits", b"1\n12345678901234567\n", 1, 2147483647),
    ("2^64 + 1", b"1\n18446744073709551617\n", 1, 2147483647),
    ("-(2^64 + 5)", b"1\n-18446744073709551621\n", 1, -2147483648),
    ("25 digits after leading zeros", b"1\n0000001000000000000000000000042\n", 1, 2147483647),
    # 5, then the bound twice: 5 + 2 * 2147483647 wraps to 3.
    ("a long number after a short one", b"3\n5 123456789012345678901 -98765432109876543210\n", 3, 3),
    # Text that is not a number gives 0 and ends all reading.
    ("a word for the count", b"abc\n3\n", 0, 0),
    ("a word for a number", b"3\n5\nx\n7\n", 3, 5),
    ("a comma between numbers", b"2\n7,5\n", 2, 7),
    ("a decimal point", b"2\n5.7\n", 2, 5),
    ("no base prefixes", b"0x3\n1\n2\n3\n", 0, 0),
    ("a non-ASCII byte is not white space", b"2\n5\n\xa06\n", 2, 5),
    # Ctrl+Z ends the input of a Windows program, like any other there.
    ("Ctrl+Z", b"3\n4\x1a5\n", 3, 12 if WINDOWS else 4),
    ("a lone sign", b"3\n4\n- 5\n9\n", 3, 4),
    ("two signs", b"2\n6\n+-5\n", 2, 6),
    # The lone sign is the last byte of the bulk reader's second block (the
    # blocks start after the count), and the block after it is white space.
    ("a lone sign ending a block", b"70 " + b"1 " * 63 + b"-" + b" " * 64 + b"5 " * 100, 70, 63),
    ("a sign at the end of input", b"2\n6\n-", 2, 6),
    # The end of input: later numbers repeat the last one delivered, which
    # starts out as 0; a count that never arrives is 0.
    ("end of input mid-way", b"3\n4", 3, 12),
    ("end of input right after the count", b"3\n", 3, 0),
    ("empty input", b"", 0, 0),
    ("only white space", b" \t\n\n", 0, 0),
    # A negative count asks for nothing and reads nothing more.
    ("negative count", b"-3\n1\n2\n3\n", 0, 0),
    # The count ends inside a block dense with numbers: the rest are never
    # read, nor stored.
    ("more numbers than the count", b"20 " + b"1 " * 40, 20, 20),
]


# The program writes the prompts it owes from a block of 256 KiB of them,
# one write of the block at a time.
PROMPTS_PER_BLOCK = (1 << 18) // len(PROMPT)


def many_numbers():
    """Standard input with enough numbers to fill the buffers many times
    over, the prompts it asks for and the sum it gives."""
    count = 300_000
    numbers = [(i * 7919) % 4_000_000_000 - 2_000_000_000 for i in range(count)]
    stdin = f"{count}\n".encode() + "\n".join(map(str, numbers)).encode() + b"\n"
    return stdin, count, (sum(numbers) + 2**31) % 2**32 - 2**31


class Transcripts(unittest.TestCase):
    def assert_run(self, result, expected, context=""):
        """A run's (status, output, error) against a clean exit with the
        expected output; a mismatch names the first difference."""
        status, out, err = result
        if (status, out, err) != (0, expected, ""):
            self.fail(f"{context}status {status}, stderr {err!r}, " + first_difference(out, expected))

    def test_cases(self):
        for name, stdin, prompts, total in CASES:
            with self.subTest(name):
                self.assertEqual(run(stdin), (0, transcript(prompts, total), ""))

    def test_exact_bytes(self):
        # Spelled out once in full, independent of the helpers.
        expected = (
            "Dyanmic Memory: Arrays of Instances (Solved)\n"
            "How many instances of Num would you like to add? "
            "Enter a number: Enter a number: Enter a number: "
            "The sum is 13\n"
            "Done!\n"
        ).replace("\n", NEWLINE)
        self.assertEqual(run(b"3\n10\n-4\n7\n"), (0, expected, ""))

    def test_arguments_are_ignored(self):
        self.assertEqual(run(b"2 1 2\n", "--help", "7"), (0, transcript(2, 3), ""))

    def test_many_numbers(self):
        stdin, count, total = many_numbers()
        self.assert_run(run(stdin), transcript(count, total))

    def test_stopped_reading_around_block_edges(self):
        # Once reading stops, the rest of the records repeat the last number
        # and their prompts follow, a block of prompts at a time: counts
        # around one and two blocks, with a number to repeat, with 0 to
        # repeat after text that is no number, and with nothing read at all.
        per_block = PROMPTS_PER_BLOCK
        for count in (per_block - 1, per_block, per_block + 1, 2 * per_block + 1):
            for stdin, total in ((b"%d 7" % count, 7 * count), (b"%d 7 x 9" % count, 7), (b"%d\n" % count, 0)):
                with self.subTest(stdin=stdin):
                    self.assert_run(run(stdin), transcript(count, (total + 2**31) % 2**32 - 2**31))

    def test_output_at_buffer_edges(self):
        # The prompt block is the only output that reaches an edge of its
        # buffer. The title and the count prompt are
        # flushed when the input is first read; the input, a file of under
        # 256 KiB, comes in that one read, so no later refill flushes, and
        # every prompt is owed until the sum line. Counts around one and two
        # blocks of prompts, with sums of 1 to 10 digits with and without a
        # sign after them, end the prompts just before, at and after the
        # block's first and a later edge.
        counts = [fills * PROMPTS_PER_BLOCK + d for fills in (1, 2) for d in (-2, -1, 0, 1)]
        sums = [sign * int("1234567891"[:digits]) for digits in range(1, 11) for sign in (1, -1)]
        cases = [(count, total) for count in counts for total in sums]

        def one(case):
            count, total = case
            with tempfile.TemporaryFile() as stdin:
                stdin.write(f"{count}\n{total}\n".encode() + b"0\n" * (count - 1))
                return case, run(None, stdin=stdin)

        with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
            for (count, total), result in pool.map(one, cases):
                self.assert_run(result, transcript(count, total), f"count {count}, sum {total}: ")


if __name__ == "__main__":
    unittest.main()
