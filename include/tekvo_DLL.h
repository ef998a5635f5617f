/*
 * tekvo_DLL.h declares the ten query operations of tekvo_DLL.dll for C and C++
 * hosts.
 *
 * Every call starts the export tool .\tekvo_exp_cmd.exe, hidden, in the host's
 * current working directory, with the operation's name and the arguments;
 * waits until the tool has ended; takes the last non-empty line before the
 * first empty line of .\data\temp.log; deletes that file; and returns the line.
 *
 * Arguments: each is a NUL-terminated string in the calling thread's ANSI code
 * page (CP_THREAD_ACP). A null pointer counts as an empty argument and is never
 * read; so does any pointer value below 0x10000. Each argument reaches the tool
 * as exactly one command-line argument, whatever it contains. The library
 * passes them on as they are and interprets nothing: what they mean is the
 * tool's. A command line longer than Windows takes (32,767 UTF-16 units: the
 * tool's full path in quotes, a blank, the operation word and the arguments)
 * is not started, as when the tool cannot be started.
 *
 * Result: a call never returns null. It returns a new NUL-terminated block that
 * belongs to the caller; the library never touches it again. It holds the
 * answer line's bytes as the tool wrote them, with no code-page conversion; a
 * NUL byte in the line ends the text the host sees, and the block ends there
 * too (none of the line's bytes from its first NUL on is kept, so a line of
 * NULs costs no memory). Release it with
 *     HeapFree(GetProcessHeap(), 0, p);
 * (not free(), not delete[]: the block comes from the process's default heap).
 * In place of an answer a call may return one of these status texts:
 *     {"code": "-2"}   the result file could not be opened (also when the
 *                      tool could not be started and left no file)
 *     {"code": "-3"}   the result file held no answer line
 *     {"code": "-4"}   only with a wait limit (tekvo_set_wait_limit): the
 *                      call did not get its turn, or its tool did not end,
 *                      or its result file was not read, within the limit
 * Each comes with a notice on standard output, in GBK, ending in CR LF:
 * "文件打开失败！" with -2, "数据为空" with -3, "等待超时" with -4. Nothing
 * else is written there. A call writes its notice after it has given up its
 * working directory's turn: a host whose standard output blocks (a pipe that
 * nobody reads, a console paused by a selection) blocks in the notice only the
 * thread that made the call, as its own writes would, never another call. A status text that the tool itself wrote as its
 * answer is passed on as it is, with no notice.
 * Out of memory: a call that cannot grow the block while it reads an answer
 * returns the last complete line it had read, or {"code": "-3"}; one whose
 * status text's block cannot be allocated returns a one-byte block holding the
 * empty text, released the same way; if not even that byte can be allocated,
 * the process is ended (a call never returns null).
 *
 * Blocking: a call returns only after the tool has ended; by default there is
 * no time-out (see tekvo_set_wait_limit). When the tool cannot be started, the
 * call returns at once: the shell is asked to show no message and no security
 * prompt of its own, so a host without a person at the screen (a service) is
 * not left waiting on a dialog of the shell's. The one prompt it cannot leave
 * out is the elevation prompt of a tool whose manifest asks for administrator
 * rights: the start waits for its answer, where nobody can give it (a
 * service), for ever, and no wait limit bounds that wait.
 *
 * Working directory: a call reads the current directory once, when it
 * begins; the tool is started there, by its full path (by the directory's
 * short 8.3 path where its full path would reach MAX_PATH, 260 characters:
 * in a directory of 242 characters or more), and the result file
 * is read and deleted there, even if the host changes its current directory
 * while the call runs. Only the file that the call read is deleted: a file
 * that another writer put in its place meanwhile stays. Only a file on disk is read as data\temp.log: a
 * directory, a pipe or a device of that name answers {"code": "-2"} at once.
 *
 * One call at a time per working directory and per data folder: calls share
 * the result file .\data\temp.log, so each call holds a lock that belongs to
 * its working directory and then one that belongs to its data\ folder, from
 * composing the tool's parameters to the returned block. Calls that overlap
 * in one directory, from threads of one host or from hosts in other
 * processes, are served one after the other, each with its own answer, and so
 * are calls in directories whose data\ is one folder (a junction or a
 * symbolic link leads there); other calls run side by side. The data
 * folder's lock follows the folder's final path, or, before the tool makes
 * it, the directory's final path and "data". A tool that never ends keeps
 * every later call in its directory, and in every directory that shares its
 * data folder, waiting, unless a wait limit is set. A lock left behind by a
 * thread or process that ended during a call is taken over by the next call;
 * the ended call's tool may still be running, and the result file it writes
 * then answers a later call whose tool writes none. (The locks reach hosts in
 * other sessions, a service and a desktop program, where the security of the
 * host that made them first lets the other open them. A host with version
 * 1.2.0 of the DLL takes the directory's lock only: it does not wait for
 * calls in other directories whose data\ leads to its data folder.)
 *
 * Loading: when it is loaded the DLL keeps a duplicate of the standard output
 * handle for the notices, and closes it when it is unloaded; it keeps nothing
 * between calls, so a host may load and unload it as often as it likes, but
 * never while another of its threads is inside a call (the code that call
 * runs would be unmapped). It needs Windows 7 or later, and no runtime besides
 * KERNEL32, SHELL32 and msvcrt.
 *
 * docs/failure-behaviour.md tells what each fault gives (the tool missing or
 * failing, the result file missing, empty, locked or odd, no memory, no
 * standard output, ...).
 *
 * Lasting side effects: once a call has started the tool, the host process
 * runs in the realtime priority class where it may have it (where it holds
 * the privilege to raise its base priority, as an elevated administrator's
 * process does), else in the high priority class, which Windows gives in its
 * place; and the calling thread runs at time-critical priority, for the rest
 * of the process's life. The library never undoes this.
 */
