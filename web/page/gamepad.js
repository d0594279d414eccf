// A game controller through the Gamepad API, with the window's buttons (the
// standard layout): the left stick or the d-pad steers, south fires, east
// and west drop bombs, Start starts a game on the title and the table and
// pauses and goes on in play. The name prompt takes it too: the d-pad's up
// and down change the letter under the caret, left and right move the
// caret, south is OK and east Cancel; south or Start closes the error box.
// Buttons held as a dialog opens, or pressed in its first 0.75 s, do
// nothing there: the player may still be firing or diving. Each action's
// buttons are those the options screen chose, else the window's; Back
// opens the options screen (unless an action has it), and while it is open
// every press goes to the screen: the d-pad and the stick move, south sets,
// east, Back or Start close it, and on a button's row the next press is the
// new button.
import * as dialogs from './dialogs.js';
import { inPlay, pauseButton } from './input.js';
import { kReturn, messages, padHeld } from './state.js';

const kSouth = 0, kEast = 1, kWest = 2, kBack = 8, kStart = 9;
const kUp = 12, kDown = 13, kLeft = 14, kRight = 15;
const kStick = 0.5;
const kGraceMs = 750;
// What the d-pad steps through, up from the space that an empty place at
// the end stands for: the letters, the digits and the Latin-1 letters of
// the font (not the multiplication and division signs).
const letters = [' '];
for (let c = 65; c <= 90; ++c) letters.push(String.fromCharCode(c));
for (let c = 97; c <= 122; ++c) letters.push(String.fromCharCode(c));
for (let c = 48; c <= 57; ++c) letters.push(String.fromCharCode(c));
for (let c = 0xC0; c <= 0xFF; ++c) if (c !== 0xD7 && c !== 0xF7) letters.push(String.fromCharCode(c));

// The buttons of the standard layout by the names the settings give them
// (the window's controller names), index by index.
const buttonNames = ['a', 'b', 'x', 'y', 'leftshoulder', 'rightshoulder', 'lefttrigger',
  'righttrigger', 'back', 'start', 'leftstick', 'rightstick', 'dpup', 'dpdown', 'dpleft',
  'dpright', 'guide'];
// The keys of the game each action's buttons hold, up, down, back,
// forwards, fire and bomb, and the window's buttons for them.
const actionKeys = ['KeyA', 'KeyZ', 'Space', 'ShiftLeft', 'Enter', 'Tab'];
const ownButtons = [[kUp], [kDown], [kLeft], [kRight], [kSouth], [kEast, kWest]];
let actionButtons = ownButtons;
// The buttons the options chose: a name for each action, or '' for the
// window's own.
export function setButtons(names) {
  actionButtons = ownButtons.map((own, a) => {
    const i = buttonNames.indexOf(names[a] || '');
    return i >= 0 ? [i] : own;
  });
}
function bound(i) { return actionButtons.some((list) => list.includes(i)); }

// The options screen: open or not, and what the pad did on it not yet
// taken by the module (a button's name, or 'stick:up' and so on).
let screenOpen = false, optionsAsked = false;
const screenInput = [];
export function optionsScreen(open) {
  screenOpen = open;
  screenInput.length = 0;
}
export function takeOptionsAsked() {
  const asked = optionsAsked;
  optionsAsked = false;
  return asked;
}
export function nextScreenInput() { return screenInput.length ? screenInput.shift() : ''; }
let leanX = 0, leanY = 0;  // the stick's lean on the screen: -1, 0 or 1

let was = [];  // the buttons down at the last look
let ignored = new Set();  // held as a dialog opened: nothing until let go
let dialogSeen = null;
let timer = null;

function pads() {
  return navigator.getGamepads ? [...navigator.getGamepads()].filter((p) => p && p.connected) : [];
}

// The character under the caret one step on (or back); at the end of the
// text a new one goes in. The caret stays before it.
function stepLetter(by) {
  const field = dialogs.promptFieldElement();
  const caret = field.selectionStart === null ? field.value.length : field.selectionStart;
  const here = field.value.slice(caret, caret + 1);
  if (here === '' && field.value.length >= field.maxLength) return;
  const at = Math.max(0, letters.indexOf(here));
  const next = letters[(at + by + letters.length) % letters.length];
  field.value = field.value.slice(0, caret) + next + field.value.slice(caret + 1);
  field.setSelectionRange(caret, caret);
}
function moveCaret(by) {
  const field = dialogs.promptFieldElement();
  const caret = field.selectionStart === null ? field.value.length : field.selectionStart;
  const to = Math.max(0, Math.min(field.value.length, caret + by));
  field.setSelectionRange(to, to);
}

function look() {
  const all = pads();
  if (all.length === 0) {
    clearInterval(timer);
    timer = null;
    padHeld.clear();
    was = [];
    return;
  }
  // Every controller at once, as one.
  const down = [];
  let x = 0, y = 0;
  for (const p of all) {
    p.buttons.forEach((b, i) => { if (b && (b.pressed || b.value > 0.5)) down[i] = true; });
    if (Math.abs(p.axes[0] || 0) > Math.abs(x)) x = p.axes[0];
    if (Math.abs(p.axes[1] || 0) > Math.abs(y)) y = p.axes[1];
  }
  const pressed = (i) => down[i] && !was[i];
  const open = dialogs.openDialog();
  if (open !== dialogSeen) {
    dialogSeen = open;
    ignored = new Set(open ? down.map((d, i) => (d ? i : -1)).filter((i) => i >= 0) : []);
  }
  for (const i of [...ignored]) if (!down[i]) ignored.delete(i);
  padHeld.clear();
  if (open) {
    const fresh = (i) => pressed(i) && !ignored.has(i) &&
      performance.now() - dialogs.dialogOpenedAt() >= kGraceMs;
    if (open === 'prompt') {
      if (fresh(kSouth)) dialogs.closeDialog('ok');
      else if (fresh(kEast)) dialogs.closeDialog('cancel');
      else if (fresh(kUp)) stepLetter(1);
      else if (fresh(kDown)) stepLetter(-1);
      else if (fresh(kLeft)) moveCaret(-1);
      else if (fresh(kRight)) moveCaret(1);
    } else if (fresh(kSouth) || fresh(kStart)) {
      dialogs.closeDialog('ok');
    }
  } else if (screenOpen) {
    down.forEach((d, i) => { if (d && !was[i] && buttonNames[i]) screenInput.push(buttonNames[i]); });
    const lean = (v) => (v < -kStick ? -1 : v > kStick ? 1 : 0);
    if (lean(y) !== leanY) {
      leanY = lean(y);
      if (leanY !== 0) screenInput.push(leanY < 0 ? 'stick:up' : 'stick:down');
    }
    if (lean(x) !== leanX) {
      leanX = lean(x);
      if (leanX !== 0) screenInput.push(leanX < 0 ? 'stick:left' : 'stick:right');
    }
  } else {
    // The stick steers whatever the buttons are.
    const stick = [y < -kStick, y > kStick, x < -kStick, x > kStick, false, false];
    actionButtons.forEach((list, a) => {
      if (stick[a] || list.some((i) => down[i])) padHeld.add(actionKeys[a]);
    });
    if (pressed(kStart) && !bound(kStart)) {
      if (inPlay()) pauseButton(); else messages.push(kReturn);
    } else if (pressed(kBack) && !bound(kBack)) {
      optionsAsked = true;
    }
  }
  was = down;
}

function watch() {
  if (timer === null && pads().length > 0) timer = setInterval(look, 10);
}
window.addEventListener('gamepadconnected', watch);
watch();
