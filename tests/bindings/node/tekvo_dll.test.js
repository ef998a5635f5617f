'use strict';
// These tests run the tekvo-dll package against the real DLL, by Node for
// Windows under Wine as a host runs it: installed beside koffi in node_modules,
// in a working directory that holds the stand-in tool. run_node.sh sets it up:
// the user's default locale is zh-CN (ANSI code page 936), so the worker
// threads of the promises read GBK, while each test sets the JavaScript
// thread's locale itself.
//
// The environment gives TEKVO_DLL, the DLL's path; TEKVO_VERSION, the project
// version; and TEKVO_HEAP_BLOCKS, the path of the test-only DLL of
// heap_blocks.c.

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const v8 = require('node:v8');
const vm = require('node:vm');
const { describe, test, before, beforeEach, afterEach } = require('node:test');

const koffi = require('koffi');
const tekvo = require('tekvo-dll');

// The queries of the DLL's export table, which the package must follow.
const OPERATIONS = fs.readFileSync(process.env.TEKVO_OPERATIONS, 'utf8').split('\n').filter((line) => line !== '')
  .map((line) => [line.split(' ')[0], Number(line.split(' ')[1])]);
const SAMPLE_ARGUMENTS = ['91110000600037341L', '2026', '01', '12'];
const LOCALE_ZH_CN = 0x804; // ANSI code page 936
const LOCALE_EN_US = 0x409; // ANSI code page 1252

const kernel32 = koffi.load('kernel32.dll');
const SetThreadLocale = kernel32.func('int __stdcall SetThreadLocale(uint32_t Locale)');
const GetThreadLocale = kernel32.func('uint32_t __stdcall GetThreadLocale()');
const GetUserDefaultLCID = kernel32.func('uint32_t __stdcall GetUserDefaultLCID()');
const GetProcessHeap = kernel32.func('void *__stdcall GetProcessHeap()');
const HeapFree = kernel32.func('int __stdcall HeapFree(void *hHeap, uint32_t dwFlags, void *lpMem)');
const CreateEventW = kernel32.func('void *__stdcall CreateEventW(void *lpEventAttributes, int bManualReset, int bInitialState, const char16_t *lpName)');
const WaitForSingleObject = kernel32.func('uint32_t __stdcall WaitForSingleObject(void *hHandle, uint32_t dwMilliseconds)');
const CloseHandle = kernel32.func('int __stdcall CloseHandle(void *hObject)');

const dll = tekvo.load(process.env.TEKVO_DLL);
const home = process.cwd();

const answersFile = path.join(home, 'tekvo_exp_cmd.answers');
const resultFile = path.join(home, 'data', 'temp.log');

// These are the ways to call an export, each giving the answer's bytes; raw
// and promises.raw are the deprecated names of 1.2.0.
const FORMS = [
  ['plain', (name, values) => Buffer.from(dll[name](...values), 'utf8')],
  ['bytes', (name, values) => dll[`${name}_bytes`](...values)],
  ['raw', (name, values) => dll.raw[name](...values)],
  ['promises', async (name, values) => Buffer.from(await dll.promises[name](...values), 'utf8')],
  ['promises bytes', (name, values) => dll.promises[`${name}_bytes`](...values)],
  ['promises.raw', (name, values) => dll.promises.raw[name](...values)],
  ['promises.withCause', async (name, values) => Buffer.from((await dll.promises.withCause[name](...values)).answer, 'utf8')],
  ['promises.withCause bytes', async (name, values) => (await dll.promises.withCause[`${name}_bytes`](...values)).answer],
];

function echo(name, values) {
  return { operation: name, arguments: values };
}

function parse(bytes) {
  return JSON.parse(bytes.toString('utf8'));
}

// Returns bytes as the answers file writes them, each as a \xHH escape.
function escaped(bytes) {
  return [...bytes].map((byte) => `\\x${byte.toString(16).toUpperCase().padStart(2, '0')}`).join('');
}

function writeAnswers(...lines) {
  fs.writeFileSync(answersFile, lines.join('\n') + '\n');
}

// Returns the DLL's image with the machine of the other bitness in its header.
function otherBitnessImage() {
  const image = fs.readFileSync(process.env.TEKVO_DLL);
  const machine = image.readUInt32LE(0x3c) + 4;
  image.writeUInt16LE(image.readUInt16LE(machine) === 0x014c ? 0x8664 : 0x014c, machine);
  return image;
}

// Returns a new directory beside the working directory, with `tool` in it as
// tekvo_exp_cmd.exe (none where `tool` is null) and the answers file
// `answers`, where there is one; run_node.sh removes it with the rest of the
// work.
function toolDirectory(name, tool = path.join(home, 'tekvo_exp_cmd.exe'), answers = null) {
  const directory = path.join(home, '..', name);
  fs.rmSync(directory, { recursive: true, force: true });
  fs.mkdirSync(directory);
  if (tool !== null) fs.copyFileSync(tool, path.join(directory, 'tekvo_exp_cmd.exe'));
  if (answers !== null) fs.writeFileSync(path.join(directory, 'tekvo_exp_cmd.answers'), answers + '\n');
  return directory;
}

