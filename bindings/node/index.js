'use strict';
// This package brings the ten query operations of tekvo_DLL.dll to Node.js and
// Electron hosts on Windows, over koffi.
//
//     const tekvo = require('tekvo-dll');
//     const dll = tekvo.load();                  // win32-<process.arch>\tekvo_DLL.dll beside the package
//     dll.get_nsrjbxx('91110000600037341L', '2026');                 // string; blocks
//     await dll.promises.get_nsrjbxx('91110000600037341L', '2026');  // on a call thread
//     dll.get_nsrjbxx_bytes(...), dll.promises.get_nsrjbxx_bytes(...)  // the answer's bytes
//     dll.lastCause(), dll.promises.withCause.get_nsrjbxx(...)        // why a call answered as it did
//     dll.setWaitLimit(30000);                                        // calls wait 30 s at most
//
// A call whose arguments are all strings (or empty) goes to the DLL's Unicode
// entry point, <name>_w, where the DLL has one; one with a Buffer or
// Uint8Array goes to the narrow export, and so does every call to a DLL
// without the Unicode entry points, its strings encoded in the ANSI code page
// of the calling thread (CP_THREAD_ACP), which the DLL reads them in. The
// answer is decoded from the calling thread's ANSI code page: the JavaScript
// thread's for the plain functions, the call thread's for the promises. The
// conversions are kernel32's own, so that every code page converts as the DLL
// converts. dll.raw and dll.promises.raw, where 1.2.0 had the bytes forms, are
// deprecated aliases of the <name>_bytes functions.
//
// A promise's call runs on a call thread of this package, a worker_threads
// Worker that makes one call at a time, and not on libuv's thread pool: the
// DLL holds its thread until the tool has ended, and the cause of a call has
// to be asked on the thread that made it. The calls wait in a queue here, so
// that at most one runs in each working directory, where the DLL would serve
// a second one only after the first anyway, and at most CALL_THREADS in all.

const fs = require('node:fs');
const path = require('node:path');
const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');
const koffi = require('koffi');

// OPERATIONS lists each export and its number of arguments.
const OPERATIONS = [
  ['get_nsrjbxx', 2],
  ['get_nsrzsxx', 4],
  ['get_zzsnssbbxx', 4],
  ['get_fplyxx', 4],
  ['get_fpjcxx', 4],
  ['get_nsrjbxx_ukey', 1],
  ['get_nsrzsxx_ukey', 3],
  ['get_zzsnssbbxx_ukey', 3],
  ['get_fplyxx_ukey', 3],
  ['get_fpjcxx_ukey', 3],
];

// The promises' calls run on at most this many call threads at once, each in
// a working directory of its own.
const CALL_THREADS = 4;

const CP_THREAD_ACP = 3;
// CPINFOEXW holds MaxCharSize, DefaultChar[2], LeadByte[12],
// UnicodeDefaultChar, then CodePage at this offset, then CodePageName[260].
const CPINFOEXW_SIZE = 544;
const CPINFOEXW_CODE_PAGE = 20;

// Windows' BOOL is a 4-byte int, which koffi's bool (1 byte) would misread.
const kernel32 = koffi.load('kernel32.dll');
const WideCharToMultiByte = kernel32.func('int __stdcall WideCharToMultiByte(uint32_t CodePage, uint32_t dwFlags, const void *lpWideCharStr, int cchWideChar, void *lpMultiByteStr, int cbMultiByte, const void *lpDefaultChar, void *lpUsedDefaultChar)');
const MultiByteToWideChar = kernel32.func('int __stdcall MultiByteToWideChar(uint32_t CodePage, uint32_t dwFlags, const void *lpMultiByteStr, int cbMultiByte, void *lpWideCharStr, int cchWideChar)');
const GetCPInfoExW = kernel32.func('int __stdcall GetCPInfoExW(uint32_t CodePage, uint32_t dwFlags, void *lpCPInfoEx)');
const GetCurrentDirectoryW = kernel32.func('uint32_t __stdcall GetCurrentDirectoryW(uint32_t nBufferLength, void *lpBuffer)');
const GetProcessHeap = kernel32.func('void *__stdcall GetProcessHeap()');
const HeapFree = kernel32.func('int __stdcall HeapFree(void *hHeap, uint32_t dwFlags, void *lpMem)');
const lstrlenA = kernel32.func('int __stdcall lstrlenA(const void *lpString)');
const GetCurrentProcess = kernel32.func('void *__stdcall GetCurrentProcess()');
const TerminateProcess = kernel32.func('int __stdcall TerminateProcess(void *hProcess, uint32_t uExitCode)');

