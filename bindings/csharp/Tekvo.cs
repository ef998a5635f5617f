// Tekvo.cs declares the ten query operations of tekvo_DLL.dll for .NET hosts.
//
//     string answer = TekvoDll.get_nsrjbxx("91110000600037341L", "2026");
//     string cause = TekvoDll.last_cause();   // why this thread's last call answered so
//
// Add this file to the host's project. The win32 DLL loads only into a 32-bit
// process: build the host for x86 (PlatformTarget x86, csc -platform:x86), not
// AnyCPU; the win64 DLL needs x64.
//
// Each export has a method of the same name in TekvoDll, which hands its
// string arguments to the export's UTF-16 form, <name>_w, so that no code page
// stands between .NET's text and the tool, and returns the answer read in the
// calling thread's ANSI code page; and two named <name>_bytes, which return
// its bytes as the tool wrote them, for example
// Encoding.UTF8.GetString(TekvoDll.get_nsrjbxx_bytes(id, year)) for a tool
// that writes UTF-8: one takes strings as above, the other byte[] arguments,
// handed to the narrow export as they are. null is an empty argument; an
// argument with a NUL inside throws ArgumentException, since the DLL would
// read it only up to there. The DLL's block is released with HeapFree on the
// process heap before the method returns, also when reading it throws. The
// overloads with an AnswerText of 1.2.0 still work and are obsolete.
//
// A call blocks until the export tool has ended (TekvoDll.set_wait_limit
// bounds the wait); the tool must be in the current directory; calls in one
// working directory are served one after the other; the process stays in the
// realtime priority class and the calling thread at time-critical priority
// after a call (see the README).
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Tekvo
{
    /// <summary>Says how the answer's bytes are read by the deprecated overloads that take it.</summary>
    [Obsolete("Call get_<name>(...) for the answer in the thread's ANSI code page, or decode get_<name>_bytes(...) yourself.")]
    public enum AnswerText
    {
        /// <summary>Reads them in the calling thread's ANSI code page (GBK on a Chinese Windows).</summary>
        Ansi,
        /// <summary>Reads them as UTF-8, for a tool that writes UTF-8.</summary>
        Utf8,
    }

    /// <summary>
    /// TekvoDll offers the ten exports, each returning the answer as a string read in the calling thread's
    /// ANSI code page, and as <c>&lt;name&gt;_bytes</c> returning its bytes; the wait limit; and the cause of
    /// the calling thread's last call.
    /// </summary>
    public static class TekvoDll
    {
        public static string get_nsrjbxx(string a1, string a2)
        {
            return Take(NativeMethods.get_nsrjbxx_w(Wide(a1), Wide(a2)), ThreadAnsiText);
        }

        public static byte[] get_nsrjbxx_bytes(string a1, string a2)
        {
            return Take(NativeMethods.get_nsrjbxx_w(Wide(a1), Wide(a2)), Bytes);
        }

        public static byte[] get_nsrjbxx_bytes(byte[] a1, byte[] a2)
        {
            return Take(NativeMethods.get_nsrjbxx(Terminated(a1), Terminated(a2)), Bytes);
        }

        [Obsolete("Use get_nsrjbxx(a1, a2) for the answer in the thread's ANSI code page, or Encoding.UTF8.GetString(get_nsrjbxx_bytes(a1, a2)).")]
        public static string get_nsrjbxx(string a1, string a2, AnswerText text)
        {
            return Take(NativeMethods.get_nsrjbxx_w(Wide(a1), Wide(a2)), Decoder(text));
        }

        public static string get_nsrzsxx(string a1, string a2, string a3, string a4)
        {
            return Take(NativeMethods.get_nsrzsxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)), ThreadAnsiText);
        }

        public static byte[] get_nsrzsxx_bytes(string a1, string a2, string a3, string a4)
        {
            return Take(NativeMethods.get_nsrzsxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)), Bytes);
        }

        public static byte[] get_nsrzsxx_bytes(byte[] a1, byte[] a2, byte[] a3, byte[] a4)
        {
            return Take(NativeMethods.get_nsrzsxx(Terminated(a1), Terminated(a2), Terminated(a3), Terminated(a4)), Bytes);
        }

        [Obsolete("Use get_nsrzsxx(a1, a2, a3, a4) for the answer in the thread's ANSI code page, or Encoding.UTF8.GetString(get_nsrzsxx_bytes(a1, a2, a3, a4)).")]
        public static string get_nsrzsxx(string a1, string a2, string a3, string a4, AnswerText text)
        {
            return Take(NativeMethods.get_nsrzsxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)), Decoder(text));
        }

        public static string get_zzsnssbbxx(string a1, string a2, string a3, string a4)
        {
            return Take(NativeMethods.get_zzsnssbbxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)), ThreadAnsiText);
        }

        public static byte[] get_zzsnssbbxx_bytes(string a1, string a2, string a3, string a4)
        {
            return Take(NativeMethods.get_zzsnssbbxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)), Bytes);
        }

        public static byte[] get_zzsnssbbxx_bytes(byte[] a1, byte[] a2, byte[] a3, byte[] a4)
        {
            return Take(NativeMethods.get_zzsnssbbxx(Terminated(a1), Terminated(a2), Terminated(a3), Terminated(a4)), Bytes);
        }

        [Obsolete("Use get_zzsnssbbxx(a1, a2, a3, a4) for the answer in the thread's ANSI code page, or Encoding.UTF8.GetString(get_zzsnssbbxx_bytes(a1, a2, a3, a4)).")]
        public static string get_zzsnssbbxx(string a1, string a2, string a3, string a4, AnswerText text)
        {
            return Take(NativeMethods.get_zzsnssbbxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)), Decoder(text));
        }

        public static string get_fplyxx(string a1, string a2, string a3, string a4)
        {
            return Take(NativeMethods.get_fplyxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)), ThreadAnsiText);
        }

        public static byte[] get_fplyxx_bytes(string a1, string a2, string a3, string a4)
        {
            return Take(NativeMethods.get_fplyxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)), Bytes);
        }

        public static byte[] get_fplyxx_bytes(byte[] a1, byte[] a2, byte[] a3, byte[] a4)
        {
            return Take(NativeMethods.get_fplyxx(Terminated(a1), Terminated(a2), Terminated(a3), Terminated(a4)), Bytes);
        }

        [Obsolete("Use get_fplyxx(a1, a2, a3, a4) for the answer in the thread's ANSI code page, or Encoding.UTF8.GetString(get_fplyxx_bytes(a1, a2, a3, a4)).")]
        public static string get_fplyxx(string a1, string a2, string a3, string a4, AnswerText text)
        {
            return Take(NativeMethods.get_fplyxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)), Decoder(text));
        }

        public static string get_fpjcxx(string a1, string a2, string a3, string a4)
        {
            return Take(NativeMethods.get_fpjcxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)), ThreadAnsiText);
        }

        public static byte[] get_fpjcxx_bytes(string a1, string a2, string a3, string a4)
        {
            return Take(NativeMethods.get_fpjcxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)), Bytes);
        }

        public static byte[] get_fpjcxx_bytes(byte[] a1, byte[] a2, byte[] a3, byte[] a4)
        {
            return Take(NativeMethods.get_fpjcxx(Terminated(a1), Terminated(a2), Terminated(a3), Terminated(a4)), Bytes);
        }

        [Obsolete("Use get_fpjcxx(a1, a2, a3, a4) for the answer in the thread's ANSI code page, or Encoding.UTF8.GetString(get_fpjcxx_bytes(a1, a2, a3, a4)).")]
        public static string get_fpjcxx(string a1, string a2, string a3, string a4, AnswerText text)
        {
            return Take(NativeMethods.get_fpjcxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)), Decoder(text));
        }

        public static string get_nsrjbxx_ukey(string a1)
        {
            return Take(NativeMethods.get_nsrjbxx_ukey_w(Wide(a1)), ThreadAnsiText);
        }

        public static byte[] get_nsrjbxx_ukey_bytes(string a1)
        {
            return Take(NativeMethods.get_nsrjbxx_ukey_w(Wide(a1)), Bytes);
        }

        public static byte[] get_nsrjbxx_ukey_bytes(byte[] a1)
        {
            return Take(NativeMethods.get_nsrjbxx_ukey(Terminated(a1)), Bytes);
        }

        [Obsolete("Use get_nsrjbxx_ukey(a1) for the answer in the thread's ANSI code page, or Encoding.UTF8.GetString(get_nsrjbxx_ukey_bytes(a1)).")]
        public static string get_nsrjbxx_ukey(string a1, AnswerText text)
        {
            return Take(NativeMethods.get_nsrjbxx_ukey_w(Wide(a1)), Decoder(text));
        }

        public static string get_nsrzsxx_ukey(string a1, string a2, string a3)
        {
            return Take(NativeMethods.get_nsrzsxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)), ThreadAnsiText);
        }

        public static byte[] get_nsrzsxx_ukey_bytes(string a1, string a2, string a3)
        {
            return Take(NativeMethods.get_nsrzsxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)), Bytes);
        }

        public static byte[] get_nsrzsxx_ukey_bytes(byte[] a1, byte[] a2, byte[] a3)
        {
            return Take(NativeMethods.get_nsrzsxx_ukey(Terminated(a1), Terminated(a2), Terminated(a3)), Bytes);
        }

        [Obsolete("Use get_nsrzsxx_ukey(a1, a2, a3) for the answer in the thread's ANSI code page, or Encoding.UTF8.GetString(get_nsrzsxx_ukey_bytes(a1, a2, a3)).")]
        public static string get_nsrzsxx_ukey(string a1, string a2, string a3, AnswerText text)
        {
            return Take(NativeMethods.get_nsrzsxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)), Decoder(text));
        }

        public static string get_zzsnssbbxx_ukey(string a1, string a2, string a3)
        {
            return Take(NativeMethods.get_zzsnssbbxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)), ThreadAnsiText);
        }

        public static byte[] get_zzsnssbbxx_ukey_bytes(string a1, string a2, string a3)
        {
            return Take(NativeMethods.get_zzsnssbbxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)), Bytes);
        }

        public static byte[] get_zzsnssbbxx_ukey_bytes(byte[] a1, byte[] a2, byte[] a3)
        {
            return Take(NativeMethods.get_zzsnssbbxx_ukey(Terminated(a1), Terminated(a2), Terminated(a3)), Bytes);
        }

        [Obsolete("Use get_zzsnssbbxx_ukey(a1, a2, a3) for the answer in the thread's ANSI code page, or Encoding.UTF8.GetString(get_zzsnssbbxx_ukey_bytes(a1, a2, a3)).")]
        public static string get_zzsnssbbxx_ukey(string a1, string a2, string a3, AnswerText text)
        {
            return Take(NativeMethods.get_zzsnssbbxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)), Decoder(text));
        }

        public static string get_fplyxx_ukey(string a1, string a2, string a3)
        {
            return Take(NativeMethods.get_fplyxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)), ThreadAnsiText);
        }

        public static byte[] get_fplyxx_ukey_bytes(string a1, string a2, string a3)
        {
            return Take(NativeMethods.get_fplyxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)), Bytes);
        }

        public static byte[] get_fplyxx_ukey_bytes(byte[] a1, byte[] a2, byte[] a3)
        {
            return Take(NativeMethods.get_fplyxx_ukey(Terminated(a1), Terminated(a2), Terminated(a3)), Bytes);
        }

        [Obsolete("Use get_fplyxx_ukey(a1, a2, a3) for the answer in the thread's ANSI code page, or Encoding.UTF8.GetString(get_fplyxx_ukey_bytes(a1, a2, a3)).")]
        public static string get_fplyxx_ukey(string a1, string a2, string a3, AnswerText text)
        {
            return Take(NativeMethods.get_fplyxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)), Decoder(text));
        }

        public static string get_fpjcxx_ukey(string a1, string a2, string a3)
        {
            return Take(NativeMethods.get_fpjcxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)), ThreadAnsiText);
        }

        public static byte[] get_fpjcxx_ukey_bytes(string a1, string a2, string a3)
        {
            return Take(NativeMethods.get_fpjcxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)), Bytes);
        }

        public static byte[] get_fpjcxx_ukey_bytes(byte[] a1, byte[] a2, byte[] a3)
        {
            return Take(NativeMethods.get_fpjcxx_ukey(Terminated(a1), Terminated(a2), Terminated(a3)), Bytes);
        }

        [Obsolete("Use get_fpjcxx_ukey(a1, a2, a3) for the answer in the thread's ANSI code page, or Encoding.UTF8.GetString(get_fpjcxx_ukey_bytes(a1, a2, a3)).")]
        public static string get_fpjcxx_ukey(string a1, string a2, string a3, AnswerText text)
        {
            return Take(NativeMethods.get_fpjcxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)), Decoder(text));
        }

        /// <summary>
        /// Sets the longest a call waits, in milliseconds, for the whole process and
        /// for the calls that begin after it. 0 means no limit, the default. With a
        /// limit, a call that does not get its turn in its working directory, or whose
        /// tool does not end, within the limit answers {"code": "-4"}; a tool that did
        /// not end in time is ended.
        /// </summary>
        /// <returns>The limit that was in force.</returns>
        public static uint set_wait_limit(uint milliseconds)
        {
            return NativeMethods.tekvo_set_wait_limit(milliseconds);
        }

        /// <summary>
        /// Returns why the calling thread's last call answered as it did, as one line of JSON, such as
        /// <c>{"status": "-2", "cause": "tool_missing", "system_error": 2, "directory": "C:\\ERP", "elapsed_ms": 3}</c>:
        /// "status" ("answer", "-2", "-3", "-4", or "none" before any call of this thread), "cause" (one word),
        /// "directory", "elapsed_ms", and "system_error" or "tool_exit_code" where there is one. Call it on
        /// the thread that made the call, right after it.
        /// </summary>
        public static string last_cause()
        {
            return Encoding.ASCII.GetString(Take(NativeMethods.tekvo_last_cause(), Bytes));
        }

        // Returns the text as it is for a _w export; null stays null.
        private static string Wide(string text)
        {
            if (text != null && text.IndexOf('\0') >= 0)
            {
                throw new ArgumentException("an argument holds a NUL character, which would end it there");
            }
            return text;
        }

        // Returns the bytes with a NUL after them for a narrow export; null
        // stays null.
        private static byte[] Terminated(byte[] bytes)
        {
            if (bytes == null)
            {
                return null;
            }
            if (Array.IndexOf(bytes, (byte)0) >= 0)
            {
                throw new ArgumentException("an argument holds a NUL byte, which would end it there");
            }
            byte[] terminated = new byte[bytes.Length + 1];
            Buffer.BlockCopy(bytes, 0, terminated, 0, bytes.Length);
            return terminated;
        }

        // Reads the answer up to its NUL and releases the block, whatever the
        // reading does.
        private static T Take<T>(IntPtr answer, Func<byte[], T> read)
        {
            try
            {
                int length = 0;
                while (Marshal.ReadByte(answer, length) != 0)
                {
                    ++length;
                }
                byte[] bytes = new byte[length];
                Marshal.Copy(answer, bytes, 0, length);
                return read(bytes);
            }
            finally
            {
                NativeMethods.HeapFree(NativeMethods.GetProcessHeap(), 0, answer);
            }
        }

        private static readonly Func<byte[], byte[]> Bytes = bytes => bytes;

        // Decodes the answer in the calling thread's ANSI code page, as the DLL
        // reads its arguments, by kernel32 itself: Marshal.PtrToStringAnsi and
        // Encoding.Default use the system's code page, which differs from the
        // thread's where the user's locale is not the system's.
        private static readonly Func<byte[], string> ThreadAnsiText = bytes =>
        {
            if (bytes.Length == 0)
            {
                return string.Empty;
            }
            int units = NativeMethods.MultiByteToWideChar(NativeMethods.CP_THREAD_ACP, 0, bytes, bytes.Length, null, 0);
            if (units == 0)
            {
                throw new InvalidOperationException("the answer cannot be read in this thread's ANSI code page (error " + Marshal.GetLastWin32Error() + ")");
            }
            char[] text = new char[units];
            NativeMethods.MultiByteToWideChar(NativeMethods.CP_THREAD_ACP, 0, bytes, bytes.Length, text, units);
            return new string(text);
        };

        [Obsolete("It serves the obsolete overloads with an AnswerText.")]
        private static Func<byte[], string> Decoder(AnswerText text)
        {
            return text == AnswerText.Utf8 ? (Func<byte[], string>)Encoding.UTF8.GetString : ThreadAnsiText;
        }
    }

    /// <summary>Declares the exports as the DLL has them, and the release of their blocks.</summary>
    internal static class NativeMethods
    {
        private const string Library = "tekvo_DLL.dll";

        // The exports are Cdecl: the caller removes the arguments. They return
        // IntPtr, not string, since the marshaller would release a returned
        // string with CoTaskMemFree, but the block belongs to the process
        // heap. The _w exports take UTF-16 strings (CharSet.Unicode); the
        // narrow ones NUL-terminated bytes, as the binding makes them:
        // CharSet.Ansi would convert in the system's code page, not the
        // thread's, which the DLL reads them in.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr get_nsrjbxx(byte[] a1, byte[] a2);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr get_nsrzsxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr get_zzsnssbbxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr get_fplyxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr get_fpjcxx(byte[] a1, byte[] a2, byte[] a3, byte[] a4);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr get_nsrjbxx_ukey(byte[] a1);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr get_nsrzsxx_ukey(byte[] a1, byte[] a2, byte[] a3);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr get_zzsnssbbxx_ukey(byte[] a1, byte[] a2, byte[] a3);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr get_fplyxx_ukey(byte[] a1, byte[] a2, byte[] a3);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr get_fpjcxx_ukey(byte[] a1, byte[] a2, byte[] a3);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode, ExactSpelling = true)]
        internal static extern IntPtr get_nsrjbxx_w(string a1, string a2);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode, ExactSpelling = true)]
        internal static extern IntPtr get_nsrzsxx_w(string a1, string a2, string a3, string a4);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode, ExactSpelling = true)]
        internal static extern IntPtr get_zzsnssbbxx_w(string a1, string a2, string a3, string a4);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode, ExactSpelling = true)]
        internal static extern IntPtr get_fplyxx_w(string a1, string a2, string a3, string a4);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode, ExactSpelling = true)]
        internal static extern IntPtr get_fpjcxx_w(string a1, string a2, string a3, string a4);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode, ExactSpelling = true)]
        internal static extern IntPtr get_nsrjbxx_ukey_w(string a1);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode, ExactSpelling = true)]
        internal static extern IntPtr get_nsrzsxx_ukey_w(string a1, string a2, string a3);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode, ExactSpelling = true)]
        internal static extern IntPtr get_zzsnssbbxx_ukey_w(string a1, string a2, string a3);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode, ExactSpelling = true)]
        internal static extern IntPtr get_fplyxx_ukey_w(string a1, string a2, string a3);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode, ExactSpelling = true)]
        internal static extern IntPtr get_fpjcxx_ukey_w(string a1, string a2, string a3);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tekvo_last_cause();

        // The limit is a uint, since unsigned long is 32 bits on Windows, in
        // both bitnesses.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern uint tekvo_set_wait_limit(uint milliseconds);

        [DllImport("kernel32.dll", ExactSpelling = true)]
        internal static extern IntPtr GetProcessHeap();

        internal const uint CP_THREAD_ACP = 3;

        [DllImport("kernel32.dll", ExactSpelling = true, SetLastError = true)]
        internal static extern int MultiByteToWideChar(uint codePage, uint flags, byte[] bytes, int byteCount,
                                                       [Out] char[] text, int textCount);

        [DllImport("kernel32.dll", ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        internal static extern bool HeapFree(IntPtr heap, uint flags, IntPtr block);
    }
}
