// These are the types of tekvo-dll: the ten query operations of tekvo_DLL.dll
// and its wait limit.
/// <reference types="node" />

/**
 * An Argument is a string (encoded in the ANSI code page of the thread the DLL
 * reads it on), bytes passed as they are, or null or undefined for an empty
 * argument. A string with a NUL character, or bytes with a 0 byte anywhere
 * (the NUL that ends them is added), throws a TypeError before the DLL is
 * called, since the DLL would read the argument only up to it.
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
 * TekvoDll is the loaded DLL. Its plain functions block the calling thread
 * until the tool has ended; each returns the answer read in the ANSI code page
 * of the calling thread, and its <name>_bytes form the answer's bytes.
 */
export interface TekvoDll extends Operations<string>, BytesOperations<Buffer> {
  /** The path the DLL was loaded from, as given to load(). */
  readonly path: string;
  /** @deprecated The bytes forms under their 1.2.0 names: call dll.<name>_bytes. */
  readonly raw: Operations<Buffer>;
  /**
   * The same calls run on a worker thread, and the JavaScript thread goes on
   * meanwhile. While one is pending, process.exit() on the main thread ends
   * the process with TerminateProcess once every 'exit' listener has run, with
   * the same exit code, instead of waiting for the call's tool; the tool runs
   * on. An uncaught exception still waits for the pending calls: a wait limit
   * bounds that. A promise's text is read in the worker thread's code page.
   */
  readonly promises: Operations<Promise<string>> & BytesOperations<Promise<Buffer>> & {
    /** @deprecated The bytes forms under their 1.2.0 names: call dll.promises.<name>_bytes. */
    readonly raw: Operations<Promise<Buffer>>;
  };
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

/** Loads tekvo_DLL.dll (from the DLL search path by default) into this process. */
export function load(path?: string): TekvoDll;