// Returns the number of the code page that `codePage` stands for on this
// thread.
function codePageNumber(codePage) {
  const info = Buffer.alloc(CPINFOEXW_SIZE);
  return GetCPInfoExW(codePage, 0, info) !== 0 ? info.readUInt32LE(CPINFOEXW_CODE_PAGE) : codePage;
}

// Returns this thread's current directory, as the DLL reads it.
function currentDirectory() {
  let room = 260;
  for (;;) {
    const buffer = Buffer.alloc(room * 2);
    const length = GetCurrentDirectoryW(room, buffer);
    if (length === 0) throw new Error('the current directory cannot be read');
    if (length < room) return buffer.toString('utf16le', 0, length * 2);
    room = length;
  }
}

// Returns what names a directory however it is written: Windows takes a
// path's case as it comes.
function directoryKey(directory) {
  return path.win32.resolve(directory).toLowerCase();
}

// Returns the text of `bytes` in `codePage`. Bytes the code page has no
// character for become what kernel32 makes of them, as in the DLL's own
// conversion.
function decodeText(bytes, codePage) {
  if (bytes.length === 0) return '';
  const units = MultiByteToWideChar(codePage, 0, bytes, bytes.length, null, 0);
  if (units === 0) throw new Error(`cannot convert text from code page ${codePageNumber(codePage)}`);
  const wide = Buffer.allocUnsafe(units * 2);
  MultiByteToWideChar(codePage, 0, bytes, bytes.length, wide, units);
  return wide.toString('utf16le');
}

function kindOf(value) {
  return Object.prototype.toString.call(value).slice(8, -1);
}

// A lone surrogate is half of a character, which no code page and no tool
// can take.
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

// Throws where `value` cannot reach the tool whole: the DLL reads an argument
// up to its first NUL, so the rest would be lost without a word. A NUL at the
// end of bytes is refused too, as in a string, since the NUL that ends the
// argument is added here.
function checkArgument(value, name, position) {
  if (value === null || value === undefined) return;
  if (value instanceof Uint8Array) {
    if (value.includes(0)) throw new TypeError(`${name}(): argument ${position} holds a NUL byte, which would end it`);
    return;
  }
  if (typeof value !== 'string') {
    throw new TypeError(`${name}(): argument ${position} must be a string, a Buffer, a Uint8Array, null or undefined (got ${kindOf(value)})`);
  }
  if (value.includes('\0')) throw new TypeError(`${name}(): argument ${position} holds a NUL character, which would end it`);
  if (LONE_SURROGATE.test(value)) throw new RangeError(`${name}(): argument ${position} holds a lone surrogate, which is no character`);
}

// A cdecl function takes surplus arguments without complaint, so the count is
// checked before anything is called.
function checkArguments(values, count, name) {
  if (values.length !== count) throw new TypeError(`${name}() takes ${count} arguments (${values.length} given)`);
  values.forEach((value, index) => checkArgument(value, name, index + 1));
}

// Returns `value` as the NUL-terminated bytes the narrow export is given, or
// null for an empty argument. A string must come back unchanged from its bytes
// in this thread's code page: a character the code page lacks would otherwise
// reach the tool as another one.
function encodeNarrow(value, name, position) {
  if (value === null || value === undefined) return null;
  if (value instanceof Uint8Array) {
    const bytes = Buffer.alloc(value.length + 1);
    bytes.set(value);
    return bytes;
  }
  const wide = Buffer.from(value + '\0', 'utf16le');
  const size = WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, null, 0, null, null);
  if (size === 0) throw new Error(`${name}(): cannot convert argument ${position} to code page ${codePageNumber(CP_THREAD_ACP)}`);
  const bytes = Buffer.alloc(size);
  WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, bytes, size, null, null);
  if (decodeText(bytes.subarray(0, size - 1), CP_THREAD_ACP) !== value) {
    throw new RangeError(`${name}(): argument ${position} has characters that code page ${codePageNumber(CP_THREAD_ACP)} lacks`);
  }
  return bytes;
}

