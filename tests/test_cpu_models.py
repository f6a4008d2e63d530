"""The x86-64 programs on processors that lack what a way of reading in bulk
needs, under qemu-x86_64's processor models: the program that picks its own
path must pick one the processor has, and each program must give the same
transcripts as it does natively. A path taken where the processor lacks it
dies there of SIGILL."""

import concurrent.futures
import os
import shutil
import unittest

import test_transcripts
from support import PARALLEL, SANITIZED, first_difference, run_program, transcript

QEMU = shutil.which("qemu-x86_64")
# What each model has of what the paths need; the AVX2 path needs AVX2, BMI1
# and BMI2, so neither model may take it.
MODELS = {
    "Nehalem": {"sse2"},  # no AVX2, no BMI1 or BMI2
    "max,-bmi1": {"sse2", "avx2", "bmi2"},  # AVX2 without BMI1
}
# The programs and what their paths need: the one that picks (NUMS_PROGRAM)
# needs nothing, nor does the portable path; SSE2 is the x86-64 baseline.
PROGRAMS = [
    ("picks its own path", os.environ["NUMS_PROGRAM"], set()),
    ("pinned to portable", os.environ["NUMS_PROGRAM_PORTABLE"], set()),
    ("pinned to sse2", os.environ["NUMS_PROGRAM_SSE2"], {"sse2"}),
]


@unittest.skipIf(SANITIZED, "AddressSanitizer's shadow memory cannot be mapped under qemu-user")
@unittest.skipUnless(QEMU, "qemu-x86_64 (qemu-user) is not installed")
class CpuModels(unittest.TestCase):
    def test_transcripts_under_each_model(self):
        cases = test_transcripts.CASES + [("many numbers", *test_transcripts.many_numbers())]
        runs = []
        for model, has in MODELS.items():
            for name, program, needs in PROGRAMS:
                # A program pinned to a path takes it without asking the
                # processor (the pin is for the tests), so one whose path the
                # model lacks would die of SIGILL by design: it is not run
                # there. Every model here has SSE2, so no pinned program is
                # left out; the picking program must run under every model.
                if needs <= has:
                    runs += [(model, name, program, case) for case in cases]

        def one(run):
            model, _, program, (_, stdin, _, _) = run
            return run, run_program(QEMU, stdin, "-cpu", model, program)

        with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
            for (model, name, _, (case, _, prompts, total)), (status, out, err) in pool.map(one, runs):
                expected = transcript(prompts, total).encode("latin-1")
                if (status, out, err) != (0, expected, b""):
                    self.fail(f"-cpu {model}, the program {name}, case {case!r}: status {status}, "
                              f"stderr {err[-300:]!r}, " + first_difference(out, expected))


if __name__ == "__main__":
    unittest.main()