// Waits for the event `handle` up to `milliseconds`; returns whether it was
// set.
async function eventSet(handle, milliseconds) {
  for (const end = Date.now() + milliseconds; Date.now() < end; await sleep(20)) {
    if (WaitForSingleObject(handle, 0) === 0) return true;
  }
  return false;
}

// The token tool answers its first argument after the number of milliseconds
// of its second, and sets the event named by its third once it runs. This
// makes such a call through `call` in `directory`, which stays current, and
// returns its promise with the event, which is closed after the test.
const events = [];
function tokenCall(directory, token, delay, call = dll.promises.get_nsrzsxx_ukey) {
  const name = `tekvo-node-test-${process.pid}-${events.length}`;
  const running = CreateEventW(null, 1, 0, name);
  events.push(running);
  process.chdir(directory);
  return { answer: call(token, String(delay), name), running };
}

// Puts a result file in `directory`, which any call of the DLL there would
// read and delete.
function leaveResultFile(directory) {
  fs.mkdirSync(path.join(directory, 'data'), { recursive: true });
  fs.writeFileSync(path.join(directory, 'data', 'temp.log'), 'left behind\r\n');
}

function resultFileLeft(directory) {
  return fs.readFileSync(path.join(directory, 'data', 'temp.log'), 'latin1') === 'left behind\r\n';
}

async function withThreadLocale(locale, body) {
  const previous = GetThreadLocale();
  assert.ok(SetThreadLocale(locale));
  try {
    return await body();
  } finally {
    SetThreadLocale(previous);
  }
}

afterEach(() => {
  events.splice(0).forEach((event) => CloseHandle(event));
  fs.rmSync(answersFile, { force: true });
  fs.rmSync(resultFile, { force: true });
  process.chdir(home);
});

before(() => {
  assert.equal(GetUserDefaultLCID(), LOCALE_ZH_CN, 'the user default locale must be zh-CN: run_node.sh sets it');
  assert.match(home, /工作 目录$/);
});

describe('the package', () => {
  test('carries the project version and the koffi it is tested with', () => {
    const manifest = JSON.parse(fs.readFileSync(require.resolve('tekvo-dll/package.json'), 'utf8'));
    assert.equal(manifest.version, process.env.TEKVO_VERSION);
    assert.deepEqual(manifest.dependencies, { koffi: koffi.version });
    assert.deepEqual(manifest.os, ['win32']);
    assert.deepEqual(manifest.cpu, ['ia32', 'x64']);
  });

  test('lists every operation with its argument count', () => {
    assert.deepEqual(tekvo.OPERATIONS, OPERATIONS);
    for (const object of [dll, dll.raw, dll.promises, dll.promises.raw, dll.promises.withCause]) {
      const withBytes = object === dll || object === dll.promises || object === dll.promises.withCause;
      for (const [name] of OPERATIONS) {
        assert.equal(typeof object[name], 'function', name);
        assert.equal(object[name].name, name);
        if (withBytes) assert.equal(object[`${name}_bytes`].name, `${name}_bytes`);
      }
      const bytesForms = withBytes ? OPERATIONS.map(([name]) => `${name}_bytes`) : [];
      const others = (object === dll ? ['lastCause', 'setWaitLimit'] : []).concat(bytesForms).sort();
      assert.deepEqual(Object.keys(object).filter((key) => typeof object[key] === 'function' && !OPERATIONS.some(([name]) => name === key)).sort(), others);
    }
    assert.equal(dll.setWaitLimit.name, 'setWaitLimit');
    assert.equal(dll.lastCause.name, 'lastCause');
  });

  test('load() without a path loads the DLL of process.arch beside the package, or names the file it looked for', () => {
    const packageDirectory = path.dirname(require.resolve('tekvo-dll'));
    const own = path.join(packageDirectory, `win32-${process.arch}`, 'tekvo_DLL.dll');
    const other = path.join(packageDirectory, process.arch === 'ia32' ? 'win32-x64' : 'win32-ia32', 'tekvo_DLL.dll');
    fs.mkdirSync(path.dirname(own), { recursive: true });
    fs.mkdirSync(path.dirname(other), { recursive: true });
    fs.writeFileSync(other, otherBitnessImage());
    try {
      assert.throws(() => tekvo.load(), (error) => error.message.includes(`(process.arch ${process.arch}): ${own} does not exist`));
      fs.copyFileSync(process.env.TEKVO_DLL, own);
      const found = tekvo.load();
      assert.equal(found.path, own);
      assert.deepEqual(JSON.parse(found.get_nsrjbxx_ukey('x')), echo('get_nsrjbxx_ukey', ['x']));
    } finally {
      // The DLL that was loaded stays: Windows does not delete a loaded
      // module's file.
      fs.rmSync(path.dirname(other), { recursive: true, force: true });
    }
  });

  test('a DLL of the other bitness is refused with a message that says so', () => {
    const other = path.join(home, 'other_bitness.dll');
    fs.writeFileSync(other, otherBitnessImage());
    try {
      const expected = process.arch === 'ia32' ? /'AMD x64' DLL in 'Intel 386\+' process/ : /'Intel 386\+' DLL in 'AMD x64' process/;
      assert.throws(() => tekvo.load(other), expected);
    } finally {
      fs.rmSync(other, { force: true });
    }
  });
});

