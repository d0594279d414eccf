// Writes the page's service worker and manifest beside the built page,
// with the game's own icons:
//
//   node web/offline/stamp.mjs SOURCE_DIR ICONS_DIR PAGE_DIR
//
// The worker's version is the SHA-256 of the page's files as built, so that
// any change to them makes a new worker, whose cache replaces the old one.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const [source, iconsDir, pageDir] = process.argv.slice(2);
const sizes = [48, 64, 128, 256];
const icons = sizes.map((n) => `icon-${n}.png`);
sizes.forEach((n, k) => fs.copyFileSync(path.join(iconsDir, `skarvel-${n}.png`), path.join(pageDir, icons[k])));

const hash = crypto.createHash('sha256');
for (const f of ['index.html', 'index.js', 'index.wasm', 'index.data', ...icons]) {
  hash.update(f + '\0');
  hash.update(fs.readFileSync(path.join(pageDir, f)));
}
const version = hash.digest('hex').slice(0, 16);

function fill(name, values) {
  let text = fs.readFileSync(path.join(source, name), 'utf8');
  for (const [marker, value] of Object.entries(values)) {
    if (!text.includes(marker)) throw new Error(`${name}: no ${marker}`);
    text = text.split(marker).join(value);
  }
  fs.writeFileSync(path.join(pageDir, name), text);
}
fill('manifest.json', { '{{{ ICONS }}}': sizes.map((n, k) =>
  `\n    { "src": "${icons[k]}", "sizes": "${n}x${n}", "type": "image/png" }`).join(',') + '\n  ' });
fill('sw.js', { '{{{ VERSION }}}': version, '{{{ ICONS }}}': icons.map((i) => `'${i}'`).join(', ') });
