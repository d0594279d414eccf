// Measures the browser page beside the native game, in the same run:
//   - all CPU of all the browser's processes per frame while the page plays
//     the mission replay on real time, against the native game replaying it
//     in a window at --scale 1 (each frame's 8 ms sleep, as the page has
//     it) plus its X server (Xvfb), in turns of --seconds each;
//   - the same against the page's floor, the minimal page of
//     bench/reference/minimal_page.cpp (built by make web), which shows a
//     640 x 512 picture changing every frame as the game's does, the same
//     way (the 2D canvas from the module's memory, at most every 16 ms,
//     an 8 ms sleep a frame), in a browser of its own, in turns as well;
//   - the page's load to its first picture: from the start of the
//     navigation until the browser's first turn to paint after the page
//     was first handed a picture, with the browser's cache off.
//   - and the minimal page that runs the same frames and shows none of them
//     (?shown=0), in a third browser: what a page's frames cost before a
//     picture is shown.
// Each round prints a line "ROW cpu_per_frame RATIO", where the minimal page
// is built "ROW cpu_per_frame_vs_peer RATIO" and "ROW peer_vs_native RATIO"
// (the floor against the native game) and "ROW unshown_peer_vs_native
// RATIO", and one "ROW first_picture_ms MS",
// with the minimal page also "ROW peer_first_picture_ms MS" for its own load
// (scripts/measure-figures reads them), and what they were made of.
//
//   node scripts/measure-web.mjs [--rounds N] [--loads L] [--seconds S] [--build DIR]
//                                [--web DIR] [--peer DIR] [--chromium PATH]
//                                [--query Q]
//
// --loads is how many loads of each page are timed (at least 9 unless
// given: a load is quick, and single loads vary by a fifth on a shared
// machine). --query adds Q to the page's link (webgl=0: the 2D canvas, to compare).
//
// Needs a release build (make build), the page (make web), Xvfb, perf
// (run as root, to count the native frames) and the browser tests'
// packages (make web-test-deps). Prints the figures; asserts nothing.
import { execFileSync, spawn } from 'node:child_process';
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
const rounds = Number(option('--rounds', 3));
const seconds = Number(option('--seconds', 5));
const loads = Number(option('--loads', Math.max(rounds, 9)));
const build = option('--build', path.join(root, 'build/release'));
const web = option('--web', path.join(root, 'build/web'));
const peerDir = option('--peer', path.join(root, 'build/web-build/minimal-page'));
const withPeer = fs.existsSync(path.join(peerDir, 'index.html'));
const keys = path.join(root, 'tests/replays/mission.keys');
const tick = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// CPU seconds of a process (all its threads).
function cpu(pid) {
  try {
    const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = f.slice(f.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / tick;
  } catch (e) {
    return 0;
  }
}
// The process and all its descendants.
function family(pid) {
  const parent = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const f = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      parent.set(Number(name), Number(f.slice(f.lastIndexOf(')') + 2).split(' ')[1]));
    } catch (e) { /* gone meanwhile */ }
  }
  const out = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [p, pp] of parent) {
      if (!out.has(p) && out.has(pp)) { out.add(p); grew = true; }
    }
  }
  return [...out];
}
const cpuOf = (pids) => pids.reduce((sum, p) => sum + cpu(p), 0);

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'skarvel-measure-'));
const children = [];
function start(command, argv, options) {
  const child = spawn(command, argv, options);
  children.push(child);
  return child;
}

// A private X server with a black root window; resolves to its display.
function startX() {
  return new Promise((resolve, reject) => {
    const x = start('Xvfb', ['-displayfd', '3', '-br', '-noreset', '-screen', '0', '1366x768x24',
      '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let text = '';
    x.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve({ pid: x.pid, display: `:${text.trim()}` });
    });
    x.on('exit', () => reject(new Error('Xvfb ended')));
  });
}

const server = await serve(web, 0, { '/mission.keys': fs.readFileSync(keys) });
const chromium = option('--chromium', '/usr/bin/chromium');
const browser = await openBrowser(chromium, path.join(scratch, 'profile'));
const peerServer = withPeer ? await serve(peerDir, 0) : null;
const peerBrowser = withPeer ? await openBrowser(chromium, path.join(scratch, 'peer-profile')) : null;
const unshownBrowser = withPeer ? await openBrowser(chromium, path.join(scratch, 'unshown-profile')) : null;
const query = option('--query', '');
const url = `http://127.0.0.1:${server.address().port}/?keys=mission.keys&scale=1` +
  (query ? `&${query}` : '');
