"""The x86-64 programs on processors that lack what a way of reading in bulk
needs, one feature at a time, under qemu-x86_64's processor models: the
program that picks its own path must pick one the processor has, and each
program must give the same transcripts as it does natively. A path taken
where the processor lacks it dies there of SIGILL. No model has AVX-512, and
`max` has all that AVX2 needs, so there the AVX2 code itself runs (and dies
if it holds an instruction beyond AVX2). Under each model the reader's check
also runs on every path the model has, and checks that the program's choice
is the fastest of them."""

import concurrent.futures
import os
import shutil
import subprocess
import unittest

import test_transcripts
from support import PARALLEL, SANITIZED, first_difference, run_program, transcript

QEMU = shutil.which("qemu-x86_64")
REPLAY = os.environ["NUMS_READER_REPLAY"]
# What each model has of what the paths need: the SSE4.1 path needs SSSE3,
# SSE4.1 and POPCNT, the AVX2 path AVX2, BMI1 and BMI2, the AVX-512 path
# AVX-512 (F, BW, VL, VBMI, VBMI2) and BMI1 and BMI2 too; SSE2 is the x86-64
# baseline.
SSE41 = {"ssse3", "sse4.1", "popcnt"}
AVX2 = {"avx2", "bmi1", "bmi2"}
MODELS = {
    "Nehalem": {"sse2"} | SSE41,  # no AVX2, no BMI1 or BMI2
    # Each without one thing the SSE4.1 path needs. (Nehalem less SSSE3 is
    # no processor: the C library's SSE4.2 string functions take SSSE3 for
    # granted and die there.)
    "Penryn": {"sse2"} | SSE41 - {"popcnt"},
    "Conroe": {"sse2"} | SSE41 - {"sse4.1"},
    "qemu64,+popcnt,+sse4.1": {"sse2"} | SSE41 - {"ssse3"},
    "max": {"sse2"} | SSE41 | AVX2,  # AVX2 and no AVX-512
    "max,-avx2": {"sse2"} | SSE41 | AVX2 - {"avx2"},
    "max,-bmi1": {"sse2"} | SSE41 | AVX2 - {"bmi1"},
    "max,-bmi2": {"sse2"} | SSE41 | AVX2 - {"bmi2"},
}
# The programs and what their paths need: the one that picks (NUMS_PROGRAM)
# needs nothing, nor does the portable path.
PROGRAMS = [
    ("picks its own path", os.environ["NUMS_PROGRAM"], set()),
    ("pinned to portable", os.environ["NUMS_PROGRAM_PORTABLE"], set()),
    ("pinned to sse2", os.environ["NUMS_PROGRAM_SSE2"], {"sse2"}),
    ("pinned to sse41", os.environ["NUMS_PROGRAM_SSE41"], SSE41),
    ("pinned to avx2", os.environ["NUMS_PROGRAM_AVX2"], AVX2),
]


def paths_of(has):
    """The paths a model with the features `has` must offer, slowest first."""
    return ["portable", "sse2"] + (["sse41"] if SSE41 <= has else []) + (["avx2"] if AVX2 <= has else [])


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
                # there. The picking program must run under every model.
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

    def test_reader_check_under_each_model(self):
        # The C library's own AVX2 string functions use BZHI (BMI2), which
        # qemu 7.2 refuses without BMI1: it is told to leave them out.
        env = dict(os.environ, GLIBC_TUNABLES="glibc.cpu.hwcaps=-BMI2")

        def one(model):
            def replay(what, deadline):
                return subprocess.run([QEMU, "-cpu", model, REPLAY, what], stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True, timeout=deadline, env=env)

            return model, replay("--paths", 120), replay("--every-byte", 300)

        with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
            for model, done, every in pool.map(one, MODELS):
                self.assertEqual((done.returncode, done.stderr), (0, ""), f"-cpu {model}: reader_replay --paths")
                self.assertEqual(done.stdout.split(), paths_of(MODELS[model]), f"-cpu {model}: the paths offered")
                self.assertEqual((every.returncode, every.stderr[-2000:]), (0, ""),
                                 f"-cpu {model}: reader_replay --every-byte")


if __name__ == "__main__":
    unittest.main()
