// The browser page in Debian's headless chromium, driven by puppeteer-core:
//
//   node page_test.mjs CASE --web DIR --sim PROGRAM --data DIR --replays DIR
//
// Cases: title, return_starts, touch, sounds, bad_link, other_data_link,
// bad_links, missing_files, work_bounded, mission_replay, cut_short, crash_flash, dive_hall_of_fame,
// pause, mute, table_grace, recording, typed_name, and board_page, board_send (these two served by a board server
// of their own). The page runs on the browser's virtual time (as
// --virtual-time-budget does), so the 8 ms sleeps and the busy waits of the
// game cost no real time; pictures are read back from the canvas and compared
// with the simulator's screenshots pixel for pixel.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { serve } from '../../../scripts/serve-web.mjs';
import { openBrowser, openPage as open } from './browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const testCase = args[0];
function option(name, fallback) {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
}
const webDir = option('--web', path.join(here, '../../../build/web'));
const simProgram = option('--sim', path.join(here, '../../../build/test/skarvel-sim'));
const dataDir = option('--data', path.join(here, '../../../data'));
const replays = option('--replays', path.join(here, '../replays'));
const fixtures = path.join(replays, '..', 'fixtures', 'board');
const chromium = option('--chromium', '/usr/bin/chromium');
const boardProgram = option('--board', path.join(here, '../../../build/test/skarvel-board'));

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'skarvel-web-'));
const failures = [];
function check(ok, what) {
  if (!ok) failures.push(what);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
}

// ---- The simulator's picture: its 24-bit BMP as RGBA rows from the top.
function readBmp(file) {
  const b = fs.readFileSync(file);
  const offset = b.readUInt32LE(10);
  const width = b.readInt32LE(18);
  const rawHeight = b.readInt32LE(22);
  const bits = b.readUInt16LE(28);
  if (bits !== 24) throw new Error(`${file}: ${bits} bits per pixel`);
  const height = Math.abs(rawHeight);
  const stride = Math.ceil(width * 3 / 4) * 4;
  const out = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; ++y) {
    const row = rawHeight > 0 ? height - 1 - y : y;
    for (let x = 0; x < width; ++x) {
      const at = offset + row * stride + x * 3;
      const o = (y * width + x) * 4;
      out[o] = b[at + 2];
      out[o + 1] = b[at + 1];
      out[o + 2] = b[at];
      out[o + 3] = 255;
    }
  }
  return { width, height, rgba: out };
}

function simPicture(simArgs) {
  const shot = path.join(scratch, `sim-${Math.random().toString(36).slice(2)}.bmp`);
  // The picture does not depend on how long a clock reading takes; a coarse
  // clock only makes the crash flash and the mission message quicker.
  execFileSync(simProgram, ['--data', dataDir, '--clock-step', '1000', ...simArgs,
    '--screenshot', shot], { stdio: ['ignore', 'ignore', 'inherit'] });
  return readBmp(shot);
}

// ---- The page. An error in its script fails the case.
function openPage(browser, url, options = {}) {
  return open(browser, url, { ...options, onError: (e) => check(false, `page error: ${e.message}`) });
}
const extra = {};
function keyScript(name, text) {
  extra['/' + name] = text;
  return name;
}

async function until(page, predicate, what, seconds = 60, args = []) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    if (await page.evaluate(predicate, ...args)) return true;
    if (Date.now() > deadline) {
      check(false, `${what} (still waiting after ${seconds} s: ${JSON.stringify(
        await page.evaluate(() => ({ ...window.skarvel, work: undefined })))})`);
      return false;
    }
    await new Promise((r) => setTimeout(r, 20));
  }
}

// The picture as the page shows it, whether drawn with WebGL or on the 2D
// canvas: copied into a canvas of its own and read there, as base64 (the
// page's own function, so that the page can keep a picture of a moment).
function pagePicture() {
  const c = document.getElementById('canvas');
  const copy = document.createElement('canvas');
  copy.width = c.width;
  copy.height = c.height;
  const x = copy.getContext('2d');
  x.drawImage(c, 0, 0);
  const d = x.getImageData(0, 0, c.width, c.height).data;
  let s = '';
  for (let i = 0; i < d.length; i += 0x8000) {
    s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
  }
  return btoa(s);
}
function pictureOf(b64) {
  return { width: 640, height: 512, rgba: Buffer.from(b64, 'base64') };
}
async function canvasPicture(page) {
  return pictureOf(await page.evaluate(pagePicture));
}

// The page keeps the picture of the first frame it shows with a notice over
// it, and of the first it shows without one after that: each read as that
// frame is presented, however late the test comes to look; and the texts
// of the notices shown, in order.
async function watchNotices(page) {
  await page.evaluate((source) => {
    const take = new Function(`return (${source})()`);
    const notice = SkarvelPage.notice, present = SkarvelPage.present;
    let asked = null;
    window.noticeShots = { said: null, gone: null, texts: [] };
    SkarvelPage.notice = function () {
      asked = notice();
      return asked;
    };
    SkarvelPage.present = function (...args) {
      present.apply(this, args);
      const shots = window.noticeShots;
      if (asked && shots.texts[shots.texts.length - 1] !== asked) shots.texts.push(asked);
      if (asked !== null && asked !== '' && shots.said === null) {
        shots.said = { text: asked, picture: take() };
      } else if (asked === '' && shots.said !== null && shots.gone === null) {
        shots.gone = { picture: take() };
      }
      asked = null;
    };
  }, pagePicture.toString());
}

function samePicture(got, want, what) {
  let differ = 0, first = null;
  if (got.width !== want.width || got.height !== want.height) {
    check(false, `${what}: ${got.width} x ${got.height} against ${want.width} x ${want.height}`);
    return;
  }
  for (let i = 0; i < want.rgba.length; i += 4) {
    if (got.rgba[i] !== want.rgba[i] || got.rgba[i + 1] !== want.rgba[i + 1] ||
        got.rgba[i + 2] !== want.rgba[i + 2]) {
      if (first === null) {
        const p = i / 4;
        first = `(${p % want.width}, ${Math.floor(p / want.width)}) is ` +
          `${[...got.rgba.subarray(i, i + 3)]} not ${[...want.rgba.subarray(i, i + 3)]}`;
      }
      ++differ;
    }
  }
  check(differ === 0, differ === 0 ? `${what}: same pixels as the simulator`
    : `${what}: ${differ} pixels differ from the simulator, first ${first}`);
}

function pixel(picture, x, y) {
  const o = (y * picture.width + x) * 4;
  return [...picture.rgba.subarray(o, o + 3)];
}

// A replay in the page up to its end (or frame `frames`), compared with the
// simulator's picture of the same.
async function replay(browser, base, keysName, frames, simArgs, what, extra = '') {
  const query = `?keys=${keysName}&scale=1` + (frames === undefined ? '' : `&frames=${frames}`) + extra;
  const page = await openPage(browser, `${base}/${query}`);
  const done = frames === undefined ? () => window.skarvel.replayOver
    : () => window.skarvel.stopped;
  if (await until(page, done, `${what}: the replay ends`)) {
    if (frames !== undefined) {
      check(await page.evaluate(() => window.skarvel.frame) === frames,
        `${what}: stopped after frame ${frames}`);
    }
    const framesArgs = frames === undefined ? [] : ['--frames', String(frames)];
    samePicture(await canvasPicture(page),
      simPicture(['--keys', path.join(scratch, keysName), ...framesArgs, ...simArgs]), what);
  }
  await page.close();
}

// ---- A board server of the test's own on a free port, serving the page:
// resolves to its address once it says where it listens.
// A game controller of the standard layout in place of the Gamepad API
// (given to the page before it loads), and a button of it pressed and let
// go.
function padStub() {
  const pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
  window.testPad = pad;
  navigator.getGamepads = () => [pad];
  window.padHold = (i, on) => { pad.buttons[i] = { pressed: on, value: on ? 1 : 0 }; };
}
async function padPress(page, i) {
  await page.evaluate((b) => window.padHold(b, true), i);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 60)));
  await page.evaluate((b) => window.padHold(b, false), i);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 60)));
}

function startBoard() {
  const board = spawn(boardProgram, ['--data', dataDir, '--db', path.join(scratch, 'board.sqlite'),
    '--listen', '127.0.0.1:0', '--web', webDir, '--workers', '2', '--rate', '0'],
  { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let said = '';
    board.stdout.on('data', (d) => {
      said += d;
      const m = said.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve({ base: `http://127.0.0.1:${m[1]}`, stop: () => board.kill('SIGTERM') });
    });
    board.on('exit', (code) => reject(new Error(`skarvel-board ended with ${code}: ${said}`)));
  });
}

async function send(base, keys) {
  const r = await fetch(`${base}/api/runs`, { method: 'POST', body: keys,
    headers: { 'Content-Type': 'text/plain' } });
  return { status: r.status, answer: await r.json() };
}

