// These are the types of tekvo-dll: the ten query operations of tekvo_DLL.dll,
// the cause of a call and the wait limit.
/// <reference types="node" />

/**
 * An Argument is a string, bytes passed as they are, or null or undefined for
 * an empty argument. A call whose arguments are all strings or empty goes to
 * the DLL's Unicode entry point (<name>_w), where every character reaches the
 * tool; a call with bytes among its arguments, and every call to a DLL
 * without the Unicode entry points (1.2.0), goes to the narrow export, with
 * its strings encoded in the ANSI code page of the thread that makes the call,
 * and a character that code page lacks throws a RangeError. A string with a
 * NUL character, or bytes with a 0 byte anywhere (the NUL that ends them is
 * added), throws a TypeError, and a string with a lone surrogate a RangeError,
 * before the DLL is called, since the argument would not reach the tool whole.
 */
export type Argument = string | Uint8Array | null | undefined;

/** Operations holds the ten exports, each returning R. */
export interface Operations<R> {
  get_nsrjbxx(a1: Argument, a2: Argument): R;
  get_nsrzsxx(a1: Argument, a2: Argument, a3: Argument, a4: Argument): R;
  get_zzsnssbbxx(a1: Argument, a2: Argument, a3: Argument, a4: Argument): R;
  get_fplyxx(a1: Argument, a2: Argument, a3: Argument, a4: Argument): R;
  get_fpjcxx(a1: Argument, a2: Argument, a3: Argument, a4: Argument): R;
  get_nsrjbxx_ukey(a1: Argument): R;
  get_nsrzsxx_ukey(a1: Argument, a2: Argument, a3: Argument): R;
  get_zzsnssbbxx_ukey(a1: Argument, a2: Argument, a3: Argument): R;
  get_fplyxx_ukey(a1: Argument, a2: Argument, a3: Argument): R;
  get_fpjcxx_ukey(a1: Argument, a2: Argument, a3: Argument): R;
}

/**
 * BytesOperations holds the bytes form of each export, named <name>_bytes: it
 * returns R of the answer's bytes up to its first NUL, as the tool wrote them.
 */
export type BytesOperations<R> = {
  [K in keyof Operations<R> as `${K}_bytes`]: Operations<R>[K];
};

/**
 * Cause is why a call answered as it did, as the DLL records it for the thread
 * that made the call.
 */
export interface Cause {
  /** "answer", "-2", "-3" or "-4", as the call returned; "none" before any call on the thread. */
  status: 'answer' | '-2' | '-3' | '-4' | 'none';
  /** One word: none, answer, tool_missing, result_missing, tool_wait_limit, ... (the header lists them all). */
  cause: string;
  /** The Windows error of the system call that failed, where one did. */
  system_error?: number;
  /** The tool's exit code, where it ended by itself. */
  tool_exit_code?: number;
  /** The call's working directory. */
  directory?: string;
  /** The time of the whole call, in milliseconds. */
  elapsed_ms?: number;
}

/** WithCause is an answer with the cause of its call. */
export interface WithCause<A> {
  answer: A;
  cause: Cause;
}

/**
 * TekvoDll is the loaded DLL. Its plain functions block the calling thread
 * until the tool has ended; each returns the answer read in the ANSI code page
 * of the calling thread, and its <name>_bytes form the answer's bytes.
 */
export interface TekvoDll extends Operations<string>, BytesOperations<Buffer> {
  /** The path the DLL was loaded from: as given to load(), or the package's own DLL for process.arch. */
  readonly path: string;
  /** @deprecated The bytes forms under their 1.2.0 names: call dll.<name>_bytes. */
  readonly raw: Operations<Buffer>;
  /**
   * The same calls run on one of the package's call threads (worker_threads
   * Workers, CALL_THREADS at most, none of libuv's thread pool), and the
   * JavaScript thread goes on meanwhile. A promise's text is read in the call
   * thread's ANSI code page. Calls wait in a queue: one at a time in each
   * working directory, in the order they were made. A call is made in the
   * directory that is current when its promise is made; where process.chdir()
   * has changed it by the time the call begins, the promise rejects with an
   * Error of code 'TEKVO_DIRECTORY_CHANGED' and the DLL is not called. While a
   * call runs, process.exit() on the main thread ends the process with
   * TerminateProcess once every 'exit' listener has run, with the same exit
   * code, instead of waiting for the call's tool; the tool runs on. An
   * uncaught exception still waits for the running calls: a wait limit bounds
   * that.
   */
  readonly promises: Operations<Promise<string>> & BytesOperations<Promise<Buffer>> & {
    /** @deprecated The bytes forms under their 1.2.0 names: call dll.promises.<name>_bytes. */
    readonly raw: Operations<Promise<Buffer>>;
    /**
     * The same promises, each settling with the answer and the cause of its
     * call, asked on the call's thread right after it. They reject with an
     * Error, and call nothing, where the DLL has no tekvo_last_cause (1.2.0).
     */
    readonly withCause: Operations<Promise<WithCause<string>>> & BytesOperations<Promise<WithCause<Buffer>>>;
  };
  /**
   * Returns the cause of the last call that the JavaScript thread made, with
   * {status: "none", cause: "none"} before its first. A promise's call is made
   * on another thread: dll.promises.withCause gives its cause. Throws an Error
   * where the DLL has no tekvo_last_cause (1.2.0).
   */
  lastCause(): Cause;
  /**
   * Sets the longest a call waits, in milliseconds (a whole number from 0 to
   * 4294967295), for the whole process and for the calls that begin after it,
   * and returns the limit that was in force. 0 means no limit, the default.
   * With a limit, a call that does not get its turn in its working directory,
   * or whose tool does not end, within the limit answers {"code": "-4"}; a tool
   * that did not end in time is ended. Any other value throws a TypeError or
   * RangeError before the DLL is called.
   */
  setWaitLimit(milliseconds: number): number;
}

/** OPERATIONS lists each export and its number of arguments. */
export const OPERATIONS: ReadonlyArray<readonly [keyof Operations<unknown>, number]>;

/** The number of call threads, and so of promises' calls that run at once, each in a directory of its own: 4. */
export const CALL_THREADS: number;

/**
 * Loads tekvo_DLL.dll into this process: by default the package's own,
 * win32-ia32\tekvo_DLL.dll or win32-x64\tekvo_DLL.dll beside index.js, as
 * process.arch is (an Error names the file where it is missing); else the
 * file at `path` (a bare name is looked for on the DLL search path).
 */
export function load(path?: string): TekvoDll;
