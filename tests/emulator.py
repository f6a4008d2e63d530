"""The emulator the tests start a cross build's programs under, and the one
fault of its own that they start a program once more for.

Wine's loader is a native Linux program, and now and then (about once in
160,000 starts) glibc's loader asserts in it as it exits, after the Windows
program's output is complete and right: the start ends with status 127 and
the assertion's line on standard error. The tests would take that for the
program's fault, so under wine such a start is made once more, saying so;
any other failure, a second such one, and any failure natively or under
qemu stand as they are.

Run as a script, `emulator.py PROGRAM ARG...` starts the program under the
emulator as CTest would, with that one start more, and passes on its output
and status."""

import os
import re
import subprocess
import sys
import tempfile

# A cross build's programs run under an emulator (qemu-user, wine).
EMULATOR = os.environ.get("NUMS_EMULATOR", "").split()
WINDOWS = os.environ.get("NUMS_SYSTEM") == "Windows"
WINE = WINDOWS and bool(EMULATOR)

# The assertion, a whole line of its own, as glibc's loader words it.
LOADER_ASSERTION = re.compile(
    r"^Inconsistency detected by ld\.so: dl-fini\.c: 87: _dl_fini: Assertion `[^\n]*' failed!$", re.MULTILINE
)


def emulator_fault(status, err):
    """The assertion's line where a start that ended with `status` and
    standard error `err` (bytes or text) was ended by wine's loader
    asserting as it exited, else None."""
    if not WINE or status != 127 or err is None:
        return None
    if isinstance(err, bytes):
        err = err.decode("latin-1")
    found = LOADER_ASSERTION.search(err)
    return found and found.group()


def once_more_after_emulator_fault(start, what):
    """Calls `start()`, which starts a program and returns a tuple with its
    status first and its standard error last; where wine's own fault ended
    it, says so and calls it once more. Returns what the last call gave."""
    result = start()
    line = emulator_fault(result[0], result[-1])
    if line:
        print(f"started once more: {what}: wine's loader ended it with status 127 and {line!r}",
              file=sys.stderr, flush=True)
        result = start()
    return result


# Within the deadline of the tests run through this script (600 s).
DEADLINE = 540


def main(argv):
    def start():
        # Standard error to a file: wine's helper processes inherit it and
        # would keep a pipe open.
        with tempfile.TemporaryFile() as err:
            done = subprocess.run([*EMULATOR, *argv], stdout=subprocess.PIPE, stderr=err, timeout=DEADLINE)
            err.seek(0)
            return done.returncode, done.stdout, err.read()

    status, out, err = once_more_after_emulator_fault(start, " ".join([os.path.basename(argv[0]), *argv[1:]]))
    sys.stdout.buffer.write(out)
    sys.stdout.flush()
    sys.stderr.buffer.write(err)
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
