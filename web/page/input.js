// Input: the keyboard by the keys' places (KeyboardEvent.code), the
// on-screen buttons of a touch screen, the pause and the keys of the page
// itself (M for the sound), and the notices they show over the picture.
import { isMuted, setMuted, stepVolume, wakeAudio } from './audio.js';
import { dialogOpen, startShown } from './dialogs.js';
import { held, kReturn, messages, padHeld, state, touchScreen, touched } from './state.js';

// The keys of the game by position, for each virtual key it asks about.
const keyCodes = {
  65: ['KeyA'], 90: ['KeyZ'], 32: ['Space'], 16: ['ShiftLeft', 'ShiftRight'],
  13: ['Enter', 'NumpadEnter'], 9: ['Tab'],
};
const gameCodes = new Set([].concat(...Object.values(keyCodes)));
export function keyDown(vk) {
  const codes = keyCodes[vk];
  if (!codes) return false;
  return codes.some((c) => held.has(c) || touched.has(c) || padHeld.has(c));
}
export function flushKeys() { messages.length = 0; }
export function nextMessage() { return messages.length ? messages.shift() : 0; }

// A word over the picture for a moment.
let noticeText = '', noticeUntil = 0;
function say(text) { noticeText = text; noticeUntil = performance.now() + 1500; }
export function notice() { return performance.now() < noticeUntil ? noticeText : ''; }

// The pause: asked for by P, Pause or Escape, or by the page losing the
// focus or going out of sight, and taken in the frame's sleep; the same
// keys (or a touch) go on.
let pauseWanted = false, pauseForFocus = false, pausedNow = false, goOn = false;
function askPause(forFocus) {
  if (pausedNow) return;
  pauseWanted = true;
  pauseForFocus = forFocus;
}
function pauseKey(e) {
  return e.key === 'p' || e.key === 'P' || e.code === 'Pause' || e.code === 'Escape';
}
// Start on a controller: pauses a game in play and goes on.
export function pauseButton() {
  if (pausedNow) goOn = true; else askPause(false);
}
export function takePause() {
  const wanted = pauseWanted;
  pauseWanted = false;
  return wanted;
}
export function pauseOver() {
  const over = goOn;
  goOn = false;
  return over;
}
export function paused(p) {
  pausedNow = p;
  goOn = false;
  state.paused = p;
  if (p) state.pauses++;
}

// What the keyboard's layout prints on each key, where the browser says.
let keyboardLayout = null;
if (navigator.keyboard && navigator.keyboard.getLayoutMap) {
  navigator.keyboard.getLayoutMap().then((m) => { keyboardLayout = m; }, () => { });
}
export function keyName(code) {
  const k = keyboardLayout ? keyboardLayout.get(code) : undefined;
  return k ? k.toUpperCase() : '';
}

// Keys the page itself answers outside play (S saves the recording, as in
// the window, H sends it to the hall of fame), given by the page's other
// parts.
const pageKeys = new Map();
export function onPageKey(code, f) { pageKeys.set(code, f); }
// A game is in play: the start button is away.
export function inPlay() { return state.ready && !state.stopped && !startShown(); }
// A control of the page's own has the focus (reached with Tab): Return and
// Space are its own.
function onControl() {
  const a = document.activeElement;
  return a !== null && a !== document.body && a.tagName === 'BUTTON';
}

// Keys.
window.addEventListener('keydown', (e) => {
  wakeAudio();
  if (dialogOpen()) return;
  if (!inPlay() && (e.code === 'Tab' || (onControl() && (e.code === 'Enter' || e.code === 'Space')))) {
    return;  // outside play Tab moves the focus, and a control takes its keys
  }
  if (gameCodes.has(e.code)) e.preventDefault();  // no scrolling, no focus moves
  if (!e.repeat && !e.ctrlKey && !e.altKey && !e.metaKey) {
    if (pauseKey(e)) {
      e.preventDefault();
      if (pausedNow) goOn = true; else askPause(false);
    } else if (e.key === 'm' || e.key === 'M') {
      // Sound off and on, said over the picture for a moment.
      setMuted(!isMuted());
      say(isMuted() ? 'Sound off' : 'Sound on');
    } else if (e.code === 'Minus' || e.code === 'NumpadSubtract') {
      say('Volume ' + stepVolume(-10) + '%');
    } else if (e.code === 'Equal' || e.code === 'NumpadAdd') {
      say('Volume ' + stepVolume(10) + '%');
    } else if (!inPlay() && pageKeys.has(e.code) && !e.shiftKey) {
      e.preventDefault();
      pageKeys.get(e.code)();
    }
  }
  held.add(e.code);
  if ((e.code === 'Enter' || e.code === 'NumpadEnter') && !e.repeat &&
      !e.shiftKey && !e.ctrlKey && !e.altKey) {
    messages.push(kReturn);
  }
}, true);
window.addEventListener('keyup', (e) => {
  held.delete(e.code);
  if (!dialogOpen() && gameCodes.has(e.code) && inPlay()) e.preventDefault();
}, true);
window.addEventListener('blur', () => {
  held.clear();
  touched.clear();
  if (!dialogOpen()) askPause(true);
});
// Back before the frame's sleep took the pause: no pause for that.
window.addEventListener('focus', () => {
  if (pauseWanted && pauseForFocus) pauseWanted = false;
});
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden' && !dialogOpen()) askPause(true);
});
window.addEventListener('pointerdown', () => {
  wakeAudio();
  // A touch screen has no keys: a touch goes on.
  if (pausedNow) goOn = true;
}, true);

// On-screen buttons for touch screens.
if (touchScreen) {
  document.querySelectorAll('#touch button').forEach((b) => {
    const code = b.dataset.code;
    function press(e) {
      e.preventDefault();
      wakeAudio();
      if (b.setPointerCapture && e.pointerId !== undefined) b.setPointerCapture(e.pointerId);
      if (!touched.has(code) && code === 'Enter' && !dialogOpen()) messages.push(kReturn);
      touched.add(code);
      b.classList.add('held');
    }
    function release(e) {
      e.preventDefault();
      touched.delete(code);
      b.classList.remove('held');
    }
    b.addEventListener('pointerdown', press);
    b.addEventListener('pointerup', release);
    b.addEventListener('pointercancel', release);
    b.addEventListener('contextmenu', (e) => { e.preventDefault(); });
  });
}

// While a game is played the screen is kept awake (where the browser has
// a wake lock), and let sleep again on the title and the table.
let wakeLock = null, playingNow = false;
export function playing(on) {
  if (on === playingNow) return;
  playingNow = on;
  if (on && navigator.wakeLock && document.visibilityState === 'visible') {
    navigator.wakeLock.request('screen').then((lock) => {
      if (playingNow) wakeLock = lock; else lock.release();
    }, () => { });
  } else if (!on && wakeLock !== null) {
    wakeLock.release().catch(() => { });
    wakeLock = null;
  }
}
