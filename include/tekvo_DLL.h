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
 * page (CP_THREAD_ACP); for the _w family below, a NUL-terminated UTF-16
 * string. A null pointer counts as an empty argument and is never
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
 * between calls (the wait limit lives in the process's environment, not in
 * the DLL: see tekvo_set_wait_limit), so a host may load and unload it as
 * often as it likes, but never while another of its threads is inside a call
 * (the code that call runs would be unmapped). It needs Windows 7 or later,
 * and no runtime besides KERNEL32, SHELL32 and msvcrt.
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
/*   wchar_t, for the _w family, in C as well. */
#  include <stddef.h>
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

#if defined(_WIN32)
/* The same ten with UTF-16 arguments (wchar_t, as the W functions of Windows
 * take them), for hosts whose strings are UTF-16: C# and Java strings, VB and
 * VBA strings (StrPtr), Delphi's WideString and string, Node, Python's str,
 * the wide strings of C and C++. The bindings of C#, Java, Python, Node,
 * Pascal, VBA and VB6 call them by default, and PowerBuilder 10 and later declares their
 * stdcall twins, so that no code page stands between such a host's text and
 * the tool.
 * Each hands the tool the same operation word as the export of its name
 * without "_w" (the tool cannot tell the two calls apart) and answers as it
 * does, in every respect: the answer's bytes are the tool's, with no
 * conversion. The arguments reach the tool as they are, with no code page in
 * between, so any character does, also one that the calling thread's ANSI
 * code page lacks (a narrow call would give the tool "?" in its place). A null
 * pointer or one below 0x10000 is an empty argument, and a command line past
 * 32,767 UTF-16 units is not started, as for the narrow exports. Use them
 * wherever the host holds its text as UTF-16; use the narrow exports for text
 * that is already in the calling thread's ANSI code page (CP_THREAD_ACP). They
 * are exported at ordinals 25 to 34 in the order above, their stdcall twins
 * <name>_w_stdcall (for the hosts that can call nothing else, as above) at 35
 * to 44. */
TEKVO_API char* TEKVO_CALL get_fpjcxx_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3, const wchar_t* a4);
TEKVO_API char* TEKVO_CALL get_fpjcxx_ukey_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3);
TEKVO_API char* TEKVO_CALL get_fplyxx_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3, const wchar_t* a4);
TEKVO_API char* TEKVO_CALL get_fplyxx_ukey_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3);
TEKVO_API char* TEKVO_CALL get_nsrjbxx_w(const wchar_t* a1, const wchar_t* a2);
TEKVO_API char* TEKVO_CALL get_nsrjbxx_ukey_w(const wchar_t* a1);
TEKVO_API char* TEKVO_CALL get_nsrzsxx_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3, const wchar_t* a4);
TEKVO_API char* TEKVO_CALL get_nsrzsxx_ukey_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3);
TEKVO_API char* TEKVO_CALL get_zzsnssbbxx_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3,
                                            const wchar_t* a4);
TEKVO_API char* TEKVO_CALL get_zzsnssbbxx_ukey_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3);

TEKVO_API char* TEKVO_STDCALL get_fpjcxx_w_stdcall(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3,
                                                   const wchar_t* a4);
TEKVO_API char* TEKVO_STDCALL get_fpjcxx_ukey_w_stdcall(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3);
TEKVO_API char* TEKVO_STDCALL get_fplyxx_w_stdcall(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3,
                                                   const wchar_t* a4);
TEKVO_API char* TEKVO_STDCALL get_fplyxx_ukey_w_stdcall(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3);
TEKVO_API char* TEKVO_STDCALL get_nsrjbxx_w_stdcall(const wchar_t* a1, const wchar_t* a2);
TEKVO_API char* TEKVO_STDCALL get_nsrjbxx_ukey_w_stdcall(const wchar_t* a1);
TEKVO_API char* TEKVO_STDCALL get_nsrzsxx_w_stdcall(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3,
                                                    const wchar_t* a4);
TEKVO_API char* TEKVO_STDCALL get_nsrzsxx_ukey_w_stdcall(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3);
TEKVO_API char* TEKVO_STDCALL get_zzsnssbbxx_w_stdcall(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3,
                                                       const wchar_t* a4);
TEKVO_API char* TEKVO_STDCALL get_zzsnssbbxx_ukey_w_stdcall(const wchar_t* a1, const wchar_t* a2,
                                                            const wchar_t* a3);
#endif

/* Sets the longest a call waits, in milliseconds, for the whole process, for
 * the calls that begin after it; returns the limit that was in force. 0 means
 * no limit, which is the default: a host that never calls it, and whose
 * environment holds no TEKVO_DLL_WAIT_LIMIT, sees no change.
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
 * The limit lives in the process's environment, as the variable
 * TEKVO_DLL_WAIT_LIMIT in decimal milliseconds: this function writes it
 * (SetEnvironmentVariableW; a C runtime's copy of the environment, as getenv
 * reads it, is not updated), and each call reads it as it begins. So the
 * limit outlives an unload of the DLL (a host that loads the DLL for each call
 * keeps it), holds for every copy of the DLL in the process, and a host
 * started with the variable set (by a support engineer, say) has that limit
 * before it sets one; a host that sets the variable itself sets the limit of
 * its next calls. The value is decimal digits, blanks and tabs around them
 * allowed, from 0 to 4294967295; any other value (empty, a sign, a unit, a
 * fraction, hexadecimal, a larger number) means no limit, and this function
 * then returns 0 for it. The processes the host starts after a set inherit the
 * variable, and with it the limit, the export tool among them.
 * It is safe to call from any thread at any time; sets made at once follow one
 * another, each returning the limit that the one before it set. It is
 * exported at ordinal 21; its stdcall twin, tekvo_set_wait_limit_stdcall, is
 * ordinal 22. */
