#!/usr/bin/python3
# Runs Debian's Orca with its debug file written line by line: Orca opens the
# file with Python's default buffering, and a test that waits for a spoken
# line would wait for a full buffer instead. Orca's own arguments follow.
import builtins
import runpy
import sys

ORCA = "/usr/bin/orca"
debug_file = sys.argv[sys.argv.index("--debug-file") + 1]
plain_open = builtins.open


def open_line_buffered(file, mode="r", *args, **kwargs):
    if file == debug_file and "w" in mode and not args and "buffering" not in kwargs:
        kwargs["buffering"] = 1
    return plain_open(file, mode, *args, **kwargs)


builtins.open = open_line_buffered
sys.argv[0] = ORCA
runpy.run_path(ORCA, run_name="__main__")
