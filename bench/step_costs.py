#!/usr/bin/env python3
"""Where each reader path's time goes: the reader alone (bench/parse_only.cpp,
built -O3 -g against the headers of the tree given) on one path at a time,
its cost a number split by step: classifying a block, finding the numbers
in its masks (numbers_of), queueing or pairing them, converting, checking,
storing, the loop around them, read_number, and the harness's own refills
and sums. Instructions a number from callgrind (valgrind runs no AVX-512)
and ns a number from perf's cpu-clock samples on one CPU, each instruction
or sample given to the innermost function of its inlining chain that has a
step (addr2line -i), and within the functions that do several (EachNumber,
the kernels' convert) to its source line. Prints a markdown table.

    python3 bench/step_costs.py [--tree DIR] [--numbers 1000000] [--pin CPU]
                                [--rounds 300] [--no-perf]

--tree is the tree whose headers are read (this tree by default; another
tree's: check it out with `git worktree add DIR REV`). The timed and
sampled runs take about 2 s a path and input, on the CPU of --pin. A
function of the tree's headers that no rule below names, and which takes
more than 2% of a figure, is named on standard error with the step it
went to (that of the function it is inlined into): add a rule for it.
Needs valgrind, perf (kernel.perf_event_paranoid at most 2) and addr2line."""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402  (its inputs: the same as bench.py's reader alone, at another count)

# (function, source line, step): the first frame of the chain, innermost
# first, that a rule matches decides; None matches any line. Functions are
# named as short_name gives them.
MIXED = r"^(EachNumber|Kernel\w*)::(operator_call|convert)$"
RULES = [
    (r"(^|::)(read_number|more)$", None, "read_number"),
    (r"(^|::)(skip_white|skip_spread_white)$", None, "skip white space"),
    (r"^Classify\w*::|^Kernel\w*::(classify|in|bits_of|is|between|below|mask_of)$|(^|::)(top_bits|mask_of)$", None,
     "classify"),
    (r"(^|::)(numbers_of|carry_over)$", None, "numbers_of"),
    (r"::(enqueue|pack|place|widen\w*|trim|lowest)$|(^|::)(nth_bit|pack_ends)$", None, "queue / pair"),
    (r"(^|::)(significant_digits|zeros_only|before_bytes|before_lane|longest_runs)$", None, "check"),
    (r"^ConvertPortable::|(^|::)(eight_digits|digits_value)$|^Kernel\w*::(fours?|ending_at)$", None, "convert"),
    (r"(^|::)(long_plain\w*|read_spread)$", None, "one at a time (long_plain, read_spread)"),
    (MIXED, r"records\[|store", "store"),
    (MIXED, r"2147483647|bad|good|over|longer|long_ones|valid|> 10|return", "check"),
    (r"^EachNumber::", r"countr_zero\((first_digits|after)\)|&= (first_digits|after) - 1|while \(after",
     "queue / pair"),
    (MIXED, None, "convert"),
    (r"(^|::)(non_digits|classes_avx2)$", None, "classify"),
    (r"(^|::)queue_blocks$", None, "numbers_of"),
    (r"(^|::)(kind_of|plain_gap)$|^Kernel\w*::(before_lanes|far_lanes|nonzero)$", None, "check"),
    (r"(^|::)digits_value_before$|^Kernel\w*::(values|at)$", None, "convert"),
    (r"(^|::)long_token$", None, "one at a time (long_plain, read_spread)"),
    (r"(^|::)(read_plain\w*|read_queued\w*|read_in_bulk)$", None, "loop"),
]
STEPS = ["classify", "numbers_of", "queue / pair", "convert", "check", "store", "loop", "skip white space",
         "one at a time (long_plain, read_spread)", "read_number", "harness"]


def build(tree, out):
    """parse_only.cpp as bench.py builds it, with -g, out of place (-no-pie,
    so that addresses are the file's), read_all kept out of line, and one
    path only (NUMS_ONE_PATH, by name; unset, all) with no copy rounds."""
    with open(os.path.join(bench.ROOT, "bench", "parse_only.cpp")) as f:
        text = f.read()
    patches = [("Result read_all(", "[[gnu::noinline]] Result read_all("),
               ("if (path_available(path)) paths.push_back(path);",
                "if (path_available(path) && (std::getenv(\"NUMS_ONE_PATH\") == nullptr || "
                "std::strcmp(path_name(path), std::getenv(\"NUMS_ONE_PATH\")) == 0)) paths.push_back(path);"),
               ("        copy_all(text);\n", "")]
    for old, new in patches:
        if old not in text:
            sys.exit(f"bench/parse_only.cpp no longer holds {old!r}")
        text = text.replace(old, new)
    cpp = os.path.join(tree, "bench", "parse_only_steps.cpp")
    with open(cpp, "w") as f:
        f.write(text)
    subprocess.run([os.environ.get("CXX", "g++"), "-O3", "-g", "-DNDEBUG", "-std=c++20", "-no-pie", "-fno-pie",
                    "-o", out, cpp], check=True)
    os.remove(cpp)


def callgrind_costs(tool, data, path, tmp):
    """{address: instructions} inside read_all, and the numbers read."""
    out = os.path.join(tmp, "callgrind.out")
    run = subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=yes", "--toggle-collect=*read_all*",
                          f"--callgrind-out-file={out}", tool, data, "1"], check=True, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, env={**os.environ, "NUMS_ONE_PATH": path})
    numbers = int(run.stdout.split("\n")[1].split()[3])
    costs = collections.Counter()
    addr, skip = 0, False
    with open(out) as f:
        for line in f:
            if line.startswith("calls="):
                skip = True  # the next line is the call's inclusive cost
                continue
            if not (line[0].isdigit() or line[0] in "+-*"):
                continue
            fields = line.split()
            a = fields[0]
            addr = int(a, 16) if a.startswith("0x") else addr + int(a) if a[0] in "+-" else addr
            if not skip and len(fields) >= 3:
                costs[addr] += int(fields[2])
            skip = False
    return costs, numbers


