"""tekvo_dll brings the ten query operations of tekvo_DLL.dll to Python hosts,
over ctypes.

    import tekvo_dll
    dll = tekvo_dll.load()        # the tekvo_DLL.dll beside this file, or load(path)
    answer = dll.get_nsrjbxx("91110000600037341L", "2026")         # str
    raw = dll.get_nsrjbxx_bytes("91110000600037341L", "2026")      # bytes
    cause = dll.last_cause()      # dict: why this thread's last call answered so

Each export is a method of the same name, which returns the answer as str, read
in the ANSI code page of the calling thread, and a method named <name>_bytes,
which returns the answer's bytes as the tool wrote them (raw.decode("utf-8")
for a tool that writes UTF-8). Arguments that are str or None (an empty
argument) go to the export's UTF-16 form, <name>_w, so that no code page
stands between Python's text and the tool. A call with a bytes argument goes
to the narrow export instead: its bytes go in as they are, and its str
arguments are encoded in the calling thread's ANSI code page, which the
narrow export reads them in; a character that code page lacks raises
UnicodeEncodeError. An argument with a NUL inside raises ValueError, since the
DLL would read it only up to there. The conversions are kernel32's, as the
DLL's own: Python's "mbcs" codec uses the system's code page, which differs
from the thread's where the user's locale is not the system's. The DLL's
block is released with HeapFree on the process heap before a method returns.

In 1.2.0 the methods named after the exports returned bytes. Their str answer
keeps a decode(encoding) for such code, which is deprecated: it warns and
decodes the answer's bytes.

A call blocks until the export tool has ended (dll.set_wait_limit(ms) bounds
the wait); the tool must be in the current directory; calls in one working
directory are served one after the other; the process and the calling thread
keep the raised priorities a call sets (see the README).
"""

import ctypes
import json
import os
import struct
import sys
import warnings

# OPERATIONS lists each export and its number of arguments.
OPERATIONS = (
    ("get_nsrjbxx", 2),
    ("get_nsrzsxx", 4),
    ("get_zzsnssbbxx", 4),
    ("get_fplyxx", 4),
    ("get_fpjcxx", 4),
    ("get_nsrjbxx_ukey", 1),
    ("get_nsrzsxx_ukey", 3),
    ("get_zzsnssbbxx_ukey", 3),
    ("get_fplyxx_ukey", 3),
    ("get_fpjcxx_ukey", 3),
)

# This maps the machine field of a PE file header to the bitness of the
# process that can load the DLL.
_MACHINE_BITS = {0x014C: 32, 0x8664: 64}


def _dll_bits(path):
    with open(path, "rb") as dll:
        dos_header = dll.read(64)
        if len(dos_header) == 64 and dos_header[:2] == b"MZ":
            dll.seek(struct.unpack_from("<I", dos_header, 0x3C)[0])
            pe_header = dll.read(6)
            if len(pe_header) == 6 and pe_header[:4] == b"PE\0\0":
                machine = struct.unpack_from("<H", pe_header, 4)[0]
                if machine in _MACHINE_BITS:
                    return _MACHINE_BITS[machine]
    raise OSError("{} is not a Windows DLL for x86 or x64".format(path))


CP_THREAD_ACP = 3