const boardCases = {
  // The board page shows a name that is markup as text, and its "watch"
  // link plays the entry in the page to the simulator's picture of the
  // recording's end.
  async board_page(browser, board) {
    const hostile = '<img src=x onerror=alert(1)>';
    const keys = fs.readFileSync(path.join(replays, 'mission.keys'), 'utf8') +
      'prompt ok ' + hostile.replace(/ /g, '\\x20') + '\n';
    fs.writeFileSync(path.join(scratch, 'named.keys'), keys);
    const sent = await send(board.base, keys);
    check(sent.status === 201 && sent.answer.entries[0].name === hostile,
      `the board takes the recording (${sent.status} ${JSON.stringify(sent.answer)})`);
    const two = fs.readFileSync(path.join(fixtures, 'short_game.keys'), 'utf8');
    const short = await send(board.base, two);
    check(short.status === 201 && short.answer.entries.length === 2,
      `and two short games without a name (${short.status} ${JSON.stringify(short.answer)})`);

    const page = await openPage(browser, `${board.base}/`, { virtualTime: false });
    let alerted = false;
    page.on('dialog', async (d) => { alerted = true; await d.dismiss(); });
    if (!await until(page, () => window.boardLoaded === true, 'the board page fills its table')) return;
    const table = await page.evaluate(() => ({
      rows: [...document.querySelectorAll('#ranking tbody tr')].map((tr) =>
        [...tr.children].map((td) => td.textContent)),
      images: document.querySelectorAll('#ranking img').length,
      watch: document.querySelector('#ranking tbody tr a').getAttribute('href'),
      download: document.querySelector('#ranking tbody tr td.download a').getAttribute('href'),
      unnamed: document.querySelector('#ranking tbody tr:nth-child(2) td.name').className,
      dateHead: document.querySelector('#ranking th.date').textContent,
    }));
    check(table.rows.length === 3, `three entries (${JSON.stringify(table.rows)})`);
    check(table.download === sent.answer.entries[0].keys && table.dateHead === 'Date (UTC)',
      `a download link for each entry, the dates in UTC (${JSON.stringify(table)})`);
    check(table.rows[0][0] === '1' && table.rows[0][1] === '31700' && table.rows[0][2] === hostile &&
      table.rows[0][3] === 'mission completed', `the name is shown as text (${JSON.stringify(table.rows[0])})`);
    check(table.rows[1][2] === '(no name)' && table.rows[1][3] === 'stage 1' &&
      table.unnamed === 'name none', `no name, in its own style, and the stage reached (${JSON.stringify(table.rows[1])})`);
    check(table.images === 0 && !alerted, 'no element is made of the name, no script runs');
    // A search by name lists that name's entries; today's board holds all.
    const searched = await page.evaluate(async (name) => {
      window.boardLoaded = false;
      document.getElementById('name').value = name;
      document.querySelector('#choose button').click();
      while (!window.boardLoaded) await new Promise((r) => setTimeout(r, 20));
      const named = document.querySelectorAll('#ranking tbody tr').length;
      window.boardLoaded = false;
      document.getElementById('name').value = '';
      const board = document.getElementById('board');
      board.value = 'today';
      board.dispatchEvent(new Event('change'));
      while (!window.boardLoaded) await new Promise((r) => setTimeout(r, 20));
      return { named, today: document.querySelectorAll('#ranking tbody tr').length,
        status: document.getElementById('status').textContent };
    }, hostile);
    check(searched.named === 1 && searched.today === 3 && searched.status === 'Places 1 to 3 of 3.',
      `a name's entries, and today's board (${JSON.stringify(searched)})`);
    // On a phone's screen the page is no wider than the screen: the table
    // scrolls in its own box if it must.
    await page.setViewport({ width: 360, height: 640, isMobile: true, hasTouch: true });
    const phone = await page.evaluate(() => ({ page: document.documentElement.scrollWidth,
      screen: window.innerWidth }));
    check(phone.page <= phone.screen, `the page fits a phone's width (${JSON.stringify(phone)})`);
    await page.close();

    // The watch link in the page, to the end of the recording.
    const watch = await openPage(browser, `${board.base}${table.watch}&scale=1`);
    if (await until(watch, () => window.skarvel.replayOver, 'the watched entry plays to its end', 120)) {
      samePicture(await canvasPicture(watch), simPicture(['--keys', path.join(scratch, 'named.keys')]),
        'the watched entry');
      check(await watch.evaluate(() => document.getElementById('board').style.display) !== 'flex',
        'a replay offers nothing to send');
    }
    await watch.close();

    // The watch page, as a player opens it: a caption naming the entry, and
    // the way back to the board.
    const captioned = await openPage(browser, `${board.base}${table.watch}`, { virtualTime: false });
    if (await until(captioned, () => window.skarvel.watchCaption !== undefined, 'the watch page has its caption')) {
      const caption = await captioned.evaluate(() => ({ text: window.skarvel.watchCaption,
        back: document.querySelector('#watch-caption a').getAttribute('href') }));
      check(caption.text.startsWith(hostile + ': 31700, place 1, ') && caption.text.includes(' UTC') &&
        caption.back === '/', `the caption names the entry (${JSON.stringify(caption)})`);
    }
    await captioned.close();
  },

  // A watched game whose recording has no name for the table's prompt asks
  // the one watching nothing: it plays to its end, the simulator's picture,
  // and says over the picture's foot that the recording had no name.
  async board_watch(browser, board) {
    const two = fs.readFileSync(path.join(fixtures, 'short_game.keys'), 'utf8');
    const sent = await send(board.base, two);
    check(sent.status === 201, `the board takes the games (${sent.status})`);
    if (sent.status !== 201) return;
    const first = sent.answer.entries.find((e) => e.game === 1);
    const keys = await (await fetch(`${board.base}${first.keys}`)).text();
    check(!/^prompt/m.test(keys), 'the recording holds no name');
    fs.writeFileSync(path.join(scratch, 'watched.keys'), keys);
    const page = await openPage(browser, `${board.base}${first.watch}&scale=1`);
    if (await until(page, () => window.skarvel.replayOver, 'the watched game plays to its end', 120)) {
      const seen = await page.evaluate(() => ({ prompts: window.skarvel.prompts, dialog: window.skarvel.dialog }));
      check(seen.prompts === 0 && seen.dialog === null, `no dialog opens (${JSON.stringify(seen)})`);
      const got = await canvasPicture(page);
      const want = simPicture(['--keys', path.join(scratch, 'watched.keys')]);
      const lineTop = 488 * want.width * 4;
      samePicture({ ...got, height: 488, rgba: got.rgba.subarray(0, lineTop) },
        { ...want, height: 488, rgba: want.rgba.subarray(0, lineTop) }, 'the watched game above its line');
      let ink = 0;
      for (let y = 488; y < 512; ++y) {
        for (let x = 0; x < 640; ++x) {
          const [r, g, b] = pixel(got, x, y);
          ink += r === 255 && g === 255 && b === 0;
        }
      }
      check(ink > 100, `the line at the picture's foot says the recording had no name (${ink} yellow pixels)`);
    }
    await page.close();

    // The committed mission has no prompt line either: its watch link plays
    // past the table's prompt (frame 15,266) to the simulator's end.
    const mission = await send(board.base, fs.readFileSync(path.join(replays, 'mission.keys'), 'utf8'));
    check(mission.status === 201, `the board takes the mission (${mission.status})`);
    if (mission.status !== 201) return;
    const entry = mission.answer.entries[0];
    fs.writeFileSync(path.join(scratch, 'mission-kept.keys'), await (await fetch(`${board.base}${entry.keys}`)).text());
    const watched = await openPage(browser, `${board.base}${entry.watch}&scale=1`);
    if (await until(watched, () => window.skarvel.replayOver, 'the watched mission plays to its end', 240)) {
      const seen = await watched.evaluate(() => ({ prompts: window.skarvel.prompts, dialog: window.skarvel.dialog,
        frame: window.skarvel.frame }));
      check(seen.prompts === 0 && seen.dialog === null && seen.frame > 15266,
        `the mission's watch asks nothing (${JSON.stringify(seen)})`);
      const got = await canvasPicture(watched);
      const want = simPicture(['--keys', path.join(scratch, 'mission-kept.keys')]);
      const lineTop = 488 * want.width * 4;
      samePicture({ ...got, height: 488, rgba: got.rgba.subarray(0, lineTop) },
        { ...want, height: 488, rgba: want.rgba.subarray(0, lineTop) }, 'the watched mission above its line');
    }
    await watched.close();
  },

  // Played from the keyboard in the page a board serves, a finished game is
  // offered to the board by a button, never sent by itself; the answer
  // shows the place the board's replay gave it.
  async board_send(browser, board) {
    const page = await openPage(browser, `${board.base}/play/`);
    await until(page, () => window.skarvel.ready && window.skarvel.board.served, 'the page finds the board');
    check(await page.evaluate(() => document.getElementById('board').style.display) !== 'flex',
      'no button before a game');
    // Each game flies the short games' first 200 frames (firing and
    // bombing, a few targets hit), then dives: the keys go down and up as
    // the game's frames pass.
    const script = [];
    for (const line of fs.readFileSync(path.join(fixtures, 'short_game.keys'), 'utf8').split('\n')) {
      const words = line.split(' ');
      const frame = Number(words[0]);
      if (!(frame >= 1 && frame <= 297)) continue;
      const codes = { A: 'KeyA', Z: 'KeyZ', SPACE: 'Space', SHIFT: 'ShiftLeft', RETURN: 'Enter', TAB: 'Tab' };
      script.push([frame, words.slice(1).filter((w) => codes[w]).map((w) => codes[w])]);
    }
    await page.evaluate((lines) => {
      const done = SkarvelPage.frameDone;
      const down = new Set();
      const set = (codes) => {
        for (const code of [...down]) {
          if (!codes.includes(code)) {
            down.delete(code);
            window.dispatchEvent(new KeyboardEvent('keyup', { code, key: code }));
          }
        }
        for (const code of codes) {
          if (!down.has(code)) {
            down.add(code);
            window.dispatchEvent(new KeyboardEvent('keydown', { code, key: code }));
          }
        }
      };
      SkarvelPage.frameDone = function (frame, ...rest) {
        done.call(this, frame, ...rest);
        if (window.playFrom === undefined) return;
        if (window.playFrom === null) window.playFrom = frame;
        // The keys of the game's next frame, held as this one ends.
        const next = frame - window.playFrom + 2;
        const line = lines.find((l) => l[0] === next);
        if (line) set(line[1]);
        if (window.skarvel.tableShownAt !== null && down.size) set([]);
      };
    }, script);
    const sentAfter = [];
    for (const game of [1, 2]) {
      await page.evaluate(() => { window.playFrom = null; window.skarvel.tableShownAt = null; });
      if (game === 2) await page.evaluate(() => new Promise((r) => setTimeout(r, 1200)));
      await page.keyboard.press('Enter');
      if (!await until(page, () => window.skarvel.tableShownAt !== null && window.skarvel.dialog === null &&
        document.getElementById('board').style.display === 'flex' ||
        window.skarvel.dialog === 'prompt', `game ${game} ends`, 120)) return;
      if (await page.evaluate(() => window.skarvel.dialog === 'prompt')) {
        await page.keyboard.type(game === 1 ? 'First' : 'Second');
        await page.keyboard.press('Enter');
      }
      if (!await until(page, () => document.getElementById('board').style.display === 'flex',
        `after game ${game} the button shows`)) return;
      if (game === 1) {
        const before = await (await fetch(`${board.base}/api/runs`)).json();
        check(before.total === 0, 'nothing is sent by itself');
      }
      await page.evaluate(() => { window.skarvel.boardAnswer = undefined; });
      if (game === 1) {
        // The keyboard alone reaches the button: Tab moves the focus there
        // outside play, and Return works it.
        let focused = null;
        for (let k = 0; k < 6 && focused !== 'board-send'; ++k) {
          await page.keyboard.press('Tab');
          focused = await page.evaluate(() => document.activeElement && document.activeElement.id);
        }
        check(focused === 'board-send', `Tab reaches the send button (${focused})`);
        const frame = await page.evaluate(() => window.skarvel.frame);
        await page.keyboard.press('Enter');
        if (!await until(page, () => window.skarvel.boardAnswer !== undefined, 'the board answers after game 1')) return;
        check(await page.evaluate(() => window.skarvel.frame) === frame, 'the Return on the button starts no game');
        await page.evaluate(() => document.activeElement && document.activeElement.blur());
      } else {
        await page.click('#board-send');
        if (!await until(page, () => window.skarvel.boardAnswer !== undefined, 'the board answers after game 2')) return;
      }
      sentAfter.push(await page.evaluate(() => window.skarvel.boardAnswer));
    }
    const [one, two] = sentAfter;
    check(one.status === 201 && one.answer.entries.length === 1 && one.answer.already.length === 0 &&
      /^Entered: place 1 with [1-9][0-9]*\.$/.test(one.text),
      `the first answer shows the place (${JSON.stringify(one)})`);
    const first = one.answer.entries[0];
    check(two.status === 201 && two.answer.entries.length === 1 && two.answer.entries[0].game === 2 &&
      two.answer.already.length === 1 && two.answer.already[0].id === first.id &&
      two.text.startsWith('Entered: game 2, place ') &&
      two.text.includes('Already on the board: game 1, place '),
      `the second enters only the second game and names the first (${JSON.stringify(two)})`);
    const after = await (await fetch(`${board.base}/api/runs`)).json();
    check(after.total === 2 && after.entries.every((e) => e.version !== ''),
      `the board holds the two games with the page's version (${JSON.stringify(after.entries)})`);
    const recording = await (await fetch(`${board.base}${first.keys}`)).text();
    check(/^version \S+$/m.test(recording) && /^data [0-9a-f]{64}$/m.test(recording),
      'the page\'s recording names its version and data');
    // S saves the recording the board was sent as a download, named as the
    // window names it.
    const sentText = await page.evaluate(() => window.skarvel.board.recording);
    const downloads = path.join(scratch, 'downloads');
    fs.mkdirSync(downloads);
    const client = await page.createCDPSession();
    await client.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.keyboard.press('s');
    const deadline = Date.now() + 10000;
    let files = [];
    while (Date.now() < deadline && !(files = fs.readdirSync(downloads)).some((f) => f.endsWith('.keys'))) {
      await new Promise((r) => setTimeout(r, 50));
    }
    const saved = files.find((f) => /^skarvel-\d{4}-\d\d-\d\d-\d{6}-score-\d+\.keys$/.test(f));
    check(saved !== undefined && fs.readFileSync(path.join(downloads, saved), 'utf8') === sentText,
      `S saves the recording the board was sent (${files})`);
    await page.close();
  },
};

