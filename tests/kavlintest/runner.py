"""The one way a real-window test file runs from the command line:

    /usr/bin/python3 test_x.py PATH/TO/kavlin [--option VALUE ...] [unittest options]

with PYTHONPATH naming the folder that holds this package.  The program may
instead come from KAVLIN_BINARY; a file's own options (declared by it) are
handed to its tests through the environment variables they name, so that a
test reads the same variable whichever way it was started.
"""

import os
import sys
import unittest


def main(options=None, argv=None, program=True):
    """Run the tests of __main__.  options maps a file's own "--option"
    (taking one value) to the environment variable that carries it;
    program=False for a file that tests no program."""
    options = options or {}
    argv = list(sys.argv if argv is None else argv)
    prog, args = argv[0], argv[1:]
    if program and args and not args[0].startswith("-"):
        os.environ["KAVLIN_BINARY"] = args.pop(0)
    for option, variable in options.items():
        if option in args:
            i = args.index(option)
            if i + 1 >= len(args):
                sys.exit(f"{prog}: {option} needs a value")
            os.environ[variable] = args[i + 1]
            del args[i:i + 2]
    binary = os.environ.get("KAVLIN_BINARY")
    if program and (not binary or not os.access(binary, os.X_OK)):
        own = "".join(f" [{o} VALUE]" for o in options)
        sys.exit(f"usage: {prog} PATH/TO/kavlin{own} [unittest options] "
                 f"(or KAVLIN_BINARY); got {binary!r}")
    unittest.main(module="__main__", argv=[prog, *args], verbosity=2)