describe('each export in every form', () => {
  for (const [form, call] of FORMS) {
    test(`${form}: the tool gets the operation word and the arguments`, async () => {
      for (const [name, count] of OPERATIONS) {
        const values = SAMPLE_ARGUMENTS.slice(0, count);
        assert.deepEqual(parse(await call(name, values)), echo(name, values));
      }
    });

    test(`${form}: null, undefined, an empty string, a Buffer and a Uint8Array`, async () => {
      // The Uint8Array is a view into the middle of a larger buffer.
      const view = new Uint8Array([0x00, 0x61, 0x62, 0x00]).subarray(1, 3);
      const values = [null, undefined, Buffer.from('plain bytes'), view];
      assert.deepEqual(parse(await call('get_nsrzsxx', values)), echo('get_nsrzsxx', ['', '', 'plain bytes', 'ab']));
      assert.deepEqual(parse(await call('get_nsrjbxx', ['', Buffer.alloc(0)])), echo('get_nsrjbxx', ['', '']));
    });

    test(`${form}: {"code": "-2"} in a working directory without the tool`, async () => {
      const empty = path.join(home, '没有工具 的目录');
      fs.mkdirSync(empty, { recursive: true });
      process.chdir(empty);
      for (const [name, count] of OPERATIONS) {
        assert.equal((await call(name, SAMPLE_ARGUMENTS.slice(0, count))).toString('latin1'), '{"code": "-2"}', name);
      }
    });
  }
});

describe('the wait limit', () => {
  const TIMED_OUT = '{"code": "-4"}';

  afterEach(() => dll.setWaitLimit(0));

  test('each limit set returns the one before it, the first one no limit', () => {
    assert.equal(dll.setWaitLimit(300), 0);
    assert.equal(dll.setWaitLimit(4294967295), 300);
    assert.equal(dll.setWaitLimit(0), 4294967295);
    assert.equal(dll.setWaitLimit(0), 0);
  });

  test('a call whose tool runs past the limit answers {"code": "-4"}, plain and through a promise', async () => {
    writeAnswers('get_nsrjbxx delay 5000');
    dll.setWaitLimit(300);
    for (const [form, call] of FORMS) {
      const start = Date.now();
      const answer = (await call('get_nsrjbxx', SAMPLE_ARGUMENTS.slice(0, 2))).toString('latin1');
      const elapsed = Date.now() - start;
      assert.equal(answer, TIMED_OUT, form);
      assert.ok(elapsed < 4000, `${form}: the call took ${elapsed} ms`);
      assert.equal(fs.existsSync(resultFile), false, `${form}: the result file is left`);
    }
    // Without the limit the same tool is waited for.
    assert.equal(dll.setWaitLimit(0), 300);
    writeAnswers('get_nsrjbxx delay 500');
    assert.deepEqual(parse(await dll.promises.raw.get_nsrjbxx('a', 'b')), echo('get_nsrjbxx', ['a', 'b']));
  });

  const refused = [
    ['no limit', [], TypeError, /takes 1 arguments \(0 given\)/],
    ['two limits', [1, 2], TypeError, /takes 1 arguments \(2 given\)/],
    ['a string', ['300'], TypeError, /must be a number \(got String\)/],
    ['a negative number', [-1], RangeError, /from 0 to 4294967295 \(got -1\)/],
    ['a fraction', [1.5], RangeError, /\(got 1.5\)/],
    ['2^32', [4294967296], RangeError, /\(got 4294967296\)/],
    ['NaN', [NaN], RangeError, /\(got NaN\)/],
  ];
  for (const [what, values, type, message] of refused) {
    test(`refuses ${what} and keeps the limit in force`, () => {
      dll.setWaitLimit(1234);
      assert.throws(() => dll.setWaitLimit(...values), (error) => error instanceof type && message.test(error.message));
      assert.equal(dll.setWaitLimit(0), 1234);
    });
  }
});

