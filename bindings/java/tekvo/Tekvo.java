// Tekvo brings the ten query operations of tekvo_DLL.dll to Java hosts, over
// JNA 5 (jna.jar; Maven: net.java.dev.jna:jna).
//
//     Tekvo dll = Tekvo.load();                      // or Tekvo.load("C:\\tekvo\\tekvo_DLL.dll")
//     String answer = dll.get_nsrjbxx("91110000600037341L", "2026");
//
// The win32 DLL loads only into a 32-bit Java, the win64 one into a 64-bit
// Java. Each export has a method of its name, which takes String arguments
// (null is an empty argument), converted to the calling thread's ANSI code
// page as the DLL reads them, and returns the answer read in that code page; a
// character the code page cannot hold is an IllegalArgumentException, not a
// silent '?'. <name>_bytes returns the answer's bytes as the tool wrote them,
// for example to read a tool that writes UTF-8:
//     new String(dll.get_nsrjbxx_bytes(id, year), StandardCharsets.UTF_8)
// It takes String arguments, converted as above, or the arguments' bytes as
// they are (byte[], without a NUL; null is an empty argument). The method of
// the export's name with byte[] arguments, 1.2.0's bytes form, is deprecated.
// A call whose arguments are all the literal null casts one of them, as in
// get_nsrjbxx_ukey((String) null) or get_nsrjbxx_ukey_bytes((byte[]) null).
// No Java default charset is used: kernel32 converts the text. Either way the
// DLL's block is released with HeapFree on the process heap before the method
// returns.
//
// A call blocks until the export tool has ended (setWaitLimit bounds the
// wait); the tool must be in the current directory; calls in one working
// directory are served one after the other; the process stays in the realtime
// priority class and the calling thread at time-critical priority after a call
// (see the README).
package tekvo;

import com.sun.jna.Native;
import com.sun.jna.Platform;
import com.sun.jna.Pointer;
import com.sun.jna.ptr.IntByReference;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/** Tekvo holds the loaded DLL, with the ten exports as methods of their names, and the wait limit. */
public final class Tekvo {
    private final TekvoLibrary library;
    private final Kernel32 kernel32;

    Tekvo(TekvoLibrary library, Kernel32 kernel32) {
        this.library = library;
        this.kernel32 = kernel32;
    }

    /** Loads tekvo_DLL.dll by its name: from jna.library.path, else where Windows looks for DLLs. */
    public static Tekvo load() {
        return load("tekvo_DLL");
    }

    /** Loads the DLL by its name, or from its file path. */
    public static Tekvo load(String nameOrPath) {
        TekvoLibrary library;
        try {
            // JNA's plain Library calls cdecl, as the exports are.
            library = Native.load(nameOrPath, TekvoLibrary.class);
        } catch (UnsatisfiedLinkError error) {
            UnsatisfiedLinkError explained = new UnsatisfiedLinkError("cannot load " + nameOrPath + " into this "
                    + (Platform.is64Bit() ? "64" : "32") + "-bit Java (the win32 tekvo_DLL.dll needs a 32-bit Java, "
                    + "the win64 one a 64-bit Java): " + error.getMessage());
            explained.initCause(error);
            throw explained;
        }
        return new Tekvo(library, Native.load("kernel32", Kernel32.class));
    }

    public String get_nsrjbxx(String a1, String a2) {
        return text(take(library.get_nsrjbxx(argument(a1), argument(a2))));
    }

    public String get_nsrzsxx(String a1, String a2, String a3, String a4) {
        return text(take(library.get_nsrzsxx(argument(a1), argument(a2), argument(a3), argument(a4))));
    }

    public String get_zzsnssbbxx(String a1, String a2, String a3, String a4) {
        return text(take(library.get_zzsnssbbxx(argument(a1), argument(a2), argument(a3), argument(a4))));
    }

    public String get_fplyxx(String a1, String a2, String a3, String a4) {
        return text(take(library.get_fplyxx(argument(a1), argument(a2), argument(a3), argument(a4))));
    }

