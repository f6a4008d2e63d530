"""What the tests share: the program under test and its fixed texts."""

import os
import subprocess

PROGRAM = os.environ["NUMS_PROGRAM"]
# Sanitizer builds reserve a huge shadow address space, so address-space
# limits cannot be tested on them.
SANITIZED = os.environ.get("NUMS_SANITIZED") == "1"

TITLE = "Dyanmic Memory: Arrays of Instances (Solved)\n"
ASK = "How many instances of Num would you like to add? "
PROMPT = "Enter a number: "


def transcript(prompts, total):
    """The whole standard output of a run that shows `prompts` number prompts
    and ends with the sum `total`."""
    return TITLE + ASK + PROMPT * prompts + f"The sum is {total}\nDone!\n"


def run(data, *args, **kwargs):
    """Runs the program to its end on the bytes `data` as standard input; output as text, one
    character per byte, so that a mismatch shows as a diff."""
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    done = subprocess.run([PROGRAM, *args], input=data, timeout=120, **kwargs)
    decode = lambda b: b.decode("latin-1") if isinstance(b, bytes) else b
    return done.returncode, decode(done.stdout), decode(done.stderr)