describe('what is refused before the DLL is called', () => {
  const refusals = [];
  for (const [name, count] of OPERATIONS) {
    const values = SAMPLE_ARGUMENTS.slice(0, count);
    refusals.push([`${name} with ${count - 1} arguments`, name, values.slice(1), TypeError, /takes \d arguments \(\d given\)/]);
    refusals.push([`${name} with ${count + 1} arguments`, name, [...values, 'surplus'], TypeError, /takes \d arguments \(\d given\)/]);
  }
  refusals.push(['a number', 'get_nsrjbxx_ukey', [2026], TypeError, /argument 1 must be .* \(got Number\)/]);
  refusals.push(['an array', 'get_nsrjbxx', ['x', ['y']], TypeError, /argument 2 must be .* \(got Array\)/]);
  refusals.push(['an ArrayBuffer', 'get_nsrjbxx_ukey', [new ArrayBuffer(2)], TypeError, /\(got ArrayBuffer\)/]);
  refusals.push(['a string with a NUL', 'get_nsrjbxx', ['a\0b', 'x'], TypeError, /argument 1 holds a NUL character/]);
  refusals.push(['a string ending in a NUL', 'get_nsrjbxx', ['x', 'ab\0'], TypeError, /argument 2 holds a NUL character/]);
  refusals.push(['a Buffer with a NUL', 'get_nsrjbxx', [Buffer.from('AB\0CD'), 'x'], TypeError, /argument 1 holds a NUL byte/]);
  refusals.push(['a Buffer ending in a NUL', 'get_nsrjbxx', ['x', Buffer.from('ab\0')], TypeError, /argument 2 holds a NUL byte/]);
  refusals.push(['a Uint8Array of one NUL', 'get_nsrjbxx_ukey', [new Uint8Array(1)], TypeError, /argument 1 holds a NUL byte/]);
  refusals.push(['a lone surrogate', 'get_nsrjbxx', ['x', '\ud800'], RangeError, /argument 2 holds a lone surrogate/]);
  refusals.push(['a lone low surrogate beside bytes', 'get_nsrjbxx', [Buffer.from('x'), 'a\udc00'], RangeError, /argument 2 holds a lone surrogate/]);
  // A Buffer takes the call to the narrow export, which gets the string in
  // the calling thread's code page: 936 here, which has no ñ.
  refusals.push(['beside bytes, a character the code page lacks', 'get_nsrjbxx', [Buffer.from('x'), '€ñ'], RangeError, /argument 2 has characters that code page 936 lacks/]);

  for (const [what, name, values, type, message] of refusals) {
    test(what, async () => {
      // A result file left behind: any call of the DLL would read and delete it.
      fs.mkdirSync(path.dirname(resultFile), { recursive: true });
      fs.writeFileSync(resultFile, 'left behind\r\n');
      await withThreadLocale(LOCALE_ZH_CN, async () => {
        const expected = (error) => error instanceof type && message.test(error.message);
        assert.throws(() => dll[name](...values), expected);
        assert.throws(() => dll.raw[name](...values), expected);
        await assert.rejects(dll.promises[name](...values), expected);
        await assert.rejects(dll.promises.raw[name](...values), expected);
        await assert.rejects(dll.promises.withCause[name](...values), expected);
      });
      assert.equal(fs.readFileSync(resultFile, 'latin1'), 'left behind\r\n');
    });
  }
});

