'use strict';
// This package brings the ten query operations of tekvo_DLL.dll to Node.js and
// Electron hosts on Windows, over koffi.
//
//     const tekvo = require('tekvo-dll');
//     const dll = tekvo.load('C:\\path\\to\\tekvo_DLL.dll');
//     dll.get_nsrjbxx('91110000600037341L', '2026');                 // string; blocks
//     await dll.promises.get_nsrjbxx('91110000600037341L', '2026');  // on a worker thread
//     dll.get_nsrjbxx_bytes(...), dll.promises.get_nsrjbxx_bytes(...)  // the answer's bytes
//     dll.setWaitLimit(30000);                                        // calls wait 30 s at most
//
// The DLL reads each argument in the ANSI code page of the thread that calls
// it (MultiByteToWideChar with CP_THREAD_ACP), so a string is encoded in the
// code page of that thread, and the answer is decoded from it: the JavaScript
// thread for the plain functions, koffi's worker thread for the promises.
// Both conversions are kernel32's own, so that every code page converts as
// the DLL converts. dll.raw and dll.promises.raw, where 1.2.0 had the bytes
// forms, are deprecated aliases of the <name>_bytes functions.

const { isMainThread } = require('node:worker_threads');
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

const CP_THREAD_ACP = 3;
// CPINFOEXW holds MaxCharSize, DefaultChar[2], LeadByte[12],
// UnicodeDefaultChar, then CodePage at this offset, then CodePageName[260].
const CPINFOEXW_SIZE = 544;
const CPINFOEXW_CODE_PAGE = 20;

const kernel32 = koffi.load('kernel32.dll');
const WideCharToMultiByte = kernel32.func('int __stdcall WideCharToMultiByte(uint32_t CodePage, uint32_t dwFlags, const void *lpWideCharStr, int cchWideChar, void *lpMultiByteStr, int cbMultiByte, const void *lpDefaultChar, void *lpUsedDefaultChar)');
const MultiByteToWideChar = kernel32.func('int __stdcall MultiByteToWideChar(uint32_t CodePage, uint32_t dwFlags, const void *lpMultiByteStr, int cbMultiByte, void *lpWideCharStr, int cchWideChar)');
const GetCPInfoExW = kernel32.func('bool __stdcall GetCPInfoExW(uint32_t CodePage, uint32_t dwFlags, void *lpCPInfoEx)');
const GetProcessHeap = kernel32.func('void *__stdcall GetProcessHeap()');
const HeapFree = kernel32.func('bool __stdcall HeapFree(void *hHeap, uint32_t dwFlags, void *lpMem)');
const lstrlenA = kernel32.func('int __stdcall lstrlenA(const void *lpString)');
const GetCurrentProcess = kernel32.func('void *__stdcall GetCurrentProcess()');
const TerminateProcess = kernel32.func('bool __stdcall TerminateProcess(void *hProcess, uint32_t uExitCode)');

// Returns the number of the code page that `codePage` stands for on this
// thread.
function codePageNumber(codePage) {
  const info = Buffer.alloc(CPINFOEXW_SIZE);
  return GetCPInfoExW(codePage, 0, info) ? info.readUInt32LE(CPINFOEXW_CODE_PAGE) : codePage;
}

// Returns the ANSI code page of koffi's worker threads, asked of one of them.
// They are libuv's pool threads, which all start with the user's default
// locale; SetThreadLocale on the JavaScript thread does not change theirs.
function workerCodePage() {
  return new Promise((resolve, reject) => {
    const info = Buffer.alloc(CPINFOEXW_SIZE);
    GetCPInfoExW.async(CP_THREAD_ACP, 0, info, (error, done) => {
      if (error) reject(error);
      else if (!done) reject(new Error('the ANSI code page of the worker threads is unknown'));
      else resolve(info.readUInt32LE(CPINFOEXW_CODE_PAGE));
    });
  });
}