const cases = {
  async title(browser, base) {
    const page = await openPage(browser, `${base}/`);
    await until(page, () => window.skarvel.ready, 'the page starts');
    check(await page.title() === 'Skarvel 2002', 'the page is titled "Skarvel 2002"');
    const look = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      const start = document.getElementById('start');
      return { w: r.width, h: r.height, rendering: getComputedStyle(c).imageRendering,
        background: getComputedStyle(document.body).backgroundColor,
        start: start.textContent, startShown: getComputedStyle(start).display !== 'none',
        fullscreen: getComputedStyle(document.getElementById('fullscreen')).display !== 'none',
        touch: getComputedStyle(document.getElementById('touch')).display !== 'none' };
    });
    check(look.w === 1280 && look.h === 1024, `the picture is scaled by 2 in a 1400 x 1100 page (${look.w} x ${look.h})`);
    check(look.rendering === 'pixelated', `the scaling is crisp (${look.rendering})`);
    check(look.background === 'rgb(0, 0, 0)', 'the page is black');
    check(look.startShown && look.start === 'Press Return to start', 'the start button shows its caption');
    // The caption is the built-in font's pixels, as the window draws it.
    const caption = await page.evaluate(() => {
      const c = document.querySelector('#start canvas');
      if (!c) return null;
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const m = SkarvelPage.textMask('Press Return to start', 8);
      let differ = 0;
      for (let i = 0; i < m.ink.length; ++i) differ += (d[4 * i + 3] === 255) !== (m.ink[i] === 1);
      const r = c.getBoundingClientRect();
      return { w: c.width, h: c.height, mw: m.width, mh: m.height, differ, ink: m.ink.reduce((a, b) => a + b, 0),
        shownW: r.width };
    });
    check(caption !== null && caption.w === caption.mw && caption.h === caption.mh && caption.differ === 0 &&
      caption.ink > 50 && caption.shownW === caption.w * 2,
      `the start button's caption is drawn in the built-in font at the picture's scale (${JSON.stringify(caption)})`);
    check(look.fullscreen, 'the page offers full screen');
    check(!look.touch, 'without a touch screen there are no on-screen keys');
    samePicture(await canvasPicture(page), simPicture(['--games', '0']), 'the title screen');
    await page.close();
  },

  async return_starts(browser, base) {
    const page = await openPage(browser, `${base}/`);
    await until(page, () => window.skarvel.ready, 'the page starts');
    // Outside play Tab is the browser's: it moves the focus to the page's
    // controls.
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => document.activeElement.id);
    check(focused === 'fullscreen', `outside play Tab reaches the page's controls (${focused})`);
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Enter');
    if (await until(page, () => window.skarvel.frame >= 5, 'Return starts a game')) {
      const picture = await canvasPicture(page);
      // The stage-1 ground: its fuchsia body along the bottom edge.
      let fuchsia = 0;
      for (let x = 0; x < 640; ++x) {
        const [r, g, b] = pixel(picture, x, 511);
        if (r === 255 && g === 0 && b === 255) ++fuchsia;
      }
      check(fuchsia > 320, `the stage-1 ground appears (${fuchsia} of 640 bottom pixels fuchsia)`);
      check(await page.evaluate(() => getComputedStyle(document.getElementById('start')).display)
        === 'none', 'the start button is gone while the game runs');
      // Return, Tab and Space are the game's: the browser does nothing of its
      // own with them (no scrolling, no focus moves).
      await page.evaluate(() => {
        window.seen = [];
        document.addEventListener('keydown', (e) => window.seen.push([e.code, e.defaultPrevented]));
      });
      for (const key of ['Tab', 'Space', 'Enter']) await page.keyboard.press(key);
      const after = await page.evaluate(() => ({ seen: window.seen,
        focus: document.activeElement === document.body }));
      check(after.seen.length === 3 && after.seen.every(([, prevented]) => prevented) && after.focus,
        `Return, Tab and Space neither scroll nor move the focus (${JSON.stringify(after)})`);
    }
    await page.close();
  },

  async touch(browser, base) {
    const page = await openPage(browser, `${base}/`, { touch: true });
    await until(page, () => window.skarvel.ready, 'the page starts');
    const buttons = await page.evaluate(() => [...document.querySelectorAll('#touch button')]
      .filter((b) => b.offsetParent !== null).map((b) => b.textContent));
    check(JSON.stringify(buttons) === JSON.stringify(['Up', 'Down', 'Back', 'Forwards', 'Bomb', 'Fire']),
      `a touch screen gets buttons for the six keys (${buttons})`);
    // Fire is Return: on the title screen it starts a game.
    const fire = await page.$('#touch button[data-code="Enter"]');
    const box = await fire.boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    if (await until(page, () => window.skarvel.frame >= 2, 'Fire starts a game')) {
      check(true, 'the Fire button starts a game');
      // Two fingers at once: Up and Forwards held together.
      const centre = async (code) => {
        const b = await (await page.$(`#touch button[data-code="${code}"]`)).boundingBox();
        return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
      };
      const up = await centre('KeyA'), forwards = await centre('ShiftLeft');
      const client = await page.createCDPSession();
      await client.send('Input.dispatchTouchEvent', { type: 'touchStart',
        touchPoints: [{ ...up, id: 1 }, { ...forwards, id: 2 }] });
      const both = await page.evaluate(() => SkarvelPage.keyDown(65) && SkarvelPage.keyDown(16));
      await client.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      const after = await page.evaluate(() => SkarvelPage.keyDown(65) || SkarvelPage.keyDown(16));
      check(both && !after, `two buttons are held with two fingers at once (${both}, then ${after})`);
    }
    await page.close();
  },

  // On phones in both orientations and in a real desktop browser's window:
  // the controls inside the screen, big enough for thumbs, apart, and never
  // over the picture; the picture as large as the room allows.
  async phones(browser, base) {
    const sizes = [[390, 844], [360, 740], [844, 390]];
    for (const [width, height] of sizes) {
      const what = `${width} x ${height}`;
      // On the browser's own clock: a tap on an emulated phone waits for a
      // frame of the screen, which virtual time may hold back.
      const page = await openPage(browser, `${base}/`, { touch: true, viewport: { width, height },
        virtualTime: false });
      if (!await until(page, () => window.skarvel.ready, `${what}: the page starts`)) continue;
      const look = await page.evaluate(() => {
        const box = (e) => { const r = e.getBoundingClientRect(); return { name: e.textContent, x: r.left, y: r.top, r: r.right, b: r.bottom }; };
        return {
          controls: [...document.querySelectorAll('#touch button, #fullscreen')].map(box),
          picture: box(document.getElementById('canvas')),
          start: document.getElementById('start').textContent,
          view: { w: window.innerWidth, h: window.innerHeight },
        };
      });
      const meet = (a, b) => a.x < b.r && b.x < a.r && a.y < b.b && b.y < a.b;
      const outside = look.controls.filter((c) => c.x < 0 || c.y < 0 || c.r > look.view.w || c.b > look.view.h);
      const small = look.controls.filter((c) => c.r - c.x < 48 || c.b - c.y < 48);
      const touching = [];
      look.controls.forEach((a, i) => look.controls.slice(i + 1).forEach((b) => { if (meet(a, b)) touching.push([a.name, b.name]); }));
      const over = look.controls.filter((c) => meet(c, look.picture));
      check(look.controls.length === 7 && outside.length === 0, `${what}: every control inside the screen (${JSON.stringify(outside)})`);
      check(small.length === 0, `${what}: every control at least 48 px (${JSON.stringify(small)})`);
      check(touching.length === 0, `${what}: no two controls overlap (${JSON.stringify(touching)})`);
      check(over.length === 0, `${what}: no control over the picture (${JSON.stringify(over)}, picture ${JSON.stringify(look.picture)})`);
      const side = width < height ? look.picture.r - look.picture.x : look.picture.b - look.picture.y;
      check(side >= (width < height ? width : height) - 1,
        `${what}: the picture as large as the room allows (${JSON.stringify(look.picture)})`);
      check(look.start === 'Tap to start', `${what}: the start button says "${look.start}"`);
      if (width < height) {
        // A tap on the picture starts a game.
        await page.touchscreen.tap(look.picture.x + 20, look.picture.y + 20);
        if (await until(page, () => window.skarvel.frame >= 2, `${what}: a tap starts a game`)) {
          check(true, `${what}: a tap on the picture starts a game`);
        }
      }
      await page.close();
    }
    // A desktop browser's window on a 1080p screen: sharp non-whole scaling
    // where the whole factor would be 1.
    const page = await openPage(browser, `${base}/`, { viewport: { width: 1920, height: 969 },
      virtualTime: false });
    if (await until(page, () => window.skarvel.ready, '1920 x 969: the page starts')) {
      const r = await page.evaluate(() => {
        const b = document.getElementById('canvas').getBoundingClientRect();
        return { w: b.width, h: b.height, rendering: getComputedStyle(document.getElementById('canvas')).imageRendering };
      });
      check(r.w >= 960 && r.h <= 969 && Math.abs(r.w / r.h - 1.25) < 0.01 && r.rendering === 'pixelated',
        `1920 x 969: the picture is at least 1.5x, its shape kept, pixelated (${JSON.stringify(r)})`);
    }
    await page.close();
  },

  // A game controller through the Gamepad API (stubbed here: one standard
  // pad whose buttons the test holds): Start starts a game, the d-pad and
  // the stick steer, Start pauses and goes on, and the name prompt takes a
  // name from the d-pad.
  async gamepad(browser, base) {
    const press = padPress;
    const withPad = { before: (p) => p.evaluateOnNewDocument(padStub) };
    const page = await openPage(browser, `${base}/`, withPad);
    await until(page, () => window.skarvel.ready, 'the page starts');
    await page.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
    await press(page, 9);
    if (!await until(page, () => window.skarvel.frame >= 5, 'Start starts a game')) return;
    const steer = await page.evaluate(async () => {
      const wait = () => new Promise((r) => setTimeout(r, 60));
      const out = {};
      window.padHold(13, true); await wait();
      out.dpadDown = SkarvelPage.keyDown(90);
      window.padHold(13, false); await wait();
      out.released = SkarvelPage.keyDown(90);
      window.testPad.axes[1] = -1; await wait();
      out.stickUp = SkarvelPage.keyDown(65);
      window.testPad.axes[1] = 0; window.testPad.axes[0] = 1; await wait();
      out.stickForwards = SkarvelPage.keyDown(16);
      window.testPad.axes[0] = 0;
      window.padHold(0, true); window.padHold(1, true); await wait();
      out.fireAndBomb = SkarvelPage.keyDown(13) && SkarvelPage.keyDown(9);
      window.padHold(0, false); window.padHold(1, false); await wait();
      return out;
    });
    check(steer.dpadDown && !steer.released && steer.stickUp && steer.stickForwards && steer.fireAndBomb,
      `the d-pad and the stick steer, south fires, east bombs (${JSON.stringify(steer)})`);
    await press(page, 9);
    if (await until(page, () => window.skarvel.paused, 'Start pauses')) {
      await press(page, 9);
      if (await until(page, () => !window.skarvel.paused, 'Start goes on')) check(true, 'Start pauses and goes on');
    }
    await page.close();

    // The name from the d-pad: up twice is B, right moves on, up is A;
    // south is OK.
    const keys = fs.readFileSync(path.join(replays, 'golden', 'hall_of_fame.keys'), 'utf8');
    keyScript('pad-fame.keys', keys);
    const named = await openPage(browser, `${base}/?keys=pad-fame.keys&scale=1&ask=1`, withPad);
    await named.evaluate(() => {
      window.dispatchEvent(new Event('gamepadconnected'));
      // Up held as the prompt opens, and pressed again in its first moment.
      const open = SkarvelPage.openPrompt;
      SkarvelPage.openPrompt = function (...a) {
        open.apply(this, a);
        window.padHold(12, true);
        setTimeout(() => window.padHold(12, false), 100);
        setTimeout(() => window.padHold(12, true), 300);
        setTimeout(() => {
          window.padHold(12, false);
          window.earlyName = document.getElementById('prompt-field').value;
        }, 400);
      };
    });
    if (!await until(named, () => window.skarvel.dialog === 'prompt' && window.earlyName !== undefined,
      'the prompt opens')) return;
    check(await named.evaluate(() => window.earlyName) === '',
      'a button held as the prompt opens, or pressed in its first moment, does nothing');
    await named.evaluate(() => new Promise((r) => setTimeout(r, 800)));
    for (const b of [12, 12, 15, 12]) await press(named, b);
    const typed = await named.evaluate(() => document.getElementById('prompt-field').value);
    check(typed === 'BA', `the d-pad writes the name (${JSON.stringify(typed)})`);
    await press(named, 0);
    if (await until(named, () => window.skarvel.replayOver, 'south is OK and the table is drawn')) {
      fs.writeFileSync(path.join(scratch, 'pad-fame.keys'), keys + 'prompt ok BA\n');
      samePicture(await canvasPicture(named), simPicture(['--keys', path.join(scratch, 'pad-fame.keys')]),
        'the hall of fame with the name from the d-pad');
    }
    await named.close();
  },

  // A browser that cannot play says so in plain words: without JavaScript
  // the page's <noscript>, without WebAssembly its own sentence (and no
  // script error).
  async no_script(browser, base) {
    const page = await browser.newPage();
    await page.setJavaScriptEnabled(false);
    await page.goto(`${base}/`, { waitUntil: 'load' });
    const said = await page.evaluate(() => document.body.innerText);
    check(/needs JavaScript to play/.test(said), `without JavaScript the page says why (${JSON.stringify(said)})`);
    await page.close();
    const bare = await openPage(browser, `${base}/`, {
      before: (p) => p.evaluateOnNewDocument(() => { delete window.WebAssembly; }) });
    if (await until(bare, () => !document.getElementById('no-webassembly').hidden, 'without WebAssembly the page says so')) {
      const look = await bare.evaluate(() => ({ text: document.body.innerText,
        error: document.getElementById('error').open, loadError: window.skarvel.loadError }));
      check(/needs WebAssembly/.test(look.text) && !look.error && look.loadError === null,
        `without WebAssembly a plain sentence, no error box (${JSON.stringify(look)})`);
    }
    await bare.close();
  },

  // Where no board serves it, the page keeps the hall of fame in the
  // browser's storage: a place earned is there after the game, and the
  // next load plays from it. A recording that began from a kept table
  // other than the usual one is not offered (its replay would begin from
  // the usual one); one that began from the usual table is.
  async kept_scores(browser, base) {
    const dive = async (page, what) => {
      await until(page, () => window.skarvel.ready, `${what}: the page starts`);
      await page.keyboard.press('Enter');
      if (!await until(page, () => window.skarvel.frame >= 2, `${what}: Return starts a game`)) return false;
      await page.keyboard.down('z');
      const ended = await until(page, () => window.skarvel.dialog === 'prompt' || window.skarvel.tableShownAt !== null,
        `${what}: the game dives to its end`, 120);
      await page.keyboard.up('z');
      return ended;
    };
    const stored = (page) => page.evaluate(() => localStorage.getItem('skarvel.hall-of-fame'));
    // The usual table: a dive earns no place, nothing is written, and the
    // recording is offered.
    const usual = await openPage(browser, `${base}/`);
    if (!await dive(usual, 'the usual table')) return;
    check(await usual.evaluate(() => window.skarvel.dialog) === null, 'the usual table: a dive earns no place');
    if (await until(usual, () => document.getElementById('board').style.display === 'flex', 'the recording is offered')) {
      check(await stored(usual) === null, 'the usual table: nothing is written');
    }
    await usual.close();

    const table = 'skarvel hall of fame 1\n' + [1, 2, 3, 4, 5, 6, 7, 8].map((n) => `${-n} Kept ${n}`).join('\n') + '\n';
    const seeded = await openPage(browser, `${base}/`, {
      before: (p) => p.evaluateOnNewDocument((t) => { localStorage.setItem('skarvel.hall-of-fame', t); }, table) });
    if (!await dive(seeded, 'a kept table')) return;
    check(await seeded.evaluate(() => window.skarvel.dialog) === 'prompt', 'a kept table: the dive earns the first place');
    await seeded.keyboard.type('Keeper');
    await seeded.keyboard.press('Enter');
    await until(seeded, () => window.skarvel.tableShownAt !== null, 'the table is drawn');
    const first = await stored(seeded);
    check(first !== null && first.split('\n')[1] === '0 Keeper' && first.split('\n')[2] === '-1 Kept 1',
      `the place is kept in the browser's storage (${JSON.stringify(first)})`);
    await seeded.evaluate(() => new Promise((r) => setTimeout(r, 300)));
    check(await seeded.evaluate(() => document.getElementById('board').style.display) !== 'flex',
      'a recording begun from a kept table is not offered');
    await seeded.close();

    // The next load plays from the kept table (the storage stays with the
    // browser's profile): the next dive is second, under Keeper.
    const again = await openPage(browser, `${base}/`);
    if (!await dive(again, 'the next load')) return;
    check(await again.evaluate(() => window.skarvel.dialog) === 'prompt', 'the next load: a dive earns a place again');
    await again.keyboard.press('Escape');
    await until(again, () => window.skarvel.tableShownAt !== null, 'the table is drawn');
    const second = await stored(again);
    check(second !== null && second.split('\n')[1] === '0 Keeper' && second.split('\n')[2] === '0 ' &&
      second.split('\n')[3] === '-1 Kept 1', `the next load kept its place under the first (${JSON.stringify(second)})`);
    await again.close();
  },

  // Installed and offline: the page names its manifest (fullscreen,
  // landscape, the game's icons), and after one load its service worker
  // keeps it: with the network cut the page reloads and plays. A new
  // version of the page replaces the old cache.
  async offline(browser) {
    const dir = path.join(scratch, 'offline-page');
    fs.mkdirSync(dir);
    for (const f of fs.readdirSync(webDir)) fs.copyFileSync(path.join(webDir, f), path.join(dir, f));
    let server = await serve(dir, 0);
    const port = server.address().port;
    const base = `http://127.0.0.1:${port}`;
    const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'manifest.json'), 'utf8'));
    check(manifest.display === 'fullscreen' && manifest.orientation === 'landscape' &&
      manifest.icons.some((i) => i.sizes === '256x256') &&
      manifest.icons.every((i) => fs.existsSync(path.join(dir, i.src))),
    `the manifest names the game, full screen, landscape and its icons (${JSON.stringify(manifest)})`);
    const page = await openPage(browser, `${base}/`, { virtualTime: false });
    if (!await until(page, () => window.skarvel.offline === true &&
      navigator.serviceWorker.controller !== null, 'the page is kept for offline play')) return;
    const cachesBefore = await page.evaluate(() => caches.keys());
    // The network cut: the browser's, and the server gone too.
    await page.setOfflineMode(true);
    server.closeAllConnections();
    await new Promise((r) => server.close(r));
    const cut = await page.evaluate(() => fetch('/index.data?none', { cache: 'no-store' }).then(() => 'fetched',
      (e) => 'failed'));
    check(cut === 'failed', `the network is cut (${cut})`);
    await page.reload({ waitUntil: 'domcontentloaded' });
    if (await until(page, () => window.skarvel && window.skarvel.ready, 'offline, the page reloads and starts')) {
      await page.keyboard.press('Enter');
      if (await until(page, () => window.skarvel.frame >= 20, 'offline, Return starts a game')) {
        check(true, 'offline, the reloaded page plays');
      }
    }
    await page.setOfflineMode(false);
    server = await serve(dir, port);
    // A new version: its worker's cache takes the place of the old one.
    const sw = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
    fs.writeFileSync(path.join(dir, 'sw.js'), sw.replace(/const kVersion = '[^']*';/, "const kVersion = 'newer';"));
    await page.reload({ waitUntil: 'domcontentloaded' });
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r && r.update()));
    const deadline = Date.now() + 30000;
    let names = [];
    while (Date.now() < deadline) {
      names = await page.evaluate(() => caches.keys());
      if (names.length === 1 && names[0] === 'skarvel-newer') break;
      await new Promise((r) => setTimeout(r, 100));
    }
    check(cachesBefore.length === 1 && cachesBefore[0].startsWith('skarvel-') && names.length === 1 &&
      names[0] === 'skarvel-newer', `a new version replaces the old cache (${cachesBefore} then ${names})`);
    await page.close();
    server.close();
  },

  async bad_links(browser, base) {
    // Every bad link opens the error box, naming what is wrong, and never
    // leaves the page black.
    const links = [
      ['an address that is none', '?keys=http%3A%2F%2F%5B',
        'Cannot read the key script http://[ ('],
      ['a scheme fetch does not take', '?keys=javascript%3Avoid(0)',
        'Cannot read the key script javascript:void(0) ('],
      ['an escape that does not decode', '?keys=%E0%A4%A', 'Cannot read the key script '],
      ['frames that are no number', '?frames=abc', 'frames=abc is not a number of frames'],
      ['games that are no number', '?games=-1', 'games=-1 is not a number of games'],
    ];
    for (const [what, query, start] of links) {
      const page = await openPage(browser, `${base}/${query}`);
      if (await until(page, () => window.skarvel.dialog === 'error', `${what}: the error box opens`, 30)) {
        const text = await page.evaluate(() => document.getElementById('error-text').textContent);
        check(text.startsWith(start), `${what}: the box says "${text}"`);
      }
      await page.close();
    }
    // The server answers a path that does not decode with 400, and serves on.
    const port = new URL(base).port;
    const status = (p) => new Promise((resolve) => {
      http.get({ host: '127.0.0.1', port, path: p }, (r) => { r.resume(); resolve(r.statusCode); })
        .on('error', (e) => resolve(e.message));
    });
    for (const p of ['/%E0%A4%A', '/%00']) {
      const code = await status(p);
      check(code === 400, `the server answers ${p} with 400 (${code})`);
    }
    const after = await status('/');
    check(after === 200, `and serves the page after it (${after})`);
  },

  async missing_files(browser) {
    // A page whose module, data or script is missing says so.
    for (const file of ['index.wasm', 'index.data', 'index.js']) {
      const dir = path.join(scratch, `without-${file}`);
      fs.mkdirSync(dir);
      for (const f of fs.readdirSync(webDir)) {
        if (f !== file) fs.copyFileSync(path.join(webDir, f), path.join(dir, f));
      }
      const server = await serve(dir, 0);
      // The page's script sees the failure as an error of its own: expected.
      const page = await open(browser, `http://127.0.0.1:${server.address().port}/`,
        { onError: () => {} });
      if (await until(page, () => window.skarvel && window.skarvel.loadError !== null, `without ${file}: the page says so`, 30)) {
        const said = await page.evaluate(() => ({
          text: document.getElementById('error-text').textContent,
          open: document.getElementById('error').open,
        }));
        check(said.open && said.text.startsWith(`Cannot load ${file} (`),
          `without ${file}: "${said.text}" in the error box`);
      }
      await page.close();
      server.close();
    }
  },

  async work_bounded(browser, base) {
    // Three hours of frames at 100 a second: what the page keeps of their
    // work stays bounded, the latest frames kept.
    const page = await openPage(browser, `${base}/`);
    await until(page, () => window.skarvel.ready, 'the page starts');
    const kept = await page.evaluate(() => {
      const s = window.skarvel;
      const base = s.frame;
      for (let f = 1; f <= 1080000; ++f) SkarvelPage.frameDone(base + f, f, 0, 1);
      return { length: s.work.length, last: s.work[s.work.length - 1][0] };
    });
    check(kept.length <= 20000 && kept.length >= 10000 && kept.last === 1080000,
      `the work of the last frames is kept, not of every frame (${JSON.stringify(kept)})`);
    await page.close();
  },

  async bad_link(browser, base) {
    // A key script that is not there: the error box says so, and once it is
    // closed the page plays from the keyboard.
    const page = await openPage(browser, `${base}/?keys=missing.keys`);
    if (!await until(page, () => window.skarvel.dialog === 'error', 'the error box opens')) return;
    const box = await page.evaluate(() => ({
      text: document.getElementById('error-text').textContent,
      modal: document.getElementById('error').matches(':modal'),
    }));
    check(box.text === 'Cannot read the key script missing.keys (HTTP 404).' && box.modal,
      `a modal error box tells what failed (${JSON.stringify(box)})`);
    await page.keyboard.press('Enter');
    await until(page, () => window.skarvel.dialog === null && window.skarvel.ready, 'OK closes the box');
    check(await page.evaluate(() => window.skarvel.frame) === 0, 'the Return that closed the box starts nothing');
    await page.keyboard.press('Enter');
    if (await until(page, () => window.skarvel.frame >= 2, 'then Return starts a game')) {
      check(true, 'then Return starts a game from the keyboard');
    }
    await page.close();
  },

  async sounds(browser, base) {
    // The game's own sound: fired in the first game, decoded by the browser.
    const page = await openPage(browser, `${base}/`);
    const warnings = [];
    page.on('console', (m) => warnings.push(m.text()));
    await until(page, () => window.skarvel.ready, 'the page starts');
    await page.keyboard.press('Enter');
    await until(page, () => window.skarvel.frame >= 5, 'Return starts a game');
    await page.keyboard.press('Enter');
    if (await until(page, () => window.skarvel.soundsDecoded >= 1, 'the shot is heard')) {
      check(true, 'the fire sound is decoded by the browser');
    }
    // Every common form of WAV the browser reads plays; what it cannot read
    // is said once, with the file's name.
    const forms = [
      ['8-bit', '-r 8000 -c 1 -e unsigned -b 8'], ['24-bit', '-r 44100 -c 2 -e signed -b 24'],
      ['32-bit', '-r 48000 -c 1 -e signed -b 32'], ['32-bit float', '-r 44100 -c 1 -e float -b 32'],
      ['A-law', '-r 8000 -c 1 -e a-law'],
      ['mu-law', '-r 8000 -c 1 -e mu-law'], ['6 channels', '-r 48000 -c 6 -e signed -b 16'],
    ];
    let sox = true;
    try { execFileSync('sox', ['--version'], { stdio: 'ignore' }); } catch (e) { sox = false; }
    const images = [];
    if (sox) {
      for (const [what, options] of forms) {
        const file = path.join(scratch, 'form.wav');
        execFileSync('sox', ['-n', ...options.split(' '), '-t', 'wav', file, 'synth', '0.2', 'sine', '440'],
          { stdio: 'ignore' });
        images.push([what, [...fs.readFileSync(file)]]);
      }
    } else {
      console.log('(sox is not installed: the forms are left out)');
    }
    const result = await page.evaluate(async (images) => {
      const s = window.skarvel;
      const out = {};
      let id = 1000000;
      for (const [what, bytes] of images) {
        const decoded = s.soundsDecoded, refused = s.soundsRefused;
        SkarvelPage.playSound(++id, new Uint8Array(bytes), what + '.wav');
        for (let k = 0; k < 500 && s.soundsDecoded === decoded && s.soundsRefused === refused; ++k) {
          await new Promise((r) => setTimeout(r, 10));
        }
        out[what] = s.soundsDecoded > decoded ? 'decoded' : s.soundsRefused > refused ? 'refused'
          : 'no answer';
      }
      const refused = s.soundsRefused;
      const garbage = new Uint8Array([82, 73, 70, 70, 1, 2, 3]);
      SkarvelPage.playSound(1, garbage, 'broken.wav');
      for (let k = 0; k < 500 && s.soundsRefused === refused; ++k) {
        await new Promise((r) => setTimeout(r, 10));
      }
      SkarvelPage.playSound(1, garbage, 'broken.wav');
      await new Promise((r) => setTimeout(r, 50));
      out.refused = s.soundsRefused - refused;
      return out;
    }, images);
    for (const [what] of forms.slice(0, images.length)) {
      check(result[what] === 'decoded', `a ${what} WAV plays (${result[what]})`);
    }
    check(result.refused === 1, `a broken WAV is refused once (${result.refused})`);
    const said = warnings.filter((w) => w.startsWith('skarvel: broken.wav cannot be played: '));
    check(said.length === 1, `and said once with its name (${JSON.stringify(warnings)})`);
    await page.close();
  },

  async other_data_link(browser, base) {
    // A recording made on other data: the error box names both hashes and
    // nothing of it is played.
    const theirs = 'e'.repeat(64);
    keyScript('other.keys', `version 0.1\ndata ${theirs}\ngame\n1 Z\n`);
    const page = await openPage(browser, `${base}/?keys=other.keys`);
    if (!await until(page, () => window.skarvel.dialog === 'error', 'the error box opens')) return;
    const text = await page.evaluate(() => document.getElementById('error-text').textContent);
    check(/^The key script other\.keys is not played: the recording was made on other data \(data e{64}, this data is [0-9a-f]{64}\)\.$/.test(text),
      `the error box names both hashes (${text})`);
    check(await page.evaluate(() => window.skarvel.frame) === 0, 'nothing is played');
    await page.close();
  },

  async mission_replay(browser, base) {
    keyScript('mission.keys', fs.readFileSync(path.join(replays, 'mission.keys')));
    fs.copyFileSync(path.join(replays, 'mission.keys'), path.join(scratch, 'mission.keys'));
    // The first round set-up; the first stage change (a flood fill); the
    // frame after the mission is complete (its message waits four seconds on
    // the clock) and the game starts over.
    for (const frames of [0, 3100, 14302]) {
      await replay(browser, base, 'mission.keys', frames, [], `mission replay, frame ${frames}`);
    }
  },

  // A recording of a game ended in the middle (its end line) stops there,
  // on the simulator's picture of that frame, and the page says over the
  // picture's foot why it stands still.
  async cut_short(browser, base) {
    const text = 'game\n1 Z\n25 -\n40 SHIFT\nend 150\n';
    keyScript('cut.keys', text);
    fs.writeFileSync(path.join(scratch, 'cut.keys'), text);
    const page = await openPage(browser, `${base}/?keys=cut.keys&scale=1`);
    if (await until(page, () => window.skarvel.replayOver, 'the cut-short replay ends')) {
      const got = await canvasPicture(page);
      const want = simPicture(['--keys', path.join(scratch, 'cut.keys')]);
      // Down to the line, the game's picture; the line black with yellow
      // writing.
      const lineTop = 488 * want.width * 4;
      samePicture({ ...got, height: 488, rgba: got.rgba.subarray(0, lineTop) },
        { ...want, height: 488, rgba: want.rgba.subarray(0, lineTop) },
        'the cut-short replay above its line');
      let ink = 0;
      for (let y = 488; y < 512; ++y) {
        for (let x = 0; x < 640; ++x) {
          const [r, g, b] = pixel(got, x, y);
          ink += r === 255 && g === 255 && b === 0;
        }
      }
      check(ink > 100, `the line at the picture's foot says the recording stops (${ink} yellow pixels)`);
    }
    await page.close();
  },

  // The picture drawn with WebGL (taken here even where it is drawn by the
  // processor, as in this headless browser): the same pixels as the 2D
  // canvas and the simulator, the title and a frame of the mission.
  async webgl(browser, base) {
    const page = await openPage(browser, `${base}/?webgl=1`);
    if (await until(page, () => window.skarvel.ready, 'the page starts')) {
      const renderer = await page.evaluate(() => window.skarvel.renderer);
      check(renderer === 'WebGL', `the page draws with WebGL (${renderer})`);
      samePicture(await canvasPicture(page), simPicture(['--games', '0']), 'the title screen with WebGL');
    }
    await page.close();
    fs.copyFileSync(path.join(replays, 'mission.keys'), path.join(scratch, 'mission.keys'));
    keyScript('mission.keys', fs.readFileSync(path.join(replays, 'mission.keys')));
    await replay(browser, base, 'mission.keys', 3100, [], 'mission replay with WebGL, frame 3100', '&webgl=1');
    // The page moves from the 2D canvas to WebGL once its first picture is
    // shown (where the hardware draws WebGL; here asked for): the picture
    // goes on whole.
    const moved = await openPage(browser, `${base}/?keys=mission.keys&scale=1&frames=600&webgl=later`);
    if (await until(moved, () => window.skarvel.stopped, 'moving to WebGL: the replay ends')) {
      const renderer = await moved.evaluate(() => window.skarvel.renderer);
      check(renderer === 'WebGL', `the page moved to WebGL (${renderer})`);
      samePicture(await canvasPicture(moved),
        simPicture(['--keys', path.join(scratch, 'mission.keys'), '--frames', '600']),
        'mission replay moved to WebGL, frame 600');
    }
    await moved.close();
  },

  // A crash's flash is seen on the page: the game says it waits after every
  // fill of the flash, and the page shows each fill as it lands, so that
  // pictures with the play field red reach the canvas, in every crash of a
  // dive into the ground.
  async crash_flash(browser, base) {
    keyScript('flash.keys', '# Straight down into the ground, three times.\n1 Z\n');
    const page = await openPage(browser, `${base}/?keys=flash.keys&scale=1`, {
      before: (p) => p.evaluateOnNewDocument(() => {
        window.redPictures = 0;
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
          // Every 61st pixel of the picture handed over.
          let red = 0, seen = 0;
          const d = image.data;
          for (let i = 0; i < d.length; i += 4 * 61, ++seen) {
            red += d[i] === 255 && d[i + 1] === 0 && d[i + 2] === 0;
          }
          if (red > seen / 4) ++window.redPictures;
          return put.call(this, image, ...rest);
        };
      }),
    });
    if (await until(page, () => window.skarvel.replayOver, 'the dive plays to its end')) {
      const red = await page.evaluate(() => window.redPictures);
      check(red >= 3, `the crashes' flashes reach the canvas (${red} pictures mostly red)`);
    }
    await page.close();
  },

  async dive_hall_of_fame(browser, base) {
    const dive = '# Straight down into the ground, three times.\n1 Z\n';
    keyScript('dive.keys', dive);
    fs.writeFileSync(path.join(scratch, 'dive.keys'), dive);
    await replay(browser, base, 'dive.keys', undefined, [], 'a game ended by diving');
    // The page's own text is the game's font: its drawing of the table's
    // heading is the game's, pixel for pixel.
    const page = await openPage(browser, `${base}/?keys=dive.keys&scale=1`);
    if (await until(page, () => window.skarvel.replayOver, 'the dive plays to its end')) {
      const picture = await canvasPicture(page);
      const mask = await page.evaluate(() => {
        const m = SkarvelPage.textMask('Skarvel Hall of Fame', 25);
        return { width: m.width, height: m.height, ink: [...m.ink] };
      });
      let differ = 0, ink = 0;
      for (let y = 0; y < mask.height; ++y) {
        for (let x = 0; x < mask.width; ++x) {
          const [r, g, b] = pixel(picture, 140 + x, 50 + y);
          const red = r === 255 && g === 0 && b === 0;
          ink += mask.ink[y * mask.width + x];
          differ += red !== (mask.ink[y * mask.width + x] === 1);
        }
      }
      check(ink > 200 && differ === 0,
        `the page's font draws the table's heading as the game does (${differ} of ${mask.width} x ${mask.height} differ)`);
    }
    await page.close();
  },

  async pause(browser, base) {
    // P pauses a game in play, with "Paused" over the picture and the keys
    // under it, and P goes on; the page losing the focus or going out of
    // sight pauses too, and Escape or Pause goes on; a focus that is back
    // before the frame's sleep does not pause.
    const page = await openPage(browser, `${base}/`);
    await until(page, () => window.skarvel.ready, 'the page starts');
    await page.keyboard.press('Enter');
    if (!await until(page, () => window.skarvel.frame >= 5, 'Return starts a game')) return;
    const idle = (ms) => page.evaluate((t) => new Promise((r) => setTimeout(r, t)), ms);
    const ways = [
      ['P', async () => page.keyboard.press('p'), 'p'],
      ['losing the focus', () => page.evaluate(() => window.dispatchEvent(new Event('blur'))), 'Escape'],
      ['a page out of sight', () => page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
        delete document.visibilityState;
      }), 'Pause'],
    ];
    for (const [what, pause, resume] of ways) {
      await pause();
      if (!await until(page, () => window.skarvel.paused, `${what} pauses`)) return;
      const frame = await page.evaluate(() => window.skarvel.frame);
      await idle(500);
      check(await page.evaluate(() => window.skarvel.frame) === frame, `${what}: the game stands still`);
      const shot = await canvasPicture(page);
      let word = 0, keys = 0;
      for (let y = 236; y < 276; ++y) {
        for (let x = 270; x < 370; ++x) {
          const [r, g, b] = pixel(shot, x, y);
          word += r === 255 && g === 255 && b === 255;
        }
      }
      for (let y = 268; y < 310; ++y) {
        for (let x = 100; x < 540; ++x) {
          const [r, g, b] = pixel(shot, x, y);
          keys += r === 0xC8 && g === 0xC8 && b === 0xC8;
        }
      }
      check(word > 30 && keys > 300, `${what}: "Paused" with the keys under it (${word}, ${keys} pixels)`);
      await page.keyboard.press(resume);
      if (await until(page, () => !window.skarvel.paused, `${resume} goes on`)) {
        await idle(200);
        check(await page.evaluate(() => window.skarvel.frame) > frame, `${what}: ${resume} goes on`);
      }
    }
    const pauses = await page.evaluate(() => {
      window.dispatchEvent(new Event('blur'));
      window.dispatchEvent(new Event('focus'));
      return window.skarvel.pauses;
    });
    await idle(300);
    check(await page.evaluate(() => window.skarvel.pauses) === pauses && !await page.evaluate(() => window.skarvel.paused),
      'a focus back at once does not pause');
    await page.close();
  },

  async options(browser, base) {
    // O: the options screen over the picture, drawn by the game's host as
    // in the window. The picture's size to fill the room, then once its
    // own size; the volume three steps down and ArrowUp for up; each at
    // once and kept in localStorage; after a reload the size and the
    // volume stand and ArrowUp flies the ship up while A no longer does.
    const page = await openPage(browser, `${base}/`);
    await until(page, () => window.skarvel.ready, 'the page starts');
    const bar = async (p = page) => {
      const picture = await canvasPicture(p);
      let n = 0;
      for (let i = 0; i < picture.rgba.length; i += 4) {
        n += picture.rgba[i] === 0x30 && picture.rgba[i + 1] === 0x34 && picture.rgba[i + 2] === 0x3C;
      }
      return n;
    };
    // The picture's size on the page, in CSS pixels (the browser's window
    // is 1400 x 1100: twice the picture at most by whole factors).
    const size = (p = page) => p.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return `${r.width}x${r.height}`;
    });
    const wait = (ms, p = page) => p.evaluate((t) => new Promise((r) => setTimeout(r, t)), ms);
    check(await size() === '1280x1024', `the largest whole factor at first (${await size()})`);
    await page.keyboard.press('o');
    await wait(300);
    check(await bar() > 1000, 'O shows the options screen with its chosen row');
    // The first row is the size: filling the room, sharp but not by a
    // whole factor; then the picture's own size.
    await page.keyboard.press('ArrowRight');
    await until(page, () => document.getElementById('screen').getBoundingClientRect().width === 1375,
      'filling the browser window at once');
    check(await size() === '1375x1100', `the picture fills the browser window (${await size()})`);
    await page.keyboard.press('ArrowRight');
    await until(page, () => document.getElementById('screen').getBoundingClientRect().width === 640,
      'once its size at once');
    check(await size() === '640x512', `the picture at once its size (${await size()})`);
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft']) {
      await page.keyboard.press(key);
      await page.evaluate(() => new Promise((r) => setTimeout(r, 60)));
    }
    await until(page, () => window.skarvel.volume === 70, 'the volume is 70% at once');
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter']) {
      await page.keyboard.press(key);
      await page.evaluate(() => new Promise((r) => setTimeout(r, 60)));
    }
    await page.keyboard.press('ArrowUp');
    await until(page, () => (localStorage.getItem('skarvel.options') || '').includes('key_up=ArrowUp'),
      'the new key is kept');
    const kept = await page.evaluate(() => localStorage.getItem('skarvel.options'));
    check(kept.includes('volume=70') && kept.includes('scale=1\n'),
      `the volume and the size are kept (${JSON.stringify(kept)})`);
    await page.keyboard.press('Escape');
    await wait(300);
    check(await bar() === 0, 'Escape closes the screen');

    await page.reload();
    await until(page, () => window.skarvel.ready, 'the page starts again');
    check(await size() === '640x512', `the kept size stands after a reload (${await size()})`);
    await until(page, () => window.skarvel.volume === 70, 'the kept volume stands after a reload');
    await page.keyboard.press('Enter');
    if (!await until(page, () => window.skarvel.frame >= 30, 'Return starts a game')) return;
    // The ship's picture: rows 312 .. 336 at a round's start, 62 .. 86 at
    // the top of its room.
    const shipRows = (p, top, bottom) => {
      let n = 0;
      for (let y = top; y < bottom; ++y) {
        for (let x = 46; x < 118; ++x) n += pixel(p, x, y).some((c) => c !== 0);
      }
      return n;
    };
    // A held: the ship, 2 pixels up a frame where A flies it, is never seen
    // risen above its start (the game may have run on by then, on a loaded
    // machine into the cave and a new round, so where it is at one moment
    // says nothing; its red flash fills both bands and is no rise).
    const risen = (p) => shipRows(p, 150, 300) > 150 && shipRows(p, 300, 340) < 20;
    await page.keyboard.down('KeyA');
    let rose = false;
    for (let k = 0; k < 5 && !rose; ++k) {
      await page.evaluate(() => new Promise((r) => setTimeout(r, 120)));
      rose = risen(await canvasPicture(page));
    }
    await page.keyboard.up('KeyA');
    check(!rose, 'A no longer flies the ship');
    await page.keyboard.down('ArrowUp');
    let up = false;
    const deadline = Date.now() + 20000;
    while (!up && Date.now() < deadline) {
      const p = await canvasPicture(page);
      up = shipRows(p, 60, 90) > 150 && shipRows(p, 300, 340) < 20;
    }
    await page.keyboard.up('ArrowUp');
    check(up, 'ArrowUp, the key chosen, flies the ship up');
    await page.close();

    // The controller alone: Back opens the screen, the d-pad and the stick
    // move up (past the top to the foot: Done, the defaults, the bomb's
    // button, the fire's), south sets and the next button, Y, is the fire's
    // at once; east closes. After a reload Y fires and south no longer does.
    const pad = await openPage(browser, `${base}/`, { before: (p) => p.evaluateOnNewDocument(padStub) });
    await until(pad, () => window.skarvel.ready, 'the page starts with a controller');
    await pad.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
    await padPress(pad, 8);
    await wait(300, pad);
    check(await bar(pad) > 1000, "the controller's Back shows the options screen");
    for (const b of [12, 12, 12]) await padPress(pad, b);
    await pad.evaluate(() => { window.testPad.axes[1] = -1; });
    await wait(60, pad);
    await pad.evaluate(() => { window.testPad.axes[1] = 0; });
    await wait(60, pad);
    await padPress(pad, 0);
    await padPress(pad, 3);
    await until(pad, () => (localStorage.getItem('skarvel.options') || '').includes('button_fire=y'),
      'the new fire button is kept');
    await padPress(pad, 1);
    await wait(300, pad);
    check(await bar(pad) === 0, "the controller's east closes the screen");
    const held = (p, b) => p.evaluate(async (i) => {
      window.padHold(i, true);
      await new Promise((r) => setTimeout(r, 60));
      const down = SkarvelPage.keyDown(13);
      window.padHold(i, false);
      await new Promise((r) => setTimeout(r, 60));
      return down;
    }, b);
    check(await held(pad, 3) && !await held(pad, 0), 'Y is the fire button at once, south no longer');

    await pad.reload();
    await until(pad, () => window.skarvel.ready, 'the page starts again with a controller');
    await pad.evaluate(() => {
      window.dispatchEvent(new Event('gamepadconnected'));
      window.heard = [];
      const play = SkarvelPage.playSound;
      SkarvelPage.playSound = function (...a) {
        window.heard.push(a[2]);
        return play.apply(this, a);
      };
    });
    await padPress(pad, 9);
    if (!await until(pad, () => window.skarvel.frame >= 30, "the controller's Start starts a game")) return;
    const fired = () => pad.evaluate(() => window.heard.filter((n) => n.endsWith('fire.wav')).length);
    await padPress(pad, 0);
    await wait(300, pad);
    check(await fired() === 0, 'after a reload south fires no more');
    await padPress(pad, 3);
    if (await until(pad, () => window.heard.some((n) => n.endsWith('fire.wav')), 'Y fires')) {
      check(true, 'after a reload Y, the button chosen by the controller, fires');
    }
    await pad.close();
  },
  async mute(browser, base) {
    // M: no sound, and the page says so over the picture for a moment; M
    // again brings the sound back.
    const page = await openPage(browser, `${base}/`);
    await until(page, () => window.skarvel.ready, 'the page starts');
    const title = simPicture(['--games', '0']);
    await watchNotices(page);
    await page.keyboard.press('m');
    check(await page.evaluate(() => window.skarvel.muted), 'M mutes');
    if (!await until(page, () => window.noticeShots.gone !== null, 'the notice shows and goes')) return;
    const shots = await page.evaluate(() => window.noticeShots);
    check(shots.said.text === 'Sound off', `the notice says "Sound off" (${shots.said.text})`);
    const said = pictureOf(shots.said.picture);
    let changed = 0;
    for (let y = 96; y < 126; ++y) {
      for (let x = 200; x < 440; ++x) {
        const a = pixel(said, x, y), b = pixel(title, x, y);
        changed += a[0] === 255 && a[1] === 255 && a[2] === 255 && (b[0] !== 255 || b[1] !== 255 || b[2] !== 255);
      }
    }
    check(changed > 40, `"Sound off" shows over the picture (${changed} pixels)`);
    // - and + a tenth at a time, said over the picture too.
    await page.evaluate(() => new Promise((r) => setTimeout(r, 2000)));
    // Each key's notice is waited for as it is shown.
    for (const [key, text] of [['Minus', 'Volume 90%'], ['Minus', 'Volume 80%'], ['Equal', 'Volume 90%']]) {
      const before = await page.evaluate(() => window.noticeShots.texts.length);
      await page.keyboard.press(key);
      await until(page, (n, t) => window.noticeShots.texts.length > n &&
        window.noticeShots.texts[window.noticeShots.texts.length - 1] === t, `${key} says "${text}"`, 60, [before, text]);
    }
    const volume = await page.evaluate(() => ({ volume: window.skarvel.volume, said: window.noticeShots.texts }));
    check(volume.volume === 90 && volume.said.join() === 'Sound off,Volume 90%,Volume 80%,Volume 90%',
      `- - + leave the volume at 90%, and the page says so (${JSON.stringify(volume)})`);
    samePicture(pictureOf(shots.gone.picture), title, 'the notice goes after a moment');
    await page.keyboard.press('Enter');
    if (!await until(page, () => window.skarvel.frame >= 5, 'Return starts a game')) return;
    await page.keyboard.press('Enter');
    await until(page, () => window.skarvel.sounds >= 1, 'the game plays the shot');
    await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
    check(await page.evaluate(() => window.skarvel.voices) === 0, 'muted, nothing is heard');
    await page.keyboard.press('m');
    check(!await page.evaluate(() => window.skarvel.muted), 'M again brings the sound back');
    await page.keyboard.press('Enter');
    if (await until(page, () => window.skarvel.voices >= 1, 'the shot is heard again')) {
      check(true, 'with the sound back, the shot is heard');
    }
    await page.close();
  },

  async table_grace(browser, base) {
    // A game dived to its end from the keyboard: a Return the moment the
    // table appears starts nothing, one a second later starts a game.
    const page = await openPage(browser, `${base}/`);
    await until(page, () => window.skarvel.ready, 'the page starts');
    await page.evaluate(() => {
      const shown = SkarvelPage.tableShown;
      SkarvelPage.tableShown = function () {
        shown();
        // The player still on the fire key as the game ends.
        window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Enter', key: 'Enter' }));
        window.dispatchEvent(new KeyboardEvent('keyup', { code: 'Enter', key: 'Enter' }));
      };
    });
    await page.keyboard.press('Enter');
    if (!await until(page, () => window.skarvel.frame >= 2, 'Return starts a game')) return;
    await page.keyboard.down('z');
    const over = await until(page, () => window.skarvel.tableShownAt !== null ||
      window.skarvel.dialog === 'prompt', 'the game dives to its end', 120);
    await page.keyboard.up('z');
    if (!over) return;
    if (await page.evaluate(() => window.skarvel.dialog === 'prompt')) {
      await page.keyboard.press('Escape');
      if (!await until(page, () => window.skarvel.tableShownAt !== null, 'the table is drawn')) return;
    }
    const frame = await page.evaluate(() => (window.tableFrame = window.skarvel.frame));
    await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
    check(await page.evaluate(() => window.skarvel.frame) === frame,
      'a Return as the table appears starts no game');
    await page.evaluate(() => new Promise((r) => setTimeout(r, 1000)));
    await page.keyboard.press('Enter');
    if (await until(page, () => window.skarvel.frame > window.tableFrame,
      'a Return a second later starts a game')) {
      check(true, 'a Return a second after the table starts a game');
    }
    await page.close();
  },

  async recording(browser, base) {
    // A recording of the window: its game line and the prompt's answer are
    // played too, so no dialog opens and the name comes from the link.
    const keys = fs.readFileSync(path.join(replays, 'golden', 'hall_of_fame.keys'), 'utf8') +
      'game\nprompt ok From\\x20the\\x20link\n';
    keyScript('recorded.keys', keys);
    fs.writeFileSync(path.join(scratch, 'recorded.keys'), keys);
    const page = await openPage(browser, `${base}/?keys=recorded.keys&scale=1`);
    if (await until(page, () => window.skarvel.replayOver, 'the recording plays to its end')) {
      check(await page.evaluate(() => window.skarvel.prompts) === 0,
        'the recorded answer stands for the prompt: no dialog opens');
      samePicture(await canvasPicture(page),
        simPicture(['--keys', path.join(scratch, 'recorded.keys')]), 'the recorded game');
    }
    await page.close();
  },

  async typed_name(browser, base) {
    // Two games that both earn a place: the first name is typed and taken
    // with Return, the second prompt is left with Escape (no name).
    const name = 'Ada Querty';
    const keys = fs.readFileSync(path.join(replays, 'golden', 'hall_of_fame.keys'), 'utf8');
    keyScript('fame.keys', keys);
    const page = await openPage(browser, `${base}/?keys=fame.keys&games=2&scale=1&ask=1`);
    if (!await until(page, () => window.skarvel.dialog === 'prompt', 'the prompt opens')) return;
    const dialog = await page.evaluate(() => ({
      caption: document.getElementById('prompt-caption').textContent,
      text: document.getElementById('prompt-text').textContent,
      modal: document.getElementById('prompt').matches(':modal'),
    }));
    check(dialog.caption === 'HISCORES' && dialog.text === 'Congratulations, you are in the top 8',
      'the prompt asks for the name');
    // The score under the question, as the window's prompt shows it.
    fs.writeFileSync(path.join(scratch, 'first.keys'), keys);
    const first = JSON.parse(execFileSync(simProgram, ['--data', dataDir, '--clock-step', '1000',
      '--keys', path.join(scratch, 'first.keys'), '--games', '1', '--cancel', '--state', '-'],
    { stdio: ['ignore', 'pipe', 'inherit'] }).toString());
    const detail = await page.evaluate(() => document.getElementById('prompt-detail').textContent);
    check(detail === `Score: ${first.score * 10}`, `the prompt shows the score (${detail})`);
    const inFont = await page.evaluate(() => [...document.querySelectorAll('#prompt canvas.text')]
      .map((c) => c.dataset.text));
    check(JSON.stringify(inFont) === JSON.stringify(['HISCORES', 'Congratulations, you are in the top 8',
      `Score: ${first.score * 10}`, 'OK', 'Cancel']), `the dialog's words are in the built-in font (${inFont})`);
    check(dialog.modal, 'the prompt is modal');
    await page.keyboard.type(name);
    await page.keyboard.press('Enter');
    if (!await until(page, () => window.skarvel.prompts === 2 && window.skarvel.dialog === 'prompt',
      'the second game asks again')) return;
    check(await page.evaluate(() => document.getElementById('prompt-field').value) === '',
      'the field starts empty');
    await page.keyboard.press('Escape');
    if (await until(page, () => window.skarvel.replayOver, 'the table is drawn')) {
      // The simulator is told the same answers by the script.
      const answered = keys + 'prompt ok Ada\\x20Querty\nprompt cancel\n';
      fs.writeFileSync(path.join(scratch, 'fame.keys'), answered);
      samePicture(await canvasPicture(page),
        simPicture(['--keys', path.join(scratch, 'fame.keys'), '--games', '2']),
        'the hall of fame with the typed name and the empty one');
    }
    await page.close();
  },
};

if (!cases[testCase] && !boardCases[testCase]) {
  console.error(`page_test: unknown case '${testCase}'; one of ${
    Object.keys(cases).concat(Object.keys(boardCases)).join(', ')}`);
  process.exit(2);
}
// The board's cases are served by the board, the others by a plain server.
let server = null;
let board = null;
const browser = await openBrowser(chromium, path.join(scratch, 'profile'));
try {
  if (boardCases[testCase]) {
    board = await startBoard();
    await boardCases[testCase](browser, board);
  } else {
    server = await serve(webDir, 0, extra);
    await cases[testCase](browser, `http://127.0.0.1:${server.address().port}`);
  }
} catch (e) {
  check(false, `${testCase}: ${e.stack || e}`);
} finally {
  await browser.close();
  if (server) server.close();
  if (board) board.stop();
  fs.rmSync(scratch, { recursive: true, force: true });
}
process.exit(failures.length === 0 ? 0 : 1);