def perf_costs(tool, data, path, pin, rounds, tmp):
    """{address: samples} of the tool's own code (others under "harness"),
    and the path's median ns a number."""
    out = os.path.join(tmp, "perf.data")
    env = {**os.environ, "NUMS_ONE_PATH": path}
    # The time unsampled, then the samples (which slow it) for its shares.
    taskset = [] if pin is None else ["taskset", "-c", str(pin)]
    run = subprocess.run([*taskset, tool, data, str(rounds)], check=True, stdout=subprocess.PIPE, text=True, env=env)
    median = float(run.stdout.split("\n")[1].split()[2])
    subprocess.run([*taskset, "perf", "record", "-q", "-e", "cpu-clock", "-F", "10000",
                    "-o", out, tool, data, str(rounds)], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env)
    script = subprocess.run(["perf", "script", "-i", out, "-F", "ip,dso"], check=True, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True).stdout
    # The tool's own code by address; the C library's (memcpy: the refills)
    # as -1; the rest (reading the file) left out.
    costs = collections.Counter()
    for line in script.split("\n"):
        fields = line.split()
        if len(fields) >= 2 and os.path.basename(tool) in fields[1]:
            costs[int(fields[0], 16)] += 1
        elif len(fields) >= 2 and "libc" in fields[1]:
            costs[-1] += 1
    return costs, median


def chains(tool, addresses):
    """{address: [(function, file, line), ...]}, innermost first."""
    run = subprocess.run(["addr2line", "-e", tool, "-f", "-i", "-C", "-a"], input="\n".join(f"{a:x}" for a in addresses),
                         check=True, stdout=subprocess.PIPE, text=True).stdout.split("\n")
    result, current, i = {}, None, 0
    while i < len(run):
        if run[i].startswith("0x"):
            current = result.setdefault(int(run[i], 16), [])
            i += 1
            continue
        if i + 1 < len(run) and current is not None:
            file, _, line = run[i + 1].partition(":")
            current.append((run[i], file, int(line.split()[0]) if line[:1].isdigit() else 0))
        i += 2
    return result


def short_name(function, file, line, source):
    """A function as addr2line names it, without its template arguments,
    parameters and return type: Struct::member, or name. An inlined member
    that comes unqualified is given the struct its source line is in."""
    name = function.replace("(anonymous namespace)", "anon").replace("operator()", "operator_call")
    for pair in ("<>", "()", "{}"):
        while True:
            stripped = re.sub(re.escape(pair[0]) + "[^" + re.escape(pair) + "]*" + re.escape(pair[1]), "", name)
            if stripped == name:
                break
            name = stripped
    name = re.sub(r"\s+::", "::", re.sub(r"\[clone[^]]*\]|\bconst\b|#\d+", "", name))
    name = name.split()[-1] if name.split() else name
    if "::" not in name and file.endswith(".h"):
        for k in range(line - 1, 0, -1):
            text = source(file, k)
            if text.startswith("};"):
                break
            found = re.match(r"(?:template <.*> )?(?:struct|class) (\w+)", text)
            if found:
                return found.group(1) + "::" + name
    return name


