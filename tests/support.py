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


# A start can take longer than PATIENCE before the program writes anything
# on a busy machine, under wine most of all, whose one server serves every
# start of the suite's; the rest of a dialogue is a few hand-overs through a
# pipe. So a wait's PATIENCE counts from the later of its own start and the
# end of a pacer (the same program, started beside the one a screen shows,
# with its whole input at once, which no prompt left in a buffer can hold
# up), with the pacer's own time once more after its end, for the two
# starts' shares of a busy machine. While the pacer runs no wait times out;
# a program that stalls still fails, PATIENCE seconds after that; and a
# pacer that has not ended in START_DEADLINE seconds (as long as
# run_program lets a start take) fails the wait.
START_DEADLINE = 120


class Pacer:
    """The program under test, started now with its whole input; or the
    command line `args` in its place (the tests of the waits themselves)."""

    def __init__(self, args=None):
        self.started = time.monotonic()
        self.ended = None
        self.proc = subprocess.Popen(
            args or command(), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL
        )
        try:
            self.proc.stdin.write(b"2\n5\n6\n")
            self.proc.stdin.close()
        except BrokenPipeError:  # it has ended already
            pass

    def end(self):
        """When it ended, or None while it runs."""
        if self.ended is None and self.proc.poll() is not None:
            self.ended = time.monotonic()
        if self.ended is None and time.monotonic() - self.started > START_DEADLINE:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError(f"the program, given its whole input at once, did not end in {START_DEADLINE} s")
        return self.ended


class Screen:
    """What the program has written so far on one descriptor, read by waits
    that a pacer started with it (or `pacer`) paces."""

    def __init__(self, fd, pacer=None):
        self.fd = fd
        self.text = ""
        self.seen = 0  # how much of text earlier waits have matched
        self.pacer = pacer or Pacer()

    def read_some(self, deadline):
        if not wait_readable(self.fd, deadline):
            return None
        try:
            chunk = os.read(self.fd, 1 << 16)
        except OSError:  # a pseudo-terminal whose other side is gone
            chunk = b""
        self.text += chunk.decode("latin-1")
        return chunk

    def read_paced(self, started):
        """The next chunk (b"" at the end), or None once the wait begun at
        `started` is over: PATIENCE seconds after the later of that and the
        pacer's end, the pacer's time once more after its end."""
        while True:
            ended = self.pacer.end()
            if ended is not None:
                return self.read_some(max(started, 2 * ended - self.pacer.started) + PATIENCE)
            chunk = self.read_some(time.monotonic() + 0.1)
            if chunk is not None:
                return chunk

    def waited(self, started):
        took = self.pacer.ended - self.pacer.started
        return (f"after {time.monotonic() - started:.1f} s ({PATIENCE} s past the later of the wait's start and "
                f"twice the {took:.1f} s that the program took with its whole input at once)")

    def wait_for(self, expected):
        started = time.monotonic()
        while expected not in self.text[self.seen :]:
            chunk = self.read_paced(started)
            if chunk is None:
                raise AssertionError(f"{expected!r} not on the screen {self.waited(started)}: {self.text[-500:]!r}")
            if not chunk:
                raise AssertionError(f"output ended before {expected!r}: {self.text[-500:]!r}")
        self.seen = self.text.index(expected, self.seen) + len(expected)

    def wait_for_end(self):
        started = time.monotonic()
        while (chunk := self.read_paced(started)) != b"":
            if chunk is None:
                raise AssertionError(f"output did not end {self.waited(started)}: {self.text[-500:]!r}")
