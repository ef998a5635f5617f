"""Compiles the Python binding and its example, and loads the built DLL
through the binding with this interpreter, which is not a Windows one: load()
must refuse with its own error, which says why: the DLL's bitness when it is
not the interpreter's, else that Windows is needed. It checks the file it
loads: a relative path as the absolute path from the current directory, and
without a path the tekvo_DLL.dll beside the binding. Then holds set_wait_limit,
over a stand-in of the export, to what ctypes would not check: each limit of
0 to 2**32 - 1 handed on as it is, any other refused before the export is
called. Last, over stand-ins of the exports, of kernel32 and of the thread's
code page, holds the two forms of each export to the answer rule: the text
form reads the answer in the thread's code page, the _bytes form returns the
bytes exactly, the deprecated decode() of 1.2.0 still decodes them, and each
block is released once, also when reading it fails; str and None arguments go
to the UTF-16 export <name>_w as they are, a call with a bytes argument to the
narrow export, its str arguments in the thread's code page, a character that
code page lacks refused (over a stand-in of kernel32's conversions), and an
argument with a NUL refused in both forms before any export is called; and
last_cause() reads the cause record as a dict and releases its block.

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
    failures += check_load_path(tekvo_dll, os.path.dirname(binding))
    failures += check_wait_limit(tekvo_dll)
    failures += check_answers(tekvo_dll)
    failures += check_code_page(tekvo_dll)
    return 1 if failures else 0


def pe_file(path, machine):
    """Writes the headers of a Windows DLL for `machine`, enough for load() to
    read its bitness."""
    with open(path, "wb") as dll:
        dll.write(b"MZ" + b"\0" * 58 + struct.pack("<I", 64) + b"PE\0\0" + struct.pack("<H", machine))


def check_load_path(tekvo_dll, binding_dir):
    failures = 0
    interpreter_machine = 0x8664 if struct.calcsize("P") == 8 else 0x014C
    loaded = []
    real_sys, real_class = tekvo_dll.sys, tekvo_dll.TekvoDLL
    start = os.getcwd()
    with tempfile.TemporaryDirectory() as directory:
        os.chdir(directory)
        try:
            pe_file("tekvo_DLL.dll", interpreter_machine)
            # A Windows interpreter and a class that records the path it was
            # given stand in, so that load() goes as far as the loading.
            tekvo_dll.sys = type("sys", (), {"platform": "win32"})
            tekvo_dll.TekvoDLL = loaded.append
            tekvo_dll.load("tekvo_DLL.dll")
            expected = os.path.join(os.path.realpath(directory), "tekvo_DLL.dll")
            ok = [os.path.realpath(p) for p in loaded] == [expected] and all(os.path.isabs(p) for p in loaded)
            failures += not ok
            print("{}: load('tekvo_DLL.dll') in {} loads {}".format("ok" if ok else "FAILED", directory, loaded))
        finally:
            tekvo_dll.sys, tekvo_dll.TekvoDLL = real_sys, real_class
            os.chdir(start)
    beside = os.path.join(binding_dir, "tekvo_DLL.dll")
    try:
        tekvo_dll.load()
        message = "no error"
    except OSError as error:
        message = str(error)
    ok = beside in message
    failures += not ok
    print("{}: load() looks for {} -> {}".format("ok" if ok else "FAILED", beside, message))
    return failures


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


# The cause record of the stand-in's tekvo_last_cause.
CAUSE = b'{"status": "-2", "cause": "tool_missing", "system_error": 2, "directory": "C:\\\\ERP\\\\bin", "elapsed_ms": 3}'


def check_answers(tekvo_dll):
    block = ctypes.create_string_buffer(ANSWER)
    cause_block = ctypes.create_string_buffer(CAUSE)
    calls = []
    released = []

    class Library(object):
        pass

    library = Library()
    for name, count in tekvo_dll.OPERATIONS:
        for export_name in (name, name + "_w"):
            def export(*arguments, export_name=export_name):
                calls.append((export_name, arguments))
                return ctypes.addressof(block)

            export.__name__ = export_name
            setattr(library, export_name, export)

    def dll_in(codec):
        dll = tekvo_dll.TekvoDLL.__new__(tekvo_dll.TekvoDLL)
        dll._library = library
        dll._get_process_heap = lambda: 7
        dll._heap_free = lambda heap, flags, freed: released.append((heap, flags, freed))
        dll._code_page = CodePage(codec)
        dll._last_cause = lambda: ctypes.addressof(cause_block)
        dll._bind_operations()
        return dll

    failures = 0

    def expect(ok, what):
        print("{}: {}".format("ok" if ok else "FAILED", what))
        return not ok

    # Each case: the thread's code page, the method's suffix, its arguments,
    # the export's suffix and what it is to be given, and what the method is
    # to return. Text and None go to <name>_w as they are; a bytes argument
    # sends the whole call to the narrow export.
    cases = (
        ("gbk", "", ("\u4e2d\u6587", "\u20ac\u00f1", None), "_w", ("\u4e2d\u6587", "\u20ac\u00f1", None),
         '{"code": "0", "mc": "\u4f60\u597d"}'),
        ("cp1252", "", ("\u00e9", "", None), "_w", ("\u00e9", "", None), ANSWER.decode("cp1252")),
        ("gbk", "_bytes", ("\u4e2d\u6587", "\u20ac\u00f1", None), "_w", ("\u4e2d\u6587", "\u20ac\u00f1", None),
         ANSWER),
        ("gbk", "", ("\u4f60", None, b"\xff\x01"), "", (b"\xc4\xe3", None, b"\xff\x01"),
         '{"code": "0", "mc": "\u4f60\u597d"}'),
        ("gbk", "_bytes", (None, "\u4f60", b"\x80"), "", (None, b"\xc4\xe3", b"\x80"), ANSWER),
    )
    for codec, suffix, arguments, export_suffix, expected_arguments, expected in cases:
        dll = dll_in(codec)
        for name, count in tekvo_dll.OPERATIONS:
            del calls[:], released[:]
            # The last arguments of a case stay in a call of fewer.
            given = (arguments * count)[-count:]
            answer = getattr(dll, name + suffix)(*given)
            ok = (answer == expected and type(answer) is (bytes if suffix else tekvo_dll.Answer)
                  and calls == [(name + export_suffix, (expected_arguments * count)[-count:])]
                  and released == [(7, 0, ctypes.addressof(block))])
            failures += expect(ok, "{}{}{!r} in {} -> {!r}, the exports given {}, released {}".format(
                name, suffix, given, codec, answer, calls, released))

    # An argument with a NUL inside, in either form, and a character the
    # thread's code page lacks in the narrow form, are refused before any
    # export is called.
    refused = (
        (("a\0b",), ValueError), ((b"a\0b",), ValueError), (("\0",), ValueError),
        ((b"ok", "a\0b"), ValueError), ((b"ok", "\u20ac"), UnicodeEncodeError), ((1,), TypeError),
    )
    dll = dll_in("gbk")
    for suffix in ("", "_bytes"):
        for name, count in tekvo_dll.OPERATIONS:
            for arguments, error in (case for case in refused if len(case[0]) <= count):
                del calls[:], released[:]
                given = ((None,) * count + arguments)[-count:]
                try:
                    getattr(dll, name + suffix)(*given)
                    outcome = None
                except Exception as raised:
                    outcome = raised
                ok = isinstance(outcome, error) and not calls and not released
                failures += expect(ok, "{}{}{!r} -> {!r}, the exports given {}".format(
                    name, suffix, given, outcome, calls))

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

    del released[:]
    cause = dll.last_cause()
    failures += expect(cause == {"status": "-2", "cause": "tool_missing", "system_error": 2,
                                 "directory": "C:\\ERP\\bin", "elapsed_ms": 3}
                       and released == [(7, 0, ctypes.addressof(cause_block))],
                       "last_cause() -> {!r}, released {}".format(cause, released))
    return failures


class Kernel32(object):
    """A stand-in of kernel32's conversions in a thread whose ANSI code page
    is the codec's: WideCharToMultiByte puts '?' for a character it lacks, as
    Windows does, and both write into the buffer they are given."""

    def __init__(self, codec):
        # Plain functions, not methods, since the binding sets their argtypes.
        def to_bytes(code_page, flags, wide, units, narrow, size, default, used_default):
            assert code_page == 3 and flags == 0
            encoded = wide[:2 * units].decode("utf-16-le").encode(codec, "replace")
            if narrow is not None:
                ctypes.memmove(narrow, encoded, len(encoded))
            return len(encoded)

        def to_text(code_page, flags, narrow, size, wide, units):
            assert code_page == 3 and flags == 0
            text = bytes(narrow[:size]).decode(codec, "replace").encode("utf-16-le")
            if wide is not None:
                ctypes.memmove(wide, text, len(text))
            return len(text) // 2

        self.WideCharToMultiByte = to_bytes
        self.MultiByteToWideChar = to_text


def check_code_page(tekvo_dll):
    """Holds the binding's conversion to the thread's code page, which the
    narrow form needs, to its refusal of a character the code page lacks."""
    failures = 0
    for codec, text, expected in (("gbk", "\u4e2d\u6587", b"\xd6\xd0\xce\xc4"), ("cp1252", "\u20ac\u00f1", b"\x80\xf1"),
                                  ("cp1252", "\u4e2d\u6587", UnicodeEncodeError),
                                  ("gbk", "\u00f1", UnicodeEncodeError), ("cp1252", "", b"")):
        try:
            outcome = tekvo_dll.ThreadCodePage(Kernel32(codec)).encode(text)
        except UnicodeEncodeError as raised:
            outcome = type(raised)
        ok = outcome == expected
        failures += not ok
        print("{}: {!r} in the thread's code page {} -> {!r}".format("ok" if ok else "FAILED", text, codec, outcome))
    return failures


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