// Returns the text of NUL-terminated bytes in `codePage`, from a pointer or a
// Buffer.
// Bytes the code page has no character for become what kernel32 makes of
// them, as in the DLL's own conversion.
function decodeText(bytes, codePage) {
  const units = MultiByteToWideChar(codePage, 0, bytes, -1, null, 0);
  if (units === 0) throw new Error(`cannot convert text from code page ${codePageNumber(codePage)}`);
  const wide = Buffer.allocUnsafe(units * 2);
  MultiByteToWideChar(codePage, 0, bytes, -1, wide, units);
  return wide.toString('utf16le', 0, (units - 1) * 2);
}

// Returns `value` as the NUL-terminated bytes the DLL is given, or null for an
// empty argument. A string must come back unchanged from its bytes: a character
// the code page lacks would otherwise reach the tool as another one.
function encodeArgument(value, codePage, name, position) {
  if (value === null || value === undefined) return null;
  if (value instanceof Uint8Array) {
    // The DLL reads up to the first NUL, so the bytes after one would be lost
    // without a word; a NUL at the end is refused too, as in a string, since
    // the NUL that ends the argument is added here.
    if (value.includes(0)) throw new TypeError(`${name}(): argument ${position} holds a NUL byte, which would end it`);
    const bytes = Buffer.alloc(value.length + 1);
    bytes.set(value);
    return bytes;
  }
  if (typeof value !== 'string') {
    const kind = Object.prototype.toString.call(value).slice(8, -1);
    throw new TypeError(`${name}(): argument ${position} must be a string, a Buffer, a Uint8Array, null or undefined (got ${kind})`);
  }
  if (value.includes('\0')) throw new TypeError(`${name}(): argument ${position} holds a NUL character, which would end it`);
  const wide = Buffer.from(value + '\0', 'utf16le');
  const size = WideCharToMultiByte(codePage, 0, wide, -1, null, 0, null, null);
  if (size === 0) throw new Error(`${name}(): cannot convert argument ${position} to code page ${codePageNumber(codePage)}`);
  const bytes = Buffer.alloc(size);
  WideCharToMultiByte(codePage, 0, wide, -1, bytes, size, null, null);
  if (decodeText(bytes, codePage) !== value) {
    throw new RangeError(`${name}(): argument ${position} has characters that code page ${codePageNumber(codePage)} lacks`);
  }
  return bytes;
}

// A cdecl function takes surplus arguments without complaint, so the count is
// checked before anything is called.
function checkCount(values, count, name) {
  if (values.length !== count) throw new TypeError(`${name}() takes ${count} arguments (${values.length} given)`);
}

function encodeArguments(values, codePage, name) {
  return values.map((value, index) => encodeArgument(value, codePage, name, index + 1));
}

