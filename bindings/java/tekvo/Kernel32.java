// Kernel32 declares the kernel32 functions the binding calls: the release of
// the DLL's blocks, and the conversions between Java's UTF-16 and the calling
// thread's ANSI code page, which is the one the DLL reads its arguments in. The
// Windows API is stdcall on x86, hence StdCallLibrary. Wide text goes in and
// out as UTF-16LE bytes, so that JNA's mapping of char (4 bytes outside
// Windows) never applies.
package tekvo;

import com.sun.jna.Pointer;
import com.sun.jna.ptr.IntByReference;
import com.sun.jna.win32.StdCallLibrary;

interface Kernel32 extends StdCallLibrary {
    int CP_THREAD_ACP = 3;
    int CP_UTF7 = 65000;
    int CP_UTF8 = 65001;
    int WC_ERR_INVALID_CHARS = 0x80;
    int WC_NO_BEST_FIT_CHARS = 0x400;
    // CPINFOEXW holds MaxCharSize, DefaultChar[2], LeadByte[12],
    // UnicodeDefaultChar, CodePage at offset 20, and CodePageName[260].
    int CPINFOEXW_SIZE = 544;
    int CPINFOEXW_CODE_PAGE_OFFSET = 20;

    Pointer GetProcessHeap();

    boolean HeapFree(Pointer heap, int flags, Pointer block);

    boolean GetCPInfoExW(int codePage, int flags, byte[] info);

    int WideCharToMultiByte(int codePage, int flags, byte[] wide, int wideLength, byte[] narrow, int narrowLength,
                            Pointer defaultChar, IntByReference usedDefaultChar);

    int MultiByteToWideChar(int codePage, int flags, byte[] narrow, int narrowLength, byte[] wide, int wideLength);
}