#ifndef TEKVO_DLL_H
#define TEKVO_DLL_H

#if defined(_WIN32)
#  if defined(TEKVO_DLL_BUILD)
/*   The DLL's .def file names the exports and their ordinals, so the build
 *   needs no __declspec(dllexport). */
#    define TEKVO_API
#  else
#    define TEKVO_API __declspec(dllimport)
#  endif
#  define TEKVO_CALL __cdecl
#  define TEKVO_STDCALL __stdcall
#else
#  define TEKVO_API
#  define TEKVO_CALL
#  define TEKVO_STDCALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Ordinals 1 to 10 follow the alphabetical order of the names. */
TEKVO_API char* TEKVO_CALL get_fpjcxx(const char* a1, const char* a2, const char* a3, const char* a4);
TEKVO_API char* TEKVO_CALL get_fpjcxx_ukey(const char* a1, const char* a2, const char* a3);
TEKVO_API char* TEKVO_CALL get_fplyxx(const char* a1, const char* a2, const char* a3, const char* a4);
TEKVO_API char* TEKVO_CALL get_fplyxx_ukey(const char* a1, const char* a2, const char* a3);
TEKVO_API char* TEKVO_CALL get_nsrjbxx(const char* a1, const char* a2);
TEKVO_API char* TEKVO_CALL get_nsrjbxx_ukey(const char* a1);
TEKVO_API char* TEKVO_CALL get_nsrzsxx(const char* a1, const char* a2, const char* a3, const char* a4);
TEKVO_API char* TEKVO_CALL get_nsrzsxx_ukey(const char* a1, const char* a2, const char* a3);
TEKVO_API char* TEKVO_CALL get_zzsnssbbxx(const char* a1, const char* a2, const char* a3, const char* a4);
TEKVO_API char* TEKVO_CALL get_zzsnssbbxx_ukey(const char* a1, const char* a2, const char* a3);

/* These are the same ten as stdcall functions (the callee removes the
 * arguments), for hosts that can call nothing else: VBA and VB6, PowerBuilder,
 * 易语言. Each takes the same arguments and behaves in every respect as the export
 * whose name it carries. They are exported undecorated, at ordinals 11 to 20 in
 * the order above; in the 64-bit DLL, which has one calling convention, both
 * names reach the same code. */