describe('code pages', () => {
  const GBK_ANSWER = Buffer.from('c4e3bac3a3acb9fabcd2cbb0cef1d7dcbed6', 'hex'); // 你好，国家税务总局

  test('Chinese arguments and answers with the JavaScript thread in code page 936', async () => {
    await withThreadLocale(LOCALE_ZH_CN, async () => {
      const values = ['纳税人 识别号', '二〇二六年'];
      const gbk = Buffer.from('c4c9cbb0c8cb', 'hex'); // 纳税人
      // The stand-in echoes in UTF-8, so the echo is read as bytes.
      assert.deepEqual(parse(dll.raw.get_nsrjbxx(...values)), echo('get_nsrjbxx', values));
      assert.deepEqual(parse(await dll.promises.raw.get_nsrjbxx(...values)), echo('get_nsrjbxx', values));
      assert.deepEqual(parse(dll.raw.get_nsrjbxx_ukey(gbk)), echo('get_nsrjbxx_ukey', ['纳税人']));
      assert.deepEqual(parse(await dll.promises.raw.get_nsrjbxx_ukey(gbk)), echo('get_nsrjbxx_ukey', ['纳税人']));

      writeAnswers(`get_fplyxx answer ${escaped(GBK_ANSWER)}\\r\\n`);
      assert.equal(dll.get_fplyxx(...SAMPLE_ARGUMENTS), '你好，国家税务总局');
      assert.deepEqual(dll.raw.get_fplyxx(...SAMPLE_ARGUMENTS), GBK_ANSWER);
      assert.equal(await dll.promises.get_fplyxx(...SAMPLE_ARGUMENTS), '你好，国家税务总局');
      assert.deepEqual(await dll.promises.raw.get_fplyxx(...SAMPLE_ARGUMENTS), GBK_ANSWER);
    });
  });

  test('beside bytes, a string is converted in the calling thread\'s code page: the JavaScript thread\'s, or the call thread\'s for a promise', async () => {
    // The JavaScript thread reads 1252; the call threads keep the user's 936.
    // A Buffer takes a call to the narrow export, with its strings converted.
    await withThreadLocale(LOCALE_EN_US, async () => {
      const first = Buffer.from('b');
      const western = 'Größe Ñ'; // none of ö, ß, Ñ is in GBK
      assert.deepEqual(parse(dll.raw.get_nsrjbxx(first, western)), echo('get_nsrjbxx', ['b', western]));
      await assert.rejects(dll.promises.get_nsrjbxx(first, western), /argument 2 has characters that code page 936 lacks/);

      const chinese = '纳税人';
      assert.throws(() => dll.get_nsrjbxx(first, chinese), /argument 2 has characters that code page 1252 lacks/);
      assert.deepEqual(parse(await dll.promises.raw.get_nsrjbxx(first, chinese)), echo('get_nsrjbxx', ['b', chinese]));

      // Bytes are bytes: each thread reads them in its own code page.
      const bytes = Buffer.from('c4e3bac3', 'hex');
      assert.deepEqual(parse(dll.raw.get_nsrjbxx_ukey(bytes)), echo('get_nsrjbxx_ukey', ['ÄãºÃ']));
      assert.deepEqual(parse(await dll.promises.raw.get_nsrjbxx_ukey(bytes)), echo('get_nsrjbxx_ukey', ['你好']));

      // The tool's bytes: read as text in each thread's code page, and
      // returned as they are by every bytes form, whatever the thread.
      writeAnswers('get_fpjcxx answer \\xC4\\xE3\\xBA\\xC3\\r\\n');
      assert.equal(dll.get_fpjcxx(...SAMPLE_ARGUMENTS), 'ÄãºÃ');
      assert.equal(await dll.promises.get_fpjcxx(...SAMPLE_ARGUMENTS), '你好');
      for (const [form, call] of FORMS.filter(([form]) => /bytes|raw/.test(form))) {
        assert.deepEqual(await call('get_fpjcxx', SAMPLE_ARGUMENTS), bytes, form);
      }
    });
  });

  test('strings go to the Unicode entry points, whatever the calling thread\'s code page', async () => {
    // Neither 1252, the JavaScript thread's, nor 936, the call threads', has
    // every one of these characters.
    await withThreadLocale(LOCALE_EN_US, async () => {
      for (const [name, count] of OPERATIONS) {
        const values = ['中文', '€ñ', '中文 €ñ', 'ñ'].slice(0, count);
        for (const [form, call] of FORMS.filter(([form]) => /bytes|raw/.test(form))) {
          assert.deepEqual(parse(await call(name, values)), echo(name, values), `${form} ${name}`);
        }
      }
      // null and undefined are empty arguments there too.
      assert.deepEqual(parse(await dll.promises.raw.get_nsrzsxx(null, '中文', undefined, '')), echo('get_nsrzsxx', ['', '中文', '', '']));
    });
  });
});

test('several promises at once: served one after the other, each with its own answer, the JavaScript thread free', async () => {
  const delay = 800;
  writeAnswers(`* delay ${delay}`);
  const calls = OPERATIONS.slice(0, 5).map(([name, count], index) => {
    const values = SAMPLE_ARGUMENTS.slice(0, count).map((value) => `${value}-${index}`);
    return [name, values];
  });

  let longestGap = 0;
  let ticks = 0;
  let last = process.hrtime.bigint();
  const timer = setInterval(() => {
    const now = process.hrtime.bigint();
    longestGap = Math.max(longestGap, Number(now - last) / 1e6);
    last = now;
    ticks += 1;
  }, 20);
  const start = Date.now();
  try {
    const answers = await Promise.all(
      calls.map(([name, values], index) => (index % 2 ? dll.promises.raw[name](...values) : dll.promises[name](...values))));
    const elapsed = Date.now() - start;
    answers.forEach((answer, index) => assert.deepEqual(parse(Buffer.from(answer)), echo(...calls[index])));
    assert.ok(elapsed >= calls.length * delay * 0.95, `${calls.length} calls of ${delay} ms each took ${elapsed} ms`);
    assert.ok(longestGap < delay / 2, `the JavaScript thread stood still for ${longestGap} ms`);
    assert.ok(ticks >= 20, `the timer ticked ${ticks} times`);
  } finally {
    clearInterval(timer);
  }
});

