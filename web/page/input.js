// Input: the keyboard by the keys' places (KeyboardEvent.code), the
// on-screen buttons of a touch screen, the pause and the keys of the page
// itself (M for the sound), and the notices they show over the picture.
import { isMuted, setMuted, wakeAudio } from './audio.js';
import { dialogOpen } from './dialogs.js';
import { bare, held, kReturn, messages, state, touched } from './state.js';

// The keys of the game by position, for each virtual key it asks about.
const keyCodes = {
  65: ['KeyA'], 90: ['KeyZ'], 32: ['Space'], 16: ['ShiftLeft', 'ShiftRight'],
  13: ['Enter', 'NumpadEnter'], 9: ['Tab'],
};
const gameCodes = new Set([].concat(...Object.values(keyCodes)));
export function keyDown(vk) {
  const codes = keyCodes[vk];
  if (!codes) return false;
  return codes.some((c) => held.has(c) || touched.has(c));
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

// Keys.
window.addEventListener('keydown', (e) => {
  wakeAudio();
  if (dialogOpen()) return;
  if (gameCodes.has(e.code)) e.preventDefault();  // no scrolling, no focus moves
  if (!e.repeat && !e.ctrlKey && !e.altKey && !e.metaKey) {
    if (pauseKey(e)) {
      e.preventDefault();
      if (pausedNow) goOn = true; else askPause(false);
    } else if (e.key === 'm' || e.key === 'M') {
      // Sound off and on, said over the picture for a moment.
      setMuted(!isMuted());
      say(isMuted() ? 'Sound off' : 'Sound on');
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
  if (!dialogOpen() && gameCodes.has(e.code)) e.preventDefault();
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
if (!bare && ('ontouchstart' in window || navigator.maxTouchPoints > 0)) {
  document.getElementById('touch').style.display = 'flex';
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
