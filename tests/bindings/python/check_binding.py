"""Compiles the Python binding and its example, and loads the built DLL
through the binding with this interpreter, which is not a Windows one: load()
must refuse with its own error, which says why: the DLL's bitness when it is
not the interpreter's, else that Windows is needed. Then holds set_wait_limit,
over a stand-in of the export, to what ctypes would not check: each limit of
0 to 2**32 - 1 handed on as it is, any other refused before the export is
called.

Usage: python3 check_binding.py SOURCE_DIR DLL DLL_BITS
"""

import os
import py_compile
import struct
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing lands in the source tree


def main(source_dir, dll, dll_bits):
    binding = os.path.join(source_dir, "bindings", "python", "tekvo_dll.py")
    example = os.path.join(source_dir, "examples", "python", "query_example.py")
    with tempfile.TemporaryDirectory() as compiled:
        for source in (binding, example):
            py_compile.compile(source, cfile=os.path.join(compiled, os.path.basename(source) + "c"), doraise=True)

    sys.path.insert(0, os.path.dirname(binding))
    import tekvo_dll

    if int(dll_bits) != struct.calcsize("P") * 8:
        expected_error = "is a {}-bit DLL and needs a {}-bit Python".format(dll_bits, dll_bits)
    else:
        expected_error = "needs a Windows Python"
    failures = 0
    cases = (
        (dll, expected_error),
        (os.path.join(source_dir, "src", "query_operations.h"), "is not a Windows DLL"),
    )
    for path, expected in cases:
        try:
            tekvo_dll.load(path)
            message = "no error"
        except OSError as error:
            message = str(error)
        ok = expected in message
        failures += not ok
        print("{}: load({}) -> {}".format("ok" if ok else "FAILED, expected " + repr(expected), path, message))
    failures += check_wait_limit(tekvo_dll)
    return 1 if failures else 0


def check_wait_limit(tekvo_dll):
    calls = []

    def export(milliseconds):
        calls.append(milliseconds)
        return 1234

    # The object is made without __init__, which would load the DLL, so that
    # only the export is stood in for.
    dll = tekvo_dll.TekvoDLL.__new__(tekvo_dll.TekvoDLL)
    dll._set_wait_limit = export
    failures = 0
    for limit in (0, 300, 0xFFFFFFFF):
        del calls[:]
        previous = dll.set_wait_limit(limit)
        ok = calls == [limit] and previous == 1234
        failures += not ok
        print("{}: set_wait_limit({}) -> {}, the export called with {}".format(
            "ok" if ok else "FAILED", limit, previous, calls))
    for limit, error in ((-1, ValueError), (2 ** 32, ValueError), (1.5, TypeError), ("300", TypeError),
                         (True, TypeError), (None, TypeError)):
        del calls[:]
        try:
            dll.set_wait_limit(limit)
            outcome = None
        except Exception as raised:
            outcome = raised
        ok = isinstance(outcome, error) and not calls
        failures += not ok
        print("{}: set_wait_limit({!r}) -> {!r}, the export called with {}".format(
            "ok" if ok else "FAILED, expected " + error.__name__, limit, outcome, calls))
    return failures


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
