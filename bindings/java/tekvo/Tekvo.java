// Tekvo brings the ten query operations of tekvo_DLL.dll to Java hosts, over
// JNA 5 (jna.jar; Maven: net.java.dev.jna:jna).
//
//     Tekvo dll = Tekvo.load();                      // or Tekvo.load("C:\\tekvo\\tekvo_DLL.dll")
//     String answer = dll.get_nsrjbxx("91110000600037341L", "2026");
//     String cause = dll.lastCause();                // why this thread's last call answered so
//
// The win32 DLL loads only into a 32-bit Java, the win64 one into a 64-bit
// Java. Each export has a method of its name, which takes String arguments
// (null is an empty argument) and hands them to the export's UTF-16 form,
// <name>_w, so that no code page stands between Java's text and the tool; it
// returns the answer read in the calling thread's ANSI code page.
// <name>_bytes returns the answer's bytes as the tool wrote them, for example
// to read a tool that writes UTF-8:
//     new String(dll.get_nsrjbxx_bytes(id, year), StandardCharsets.UTF_8)
// It takes String arguments, handed over as above, or the arguments' bytes as
// they are (byte[], for the narrow export, in the code page the tool is to
// see; null is an empty argument). An argument with a NUL inside is an
// IllegalArgumentException in both forms, since the DLL would read it only up
// to there. The method of the export's name with byte[] arguments, 1.2.0's
// bytes form, is deprecated. A call whose arguments are all the literal null
// casts one of them, as in get_nsrjbxx_ukey((String) null) or
// get_nsrjbxx_ukey_bytes((byte[]) null). No Java default charset is used:
// kernel32 reads the answer. Either way the DLL's block is released with
// HeapFree on the process heap before the method returns.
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
import com.sun.jna.WString;
import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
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

    /**
     * Loads tekvo_DLL.dll by its name: from jna.library.path, else where Windows looks for DLLs, else from the
     * class path, under win32-x86/ for a 32-bit Java and win32-x86-64/ for a 64-bit one.
     */
    public static Tekvo load() {
        return load(LIBRARY_NAME);
    }

    /** Loads the DLL by its name, or from its file path. */
    public static Tekvo load(String nameOrPath) {
        TekvoLibrary library;
        try {
            // JNA's plain Library calls cdecl, as the exports are.
            library = Native.load(nameOrPath, TekvoLibrary.class);
        } catch (UnsatisfiedLinkError error) {
            throw loadFailure(nameOrPath, error);
        }
        return new Tekvo(library, Native.load("kernel32", Kernel32.class));
    }

    private static final String LIBRARY_NAME = "tekvo_DLL";

    // Explains a failed load. The bitness is blamed only where the DLL that
    // would be loaded is one of the other bitness, read from its PE header:
    // Windows's own message for that is in the user's language and names no
    // bitness.
    static UnsatisfiedLinkError loadFailure(String nameOrPath, UnsatisfiedLinkError error) {
        int javaBits = Platform.is64Bit() ? 64 : 32;
        int dllBits = dllBits(nameOrPath);
        String message = "cannot load " + nameOrPath + ": ";
        if (dllBits != 0 && dllBits != javaBits) {
            message += "it is a " + dllBits + "-bit DLL and this Java is " + javaBits + "-bit (the win32 "
                    + "tekvo_DLL.dll needs a 32-bit Java, the win64 one a 64-bit Java); ";
        }
        UnsatisfiedLinkError explained = new UnsatisfiedLinkError(message + error.getMessage());
        explained.initCause(error);
        return explained;
    }

    // Returns the bitness of the DLL that a load of nameOrPath finds: the file
    // it names, else the first of that name in jna.library.path, else the one
    // on the class path under this Java's resource prefix; 0 where there is
    // none, or it is not a Windows DLL for x86 or x64.
    private static int dllBits(String nameOrPath) {
        File file = new File(nameOrPath);
        String fileName = nameOrPath.toLowerCase().endsWith(".dll") ? nameOrPath : System.mapLibraryName(nameOrPath);
        if (!file.isFile() && !file.isAbsolute()) {
            String path = System.getProperty("jna.library.path", "");
            for (String directory : path.isEmpty() ? new String[0] : path.split(File.pathSeparator)) {
                File candidate = new File(directory, fileName);
                if (candidate.isFile()) {
                    file = candidate;
                    break;
                }
            }
        }
        try (InputStream dll = file.isFile() ? new FileInputStream(file)
                : Tekvo.class.getClassLoader().getResourceAsStream(Platform.RESOURCE_PREFIX + "/" + fileName)) {
            return dll == null ? 0 : machineBits(dll);
        } catch (IOException unreadable) {
            return 0;
        }
    }

    // Reads the machine of a PE file's header, which lies within its first
    // 4 KiB in every file a linker writes.
    private static int machineBits(InputStream dll) throws IOException {
        byte[] start = new byte[4096];
        int length = 0;
        for (int read; length < start.length && (read = dll.read(start, length, start.length - length)) > 0; ) {
            length += read;
        }
        ByteBuffer headers = ByteBuffer.wrap(start, 0, length).order(ByteOrder.LITTLE_ENDIAN);
        if (length < 64 || headers.getShort(0) != 0x5A4D) {
            return 0;
        }
        int peOffset = headers.getInt(0x3C);
        if (peOffset < 64 || peOffset > length - 6 || headers.getInt(peOffset) != 0x4550) {
            return 0;
        }
        int machine = headers.getShort(peOffset + 4) & 0xFFFF;
        return machine == 0x014C ? 32 : machine == 0x8664 ? 64 : 0;
    }

    public String get_nsrjbxx(String a1, String a2) {
        return text(take(library.get_nsrjbxx_w(wide(a1), wide(a2))));
    }

    public byte[] get_nsrjbxx_bytes(String a1, String a2) {
        return take(library.get_nsrjbxx_w(wide(a1), wide(a2)));
    }

    public byte[] get_nsrjbxx_bytes(byte[] a1, byte[] a2) {
        return take(library.get_nsrjbxx(terminated(a1), terminated(a2)));
    }

    /** @deprecated Call {@link #get_nsrjbxx_bytes(byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_nsrjbxx(byte[] a1, byte[] a2) {
        return get_nsrjbxx_bytes(a1, a2);
    }

    public String get_nsrzsxx(String a1, String a2, String a3, String a4) {
        return text(take(library.get_nsrzsxx_w(wide(a1), wide(a2), wide(a3), wide(a4))));
    }

    public byte[] get_nsrzsxx_bytes(String a1, String a2, String a3, String a4) {
        return take(library.get_nsrzsxx_w(wide(a1), wide(a2), wide(a3), wide(a4)));
    }

    public byte[] get_nsrzsxx_bytes(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return take(library.get_nsrzsxx(terminated(a1), terminated(a2), terminated(a3), terminated(a4)));
    }

    /** @deprecated Call {@link #get_nsrzsxx_bytes(byte[], byte[], byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_nsrzsxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return get_nsrzsxx_bytes(a1, a2, a3, a4);
    }

    public String get_zzsnssbbxx(String a1, String a2, String a3, String a4) {
        return text(take(library.get_zzsnssbbxx_w(wide(a1), wide(a2), wide(a3), wide(a4))));
    }

    public byte[] get_zzsnssbbxx_bytes(String a1, String a2, String a3, String a4) {
        return take(library.get_zzsnssbbxx_w(wide(a1), wide(a2), wide(a3), wide(a4)));
    }

    public byte[] get_zzsnssbbxx_bytes(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return take(library.get_zzsnssbbxx(terminated(a1), terminated(a2), terminated(a3), terminated(a4)));
    }

    /** @deprecated Call {@link #get_zzsnssbbxx_bytes(byte[], byte[], byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_zzsnssbbxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return get_zzsnssbbxx_bytes(a1, a2, a3, a4);
    }

    public String get_fplyxx(String a1, String a2, String a3, String a4) {
        return text(take(library.get_fplyxx_w(wide(a1), wide(a2), wide(a3), wide(a4))));
    }

    public byte[] get_fplyxx_bytes(String a1, String a2, String a3, String a4) {
        return take(library.get_fplyxx_w(wide(a1), wide(a2), wide(a3), wide(a4)));
    }

    public byte[] get_fplyxx_bytes(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return take(library.get_fplyxx(terminated(a1), terminated(a2), terminated(a3), terminated(a4)));
    }

    /** @deprecated Call {@link #get_fplyxx_bytes(byte[], byte[], byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_fplyxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return get_fplyxx_bytes(a1, a2, a3, a4);
    }

    public String get_fpjcxx(String a1, String a2, String a3, String a4) {
        return text(take(library.get_fpjcxx_w(wide(a1), wide(a2), wide(a3), wide(a4))));
    }

    public byte[] get_fpjcxx_bytes(String a1, String a2, String a3, String a4) {
        return take(library.get_fpjcxx_w(wide(a1), wide(a2), wide(a3), wide(a4)));
    }

    public byte[] get_fpjcxx_bytes(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return take(library.get_fpjcxx(terminated(a1), terminated(a2), terminated(a3), terminated(a4)));
    }

    /** @deprecated Call {@link #get_fpjcxx_bytes(byte[], byte[], byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_fpjcxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4) {
        return get_fpjcxx_bytes(a1, a2, a3, a4);
    }

    public String get_nsrjbxx_ukey(String a1) {
        return text(take(library.get_nsrjbxx_ukey_w(wide(a1))));
    }

    public byte[] get_nsrjbxx_ukey_bytes(String a1) {
        return take(library.get_nsrjbxx_ukey_w(wide(a1)));
    }

    public byte[] get_nsrjbxx_ukey_bytes(byte[] a1) {
        return take(library.get_nsrjbxx_ukey(terminated(a1)));
    }

    /** @deprecated Call {@link #get_nsrjbxx_ukey_bytes(byte[])}, which does the same. */
    @Deprecated
    public byte[] get_nsrjbxx_ukey(byte[] a1) {
        return get_nsrjbxx_ukey_bytes(a1);
    }

    public String get_nsrzsxx_ukey(String a1, String a2, String a3) {
        return text(take(library.get_nsrzsxx_ukey_w(wide(a1), wide(a2), wide(a3))));
    }

    public byte[] get_nsrzsxx_ukey_bytes(String a1, String a2, String a3) {
        return take(library.get_nsrzsxx_ukey_w(wide(a1), wide(a2), wide(a3)));
    }

    public byte[] get_nsrzsxx_ukey_bytes(byte[] a1, byte[] a2, byte[] a3) {
        return take(library.get_nsrzsxx_ukey(terminated(a1), terminated(a2), terminated(a3)));
    }

    /** @deprecated Call {@link #get_nsrzsxx_ukey_bytes(byte[], byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_nsrzsxx_ukey(byte[] a1, byte[] a2, byte[] a3) {
        return get_nsrzsxx_ukey_bytes(a1, a2, a3);
    }

    public String get_zzsnssbbxx_ukey(String a1, String a2, String a3) {
        return text(take(library.get_zzsnssbbxx_ukey_w(wide(a1), wide(a2), wide(a3))));
    }

    public byte[] get_zzsnssbbxx_ukey_bytes(String a1, String a2, String a3) {
        return take(library.get_zzsnssbbxx_ukey_w(wide(a1), wide(a2), wide(a3)));
    }

    public byte[] get_zzsnssbbxx_ukey_bytes(byte[] a1, byte[] a2, byte[] a3) {
        return take(library.get_zzsnssbbxx_ukey(terminated(a1), terminated(a2), terminated(a3)));
    }

    /** @deprecated Call {@link #get_zzsnssbbxx_ukey_bytes(byte[], byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_zzsnssbbxx_ukey(byte[] a1, byte[] a2, byte[] a3) {
        return get_zzsnssbbxx_ukey_bytes(a1, a2, a3);
    }

    public String get_fplyxx_ukey(String a1, String a2, String a3) {
        return text(take(library.get_fplyxx_ukey_w(wide(a1), wide(a2), wide(a3))));
    }

    public byte[] get_fplyxx_ukey_bytes(String a1, String a2, String a3) {
        return take(library.get_fplyxx_ukey_w(wide(a1), wide(a2), wide(a3)));
    }

    public byte[] get_fplyxx_ukey_bytes(byte[] a1, byte[] a2, byte[] a3) {
        return take(library.get_fplyxx_ukey(terminated(a1), terminated(a2), terminated(a3)));
    }

    /** @deprecated Call {@link #get_fplyxx_ukey_bytes(byte[], byte[], byte[])}, which does the same. */
    @Deprecated
    public byte[] get_fplyxx_ukey(byte[] a1, byte[] a2, byte[] a3) {
        return get_fplyxx_ukey_bytes(a1, a2, a3);
    }

    public String get_fpjcxx_ukey(String a1, String a2, String a3) {
        return text(take(library.get_fpjcxx_ukey_w(wide(a1), wide(a2), wide(a3))));
    }

    public byte[] get_fpjcxx_ukey_bytes(String a1, String a2, String a3) {
        return take(library.get_fpjcxx_ukey_w(wide(a1), wide(a2), wide(a3)));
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

    /**
     * Returns why the calling thread's last call answered as it did, as one line of JSON, such as
     * {"status": "-2", "cause": "tool_missing", "system_error": 2, "directory": "C:\\ERP", "elapsed_ms": 3}:
     * "status" ("answer", "-2", "-3", "-4", or "none" before any call of this thread), "cause" (one word),
     * "directory", "elapsed_ms", and "system_error" or "tool_exit_code" where there is one. Call it on the
     * thread that made the call, right after it.
     */
    public String lastCause() {
        return new String(take(library.tekvo_last_cause()), StandardCharsets.US_ASCII);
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

    // Returns the text for a _w export; null stays null. JNA hands a WString
    // to the DLL as UTF-16, the wchar_t of Windows.
    private static WString wide(String text) {
        if (text == null) {
            return null;
        }
        if (text.indexOf('\0') >= 0) {
            throw new IllegalArgumentException("an argument holds a NUL character, which would end it there");
        }
        return new WString(text);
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
}
