"""Compiles the Python binding and its example, and loads the built DLL
through the binding with this interpreter, which is not a Windows one: load()
must refuse with its own error, which says why: the DLL's bitness when it is
not the interpreter's, else that Windows is needed. Then holds set_wait_limit,
over a stand-in of the export, to what ctypes would not check: each limit of
0 to 2**32 - 1 handed on as it is, any other refused before the export is
called. Last, over stand-ins of the exports, of kernel32 and of the thread's
code page, holds the two forms of each export to the answer rule: the text
form reads the answer in the thread's code page, the _bytes form returns the
bytes exactly, the deprecated decode() of 1.2.0 still decodes them, and each
block is released once, also when reading it fails.

Usage: python3 check_binding.py SOURCE_DIR DLL DLL_BITS
"""

import ctypes
import os
import py_compile
import struct
import sys
import tempfile
import warnings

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
    failures += check_answers(tekvo_dll)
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


class CodePage(object):
    """A stand-in of the calling thread's ANSI code page, by a Python codec."""

    def __init__(self, codec):
        self.codec = codec

    def encode(self, text):
        return text.encode(self.codec)

    def decode(self, encoded):
        return encoded.decode(self.codec)


# The answer of every stand-in export: GBK bytes that read otherwise in 1252.
ANSWER = b'{"code": "0", "mc": "\xc4\xe3\xba\xc3"}'


def check_answers(tekvo_dll):
    block = ctypes.create_string_buffer(ANSWER)
    calls = []
    released = []

    class Library(object):
        pass

    library = Library()
    for name, count in tekvo_dll.OPERATIONS:
        def export(*arguments, name=name):
            calls.append((name, arguments))
            return ctypes.addressof(block)

        export.__name__ = name
        setattr(library, name, export)

    def dll_in(codec):
        dll = tekvo_dll.TekvoDLL.__new__(tekvo_dll.TekvoDLL)
        dll._library = library
        dll._get_process_heap = lambda: 7
        dll._heap_free = lambda heap, flags, freed: released.append((heap, flags, freed))
        dll._code_page = CodePage(codec)
        dll._bind_operations()
        return dll

    failures = 0

    def expect(ok, what):
        print("{}: {}".format("ok" if ok else "FAILED", what))
        return not ok

    # Each case: the thread's code page, the method's suffix, its arguments,
    # what the export is to be given, and what the method is to return.
    cases = (
        ("gbk", "", ("\u4f60", b"\xff\x01", None), (b"\xc4\xe3", b"\xff\x01", None),
         '{"code": "0", "mc": "\u4f60\u597d"}'),
        ("cp1252", "", ("\u00e9", "", None), (b"\xe9", b"", None), ANSWER.decode("cp1252")),
        ("gbk", "_bytes", ("\u4f60", b"\x80", None), (b"\xc4\xe3", b"\x80", None), ANSWER),
    )
    for codec, suffix, arguments, expected_arguments, expected in cases:
        dll = dll_in(codec)
        for name, count in tekvo_dll.OPERATIONS:
            del calls[:], released[:]
            given = (arguments * count)[:count]
            answer = getattr(dll, name + suffix)(*given)
            ok = (answer == expected and type(answer) is (bytes if suffix else tekvo_dll.Answer)
                  and calls == [(name, (expected_arguments * count)[:count])]
                  and released == [(7, 0, ctypes.addressof(block))])
            failures += expect(ok, "{}{}{!r} in {} -> {!r}, the export given {}, released {}".format(
                name, suffix, given, codec, answer, calls, released))

    dll = dll_in("gbk")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        decoded = dll.get_nsrjbxx("a", "b").decode("gbk")
    failures += expect(decoded == ANSWER.decode("gbk") and [w.category for w in caught] == [DeprecationWarning],
                       "the 1.2.0 answer.decode('gbk') -> {!r}, warnings {}".format(decoded, caught))

    del released[:]
    try:
        dll_in("ascii").get_nsrjbxx("a", "b")
        outcome = None
    except UnicodeDecodeError as raised:
        outcome = raised
    failures += expect(outcome is not None and len(released) == 1,
                       "an answer the code page cannot read raises {!r} and is released {} time(s)".format(
                           outcome, len(released)))
    return failures


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
