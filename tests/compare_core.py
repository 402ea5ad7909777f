"""Runs two traces of the core (trace_core built two ways, or run under
another machine) and compares them line by line.

Usage: compare_core.py COMMAND_A COMMAND_B [--quick]
Each command is one program path, or a quoted command line.  Exits 1 on any
difference, and says how many dialogue states and lines were compared.
"""

import shlex
import subprocess
import sys


def main():
    args = [a for a in sys.argv[1:] if a != "--quick"]
    extra = ["--quick"] if "--quick" in sys.argv else []
    if len(args) != 2:
        sys.exit(__doc__)
    procs = [subprocess.Popen(shlex.split(a) + extra, stdout=subprocess.PIPE,
                              text=True, encoding="utf-8") for a in args]
    lines = states = differences = 0
    shown = []
    for a, b in zip(procs[0].stdout, procs[1].stdout):
        lines += 1
        states += a.startswith("S ")
        if a != b:
            differences += 1
            if len(shown) < 5:
                shown.append((lines, a.rstrip("\n"), b.rstrip("\n")))
    # Whatever one trace has beyond the other is a difference too.
    rest = [sum(1 for _ in p.stdout) for p in procs]
    codes = [p.wait() for p in procs]
    for number, a, b in shown:
        print(f"line {number} differs:\n  {args[0]}: {a[:300]}\n  {args[1]}: {b[:300]}")
    print(f"{states} dialogue states and {lines} lines compared; "
          f"{differences} differ; {rest[0]} and {rest[1]} lines beyond the other; "
          f"exit codes {codes[0]} and {codes[1]}")
    if differences or any(rest) or any(codes) or states == 0:
        sys.exit(1)


if __name__ == "__main__":
    main()
