"""tekvo_dll brings the ten query operations of tekvo_DLL.dll to Python hosts,
over ctypes.

    import tekvo_dll
    dll = tekvo_dll.load(r"C:\\path\\to\\tekvo_DLL.dll")
    answer = dll.get_nsrjbxx("91110000600037341L", "2026")   # bytes

Each export is a method of the same name. Of the arguments, bytes go in as they
are, str is encoded in the ANSI code page ("mbcs"), None is an empty argument.
The result is the answer's bytes as the tool wrote them; decode them as the
tool writes (answer.decode("mbcs") for the ANSI code page, or "utf-8"). The
DLL's block is released with HeapFree on the process heap before a method
returns.

A call blocks until the export tool has ended (dll.set_wait_limit(ms) bounds
the wait); the tool must be in the current directory; calls in one working
directory are served one after the other; the process and the calling thread
keep the raised priorities a call sets (see the README).
"""

import ctypes
import struct
import sys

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


def _argument(value):
    if value is None or isinstance(value, bytes):
        return value
    if isinstance(value, str):
        return value.encode("mbcs")
    raise TypeError("an argument must be bytes, str or None, not {}".format(type(value).__name__))


class TekvoDLL(object):
    """TekvoDLL holds the loaded DLL: one method per export, named after it, and set_wait_limit."""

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
        for name, count in OPERATIONS:
            setattr(self, name, self._wrap(name, count))
        # unsigned long is 32 bits on Windows, in both bitnesses.
        self._set_wait_limit = self._library.tekvo_set_wait_limit
        self._set_wait_limit.argtypes = [ctypes.c_ulong]
        self._set_wait_limit.restype = ctypes.c_ulong

    def set_wait_limit(self, milliseconds):
        """Sets the longest a call waits, in milliseconds (0 to 2**32 - 1), for
        the whole process and for the calls that begin after it, and returns
        the limit that was in force. 0 means no limit, the default. With a
        limit, a call that does not get its turn in its working directory, or
        whose tool does not end, within the limit answers b'{"code": "-4"}'; a
        tool that did not end in time is ended.
        """
        # ctypes would wrap a value out of range silently: -1 would set 4294967295.
        if not isinstance(milliseconds, int) or isinstance(milliseconds, bool):
            raise TypeError("the wait limit must be an int, not {}".format(type(milliseconds).__name__))
        if not 0 <= milliseconds <= 0xFFFFFFFF:
            raise ValueError("the wait limit must be from 0 to 4294967295 milliseconds, not {}".format(milliseconds))
        return self._set_wait_limit(milliseconds)

    def _wrap(self, name, count):
        export = getattr(self._library, name)
        export.argtypes = [ctypes.c_char_p] * count
        # The result is a c_void_p, not a c_char_p, since ctypes would copy the
        # text and lose the pointer, and the block could never be released.
        export.restype = ctypes.c_void_p

        def call(*arguments):
            # A cdecl function takes surplus arguments without complaint.
            if len(arguments) != count:
                raise TypeError("{}() takes {} arguments ({} given)".format(name, count, len(arguments)))
            block = export(*[_argument(value) for value in arguments])
            try:
                return ctypes.string_at(block)
            finally:
                self._heap_free(self._get_process_heap(), 0, block)

        call.__name__ = name
        call.__doc__ = "{}({} arguments) -> bytes: the answer of the export {}".format(name, count, name)
        return call


def load(path):
    """Loads tekvo_DLL.dll from `path`, its file path, into this process.

    Raises OSError when the DLL's bitness is not this interpreter's (the win32
    DLL needs a 32-bit Python) and when this is not a Windows Python.
    """
    dll_bits = _dll_bits(path)
    interpreter_bits = struct.calcsize("P") * 8
    if dll_bits != interpreter_bits:
        raise OSError("{} is a {}-bit DLL and needs a {}-bit Python; this one is {}-bit".format(
            path, dll_bits, dll_bits, interpreter_bits))
    if sys.platform != "win32":
        raise OSError("tekvo_DLL.dll needs a Windows Python; this one runs on {}".format(sys.platform))
    return TekvoDLL(path)
