// Makes the page's shell for the module's link: web/shell.html with the
// page's script and style written into it, so that the page that is served
// is one file, read and started as it comes, with no fetch of its parts
// after it (each would wait its turn behind the module's own script).
//
//   node web/bundle.mjs SHELL PARTS_DIR OUT
//
// The shell's line "<!-- page.css -->" takes the style sheet, its line
// "<!-- page.js -->" the script: page.js and the modules it imports (by
// './name.js'), each module run once, in the order of its imports, in a
// function of its own. A module's exports are its functions and constants
// (`export function`, `export const`, `export { a, b }` is not used), and
// an import names them (`import { a, b } from`, `import * as x from`) or
// only runs the module (`import './x.js'`).
import fs from 'node:fs';
import path from 'node:path';

const [shellFile, partsDir, outFile] = process.argv.slice(2);
const order = [];
const seen = new Set();
const importLine = /^import\s+(?:(?:\{([^}]*)\}|\*\s+as\s+(\w+))\s+from\s+)?'\.\/([\w-]+\.js)';\s*$/;

function visit(name, from) {
  if (seen.has(name)) return;
  seen.add(name);
  const file = path.join(partsDir, name);
  if (!fs.existsSync(file)) throw new Error(`${from}: imports ${name}, which is not in ${partsDir}`);
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  const body = [];
  const exports = [];
  for (const line of lines) {
    const m = importLine.exec(line);
    if (m) {
      visit(m[3], name);
      const source = `skarvelParts['${m[3]}']`;
      if (m[2]) body.push(`const ${m[2]} = ${source};`);
      else if (m[1] !== undefined) body.push(`const {${m[1]}} = ${source};`);
      continue;
    }
    if (/^\s*import\s/.test(line)) throw new Error(`${name}: an import this reader does not take: ${line}`);
    const e = /^export\s+(?:async\s+)?(function|const|let|class)\s+(\w+)/.exec(line);
    if (e) {
      if (e[1] === 'let') throw new Error(`${name}: exports a let (${e[2]}), which would not follow its changes`);
      exports.push(e[2]);
      // `export const a = 1, b = 2;` exports both.
      if (e[1] === 'const') {
        for (const more of line.matchAll(/,\s*(\w+)\s*=/g)) exports.push(more[1]);
      }
      body.push(line.replace(/^export\s+/, ''));
      continue;
    }
    if (/^export\s/.test(line)) throw new Error(`${name}: an export this reader does not take: ${line}`);
    body.push(line);
  }
  order.push(`// ---- ${name}\nskarvelParts['${name}'] = (function () {\n${body.join('\n')}\nreturn { ${exports.join(', ')} };\n})();\n`);
}

visit('page.js', shellFile);
const script = `<script>\n'use strict';\nvar skarvelParts = {};\n${order.join('\n')}</script>`;
const style = `<style>\n${fs.readFileSync(path.join(partsDir, 'page.css'), 'utf8')}</style>`;
let shell = fs.readFileSync(shellFile, 'utf8');
for (const [marker, text] of [['<!-- page.css -->', style], ['<!-- page.js -->', script]]) {
  if (shell.split(marker).length !== 2) throw new Error(`${shellFile}: "${marker}" is not there once`);
  shell = shell.replace(marker, () => text);
}
fs.mkdirSync(path.dirname(outFile), { recursive: true });
fs.writeFileSync(outFile, shell);