describe('the queue of the promises', () => {
  test('a burst of 1000 promises in one directory: every one answers, with its own answer', async () => {
    const count = 1000;
    const answers = await Promise.all(Array.from({ length: count }, (_, index) => dll.promises.get_nsrjbxx_ukey(`call ${index}`)));
    answers.forEach((answer, index) => assert.deepEqual(JSON.parse(answer), echo('get_nsrjbxx_ukey', [`call ${index}`])));
  });

  test(`calls in other directories run at the same time, ${tekvo.CALL_THREADS} at most, and hold none of libuv's threads`, async () => {
    const delay = 8000;
    const calls = [];
    for (let index = 0; index < tekvo.CALL_THREADS; index += 1) {
      const call = tokenCall(toolDirectory(`队列 ${index}`, process.env.TEKVO_TOKEN_TOOL), `token-${index}`, delay);
      assert.ok(await eventSet(call.running, delay / 2), `call ${index} did not start while ${index} ran`);
      calls.push(call);
    }
    // Reading files takes libuv's threads, and goes on while every call
    // thread waits for its tool.
    const start = Date.now();
    await Promise.all(Array.from({ length: 8 }, () => fs.promises.readFile(process.env.TEKVO_DLL)));
    const reading = Date.now() - start;
    assert.ok(reading < delay / 4, `reading 8 files took ${reading} ms while the calls ran`);
    // A call in one more directory waits for a call thread.
    const last = tokenCall(toolDirectory('队列 最后', process.env.TEKVO_TOKEN_TOOL), 'token-last', 0);
    assert.equal(await eventSet(last.running, 1500), false, `a call started while ${tekvo.CALL_THREADS} ran`);
    assert.ok(await eventSet(last.running, 4 * delay), 'the last call did not start once a call thread was free');
    process.chdir(home);
    const answers = await Promise.all([...calls, last].map((call) => call.answer));
    assert.deepEqual(answers, [...calls.map((_, index) => `token-${index}`), 'token-last']);
  });
});

describe('the directory of a promise', () => {
  test('a promise followed at once by process.chdir() is refused, and the DLL is not called', async () => {
    const made = toolDirectory('目录 甲');
    const changed = toolDirectory('目录 乙');
    leaveResultFile(made);
    leaveResultFile(changed);
    process.chdir(made);
    const call = dll.promises.get_nsrjbxx('a', 'b');
    process.chdir(changed);
    await assert.rejects(call, (error) => error.code === 'TEKVO_DIRECTORY_CHANGED'
      && error.message.includes(`from ${made} to ${changed}`));
    assert.ok(resultFileLeft(made) && resultFileLeft(changed), 'the DLL was called');
    // A promise made in the directory that is current now is served there.
    fs.rmSync(path.join(changed, 'data', 'temp.log'));
    assert.deepEqual(parse(await dll.promises.raw.get_nsrjbxx('a', 'b')), echo('get_nsrjbxx', ['a', 'b']));
  });

  test('a promise that waits behind a call is refused where the directory has changed by its turn', async () => {
    const directory = toolDirectory('目录 丙', process.env.TEKVO_TOKEN_TOOL);
    const first = tokenCall(directory, 'first', 2000);
    assert.ok(await eventSet(first.running, 30000), 'the first call did not start');
    const second = dll.promises.get_nsrzsxx_ukey('second', '0', '');
    process.chdir(home);
    assert.equal(await first.answer, 'first');
    await assert.rejects(second, { code: 'TEKVO_DIRECTORY_CHANGED' });
  });
});

describe('the cause of a call', () => {
  test('each promise has the cause of its own call, and lastCause() that of the JavaScript thread\'s last call', async () => {
    const answering = toolDirectory('原因 甲', process.env.TEKVO_TOKEN_TOOL);
    const toolless = toolDirectory('原因 乙', null);
    const long = tokenCall(answering, 'long', 3000, dll.promises.withCause.get_nsrzsxx_ukey);
    assert.ok(await eventSet(long.running, 30000), 'the long call did not start');
    // These run on another call thread while the long call runs.
    process.chdir(toolless);
    const missing = await Promise.all(Array.from({ length: 5 }, () => dll.promises.withCause.get_nsrjbxx('a', 'b')));
    assert.equal(dll.get_nsrjbxx_ukey('x'), '{"code": "-2"}');
    const plain = dll.lastCause();
    process.chdir(home);

    const brief = ({ status, cause, directory }) => ({ status, cause, directory });
    for (const { answer, cause } of missing) {
      assert.equal(answer, '{"code": "-2"}');
      assert.deepEqual(brief(cause), { status: '-2', cause: 'tool_missing', directory: toolless });
    }
    assert.deepEqual(brief(plain), { status: '-2', cause: 'tool_missing', directory: toolless });
    const { answer, cause } = await long.answer;
    assert.equal(answer, 'long');
    assert.deepEqual(brief(cause), { status: 'answer', cause: 'answer', directory: answering });
    assert.ok(cause.elapsed_ms >= 2500, `the long call took ${cause.elapsed_ms} ms`);

    const bytes = await dll.promises.withCause.get_nsrjbxx_bytes('a', 'b');
    assert.deepEqual(parse(bytes.answer), echo('get_nsrjbxx', ['a', 'b']));
    assert.deepEqual(brief(bytes.cause), { status: 'answer', cause: 'answer', directory: home });
    assert.equal(dll.lastCause().directory, toolless, 'a promise changed the JavaScript thread\'s cause');
  });
});

