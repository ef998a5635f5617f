// Kernel32 declares the kernel32 functions the binding calls: the release of
// the DLL's blocks, and the reading of an answer in the calling thread's ANSI
// code page, the one the DLL reads narrow arguments in. The Windows API is
// stdcall on x86, hence StdCallLibrary. Wide text comes out as UTF-16LE bytes,
// so that JNA's mapping of char (4 bytes outside Windows) never applies.
package tekvo;

import com.sun.jna.Pointer;
import com.sun.jna.win32.StdCallLibrary;

interface Kernel32 extends StdCallLibrary {
    int CP_THREAD_ACP = 3;

    Pointer GetProcessHeap();

    boolean HeapFree(Pointer heap, int flags, Pointer block);

    int MultiByteToWideChar(int codePage, int flags, byte[] narrow, int narrowLength, byte[] wide, int wideLength);
}