TEKVO_API unsigned long TEKVO_CALL tekvo_set_wait_limit(unsigned long milliseconds);
TEKVO_API unsigned long TEKVO_STDCALL tekvo_set_wait_limit_stdcall(unsigned long milliseconds);

/* Returns why the calling thread's last call answered as it did, as one line
 * of JSON in ASCII (anything else written as \uXXXX of its UTF-16), in a new
 * NUL-terminated block that belongs to the caller, released like an answer
 * with HeapFree(GetProcessHeap(), 0, p); never null. For example:
 *     {"status": "-2", "cause": "tool_missing", "system_error": 2,
 *      "directory": "C:\\ERP\\bin", "elapsed_ms": 3}
 * (on one line). "status" is "answer", "-2", "-3" or "-4", as the call
 * returned; "cause" is one word of the list below; "system_error" is the
 * Windows error of the system call that failed, where one did (of
 * ShellExecuteExW for the tool, of CreateFileW for data\temp.log);
 * "tool_exit_code" is the tool's exit code where it ended by itself;
 * "directory" is the call's working directory (its first 1,024 characters
 * and "..." when it is longer); "elapsed_ms" is the time of the whole call.
 * Before any call on the thread it returns
 *     {"status": "none", "cause": "none"}
 * Each thread sees its own last call. The records of 64 threads are kept, in
 * the DLL's own memory (no TLS slot, no handle, nothing after an unload): a
 * host that calls from more threads may find a thread's record given way to
 * another's, and that thread then sees "none" until its next call; Windows
 * reuses an ended thread's id, so a new thread may see an ended thread's
 * record before its own first call. A call that failed also sends its notice
 * and this line as a debug string (OutputDebugStringW), which a debugger's
 * output window or DebugView shows. A -2 call whose tool did not start gives
 * the start's cause; tool_missing and result_missing become
 * directory_unreadable when the working directory no longer opens. The
 * causes, each with its status:
 * TEKVO_CAUSES_BEGIN
 *   none                   none: no call on this thread yet
 *   answer                 answer: the tool's answer line (also a status text the tool wrote)
 *   tool_missing           -2: no tekvo_exp_cmd.exe in the working directory (system_error 2 or 3)
 *   tool_blocked           -2: the tool was refused: access denied, security software, a policy (5, 225, 226, 1260, 4551)
 *   tool_not_runnable      -2: the tool is not a program this Windows runs: damaged, the wrong bitness or machine (193, 216, 11, 191, 192, 1392)
 *   tool_needs_elevation   -2: the tool's manifest asks for administrator rights (740; 1223 when declined)
 *   tool_not_started       -2: the tool did not start for another reason (system_error tells which; 8: no memory)
 *   command_line_too_long  -2: the tool's command line would pass 32,767 characters: nothing was started
 *   directory_unreadable   -2: the working directory cannot be read or no longer exists (267 at the start)
 *   directory_too_long     -2: the working directory's path is too long to start the tool in (206)
 *   result_missing         -2: the tool ended but data\temp.log is not there (2, or 3 without data\)
 *   result_not_a_file      -2: data\temp.log is a directory, a pipe or a device (222, 231)
 *   result_held            -2: data\temp.log is held open by a program that shares nothing (32, 33)
 *   result_unreadable      -2: data\temp.log exists but cannot be opened (5: its security; or another error)
 *   result_empty           -3: data\temp.log holds no answer line
 *   read_failed            -3: reading data\temp.log failed (system_error tells why)
 *   out_of_memory          -3: no memory for the answer line
 *   turn_wait_limit        -4: the wait limit passed before the call's turn in its directory
 *   tool_wait_limit        -4: the wait limit passed while the tool ran: the tool was ended
 *   read_wait_limit        -4: the wait limit passed while data\temp.log was read
 * TEKVO_CAUSES_END
 * Trace: when the environment variable TEKVO_DLL_TRACE names a file (a full
 * path is best), every call appends one line of JSON to it: this record with
 * the time (UTC), the process and thread ids, the DLL's version and bitness,
 * the operation, the byte length of each argument and of the answer, and the
 * milliseconds spent waiting for the turn and for the tool; never an
 * argument's or an answer's contents. The variable is read at every call, from
 * the process's environment (SetEnvironmentVariableW turns it on and off). At
 * 16 MiB the file becomes "<name>.1", replacing an older one, and a new file
 * is begun (where it cannot be renamed, as while a reader holds it without
 * sharing deletion, the trace stops there). The calls of every thread and
 * process that write one trace take turns, so that each line is whole; a call
 * that does not get its turn within half a second writes no line. A trace that
 * cannot be written changes no answer and holds up no call.
 * It is exported at ordinal 23; its stdcall twin, tekvo_last_cause_stdcall, is
 * ordinal 24. */
TEKVO_API char* TEKVO_CALL tekvo_last_cause(void);
TEKVO_API char* TEKVO_STDCALL tekvo_last_cause_stdcall(void);

#ifdef __cplusplus
}
#endif

#endif /* TEKVO_DLL_H */
