"""Runs get_nsrjbxx through the tekvo_dll binding and prints the answer.

Usage, with a 32-bit Python for the win32 package (a 64-bit one for win64), in
the directory that holds tekvo_exp_cmd.exe:

    python query_example.py [DLL [TAXPAYER_ID [YEAR]]]

DLL defaults to the package's own tekvo_DLL.dll, two folders up.
"""

import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
package = os.path.join(here, os.pardir, os.pardir)
# The example imports the binding where the package lays it out; a host of its
# own copies the file.
sys.path.insert(0, os.path.join(package, "bindings", "python"))

import tekvo_dll  # noqa: E402


def main(arguments):
    dll_path = arguments[0] if len(arguments) > 0 else os.path.join(package, "tekvo_DLL.dll")
    taxpayer_id = arguments[1] if len(arguments) > 1 else "91110000600037341L"
    year = arguments[2] if len(arguments) > 2 else "2026"

    dll = tekvo_dll.load(os.path.abspath(dll_path))
    # Blocks until the tool has ended; the answer is read in this thread's ANSI
    # code page (dll.get_nsrjbxx_bytes for the bytes as the tool wrote them).
    answer = dll.get_nsrjbxx(taxpayer_id, year)
    print(answer)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
