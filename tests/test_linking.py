"""How the program is linked, seen in the running process: where the build
linked it static it maps no shared library at all, and wherever it is linked
it loads at a new address each run (address-space randomisation kept)."""

import os
import subprocess
import unittest

from support import ASK, EMULATOR, PROGRAM, Screen, command

# The build says whether it linked the program static.
STATIC = os.environ.get("NUMS_LINKED_STATIC") == "1"
NO_PROC = "needs the program's memory map from /proc (Linux, natively)"
HAS_PROC = os.path.exists("/proc/self/maps") and not EMULATOR


def mappings_while_waiting():
    """The files mapped into one run of the program, in its memory map's
    order with their addresses, read while it waits for the count."""
    with subprocess.Popen(command(), stdin=subprocess.PIPE, stdout=subprocess.PIPE) as proc:
        try:
            Screen(proc.stdout.fileno()).wait_for(ASK)
            with open(f"/proc/{proc.pid}/maps") as f:
                lines = f.read().splitlines()
        finally:
            proc.kill()
    maps = []
    for line in lines:
        fields = line.split(maxsplit=5)
        if len(fields) == 6 and fields[5].startswith("/"):
            maps.append((int(fields[0].split("-")[0], 16), fields[5]))
    return maps


@unittest.skipUnless(HAS_PROC, NO_PROC)
class Linking(unittest.TestCase):
    @unittest.skipUnless(STATIC, "the build linked the program the plain way")
    def test_no_shared_library_mapped(self):
        program = os.path.realpath(PROGRAM)
        others = sorted({path for _, path in mappings_while_waiting() if path != program})
        self.assertEqual(others, [], f"{program} maps more than itself")

    def test_loads_at_a_new_address_each_run(self):
        with open("/proc/sys/kernel/randomize_va_space") as f:
            if f.read().strip() == "0":
                self.skipTest("address-space randomisation is turned off on this system")
        program = os.path.realpath(PROGRAM)
        bases = set()
        for _ in range(3):
            starts = [start for start, path in mappings_while_waiting() if path == program]
            self.assertTrue(starts, f"{program} not in its own memory map")
            bases.add(min(starts))
        # Three runs at one address would be chance about once in 2^56.
        self.assertGreater(len(bases), 1, f"{program} loaded at {min(bases):#x} on every run")


if __name__ == "__main__":
    unittest.main()
