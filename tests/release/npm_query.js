// Calls get_nsrjbxx through the installed tekvo-dll package, whose load()
// without a path takes the DLL the package carries for this Node's
// process.arch, and writes "<arch> <answer>" beside this script: Node cannot
// write to a pipe under Wine.
'use strict';
const fs = require('fs');
const path = require('path');
const tekvo = require('tekvo-dll');

const dll = tekvo.load();
const answer = dll.get_nsrjbxx('91110000600037341L', '2026');
fs.writeFileSync(path.join(__dirname, 'answer.txt'), `${process.arch} ${answer}`);