try {
  // Load to the first picture: the page's object that the module presents
  // through (SkarvelPage, or the minimal page's PeerPage) is caught as it
  // is made, and its first present followed to the next turn to paint.
  async function loadToFirstPicture(b, address, object) {
    const page = await b.newPage();
    await page.setCacheEnabled(false);
    await page.evaluateOnNewDocument((name) => {
      let held;
      Object.defineProperty(window, name, {
        configurable: true,
        get() { return held; },
        set(v) {
          held = v;
          const present = v.present;
          v.present = function (...a) {
            if (window.firstPicture === undefined) {
              window.firstPicture = null;
              requestAnimationFrame(() => { window.firstPicture = performance.now(); });
            }
            return present.apply(this, a);
          };
        }
      });
    }, object);
    await page.goto(address, { waitUntil: 'domcontentloaded' });
    let ms = null;
    for (let k = 0; k < 200 && !ms; ++k) {
      await sleep(25);
      ms = await page.evaluate(() => window.firstPicture);
    }
    await page.close();
    return ms;
  }
  // The game's page and the minimal page in turns.
  for (let r = 0; r < loads; ++r) {
    const ms = await loadToFirstPicture(browser, url, 'SkarvelPage');
    console.log(`page load to first picture: ${ms ? ms.toFixed(1) : '-'} ms`);
    if (ms) console.log(`ROW first_picture_ms ${ms.toFixed(2)}`);
    if (withPeer) {
      const floor = await loadToFirstPicture(peerBrowser,
        `http://127.0.0.1:${peerServer.address().port}/`, 'PeerPage');
      console.log(`minimal page load to first picture: ${floor ? floor.toFixed(1) : '-'} ms`);
      if (floor) console.log(`ROW peer_first_picture_ms ${floor.toFixed(2)}`);
    }
  }

  // CPU per frame, the native game and the page in turns.
  const x = await startX();
  const game = start(path.join(build, 'skarvel'),
    ['--data', path.join(root, 'data'), '--replay', keys, '--windowed', '--scale', '1'],
    { env: { ...process.env, DISPLAY: x.display, SDL_AUDIODRIVER: 'dummy' }, stdio: 'ignore' });
  const page = await openPage(browser, url, { virtualTime: false });
  const peer = withPeer ? await openPage(peerBrowser,
    `http://127.0.0.1:${peerServer.address().port}/`, { virtualTime: false }) : null;
  const unshown = withPeer ? await openPage(unshownBrowser,
    `http://127.0.0.1:${peerServer.address().port}/?shown=0`, { virtualTime: false }) : null;
  await sleep(3000);
  // A browser's CPU per frame of its page over one turn.
  async function perFrame(b, p) {
    const pids = family(b.process().pid);
    const c0 = cpuOf(pids);
    const f0 = await p.evaluate(() => window.skarvel.frame);
    await sleep(seconds * 1000);
    const used = cpuOf(pids) - c0;
    const frames = await p.evaluate(() => window.skarvel.frame) - f0;
    return { us: 1e6 * used / frames, frames, processes: pids.length };
  }
  for (let r = 0; r < rounds; ++r) {
    const n0 = cpuOf([game.pid, x.pid]);
    const counted = path.join(scratch, 'sleeps');
    execFileSync('perf', ['stat', '-x,', '-e', 'syscalls:sys_enter_clock_nanosleep', '-t',
      String(game.pid), '-o', counted, '--', 'sleep', String(seconds)]);
    const nativeCpu = cpuOf([game.pid, x.pid]) - n0;
    const nativeFrames = Number(/^(\d+),/m.exec(fs.readFileSync(counted, 'utf8'))[1]);

    const played = await perFrame(browser, page);
    const nativeUs = 1e6 * nativeCpu / nativeFrames;
    console.log(`native + X: ${nativeFrames} frames, ${nativeUs.toFixed(0)} us of CPU a frame; ` +
      `browser (${played.processes} processes): ${played.frames} frames, ${played.us.toFixed(0)} us a frame`);
    console.log(`ROW cpu_per_frame ${(played.us / nativeUs).toFixed(4)}`);
    if (peer) {
      const floor = await perFrame(peerBrowser, peer);
      console.log(`minimal page (${floor.processes} processes): ${floor.frames} frames, ` +
        `${floor.us.toFixed(0)} us a frame`);
      console.log(`ROW cpu_per_frame_vs_peer ${(played.us / floor.us).toFixed(4)}`);
      console.log(`ROW peer_vs_native ${(floor.us / nativeUs).toFixed(4)}`);
      const bare = await perFrame(unshownBrowser, unshown);
      console.log(`minimal page showing nothing (${bare.processes} processes): ${bare.frames} ` +
        `frames, ${bare.us.toFixed(0)} us a frame`);
      console.log(`ROW unshown_peer_vs_native ${(bare.us / nativeUs).toFixed(4)}`);
    }
  }
  const renderer = await page.evaluate(() => window.skarvel.renderer || 'canvas 2D');
  console.log(`the page drew with: ${renderer}`);
} finally {
  await browser.close();
  server.close();
  if (peerBrowser) await peerBrowser.close();
  if (unshownBrowser) await unshownBrowser.close();
  if (peerServer) peerServer.close();
  for (const c of children) c.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
}