def step_of(chain, source, tree):
    """The step of an instruction of this inlining chain, and the innermost
    function of the tree's own headers in it that no rule names (or None):
    one that a rule should perhaps name."""
    unnamed = None
    for function, file, line in chain:
        text, name = source(file, line), short_name(function, file, line, source)
        for fn_rule, line_rule, step in RULES:
            if re.search(fn_rule, name) and (line_rule is None or re.search(line_rule, text)):
                return step, unnamed
        if re.search(r"\bClassify|\bQueue|\bEachNumber|\bread_all$", name) is None and unnamed is None and \
                file.startswith(tree) and file.endswith(".h"):
            unnamed = name
    return "harness", unnamed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tree", default=bench.ROOT)
    parser.add_argument("--numbers", type=int, default=1_000_000)
    parser.add_argument("--pin", type=int, help="the CPU the timed and sampled runs take")
    parser.add_argument("--rounds", type=int, default=300)
    parser.add_argument("--no-perf", action="store_true")
    args = parser.parse_args()
    lines = {}

    def source(file, line):
        if file not in lines:
            try:
                with open(file) as f:
                    lines[file] = f.read().split("\n")
            except OSError:
                lines[file] = []
        return lines[file][line - 1] if 0 < line <= len(lines[file]) else ""

    with tempfile.TemporaryDirectory() as tmp:
        tool = os.path.join(tmp, "parse_only_steps")
        tree = os.path.abspath(args.tree)
        build(tree, tool)
        probe = os.path.join(tmp, "probe")
        bench.make_input(probe, 1000, 7)
        env = {k: v for k, v in os.environ.items() if k != "NUMS_ONE_PATH"}
        rows = subprocess.run([tool, probe, "1"], check=True, stdout=subprocess.PIPE, text=True, env=env).stdout
        paths = [row.split()[0] for row in rows.strip().split("\n")[1:]]  # the first row is "copy"
        columns = {}  # (input, path, "Ir" or "ns"): {step: cost a number}
        for input_name, make in bench.PARSE_INPUTS.items():
            data = os.path.join(tmp, "in")
            make(data, args.numbers, 6)
            for path in paths:
                found = []
                if path != "avx512":
                    found.append(("Ir", *callgrind_costs(tool, data, path, tmp)))
                if not args.no_perf:
                    found.append(("ns", *perf_costs(tool, data, path, args.pin, args.rounds, tmp)))
                for unit, costs, scale in found:
                    where = chains(tool, [a for a in costs if a >= 0])
                    steps, unnamed = collections.Counter(), collections.Counter()
                    for a, cost in costs.items():
                        chain = where.get(a, [])
                        if any(function == "main" for function, _, _ in chain):
                            continue  # the tool's code outside the readings
                        step, name = step_of(chain, source, tree)
                        steps[step] += cost
                        unnamed[name, step] += cost
                    for (name, step), cost in unnamed.items():
                        if name is not None and cost > 0.02 * sum(steps.values()):
                            print(f"{input_name}, {path}, {unit}: {100 * cost / sum(steps.values()):.0f}% in {name}, "
                                  f"which no rule names, given to {step}", file=sys.stderr)
                    # Ir: per number read; ns: the samples' shares of the median round.
                    total = sum(steps.values())
                    columns[input_name, path, unit] = {
                        step: cost / scale if unit == "Ir" else cost / total * scale for step, cost in steps.items()}
        print(f"tree {os.path.abspath(args.tree)}; {args.numbers} numbers an input; each cell: instructions a "
              f"number (callgrind; none on avx512) / ns a number (perf cpu-clock samples' shares of the median "
              f"of {args.rounds} rounds unsampled{', on CPU ' + str(args.pin) if args.pin is not None else ''})")
        for input_name in bench.PARSE_INPUTS:
            print(f"\n{input_name}:\n\n| step | " + " | ".join(paths) + " |\n|---|" + "---|" * len(paths))
            for step in STEPS + ["all"]:
                cells = []
                for path in paths:
                    cell = []
                    for unit, digits in (("Ir", 1), ("ns", 2)):
                        costs = columns.get((input_name, path, unit))
                        if costs is not None:
                            cell.append(f"{sum(costs.values()) if step == 'all' else costs.get(step, 0.0):.{digits}f}")
                    cells.append(" / ".join(cell) or "-")
                if step == "all" or any(float(c) >= 0.05 for cell in cells for c in cell.split(" / ") if c != "-"):
                    print(f"| {step} | " + " | ".join(cells) + " |")

if __name__ == "__main__":
    main()
