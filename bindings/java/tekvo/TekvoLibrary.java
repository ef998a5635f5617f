// TekvoLibrary declares the exports of tekvo_DLL.dll for JNA: cdecl (JNA's
// plain Library, not StdCallLibrary), and the DLL's block as a Pointer. Each
// query is declared twice: <name>_w takes the arguments as UTF-16 text
// (WString, null for an empty argument), <name> as NUL-terminated byte[] in
// the calling thread's ANSI code page. The block belongs to the caller, who
// releases it with HeapFree(GetProcessHeap(), 0, block); the class Tekvo does
// all of that. It declares the wait limit too, whose unsigned long is 32 bits
// on Windows, as an int, which Tekvo.setWaitLimit reads as unsigned; and the
// cause of the calling thread's last call.
package tekvo;

import com.sun.jna.Library;
import com.sun.jna.Pointer;
import com.sun.jna.WString;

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

    Pointer get_nsrjbxx_w(WString a1, WString a2);

    Pointer get_nsrzsxx_w(WString a1, WString a2, WString a3, WString a4);

    Pointer get_zzsnssbbxx_w(WString a1, WString a2, WString a3, WString a4);

    Pointer get_fplyxx_w(WString a1, WString a2, WString a3, WString a4);

    Pointer get_fpjcxx_w(WString a1, WString a2, WString a3, WString a4);

    Pointer get_nsrjbxx_ukey_w(WString a1);

    Pointer get_nsrzsxx_ukey_w(WString a1, WString a2, WString a3);

    Pointer get_zzsnssbbxx_ukey_w(WString a1, WString a2, WString a3);

    Pointer get_fplyxx_ukey_w(WString a1, WString a2, WString a3);

    Pointer get_fpjcxx_ukey_w(WString a1, WString a2, WString a3);

    int tekvo_set_wait_limit(int milliseconds);

    Pointer tekvo_last_cause();
}