// Returns a copy of the answer's bytes up to its NUL.
function answerBytes(block) {
  const length = lstrlenA(block);
  if (length === 0) return Buffer.alloc(0);
  const bytes = koffi.decode(block, 'uint8_t', length);
  return Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

// Reads the DLL's block and releases it, whatever the reading does.
function take(block, read) {
  try {
    return read(block);
  } finally {
    HeapFree(GetProcessHeap(), 0, block);
  }
}

// This set holds the argument lists of the calls running on worker threads.
// koffi hands a Buffer's memory to the worker as it is and keeps no reference
// to it, so each list stays reachable here until its call has ended.
const argumentsInFlight = new Set();

// Runs `exported` on one of koffi's worker threads and settles with what
// `read` makes of the block, once the block is released.
function callOnWorker(exported, encoded, read) {
  return new Promise((resolve, reject) => {
    argumentsInFlight.add(encoded);
    exported.async(...encoded, (error, block) => {
      argumentsInFlight.delete(encoded);
      if (error) {
        reject(error);
        return;
      }
      try {
        resolve(take(block, read));
      } catch (readError) {
        reject(readError);
      }
    });
  });
}

// Node's exit waits for libuv's worker threads to finish the work they were
// given, so process.exit() would wait for every promise's call still pending,
// for ever for a tool that never ends. While one is pending, the process is
// ended here instead, once every 'exit' listener has run and with the code
// process.exit() gives. Node's own exit runs no JavaScript and no event loop
// after this point, so nothing written to process.stdout or process.stderr is
// lost that it would have delivered; what is skipped are the files Node writes
// last, such as NODE_V8_COVERAGE's. TerminateProcess and not ExitProcess:
// the other threads are stopped wherever they are, and a DLL's detach code
// that wanted a lock one of them held would wait for ever. A worker thread's
// process.exit() ends only that thread and is left alone, and so is Electron,
// whose exit is its own.
function endProcessWithoutWaitingForCalls() {
  const reallyExit = process.reallyExit;
  process.reallyExit = function (code) {
    if (argumentsInFlight.size > 0) TerminateProcess(GetCurrentProcess(), code >>> 0);
    return reallyExit.call(this, code);
  };
}
if (isMainThread && !process.versions.electron) endProcessWithoutWaitingForCalls();

function named(name, call) {
  Object.defineProperty(call, 'name', { value: name });
  return call;
}

// Checks that the wait limit is one the DLL takes: an unsigned long, 32 bits
// on Windows.
function checkWaitLimit(values) {
  checkCount(values, 1, 'setWaitLimit');
  const [milliseconds] = values;
  if (typeof milliseconds !== 'number') {
    throw new TypeError(`setWaitLimit(): the limit must be a number (got ${Object.prototype.toString.call(milliseconds).slice(8, -1)})`);
  }
  if (!Number.isInteger(milliseconds) || milliseconds < 0 || milliseconds > 0xffffffff) {
    throw new RangeError(`setWaitLimit(): the limit must be a whole number of milliseconds from 0 to 4294967295 (got ${milliseconds})`);
  }
  return milliseconds;
}

function load(path = 'tekvo_DLL.dll') {
  const library = koffi.load(path);
  const dll = { path, raw: {}, promises: { raw: {} } };
  for (const [name, count] of OPERATIONS) {
    // The exports return void *, not char *, since koffi would copy the text
    // and drop the pointer, and the block could never be released.
    const parameters = Array.from({ length: count }, (_, index) => `const char *a${index + 1}`).join(', ');
    const exported = library.func(`void *__cdecl ${name}(${parameters})`);

    const callOnThisThread = (values, readAs) => {
      checkCount(values, count, name);
      const encoded = encodeArguments(values, CP_THREAD_ACP, name);
      return take(exported(...encoded), (block) => readAs(block, CP_THREAD_ACP));
    };
    const callOnWorkerThread = async (values, readAs) => {
      checkCount(values, count, name);
      const codePage = await workerCodePage();
      const encoded = encodeArguments(values, codePage, name);
      return callOnWorker(exported, encoded, (block) => readAs(block, codePage));
    };

    const bytes = (...values) => callOnThisThread(values, answerBytes);
    const bytesOnWorker = (...values) => callOnWorkerThread(values, answerBytes);
    dll[name] = named(name, (...values) => callOnThisThread(values, decodeText));
    dll[`${name}_bytes`] = named(`${name}_bytes`, bytes);
    dll.promises[name] = named(name, (...values) => callOnWorkerThread(values, decodeText));
    dll.promises[`${name}_bytes`] = named(`${name}_bytes`, bytesOnWorker);
    // These are the names of the bytes forms in 1.2.0, deprecated.
    dll.raw[name] = named(name, (...values) => bytes(...values));
    dll.promises.raw[name] = named(name, (...values) => bytesOnWorker(...values));
  }
  // Sets the longest a call waits, in milliseconds, for the whole process and
  // for the calls that begin after it, and returns the limit that was in
  // force. 0 means no limit, the default. With a limit, a call that does not
  // get its turn in its working directory, or whose tool does not end, within
  // the limit answers {"code": "-4"}; a tool that did not end in time is
  // ended. It returns at once, so it has no promise of its own.
  const setWaitLimit = library.func('uint32_t __cdecl tekvo_set_wait_limit(uint32_t milliseconds)');
  dll.setWaitLimit = named('setWaitLimit', (...values) => setWaitLimit(checkWaitLimit(values)));
  return dll;
}

module.exports = { load, OPERATIONS };