    public String get_fpjcxx(String a1, String a2, String a3, String a4) {
        return text(take(library.get_fpjcxx(argument(a1), argument(a2), argument(a3), argument(a4))));
    }

    public String get_nsrjbxx_ukey(String a1) {
        return text(take(library.get_nsrjbxx_ukey(argument(a1))));
    }

    public String get_nsrzsxx_ukey(String a1, String a2, String a3) {
        return text(take(library.get_nsrzsxx_ukey(argument(a1), argument(a2), argument(a3))));
    }

    public String get_zzsnssbbxx_ukey(String a1, String a2, String a3) {
        return text(take(library.get_zzsnssbbxx_ukey(argument(a1), argument(a2), argument(a3))));
    }

    public String get_fplyxx_ukey(String a1, String a2, String a3) {
        return text(take(library.get_fplyxx_ukey(argument(a1), argument(a2), argument(a3))));
    }

    public String get_fpjcxx_ukey(String a1, String a2, String a3) {
        return text(take(library.get_fpjcxx_ukey(argument(a1), argument(a2), argument(a3))));
    }
    public byte[] get_nsrjbxx_bytes(String a1, String a2) {
        return take(library.get_nsrjbxx(argument(a1), argument(a2)));
    }

    public byte[] get_nsrjbxx_bytes(byte[] a1, byte[] a2) {
        return take(library.get_nsrjbxx(terminated(a1), terminated(a2)));
    }

    /** @deprecated Call {@link #get_nsrjbxx_bytes(byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_nsrjbxx(byte[] a1, byte[] a2) {
        return get_nsrjbxx_bytes(a1, a2);
    }

    public byte[] get_nsrzsxx_bytes(String a1, String a2, String a3, String a4) {
        return take(library.get_nsrzsxx(argument(a1), argument(a2), argument(a3), argument(a4)));
    }

    public byte[] get_nsrzsxx_bytes(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return take(library.get_nsrzsxx(terminated(a1), terminated(a2), terminated(a3), terminated(a4)));
    }

    /** @deprecated Call {@link #get_nsrzsxx_bytes(byte[], byte[], byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_nsrzsxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return get_nsrzsxx_bytes(a1, a2, a3, a4);
    }

    public byte[] get_zzsnssbbxx_bytes(String a1, String a2, String a3, String a4) {
        return take(library.get_zzsnssbbxx(argument(a1), argument(a2), argument(a3), argument(a4)));
    }

    public byte[] get_zzsnssbbxx_bytes(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return take(library.get_zzsnssbbxx(terminated(a1), terminated(a2), terminated(a3), terminated(a4)));
    }

    /** @deprecated Call {@link #get_zzsnssbbxx_bytes(byte[], byte[], byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_zzsnssbbxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return get_zzsnssbbxx_bytes(a1, a2, a3, a4);
    }

    public byte[] get_fplyxx_bytes(String a1, String a2, String a3, String a4) {
        return take(library.get_fplyxx(argument(a1), argument(a2), argument(a3), argument(a4)));
    }

    public byte[] get_fplyxx_bytes(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return take(library.get_fplyxx(terminated(a1), terminated(a2), terminated(a3), terminated(a4)));
    }

    /** @deprecated Call {@link #get_fplyxx_bytes(byte[], byte[], byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_fplyxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return get_fplyxx_bytes(a1, a2, a3, a4);
    }

    public byte[] get_fpjcxx_bytes(String a1, String a2, String a3, String a4) {
        return take(library.get_fpjcxx(argument(a1), argument(a2), argument(a3), argument(a4)));
    }

    public byte[] get_fpjcxx_bytes(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return take(library.get_fpjcxx(terminated(a1), terminated(a2), terminated(a3), terminated(a4)));
    }

    /** @deprecated Call {@link #get_fpjcxx_bytes(byte[], byte[], byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_fpjcxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return get_fpjcxx_bytes(a1, a2, a3, a4);
    }

    public byte[] get_nsrjbxx_ukey_bytes(String a1) {
        return take(library.get_nsrjbxx_ukey(argument(a1)));
    }

    public byte[] get_nsrjbxx_ukey_bytes(byte[] a1) {
        return take(library.get_nsrjbxx_ukey(terminated(a1)));
    }

    /** @deprecated Call {@link #get_nsrjbxx_ukey_bytes(byte[])}, which does the same. */
    @Deprecated
    public byte[] get_nsrjbxx_ukey(byte[] a1) {
        return get_nsrjbxx_ukey_bytes(a1);
    }

