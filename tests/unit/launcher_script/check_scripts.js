// Runs every script against a stand-in window and checks that the setter got exactly the id, and
// that the script does nothing on a page without the setter.
'use strict';
const fs = require('fs');
const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
let bad = 0;
for (const c of cases) {
  const expected = Buffer.from(c.hex, 'hex').toString('utf8');
  const calls = [];
  const window = { __orluLaunched: (...args) => { calls.push(args); } };
  try {
    new Function('window', c.script)(window);
    new Function('window', c.script)({});
  } catch (error) {
    console.log(`throws for ${c.hex}: ${error.message}`);
    bad++;
    continue;
  }
  if (calls.length !== 1 || calls[0].length !== 1 || calls[0][0] !== expected) {
    console.log(`wrong id for ${c.hex}: ${JSON.stringify(calls)}`);
    bad++;
  }
}
console.log(bad === 0 ? `ok ${cases.length}` : `failed ${bad}`);