TEKVO_API char* TEKVO_STDCALL get_fpjcxx_stdcall(const char* a1, const char* a2, const char* a3, const char* a4);
TEKVO_API char* TEKVO_STDCALL get_fpjcxx_ukey_stdcall(const char* a1, const char* a2, const char* a3);
TEKVO_API char* TEKVO_STDCALL get_fplyxx_stdcall(const char* a1, const char* a2, const char* a3, const char* a4);
TEKVO_API char* TEKVO_STDCALL get_fplyxx_ukey_stdcall(const char* a1, const char* a2, const char* a3);
TEKVO_API char* TEKVO_STDCALL get_nsrjbxx_stdcall(const char* a1, const char* a2);
TEKVO_API char* TEKVO_STDCALL get_nsrjbxx_ukey_stdcall(const char* a1);
TEKVO_API char* TEKVO_STDCALL get_nsrzsxx_stdcall(const char* a1, const char* a2, const char* a3, const char* a4);
TEKVO_API char* TEKVO_STDCALL get_nsrzsxx_ukey_stdcall(const char* a1, const char* a2, const char* a3);
TEKVO_API char* TEKVO_STDCALL get_zzsnssbbxx_stdcall(const char* a1, const char* a2, const char* a3, const char* a4);
TEKVO_API char* TEKVO_STDCALL get_zzsnssbbxx_ukey_stdcall(const char* a1, const char* a2, const char* a3);

/* Sets the longest a call waits, in milliseconds, for the whole process, for
 * the calls that begin after it; returns the limit that was in force. 0 means
 * no limit, which is the default: a host that never calls it sees no change.
 * With a limit, a call keeps one deadline, that long after it began, for
 * its three waits together: for its turn in its working directory, for the
 * tool to end, and for the reading of the result file. The limit does not
 * bound the start of the tool (ShellExecuteExW, which waits for an elevation
 * prompt to be answered where the tool's manifest asks for one: only a tool
 * whose manifest asks for asInvoker, or has none, is never held there), nor
 * the up to 2 seconds given to an ended tool to be gone, nor the write of the
 * notice (see docs/failure-behaviour.md). A host that wants its tool to have
 * N ms sets at least N plus the longest it expects to wait for its turn.
 *   - When the call does not get its turn in time, or gets it only when the
 *     limit has passed, nothing is started and data\temp.log is left alone
 *     (it belongs to the call whose turn it is); the call returns
 *     {"code": "-4"} with its notice.
 *   - When the tool has not ended in time, the call ends the tool together
 *     with the processes it started (a job object; where Windows cannot put
 *     the tool in one, as Windows 7 cannot for a host that runs in a job
 *     itself, the tool's process only) and waits up to 2 seconds for them to
 *     be gone. It then deletes data\temp.log if the tool left one (half an
 *     answer reaches neither this call nor the next) and returns
 *     {"code": "-4"} with its notice. A tool still not gone after those 2
 *     seconds (stuck in a driver call) gives {"code": "-4"} too and the
 *     directory's lock is released, but data\temp.log is left alone, since
 *     the tool may still write it. A process that the tool starts in the
 *     instant before it is put in the job is not ended; a tool that ends by
 *     itself keeps the processes it started.
 *   - When the result file is still being read as the limit passes (a huge
 *     file), the call reads no further, deletes it, and returns
 *     {"code": "-4"} with its notice.
 * It is safe to call from any thread at any time. It is exported at ordinal
 * 21; its stdcall twin, tekvo_set_wait_limit_stdcall, is ordinal 22. */
TEKVO_API unsigned long TEKVO_CALL tekvo_set_wait_limit(unsigned long milliseconds);
TEKVO_API unsigned long TEKVO_STDCALL tekvo_set_wait_limit_stdcall(unsigned long milliseconds);

#ifdef __cplusplus
}
#endif

#endif /* TEKVO_DLL_H */
