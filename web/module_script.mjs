// Mends the module's script as Emscripten writes it, before it is
// minified (the link's --js-transform runs it on the script's file).
//
// The file system's error type took a whole Error as its prototype, made
// while the script first runs: setting that error's stack then had the
// browser work out where in the script every caller stands, which cost
// 2.5-4 ms of the page's start. A plain object with Error's prototype is
// the same type to every catch and to instanceof, and costs nothing.
//
// Each mend must find its text exactly once, or the link fails: a new
// Emscripten that writes the script otherwise is seen at once.
import fs from 'node:fs';

const mends = [
  ['FS.ErrnoError.prototype = new Error();',
    'FS.ErrnoError.prototype = Object.create(Error.prototype);'],
];

const file = process.argv[process.argv.length - 1];
let text = fs.readFileSync(file, 'utf8');
for (const [from, to] of mends) {
  const found = text.split(from).length - 1;
  if (found !== 1) {
    console.error(`module_script.mjs: "${from}" is in ${file} ${found} times, not once`);
    process.exit(1);
  }
  text = text.replace(from, to);
}
fs.writeFileSync(file, text);
