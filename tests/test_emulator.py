"""The one start more that the tests make where wine's loader ended a
program as it exited, and every failure that must stand as it is: a fake
emulator ends its first starts as a case says, and the program is started
through emulator.py (as CTest's tests under wine are) and through
support.run_program (as the scripts start it)."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ASSERTION = (
    "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion `ns != LM_ID_BASE || i == nloaded' failed!\n"
)

# Counts its starts in FAKE_STARTS; start k (from 0) writes "out" and ends
# with the status and standard error of FAKE_ENDINGS[k], later ones cleanly.
FAKE = f"""#!{sys.executable}
import json, os, sys
with open(os.environ["FAKE_STARTS"], "r+") as f:
    k = int(f.read() or 0)
    f.seek(0)
    f.write(str(k + 1))
endings = json.loads(os.environ["FAKE_ENDINGS"])
status, err = endings[k] if k < len(endings) else (0, "")
sys.stdout.write("out\\n")
sys.stderr.buffer.write(err.encode())
sys.exit(status)
"""

# name, the system built for, whether there is an emulator, how the first
# starts end, then the status the test sees, the starts made, and whether it
# said it started once more.
WINE, QEMU, NATIVE = "wine", "qemu", ""
CASES = [
    ("wine's loader once", "Windows", WINE, [(127, ASSERTION)], 0, 2, True),
    ("wine's loader after the program's own error", "Windows", WINE,
     [(127, "write error: Broken pipe\r\n" + ASSERTION)], 0, 2, True),
    ("wine's loader twice", "Windows", WINE, [(127, ASSERTION)] * 2, 127, 2, True),
    ("wine's loader, then another failure", "Windows", WINE, [(127, ASSERTION), (1, "")], 1, 2, True),
    ("another line of the loader", "Windows", WINE, [(127, ASSERTION.replace("87", "88"))], 127, 1, False),
    ("another function", "Windows", WINE, [(127, ASSERTION.replace("_dl_fini:", "_dl_close:"))], 127, 1, False),
    ("the assertion cut short", "Windows", WINE, [(127, ASSERTION.replace(" failed!", ""))], 127, 1, False),
    ("the assertion inside a line", "Windows", WINE, [(127, "wine: " + ASSERTION)], 127, 1, False),
    ("the assertion with another status", "Windows", WINE, [(1, ASSERTION)], 1, 1, False),
    ("status 127 alone", "Windows", WINE, [(127, "")], 127, 1, False),
    ("under qemu", "Linux", QEMU, [(127, ASSERTION)], 127, 1, False),
    ("a Windows program run natively", "Windows", NATIVE, [(127, ASSERTION)], 127, 1, False),
]

THROUGH_SUPPORT = """
import sys
import support
status, out, err = support.run_program(sys.argv[1], b"")
sys.stdout.buffer.write(out)
sys.stderr.buffer.write(err)
sys.exit(status)
"""


class EmulatorFault(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as tmp:
            fake = os.path.join(tmp, "fake")
            with open(fake, "w") as f:
                f.write(FAKE)
            os.chmod(fake, 0o755)
            starts = os.path.join(tmp, "starts")
            for name, system, emulator, endings, status, made, said in CASES:
                # With an emulator, the fake is the emulator and the program
                # a name it is given; without, the fake is the program.
                program = "nums.exe" if emulator else fake
                env = dict(os.environ, NUMS_SYSTEM=system, NUMS_EMULATOR=f"{fake} {emulator}" if emulator else "",
                           NUMS_PROGRAM=program, FAKE_STARTS=starts, FAKE_ENDINGS=json.dumps(endings),
                           PYTHONPATH=HERE)
                for way, driver in (("emulator.py", [os.path.join(HERE, "emulator.py")]),
                                    ("run_program", ["-c", THROUGH_SUPPORT])):
                    with self.subTest(name, way=way):
                        with open(starts, "w"):
                            pass
                        done = subprocess.run([sys.executable, *driver, program], env=env, stdout=subprocess.PIPE,
                                              stderr=subprocess.PIPE, text=True, timeout=60)
                        with open(starts) as f:
                            count = int(f.read())
                        told = "started once more" in done.stderr
                        self.assertEqual((done.returncode, done.stdout, count, told), (status, "out\n", made, said),
                                         done.stderr)


if __name__ == "__main__":
    unittest.main()
