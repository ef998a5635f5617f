// Tekvo.cs declares the ten query operations of tekvo_DLL.dll for .NET hosts.
//
//     string answer = TekvoDll.get_nsrjbxx("91110000600037341L", "2026");
//
// Add this file to the host's project. The win32 DLL loads only into a 32-bit
// process: build the host for x86 (PlatformTarget x86, csc -platform:x86), not
// AnyCPU; the win64 DLL needs x64.
//
// Each export has a method of the same name in TekvoDll. Arguments are
// converted to the ANSI code page; null is an empty argument. The answer is
// read as ANSI text, or as UTF-8 with AnswerText.Utf8 for a tool that writes
// UTF-8; the DLL's block is released with HeapFree on the process heap before
// the method returns, also when reading it throws.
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
    /// <summary>Says how the answer's bytes are read.</summary>
    public enum AnswerText
    {
        /// <summary>Reads them in the host's ANSI code page (GBK on a Chinese Windows).</summary>
        Ansi,
        /// <summary>Reads them as UTF-8, for a tool that writes UTF-8.</summary>
        Utf8,
    }

    /// <summary>TekvoDll offers the ten exports, each returning the answer as a string, and the wait limit.</summary>
    public static class TekvoDll
    {
        public static string get_nsrjbxx(string a1, string a2, AnswerText text = AnswerText.Ansi)
        {
            return Take(NativeMethods.get_nsrjbxx(a1, a2), text);
        }

        public static string get_nsrzsxx(string a1, string a2, string a3, string a4, AnswerText text = AnswerText.Ansi)
        {
            return Take(NativeMethods.get_nsrzsxx(a1, a2, a3, a4), text);
        }

        public static string get_zzsnssbbxx(string a1, string a2, string a3, string a4, AnswerText text = AnswerText.Ansi)
        {
            return Take(NativeMethods.get_zzsnssbbxx(a1, a2, a3, a4), text);
        }

        public static string get_fplyxx(string a1, string a2, string a3, string a4, AnswerText text = AnswerText.Ansi)
        {
            return Take(NativeMethods.get_fplyxx(a1, a2, a3, a4), text);
        }

        public static string get_fpjcxx(string a1, string a2, string a3, string a4, AnswerText text = AnswerText.Ansi)
        {
            return Take(NativeMethods.get_fpjcxx(a1, a2, a3, a4), text);
        }

        public static string get_nsrjbxx_ukey(string a1, AnswerText text = AnswerText.Ansi)
        {
            return Take(NativeMethods.get_nsrjbxx_ukey(a1), text);
        }

        public static string get_nsrzsxx_ukey(string a1, string a2, string a3, AnswerText text = AnswerText.Ansi)
        {
            return Take(NativeMethods.get_nsrzsxx_ukey(a1, a2, a3), text);
        }

        public static string get_zzsnssbbxx_ukey(string a1, string a2, string a3, AnswerText text = AnswerText.Ansi)
        {
            return Take(NativeMethods.get_zzsnssbbxx_ukey(a1, a2, a3), text);
        }

        public static string get_fplyxx_ukey(string a1, string a2, string a3, AnswerText text = AnswerText.Ansi)
        {
            return Take(NativeMethods.get_fplyxx_ukey(a1, a2, a3), text);
        }

        public static string get_fpjcxx_ukey(string a1, string a2, string a3, AnswerText text = AnswerText.Ansi)
        {
            return Take(NativeMethods.get_fpjcxx_ukey(a1, a2, a3), text);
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

        // Reads the answer up to its NUL and releases the block, whatever the
        // reading does.
        private static string Take(IntPtr answer, AnswerText text)
        {
            try
            {
                return text == AnswerText.Utf8 ? ReadUtf8(answer) : Marshal.PtrToStringAnsi(answer);
            }
            finally
            {
                NativeMethods.HeapFree(NativeMethods.GetProcessHeap(), 0, answer);
            }
        }

        private static string ReadUtf8(IntPtr answer)
        {
            int length = 0;
            while (Marshal.ReadByte(answer, length) != 0)
            {
                ++length;
            }
            byte[] bytes = new byte[length];
            Marshal.Copy(answer, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }
    }

    /// <summary>Declares the exports as the DLL has them, and the release of their blocks.</summary>
    internal static class NativeMethods
    {
        private const string Library = "tekvo_DLL.dll";

        // The exports are Cdecl: the caller removes the arguments. They return
        // IntPtr, not string, since the marshaller would release a returned
        // string with CoTaskMemFree, but the block belongs to the process
        // heap. Characters the ANSI code page lacks are an error, not a silent
        // '?'.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi, ExactSpelling = true, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        internal static extern IntPtr get_nsrjbxx(string a1, string a2);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi, ExactSpelling = true, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        internal static extern IntPtr get_nsrzsxx(string a1, string a2, string a3, string a4);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi, ExactSpelling = true, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        internal static extern IntPtr get_zzsnssbbxx(string a1, string a2, string a3, string a4);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi, ExactSpelling = true, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        internal static extern IntPtr get_fplyxx(string a1, string a2, string a3, string a4);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi, ExactSpelling = true, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        internal static extern IntPtr get_fpjcxx(string a1, string a2, string a3, string a4);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi, ExactSpelling = true, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        internal static extern IntPtr get_nsrjbxx_ukey(string a1);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi, ExactSpelling = true, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        internal static extern IntPtr get_nsrzsxx_ukey(string a1, string a2, string a3);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi, ExactSpelling = true, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        internal static extern IntPtr get_zzsnssbbxx_ukey(string a1, string a2, string a3);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi, ExactSpelling = true, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        internal static extern IntPtr get_fplyxx_ukey(string a1, string a2, string a3);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi, ExactSpelling = true, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        internal static extern IntPtr get_fpjcxx_ukey(string a1, string a2, string a3);

        // The limit is a uint, since unsigned long is 32 bits on Windows, in
        // both bitnesses.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern uint tekvo_set_wait_limit(uint milliseconds);

        [DllImport("kernel32.dll", ExactSpelling = true)]
        internal static extern IntPtr GetProcessHeap();

        [DllImport("kernel32.dll", ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        internal static extern bool HeapFree(IntPtr heap, uint flags, IntPtr block);
    }
}