class ThreadCodePage(object):
    """ThreadCodePage converts text to and from the ANSI code page of the
    calling thread, with kernel32's WideCharToMultiByte and MultiByteToWideChar."""

    def __init__(self, kernel32):
        from ctypes import wintypes

        self._to_bytes = kernel32.WideCharToMultiByte
        self._to_bytes.argtypes = [wintypes.UINT, wintypes.DWORD, ctypes.c_char_p, ctypes.c_int,
                                   ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p]
        self._to_bytes.restype = ctypes.c_int
        self._to_text = kernel32.MultiByteToWideChar
        self._to_text.argtypes = [wintypes.UINT, wintypes.DWORD, ctypes.c_char_p, ctypes.c_int,
                                  ctypes.c_char_p, ctypes.c_int]
        self._to_text.restype = ctypes.c_int

    def encode(self, text):
        wide = text.encode("utf-16-le")
        if not wide:
            return b""
        size = self._to_bytes(CP_THREAD_ACP, 0, wide, len(wide) // 2, None, 0, None, None)
        if size == 0:
            raise ctypes.WinError()
        encoded = ctypes.create_string_buffer(size)
        self._to_bytes(CP_THREAD_ACP, 0, wide, len(wide) // 2, encoded, size, None, None)
        # A character the code page lacks would reach the tool as another one.
        if self.decode(encoded.raw) != text:
            raise UnicodeEncodeError("CP_THREAD_ACP", text, 0, len(text),
                                     "a character the calling thread's ANSI code page lacks")
        return encoded.raw

    def decode(self, encoded):
        if not encoded:
            return ""
        units = self._to_text(CP_THREAD_ACP, 0, encoded, len(encoded), None, 0)
        if units == 0:
            raise ctypes.WinError()
        wide = ctypes.create_string_buffer(units * 2)
        self._to_text(CP_THREAD_ACP, 0, encoded, len(encoded), wide, units)
        return wide.raw.decode("utf-16-le")


class Answer(str):
    """Answer is the text of an answer. Its decode() serves code written for
    1.2.0, whose methods returned bytes; it is deprecated."""

    def __new__(cls, text, encoded):
        answer = str.__new__(cls, text)
        answer._encoded = encoded
        return answer

    def decode(self, encoding="utf-8", errors="strict"):
        """Deprecated: decodes the answer's bytes; use the answer itself, or <name>_bytes(...).decode()."""
        warnings.warn("the answer is already text; call <name>_bytes() for its bytes", DeprecationWarning, stacklevel=2)
        return self._encoded.decode(encoding, errors)


class TekvoDLL(object):
    """TekvoDLL holds the loaded DLL: per export a method named after it, which
    returns the answer's text, and <name>_bytes, which returns its bytes;
    set_wait_limit; and last_cause."""

    def __init__(self, path):
        from ctypes import wintypes

        # The DLL is a CDLL, since the exports are cdecl (WinDLL would call
        # them as stdcall).
        self._library = ctypes.CDLL(path)
        kernel32 = ctypes.WinDLL("kernel32")
        self._get_process_heap = kernel32.GetProcessHeap
        self._get_process_heap.argtypes = []
        self._get_process_heap.restype = wintypes.HANDLE
        self._heap_free = kernel32.HeapFree
        self._heap_free.argtypes = [wintypes.HANDLE, wintypes.DWORD, ctypes.c_void_p]
        self._heap_free.restype = wintypes.BOOL
        self._code_page = ThreadCodePage(kernel32)
        self._bind_operations()
        # unsigned long is 32 bits on Windows, in both bitnesses.
        self._set_wait_limit = self._library.tekvo_set_wait_limit
        self._set_wait_limit.argtypes = [ctypes.c_ulong]
        self._set_wait_limit.restype = ctypes.c_ulong
        self._last_cause = self._library.tekvo_last_cause
        self._last_cause.argtypes = []
        self._last_cause.restype = ctypes.c_void_p

    def set_wait_limit(self, milliseconds):
        """Sets the longest a call waits, in milliseconds (0 to 2**32 - 1), for
        the whole process and for the calls that begin after it, and returns
        the limit that was in force. 0 means no limit, the default. With a
        limit, a call that does not get its turn in its working directory, or
        whose tool does not end, within the limit answers '{"code": "-4"}'; a
        tool that did not end in time is ended.
        """
        # ctypes would wrap a value out of range silently: -1 would set 4294967295.
        if not isinstance(milliseconds, int) or isinstance(milliseconds, bool):
            raise TypeError("the wait limit must be an int, not {}".format(type(milliseconds).__name__))
        if not 0 <= milliseconds <= 0xFFFFFFFF:
            raise ValueError("the wait limit must be from 0 to 4294967295 milliseconds, not {}".format(milliseconds))
        return self._set_wait_limit(milliseconds)

    def last_cause(self):
        """Returns why the last call of the calling thread answered as it did,
        as a dict: "status" ("answer", "-2", "-3", "-4", or "none" before any
        call of this thread), "cause" (one word, such as "tool_missing"),
        "directory", "elapsed_ms", and "system_error" or "tool_exit_code"
        where there is one. Call it on the thread that made the call, right
        after it.
        """
        return json.loads(self._take(self._last_cause()).decode("ascii"))

    def _bind_operations(self):
        for name, count in OPERATIONS:
            narrow = getattr(self._library, name)
            narrow.argtypes = [ctypes.c_char_p] * count
            wide = getattr(self._library, name + "_w")
            wide.argtypes = [ctypes.c_wchar_p] * count
            # The result is a c_void_p, not a c_char_p, since ctypes would copy
            # the text and lose the pointer, and the block could never be
            # released.
            narrow.restype = wide.restype = ctypes.c_void_p
            setattr(self, name, self._method(name, count, narrow, wide, self._text))
            setattr(self, name + "_bytes", self._method(name + "_bytes", count, narrow, wide, bytes))

    def _text(self, encoded):
        return Answer(self._code_page.decode(encoded), encoded)

    def _take(self, block):
        try:
            return ctypes.string_at(block)
        finally:
            self._heap_free(self._get_process_heap(), 0, block)

    @staticmethod
    def _refuse_nul(value):
        if value is not None and (b"\0" if isinstance(value, bytes) else "\0") in value:
            raise ValueError("an argument holds a NUL, which would end it there")

    def _narrow_argument(self, value):
        if isinstance(value, str):
            return self._code_page.encode(value)
        return value

    def _method(self, name, count, narrow, wide, read):
        def call(*arguments):
            # A cdecl function takes surplus arguments without complaint.
            if len(arguments) != count:
                raise TypeError("{}() takes {} arguments ({} given)".format(name, count, len(arguments)))
            for value in arguments:
                if value is not None and not isinstance(value, (bytes, str)):
                    raise TypeError("an argument must be bytes, str or None, not {}".format(type(value).__name__))
                self._refuse_nul(value)
            if any(isinstance(value, bytes) for value in arguments):
                block = narrow(*[self._narrow_argument(value) for value in arguments])
            else:
                block = wide(*arguments)
            return read(self._take(block))

        call.__name__ = name
        call.__doc__ = "{}({} arguments) -> {}: the answer of the export {}".format(
            name, count, "bytes" if read is bytes else "str", wide.__name__)
        return call


def _checked_path(path):
    """Returns the absolute path of the DLL to load: `path`, or the
    tekvo_DLL.dll beside this file; refuses a DLL this interpreter cannot
    load."""
    if path is None:
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tekvo_DLL.dll")
    # The file checked is the file loaded: a relative path is made absolute
    # here, since CDLL would look for it elsewhere than the current directory.
    path = os.path.abspath(path)
    dll_bits = _dll_bits(path)
    interpreter_bits = struct.calcsize("P") * 8
    if dll_bits != interpreter_bits:
        raise OSError("{} is a {}-bit DLL and needs a {}-bit Python; this one is {}-bit".format(
            path, dll_bits, dll_bits, interpreter_bits))
    if sys.platform != "win32":
        raise OSError("tekvo_DLL.dll needs a Windows Python; this one runs on {}".format(sys.platform))
    return path


def load(path=None):
    """Loads tekvo_DLL.dll into this process: from `path`, its file path
    (relative to the current directory), or without it the tekvo_DLL.dll
    beside this file, as the wheel lays it out.

    Raises OSError when the DLL's bitness is not this interpreter's (the win32
    DLL needs a 32-bit Python) and when this is not a Windows Python.
    """
    return TekvoDLL(_checked_path(path))
