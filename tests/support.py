"""What the tests share: how to start the program under test, and its fixed
texts."""

import contextlib
import os
import select
import subprocess
import sys
import tempfile
import time

from emulator import EMULATOR, WINDOWS, WINE, once_more_after_emulator_fault

PROGRAM = os.environ["NUMS_PROGRAM"]
# Sanitizer builds reserve a huge shadow address space, so address-space
# limits cannot be tested on them.
SANITIZED = os.environ.get("NUMS_SANITIZED") == "1"
# A Windows program writes its line ends as CR LF.
NEWLINE = "\r\n" if WINDOWS else "\n"


def command(program=PROGRAM, *args):
    """The command line that starts `program`, through the emulator if any."""
    return [*EMULATOR, program, *args]


TITLE = "Dyanmic Memory: Arrays of Instances (Solved)" + NEWLINE
ASK = "How many instances of Num would you like to add? "
PROMPT = "Enter a number: "


def transcript(prompts, total):
    """The whole standard output of a run that shows `prompts` number prompts
    and ends with the sum `total`."""
    return TITLE + ASK + PROMPT * prompts + f"The sum is {total}{NEWLINE}Done!{NEWLINE}"


def first_difference(actual, expected):
    """Where two outputs part: the first differing offset and the bytes
    around it on each side, or the lengths when one is a prefix of the other."""
    at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b), min(len(actual), len(expected)))
    start = max(0, at - 40)
    return (
        f"output of {len(actual)} bytes, expected {len(expected)}; first difference at offset {at}:\n"
        f"  expected {expected[start : at + 40]!r}\n  actual   {actual[start : at + 40]!r}"
    )


def run_program(program, data, *args, stdin=None, stderr=subprocess.PIPE, **kwargs):
    """Runs `program` to its end and returns its status, output and error
    bytes. Standard input is the bytes `data`, or else the file `stdin`.

    Under wine, standard error goes to a file: wine's helper processes inherit
    it and would keep a pipe open. Wine now and then fails to start a program
    at all (status 1, no output whatever); such a start is tried once more.
    A start that wine's loader ended as it exited is made once more, saying
    so (emulator.py)."""
    kwargs.setdefault("stdout", subprocess.PIPE)
    to_file = WINE and stderr is subprocess.PIPE

    def start():
        for _ in range(2 if WINE else 1):
            if stdin is not None:
                stdin.seek(0)
            with tempfile.TemporaryFile() if to_file else contextlib.nullcontext() as err_file:
                done = subprocess.run(
                    command(program, *args), input=data, stdin=stdin, stderr=err_file if to_file else stderr,
                    timeout=120, **kwargs,
                )
                err = done.stderr
                if to_file:
                    err_file.seek(0)
                    err = err_file.read()
            if done.returncode != 1 or done.stdout or err:
                break
        return done.returncode, done.stdout, err

    given = f"{len(data)} bytes" if data is not None else "a file" if stdin is not None else "no input"
    return once_more_after_emulator_fault(start, " ".join([os.path.basename(program), *args, "on", given]))


def run(data, *args, **kwargs):
    """Runs the program on the bytes `data`; output as text, one character per
    byte, so that a mismatch shows as a diff."""
    status, out, err = run_program(PROGRAM, data, *args, **kwargs)
    decode = lambda b: b.decode("latin-1") if isinstance(b, bytes) else b
    return status, decode(out), decode(err)


# A program pinned to a way of reading in bulk (NUMS_PROGRAM_PATH) takes it
# without asking the processor; where the processor lacks it, the program
# would die of SIGILL, so its tests are skipped (status 77, which CTest
# reports as skipped), saying why.
PINNED_PATH = os.environ.get("NUMS_PROGRAM_PATH")
if PINNED_PATH:
    _status, _paths, _err = run_program(os.environ["NUMS_READER_REPLAY"], b"", "--paths")
    if _status != 0:
        sys.exit(f"reader_replay --paths: status {_status}, standard error {_err!r}")
    PATHS_HERE = _paths.decode().split()
    if PINNED_PATH not in PATHS_HERE:
        print(f"skipped: the program is pinned to the {PINNED_PATH} path, which this processor lacks "
              f"(it has {', '.join(PATHS_HERE)})")
        sys.exit(77)

PATIENCE = 10  # seconds a prompt may take to appear

# How many runs a test may have going at once: as many as the processors this
# process may use, where the system says (Linux), else as many as the machine has.
PARALLEL = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 2

if sys.platform == "win32":
    import ctypes
    import msvcrt
    from ctypes import wintypes

    _kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
    _peek = _kernel32.PeekNamedPipe
    _peek.argtypes = [wintypes.HANDLE, wintypes.LPVOID, wintypes.DWORD] + [wintypes.LPDWORD] * 3
    _peek.restype = wintypes.BOOL

    def wait_readable(fd, deadline):
        """Whether the pipe fd has bytes or has ended before the deadline.
        Windows cannot select on a pipe, so this asks the pipe how much it
        holds, every few milliseconds; a pipe whose writer is gone fails the
        question, and the read then finds its end."""
        while True:
            available = wintypes.DWORD()
            if not _peek(msvcrt.get_osfhandle(fd), None, 0, None, ctypes.byref(available), None):
                return True
            if available.value:
                return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.005)

else:

    def wait_readable(fd, deadline):
        """Whether fd has bytes or has ended before the deadline."""
        ready, _, _ = select.select([fd], [], [], max(0, deadline - time.monotonic()))
        return bool(ready)


def wait_with_cpu(proc, timeout=PATIENCE):
    """Waits for the child `proc` to end, at most `timeout` seconds, and
    returns its status and the CPU time (user and system) it used, as the
    system accounts for it."""
    deadline = time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            proc.returncode = os.waitstatus_to_exitcode(status)
            return proc.returncode, usage.ru_utime + usage.ru_stime
        if time.monotonic() > deadline:
            raise subprocess.TimeoutExpired(proc.args, timeout)
        time.sleep(0.01)


class Screen:
    """What the program has written so far on one descriptor."""

    def __init__(self, fd):
        self.fd = fd
        self.text = ""
        self.seen = 0  # how much of text earlier waits have matched

    def read_some(self, deadline):
        if not wait_readable(self.fd, deadline):
            return None
        try:
            chunk = os.read(self.fd, 1 << 16)
        except OSError:  # a pseudo-terminal whose other side is gone
            chunk = b""
        self.text += chunk.decode("latin-1")
        return chunk

    def wait_for(self, expected):
        deadline = time.monotonic() + PATIENCE
        while expected not in self.text[self.seen :]:
            chunk = self.read_some(deadline)
            if chunk is None:
                raise AssertionError(f"{expected!r} not on the screen after {PATIENCE} s: {self.text[-500:]!r}")
            if not chunk:
                raise AssertionError(f"output ended before {expected!r}: {self.text[-500:]!r}")
        self.seen = self.text.index(expected, self.seen) + len(expected)

    def wait_for_end(self):
        deadline = time.monotonic() + PATIENCE
        while (chunk := self.read_some(deadline)) != b"":
            if chunk is None:
                raise AssertionError(f"output did not end after {PATIENCE} s: {self.text[-500:]!r}")