describe('a DLL without the Unicode entry points and tekvo_last_cause, as 1.2.0', () => {
  // Its narrow exports call the DLL that this process has loaded.
  let narrowOnly;
  before(() => {
    narrowOnly = tekvo.load(process.env.TEKVO_NARROW_ONLY);
  });

  test('strings go to the narrow exports, converted in the calling thread\'s code page, a character it lacks refused', async () => {
    // The JavaScript thread reads 1252, the call threads 936.
    await withThreadLocale(LOCALE_EN_US, async () => {
      assert.deepEqual(parse(narrowOnly.get_nsrjbxx_bytes('Größe Ñ', '€')), echo('get_nsrjbxx', ['Größe Ñ', '€']));
      assert.throws(() => narrowOnly.get_nsrjbxx('中文', 'x'), /argument 1 has characters that code page 1252 lacks/);
      assert.deepEqual(parse(await narrowOnly.promises.get_nsrjbxx_bytes('中文', 'x')), echo('get_nsrjbxx', ['中文', 'x']));
      await assert.rejects(narrowOnly.promises.get_nsrjbxx('x', '€ñ'), /argument 2 has characters that code page 936 lacks/);
    });
  });

  test('asking for a cause throws, and the call is not made', async () => {
    leaveResultFile(home);
    assert.throws(() => narrowOnly.lastCause(), /has no tekvo_last_cause/);
    await assert.rejects(narrowOnly.promises.withCause.get_nsrjbxx('a', 'b'), /has no tekvo_last_cause/);
    assert.ok(resultFileLeft(home), 'the DLL was called');
  });
});

test('the arguments of a promise live until the DLL has read them', async () => {
  // The second call waits for the first one's lock before it reads its
  // arguments; meanwhile the garbage is collected and the freed memory used
  // again.
  v8.setFlagsFromString('--expose-gc');
  const collectGarbage = vm.runInNewContext('gc');
  writeAnswers('get_nsrjbxx delay 1000');
  const first = dll.promises.get_nsrjbxx('first', 'call');
  await sleep(200);
  const value = 'waits for the lock, '.repeat(10);
  const second = dll.promises.raw.get_nsrjbxx_ukey(Buffer.from(value));
  await sleep(200);
  for (let round = 0; round < 5; round += 1) {
    collectGarbage();
    Array.from({ length: 20000 }, () => Buffer.alloc(value.length + 1, 'z'));
  }
  assert.deepEqual(parse(await second), echo('get_nsrjbxx_ukey', [value]));
  assert.deepEqual(JSON.parse(await first), echo('get_nsrjbxx', ['first', 'call']));
});