    public byte[] get_nsrzsxx_ukey_bytes(String a1, String a2, String a3) {
        return take(library.get_nsrzsxx_ukey(argument(a1), argument(a2), argument(a3)));
    }

    public byte[] get_nsrzsxx_ukey_bytes(byte[] a1, byte[] a2, byte[] a3) {
        return take(library.get_nsrzsxx_ukey(terminated(a1), terminated(a2), terminated(a3)));
    }

    /** @deprecated Call {@link #get_nsrzsxx_ukey_bytes(byte[], byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_nsrzsxx_ukey(byte[] a1, byte[] a2, byte[] a3) {
        return get_nsrzsxx_ukey_bytes(a1, a2, a3);
    }

    public byte[] get_zzsnssbbxx_ukey_bytes(String a1, String a2, String a3) {
        return take(library.get_zzsnssbbxx_ukey(argument(a1), argument(a2), argument(a3)));
    }

    public byte[] get_zzsnssbbxx_ukey_bytes(byte[] a1, byte[] a2, byte[] a3) {
        return take(library.get_zzsnssbbxx_ukey(terminated(a1), terminated(a2), terminated(a3)));
    }

    /** @deprecated Call {@link #get_zzsnssbbxx_ukey_bytes(byte[], byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_zzsnssbbxx_ukey(byte[] a1, byte[] a2, byte[] a3) {
        return get_zzsnssbbxx_ukey_bytes(a1, a2, a3);
    }

    public byte[] get_fplyxx_ukey_bytes(String a1, String a2, String a3) {
        return take(library.get_fplyxx_ukey(argument(a1), argument(a2), argument(a3)));
    }

    public byte[] get_fplyxx_ukey_bytes(byte[] a1, byte[] a2, byte[] a3) {
        return take(library.get_fplyxx_ukey(terminated(a1), terminated(a2), terminated(a3)));
    }

    /** @deprecated Call {@link #get_fplyxx_ukey_bytes(byte[], byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_fplyxx_ukey(byte[] a1, byte[] a2, byte[] a3) {
        return get_fplyxx_ukey_bytes(a1, a2, a3);
    }

    public byte[] get_fpjcxx_ukey_bytes(String a1, String a2, String a3) {
        return take(library.get_fpjcxx_ukey(argument(a1), argument(a2), argument(a3)));
    }

    public byte[] get_fpjcxx_ukey_bytes(byte[] a1, byte[] a2, byte[] a3) {
        return take(library.get_fpjcxx_ukey(terminated(a1), terminated(a2), terminated(a3)));
    }

    /** @deprecated Call {@link #get_fpjcxx_ukey_bytes(byte[], byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_fpjcxx_ukey(byte[] a1, byte[] a2, byte[] a3) {
        return get_fpjcxx_ukey_bytes(a1, a2, a3);
    }

    /**
     * Sets the longest a call waits, in milliseconds, for the whole process and for the calls that begin after
     * it. 0 means no limit, the default. With a limit, a call that does not get its turn in its working
     * directory, or whose tool does not end, within the limit answers {"code": "-4"}; a tool that did not end
     * in time is ended.
     *
     * @param milliseconds the limit, from 0 to 4294967295 (the DLL's unsigned 32-bit number)
     * @return the limit that was in force, from 0 to 4294967295
     * @throws IllegalArgumentException for a limit outside that range, before anything is called
     */
    public long setWaitLimit(long milliseconds) {
        if (milliseconds < 0 || milliseconds > 0xFFFFFFFFL) {
            throw new IllegalArgumentException("the wait limit must be from 0 to 4294967295 milliseconds, not "
                    + milliseconds);
        }
        return Integer.toUnsignedLong(library.tekvo_set_wait_limit((int) milliseconds));
    }
    // Copies the answer's bytes up to its NUL and releases the block, whatever
    // the copy does.
    private byte[] take(Pointer block) {
        try {
            return block.getByteArray(0, Math.toIntExact(block.indexOf(0, (byte) 0)));
        } finally {
            kernel32.HeapFree(kernel32.GetProcessHeap(), 0, block);
        }
    }