// Returns a copy of the block's bytes up to their NUL, and releases the
// block, whatever the copying does.
function takeBlock(block) {
  try {
    const length = lstrlenA(block);
    return length === 0 ? Buffer.alloc(0) : Buffer.from(koffi.decode(block, 'uint8_t', length));
  } finally {
    HeapFree(GetProcessHeap(), 0, block);
  }
}

// Returns the function that `declare` declares, or null where the DLL does
// not export it (tekvo_DLL.dll 1.2.0 has neither the Unicode entry points nor
// tekvo_last_cause).
function optionalFunction(declare) {
  try {
    return declare();
  } catch {
    return null;
  }
}

// Returns the DLL's exports as this thread calls them.
function bindLibrary(file) {
  const library = koffi.load(file);
  const queries = new Map();
  for (const [name, count] of OPERATIONS) {
    // The exports return void *, not char *, since koffi would copy the text
    // and drop the pointer, and the block could never be released.
    const parameters = (type) => Array.from({ length: count }, (_, index) => `${type} a${index + 1}`).join(', ');
    queries.set(name, {
      narrow: library.func(`void *__cdecl ${name}(${parameters('const char *')})`),
      wide: optionalFunction(() => library.func(`void *__cdecl ${name}_w(${parameters('const char16_t *')})`)),
    });
  }
  return {
    queries,
    hasWide: [...queries.values()].every((query) => query.wide !== null),
    lastCause: optionalFunction(() => library.func('void * __cdecl tekvo_last_cause()')),
    setWaitLimit: library.func('uint32_t __cdecl tekvo_set_wait_limit(uint32_t milliseconds)'),
  };
}

// True where the call goes to the Unicode entry point: bytes are bytes, and
// only the narrow export takes them as they are.
function takesWide(bound, values) {
  return bound.hasWide && values.every((value) => !(value instanceof Uint8Array));
}

// Makes the call on this thread, its arguments checked already, and returns
// the answer's bytes and, where `withCause` is set and the DLL has
// tekvo_last_cause, the record of the call's cause.
function callOnThisThread(bound, name, values, withCause) {
  const query = bound.queries.get(name);
  const wide = takesWide(bound, values);
  // koffi passes a string to the Unicode entry point as UTF-16 with its NUL.
  const encoded = values.map((value, index) => (wide ? value ?? null : encodeNarrow(value, name, index + 1)));
  const answer = takeBlock((wide ? query.wide : query.narrow)(...encoded));
  const cause = withCause && bound.lastCause !== null ? causeText(bound) : null;
  return { answer, cause };
}

// Returns the record of the cause of the last call made on this thread, one
// line of ASCII JSON.
function causeText(bound) {
  return takeBlock(bound.lastCause()).toString('latin1');
}

// A call thread runs this: it makes each call it is given, one at a time, in
// its own ANSI code page, fetches the call's cause right after it, and hands
// back the answer's bytes with the number of its code page, asked once.
const CALL_THREAD = 'tekvo-dll call thread';
function serveCalls() {
  const codePage = codePageNumber(CP_THREAD_ACP);
  const libraries = new Map();
  parentPort.on('message', ({ file, name, values, directory }) => {
    try {
      // The DLL reads the current directory, which process.chdir() changes
      // for every thread, so a promise made in another one is refused.
      const current = currentDirectory();
      if (directoryKey(current) !== directoryKey(directory)) {
        const error = new Error(`${name}(): the current directory changed from ${directory} to ${current} after the promise was made; the call was not made`);
        error.code = 'TEKVO_DIRECTORY_CHANGED';
        throw error;
      }
      if (!libraries.has(file)) libraries.set(file, bindLibrary(file));
      const { answer, cause } = callOnThisThread(libraries.get(file), name, values, true);
      parentPort.postMessage({ answer, cause, codePage });
    } catch (error) {
      parentPort.postMessage({ error: { type: error.constructor.name, message: error.message, code: error.code } });
    }
  });
}

// The error a call thread reported, as it was thrown there.
function errorFrom({ type, message, code }) {
  const Type = { TypeError, RangeError }[type] || Error;
  const error = new Type(message);
  if (code !== undefined) error.code = code;
  return error;
}