describe('process.exit() with promises', () => {
  // Each child process runs in a directory of its own with the stand-in, so
  // that the tool it leaves running writes its result file there; run_node.sh
  // removes the directories with the rest of the work.
  const prologue = `'use strict';
const fs = require('node:fs');
const dll = require(${JSON.stringify(require.resolve('tekvo-dll'))}).load(${JSON.stringify(process.env.TEKVO_DLL)});
const report = (line) => fs.appendFileSync('report.txt', line + '\\n');
process.on('exit', (code) => report('exit listener ' + code));
`;

  // Runs `body` after the prologue in a child Node with the tool answering
  // after `delay` ms, and returns what it reported and left.
  function runChild(name, delay, body) {
    const directory = path.join(home, '..', name);
    fs.rmSync(directory, { recursive: true, force: true });
    fs.mkdirSync(directory);
    fs.copyFileSync(path.join(home, 'tekvo_exp_cmd.exe'), path.join(directory, 'tekvo_exp_cmd.exe'));
    fs.writeFileSync(path.join(directory, 'tekvo_exp_cmd.answers'), `* delay ${delay}\n`);
    fs.writeFileSync(path.join(directory, 'child.js'), prologue + body);
    const output = fs.openSync(path.join(directory, 'output.txt'), 'w');
    let child;
    try {
      child = spawnSync(process.execPath, ['child.js'], {
        cwd: directory,
        stdio: ['ignore', output, output],
        env: { ...process.env, NODE_V8_COVERAGE: path.join(directory, 'coverage') },
        timeout: 120000,
      });
    } finally {
      fs.closeSync(output);
    }
    return {
      directory,
      status: child.status,
      ended: Date.now(),
      report: fs.readFileSync(path.join(directory, 'report.txt'), 'utf8').trimEnd().split('\n'),
      output: fs.readFileSync(path.join(directory, 'output.txt'), 'latin1'),
      coverage: fs.existsSync(path.join(directory, 'coverage')) ? fs.readdirSync(path.join(directory, 'coverage')) : [],
    };
  }

  test('with a call pending, the process ends at once, after every \'exit\' listener, with the code they leave', async () => {
    const delay = 15000;
    const child = runChild('exit 调用未完', delay, `
dll.promises.get_nsrjbxx('a', 'b').then(() => report('answered'));
setTimeout(() => {
  process.on('exit', () => {
    report('later listener');
    process.exitCode = 7;
  });
  process.stdout.write('x'.repeat(1 << 20));
  report('exit at ' + Date.now());
  process.exit(3);
}, 2000);
`);
    const [first, ...rest] = child.report;
    const exitAt = Number(first.replace('exit at ', ''));
    assert.deepEqual(rest, ['exit listener 3', 'later listener'], child.output);
    assert.equal(child.status, 7);
    assert.ok(child.ended - exitAt < 5000, `the process ended ${child.ended - exitAt} ms after process.exit()`);
    assert.equal(child.output, 'x'.repeat(1 << 20));
    assert.deepEqual(child.coverage, [], 'Node\'s last files are not written');

    // The tool runs on to its end and writes its result file, which nobody
    // reads. It is waited for, so that no tool outlives the tests.
    const left = path.join(child.directory, 'data', 'temp.log');
    for (let waited = 0; !fs.existsSync(left) && waited < 4 * delay; waited += 250) await sleep(250);
    await sleep(500);
    assert.deepEqual(parse(fs.readFileSync(left)), echo('get_nsrjbxx', ['a', 'b']));
  });

  test('with every call ended, the exit is Node\'s own', () => {
    const child = runChild('exit 调用已完', 0, `
dll.promises.get_nsrjbxx('a', 'b').then(() => {
  report('answered');
  process.exit(5);
});
`);
    assert.deepEqual(child.report, ['answered', 'exit listener 5'], child.output);
    assert.equal(child.status, 5);
    // Node names each thread's coverage file after the thread's id, 0 for the
    // main thread.
    assert.equal(child.coverage.filter((file) => /-0\.json$/.test(file)).length, 1, 'Node writes its coverage file at its own exit');
  });
});

describe('the release of every block', () => {
  // The answer has a size nothing else in the process has, so that the heap
  // blocks holding it can be counted.
  const size = (1 << 20) + 7;
  const answer = Buffer.alloc(size, 'x');
  answer.write('tekvo-block-release-check ');
  const heapBlocks = koffi.load(process.env.TEKVO_HEAP_BLOCKS);
  const countAnswerBlocks = heapBlocks.func('int __cdecl count_answer_blocks(const void *bytes, uintptr_t size)');

  // Counts the busy blocks of the process heap that hold the answer and its
  // NUL.
  function blocksHoldingAnswer() {
    const count = countAnswerBlocks(answer, size);
    assert.ok(count >= 0, 'the process heap could not be walked');
    return count;
  }

  beforeEach(() => writeAnswers(`* answer ${answer.toString('latin1')}\\r\\n`));

  test('the count sees a block that is not released', () => {
    const library = koffi.load(process.env.TEKVO_DLL);
    const block = library.func('void *__cdecl get_nsrjbxx_ukey(const char *a1)')(null);
    try {
      assert.equal(blocksHoldingAnswer(), 1);
    } finally {
      HeapFree(GetProcessHeap(), 0, block);
    }
    assert.equal(blocksHoldingAnswer(), 0);
  });

  for (const [form, call] of FORMS) {
    test(`${form}: every block released`, async () => {
      for (let round = 0; round < 5; round += 1) {
        assert.deepEqual(await call('get_nsrjbxx_ukey', [null]), answer);
      }
      assert.equal(blocksHoldingAnswer(), 0);
    });
  }

  test('released also when decoding the answer throws', async () => {
    const toString = Buffer.prototype.toString;
    let thrown = 0;
    Buffer.prototype.toString = function (encoding, ...rest) {
      if (encoding === 'utf16le' && this.length === 2 * size) {
        thrown += 1;
        throw new Error('decoding failed on purpose');
      }
      return toString.call(this, encoding, ...rest);
    };
    try {
      for (let round = 0; round < 3; round += 1) {
        assert.throws(() => dll.get_nsrjbxx_ukey(null), /decoding failed on purpose/);
        await assert.rejects(dll.promises.get_nsrjbxx_ukey(null), /decoding failed on purpose/);
      }
    } finally {
      Buffer.prototype.toString = toString;
    }
    assert.equal(thrown, 6);
    assert.equal(blocksHoldingAnswer(), 0);
  });
});
