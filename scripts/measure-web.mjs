// Measures the frame loop's work per frame in the browser page against the
// native build, over the same replay in the same run:
//   - native: skarvel-figures on the headless host (drawing and arithmetic
//     alone, no sleep, no showing);
//   - browser: the page in Debian's headless chromium on real time, each
//     frame's time from one start of the loop's pass to the next without the
//     browser's turns (the 8 ms sleep), and apart from that the part spent
//     showing the surface on the page's canvas.
// Frames with a crash, a flash, a stage's flood fill or the mission message
// (any wait beyond the frame's sleep) are left out on both sides.
//
//   node scripts/measure-web.mjs [--frames N] [--build DIR] [--web DIR]
//
// Needs a release build (make build), the page (make web) and the browser
// tests' packages (make web-test-deps). Prints the figures; asserts nothing.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { serve } from './serve-web.mjs';
import { openBrowser, openPage } from '../tests/system/web/browser.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
function option(name, fallback) {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
}
const frames = Number(option('--frames', 3000));
const build = option('--build', path.join(root, 'build/release'));
const web = option('--web', path.join(root, 'build/web'));
const keys = path.join(root, 'tests/replays/mission.keys');

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (p) => v[Math.min(v.length - 1, Math.floor(p / 100 * v.length))];
  const mean = v.reduce((a, b) => a + b, 0) / v.length;
  return { n: v.length, median: at(50), p90: at(90), mean };
}
function show(what, s) {
  console.log(`${what.padEnd(36)} ${String(s.n).padStart(6)} frames  median ${(s.median * 1000).toFixed(1).padStart(8)} us` +
    `  p90 ${(s.p90 * 1000).toFixed(1).padStart(8)} us  mean ${(s.mean * 1000).toFixed(1).padStart(8)} us`);
}

// Native first.
const figures = execFileSync(path.join(build, 'skarvel-figures'),
  ['--data', path.join(root, 'data'), '--keys', keys, '--frames', String(frames)],
  { encoding: 'utf8' });
process.stdout.write('native (skarvel-figures):\n' + figures);
const flying = figures.split('\n').find((l) => l.startsWith('flying'));
const nativeMedian = Number(/median\s+([\d.]+) us/.exec(flying)[1]) / 1000;
const nativeMean = Number(/mean\s+([\d.]+) us/.exec(flying)[1]) / 1000;

// Then the page.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'skarvel-measure-'));
const server = await serve(web, 0, { '/mission.keys': fs.readFileSync(keys) });
const browser = await openBrowser(option('--chromium', '/usr/bin/chromium'),
  path.join(scratch, 'profile'));
try {
  const started = Date.now();
  const page = await openPage(browser,
    `http://127.0.0.1:${server.address().port}/?keys=mission.keys&frames=${frames}&scale=1`,
    { virtualTime: false });
  while (!await page.evaluate(() => window.skarvel.stopped)) {
    await new Promise((r) => setTimeout(r, 200));
  }
  const work = await page.evaluate(() => window.skarvel.work);
  const plain = work.filter(([, , waits]) => waits === 1);
  console.log(`browser (headless chromium, real time): ${work.length} frames, ` +
    `${((Date.now() - started) / 1000).toFixed(1)} s`);
  const game = stats(plain.map(([w, p]) => w - p));
  const all = stats(plain.map(([w]) => w));
  const presenting = stats(plain.map(([, p]) => p));
  show('flying, the game alone', game);
  show('flying, with showing the surface', all);
  show('showing the surface', presenting);
  console.log(`ratio browser/native, the game alone: median ${(game.median / nativeMedian).toFixed(2)}` +
    `, mean ${(game.mean / nativeMean).toFixed(2)}`);
  console.log(`ratio browser/native, with showing:   median ${(all.median / nativeMedian).toFixed(2)}` +
    `, mean ${(all.mean / nativeMean).toFixed(2)}`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
