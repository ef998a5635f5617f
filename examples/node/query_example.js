'use strict';
// Runs get_nsrjbxx through the tekvo-dll package and prints the answer, once
// with the plain call and once with its promise.
//
// Usage, with Node for 32-bit Windows for the win32 package (64-bit for
// win64), in the directory that holds tekvo_exp_cmd.exe, after `npm install`
// in the package's bindings\node folder:
//
//     node query_example.js [DLL [TAXPAYER_ID [YEAR]]]
//
// DLL defaults to the package's own tekvo_DLL.dll, two folders up.
const path = require('node:path');

const packageDirectory = path.join(__dirname, '..', '..');
// The example requires the package where the release lays it out; a host of
// its own installs it with `npm install <package>\bindings\node` and requires
// 'tekvo-dll'.
const tekvo = require(path.join(packageDirectory, 'bindings', 'node'));

async function main([dllPath = path.join(packageDirectory, 'tekvo_DLL.dll'), taxpayerId = '91110000600037341L', year = '2026']) {
  const dll = tekvo.load(path.resolve(dllPath));
  // Blocks until the tool has ended; the text is read in this thread's ANSI
  // code page (dll.get_nsrjbxx_bytes gives the bytes, for a tool that writes UTF-8).
  console.log(dll.get_nsrjbxx(taxpayerId, year));
  // The same call runs on a worker thread, and this thread goes on meanwhile.
  console.log(await dll.promises.get_nsrjbxx(taxpayerId, year));
}

main(process.argv.slice(2)).catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