// The promises' calls: waiting holds the calls that wait, by working
// directory in the order they came; running the directories with a call on a
// call thread; idleThreads the call threads that wait for work.
const waiting = new Map();
const running = new Set();
const idleThreads = [];
let busyThreads = 0;

function startCallThread() {
  const thread = new Worker(__filename, { workerData: CALL_THREAD });
  thread.on('message', (reply) => finishCall(thread, reply.error ? { error: errorFrom(reply.error) } : reply));
  thread.on('error', (error) => finishCall(thread, { error }, true));
  thread.on('exit', () => {
    const index = idleThreads.indexOf(thread);
    if (index >= 0) idleThreads.splice(index, 1);
    finishCall(thread, { error: new Error('the call thread ended before its call did') }, true);
  });
  return thread;
}

// Starts the calls that may run now: the first waiting call of each directory
// without a running call, while a call thread is free.
function startWaitingCalls() {
  for (const [key, calls] of waiting) {
    if (busyThreads >= CALL_THREADS) return;
    if (running.has(key)) continue;
    const call = calls.shift();
    if (calls.length === 0) waiting.delete(key);
    running.add(key);
    busyThreads += 1;
    const thread = idleThreads.pop() || startCallThread();
    thread.call = call;
    // A thread with a call keeps the process alive, as a pending call of the
    // thread pool would; an idle one does not.
    thread.ref();
    thread.postMessage(call.message);
  }
}

// Settles the call of `thread`; a thread that `ended` takes no more calls.
function finishCall(thread, reply, ended = false) {
  const { call } = thread;
  if (!call) return;
  thread.call = null;
  running.delete(call.key);
  busyThreads -= 1;
  if (reply.error) call.reject(reply.error);
  else call.resolve(reply);
  if (!ended) {
    thread.unref();
    idleThreads.push(thread);
  }
  startWaitingCalls();
}

// Returns a promise of the call's reply from a call thread. The call takes
// the directory current now, and waits behind the calls made before it there.
// It starts no sooner than the code that made it has run to its end, so that
// a process.chdir() right after it is always seen.
function callOnCallThread(file, name, values) {
  const directory = process.cwd();
  const key = directoryKey(directory);
  return new Promise((resolve, reject) => {
    const call = { key, message: { file, name, values, directory }, resolve, reject };
    if (!waiting.has(key)) waiting.set(key, []);
    waiting.get(key).push(call);
    queueMicrotask(startWaitingCalls);
  });
}

// Node's exit waits for its threads to finish the work they were given, so
// process.exit() would wait for every promise's call still running, for ever
// for a tool that never ends. While one runs, the process is ended here
// instead, once every 'exit' listener has run and with the code process.exit()
// gives. Node's own exit runs no JavaScript and no event loop after this
// point, so nothing written to process.stdout or process.stderr is lost that
// it would have delivered; what is skipped are the files Node writes last,
// such as NODE_V8_COVERAGE's. TerminateProcess and not ExitProcess: the other
// threads are stopped wherever they are, and a DLL's detach code that wanted a
// lock one of them held would wait for ever. A worker thread's process.exit()
// ends only that thread and is left alone, and so is Electron, whose exit is
// its own.
function endProcessWithoutWaitingForCalls() {
  const reallyExit = process.reallyExit;
  process.reallyExit = function (code) {
    if (busyThreads > 0) TerminateProcess(GetCurrentProcess(), code >>> 0);
    return reallyExit.call(this, code);
  };
}

function named(name, call) {
  Object.defineProperty(call, 'name', { value: name });
  return call;
}

// Checks that the wait limit is one the DLL takes: an unsigned long, 32 bits
// on Windows.
function checkWaitLimit(values) {
  if (values.length !== 1) throw new TypeError(`setWaitLimit() takes 1 arguments (${values.length} given)`);
  const [milliseconds] = values;
  if (typeof milliseconds !== 'number') {
    throw new TypeError(`setWaitLimit(): the limit must be a number (got ${kindOf(milliseconds)})`);
  }
  if (!Number.isInteger(milliseconds) || milliseconds < 0 || milliseconds > 0xffffffff) {
    throw new RangeError(`setWaitLimit(): the limit must be a whole number of milliseconds from 0 to 4294967295 (got ${milliseconds})`);
  }
  return milliseconds;
}