    // Returns the bytes with a NUL after them; null stays null. A NUL inside
    // would end the argument there.
    private static byte[] terminated(byte[] bytes) {
        if (bytes == null) {
            return null;
        }
        for (byte b : bytes) {
            if (b == 0) {
                throw new IllegalArgumentException("an argument holds a NUL byte, which would end it there");
            }
        }
        return Arrays.copyOf(bytes, bytes.length + 1);
    }

    // Returns the text in the calling thread's ANSI code page, NUL-terminated;
    // null stays null. No best-fit character and no default character stands in
    // for one the code page lacks. For UTF-8 and UTF-7 Windows refuses both the
    // best-fit flag and the used-default flag; UTF-8 holds every character, and
    // WC_ERR_INVALID_CHARS makes it refuse a lone surrogate.
    private byte[] argument(String text) {
        if (text == null) {
            return null;
        }
        if (text.indexOf('\0') >= 0) {
            throw new IllegalArgumentException("an argument holds a NUL character, which would end it there");
        }
        if (text.isEmpty()) {
            return new byte[1];
        }
        int codePage = threadCodePage();
        boolean utf = codePage == Kernel32.CP_UTF8 || codePage == Kernel32.CP_UTF7;
        int flags = codePage == Kernel32.CP_UTF8 ? Kernel32.WC_ERR_INVALID_CHARS : utf ? 0 : Kernel32.WC_NO_BEST_FIT_CHARS;
        IntByReference usedDefault = utf ? null : new IntByReference(0);
        byte[] wide = text.getBytes(StandardCharsets.UTF_16LE);
        int units = text.length();
        int size = kernel32.WideCharToMultiByte(Kernel32.CP_THREAD_ACP, flags, wide, units, null, 0, null, usedDefault);
        byte[] narrow = new byte[Math.max(size, 0) + 1];
        if (size <= 0 || kernel32.WideCharToMultiByte(Kernel32.CP_THREAD_ACP, flags, wide, units, narrow, size, null,
                                                      usedDefault) != size) {
            throw new IllegalArgumentException("an argument cannot be converted to this thread's ANSI code page "
                    + codePage + " (error " + Native.getLastError() + ")");
        }
        if (usedDefault != null && usedDefault.getValue() != 0) {
            throw new IllegalArgumentException("an argument holds a character that this thread's ANSI code page "
                    + codePage + " cannot hold");
        }
        return narrow;
    }

    // Reads the answer as the DLL reads its arguments:
    // MultiByteToWideChar(CP_THREAD_ACP, 0, ...).
    private String text(byte[] answer) {
        if (answer.length == 0) {
            return "";
        }
        int units = kernel32.MultiByteToWideChar(Kernel32.CP_THREAD_ACP, 0, answer, answer.length, null, 0);
        byte[] wide = new byte[2 * Math.max(units, 0)];
        if (units <= 0 || kernel32.MultiByteToWideChar(Kernel32.CP_THREAD_ACP, 0, answer, answer.length, wide, units)
                != units) {
            throw new IllegalStateException("the answer cannot be read in this thread's ANSI code page (error "
                    + Native.getLastError() + ")");
        }
        return new String(wide, StandardCharsets.UTF_16LE);
    }

    private int threadCodePage() {
        byte[] info = new byte[Kernel32.CPINFOEXW_SIZE];
        if (!kernel32.GetCPInfoExW(Kernel32.CP_THREAD_ACP, 0, info)) {
            throw new IllegalStateException("GetCPInfoExW cannot name this thread's ANSI code page (error "
                    + Native.getLastError() + ")");
        }
        return ByteBuffer.wrap(info).order(ByteOrder.LITTLE_ENDIAN).getInt(Kernel32.CPINFOEXW_CODE_PAGE_OFFSET);
    }
}
