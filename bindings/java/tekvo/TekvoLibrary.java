// TekvoLibrary declares the ten exports of tekvo_DLL.dll for JNA: cdecl (JNA's
// plain Library, not StdCallLibrary), each argument a NUL-terminated byte[] in
// the calling thread's ANSI code page or null for an empty argument, and the
// DLL's block as a Pointer. The block belongs to the caller, who releases it
// with HeapFree(GetProcessHeap(), 0, block); the class Tekvo does all of that.
// It declares the wait limit too, whose unsigned long is 32 bits on Windows, as
// an int, which Tekvo.setWaitLimit reads as unsigned.
package tekvo;

import com.sun.jna.Library;
import com.sun.jna.Pointer;

public interface TekvoLibrary extends Library {
    Pointer get_nsrjbxx(byte[] a1, byte[] a2);

    Pointer get_nsrzsxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4);

    Pointer get_zzsnssbbxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4);

    Pointer get_fplyxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4);

    Pointer get_fpjcxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4);

    Pointer get_nsrjbxx_ukey(byte[] a1);

    Pointer get_nsrzsxx_ukey(byte[] a1, byte[] a2, byte[] a3);

    Pointer get_zzsnssbbxx_ukey(byte[] a1, byte[] a2, byte[] a3);

    Pointer get_fplyxx_ukey(byte[] a1, byte[] a2, byte[] a3);

    Pointer get_fpjcxx_ukey(byte[] a1, byte[] a2, byte[] a3);

    int tekvo_set_wait_limit(int milliseconds);
}