// Returns the DLL this package carries for the process's architecture,
// win32-ia32\tekvo_DLL.dll or win32-x64\tekvo_DLL.dll beside index.js, or
// throws where there is none.
function packagedLibrary() {
  const file = path.join(__dirname, `win32-${process.arch}`, 'tekvo_DLL.dll');
  if (!fs.existsSync(file)) {
    throw new Error(`tekvo-dll: there is no DLL for this process (process.arch ${process.arch}): ${file} does not exist. `
      + 'The package carries win32-ia32\\tekvo_DLL.dll for 32-bit Node and win32-x64\\tekvo_DLL.dll for 64-bit Node; '
      + 'load(path) loads another.');
  }
  return file;
}

function load(file = packagedLibrary()) {
  const bound = bindLibrary(file);
  // The call threads load the DLL by the same name, which finds the module
  // loaded here, whatever the current directory is then.
  const threadFile = /[\\/]/.test(file) ? path.resolve(file) : file;
  const dll = { path: file, raw: {}, promises: { raw: {}, withCause: {} } };
  const noCause = () => new Error(`${file} has no tekvo_last_cause: the cause of a call needs tekvo_DLL.dll 1.3.0 or later`);

  for (const [name, count] of OPERATIONS) {
    const onThisThread = (values) => {
      checkArguments(values, count, name);
      return callOnThisThread(bound, name, values, false).answer;
    };
    // Settles with the answer and its cause; an argument that is refused
    // rejects it before anything is called.
    const onCallThread = async (values, withCause) => {
      checkArguments(values, count, name);
      if (withCause && bound.lastCause === null) throw noCause();
      const { answer, cause, codePage } = await callOnCallThread(threadFile, name, values);
      return { answer: Buffer.from(answer.buffer, answer.byteOffset, answer.byteLength), cause, codePage };
    };
    const textOf = ({ answer, codePage }) => decodeText(answer, codePage);
    const withCauseOf = (answer, { cause }) => ({ answer, cause: JSON.parse(cause) });

    const bytes = (...values) => onThisThread(values);
    const bytesOnCallThread = async (...values) => (await onCallThread(values, false)).answer;
    dll[name] = named(name, (...values) => decodeText(onThisThread(values), CP_THREAD_ACP));
    dll[`${name}_bytes`] = named(`${name}_bytes`, bytes);
    dll.promises[name] = named(name, async (...values) => textOf(await onCallThread(values, false)));
    dll.promises[`${name}_bytes`] = named(`${name}_bytes`, bytesOnCallThread);
    dll.promises.withCause[name] = named(name, async (...values) => {
      const reply = await onCallThread(values, true);
      return withCauseOf(textOf(reply), reply);
    });
    dll.promises.withCause[`${name}_bytes`] = named(`${name}_bytes`, async (...values) => {
      const reply = await onCallThread(values, true);
      return withCauseOf(reply.answer, reply);
    });
    // These are the names of the bytes forms in 1.2.0, deprecated.
    dll.raw[name] = named(name, (...values) => bytes(...values));
    dll.promises.raw[name] = named(name, (...values) => bytesOnCallThread(...values));
  }
  // Returns the cause of the last call made on the JavaScript thread.
  dll.lastCause = named('lastCause', (...values) => {
    if (values.length !== 0) throw new TypeError(`lastCause() takes 0 arguments (${values.length} given)`);
    if (bound.lastCause === null) throw noCause();
    return JSON.parse(causeText(bound));
  });
  // Sets the longest a call waits, in milliseconds, for the whole process and
  // for the calls that begin after it, and returns the limit that was in
  // force. 0 means no limit, the default. With a limit, a call that does not
  // get its turn in its working directory, or whose tool does not end, within
  // the limit answers {"code": "-4"}; a tool that did not end in time is
  // ended. It returns at once, so it has no promise of its own.
  dll.setWaitLimit = named('setWaitLimit', (...values) => bound.setWaitLimit(checkWaitLimit(values)));
  return dll;
}

if (!isMainThread && workerData === CALL_THREAD) {
  serveCalls();
} else if (isMainThread && !process.versions.electron) {
  endProcessWithoutWaitingForCalls();
}

module.exports = { load, OPERATIONS, CALL_THREADS };
