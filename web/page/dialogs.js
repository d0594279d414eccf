// The page's own controls over and beside the picture, their words in the
// built-in font: the start button, the name prompt and the error box.
// Dialogs are modal: the game waits until they are closed.
import { pictureHeight } from './picture.js';
import { bare, held, messages, kStartClick, state, touchScreen } from './state.js';
import { lineHeight, putText, textMask, textWidth } from './text.js';

const startButton = document.getElementById('start');
const promptDialog = document.getElementById('prompt');
const promptField = document.getElementById('prompt-field');
const errorDialog = document.getElementById('error');
let buttonAsked = null;  // what the last present said of the button
let dialogPoints = 9;
export function setDialogPoints(points) { dialogPoints = points; }

export function dialogOpen() { return promptDialog.open || errorDialog.open; }
export function startShown() { return startButton.style.display !== 'none'; }
export function hideStart() { startButton.style.display = 'none'; }

// The button's caption at the picture's scale (from the height the layout
// gave the picture: nothing is laid out to ask it).
export function scaleCaption() {
  const c = startButton.querySelector('canvas');
  if (c) c.style.width = (c.width * pictureHeight() / 512) + 'px';
}
function startClicked() {
  if (startShown() && !startButton.classList.contains('disabled')) messages.push(kStartClick);
}
startButton.addEventListener('click', (e) => {
  e.stopPropagation();
  startClicked();
});
// On a touch screen a tap anywhere on the picture works the button.
if (touchScreen) document.getElementById('screen').addEventListener('click', startClicked);
export function showStartButton(shown, enabled, caption, points) {
  // Every present says how the button is; only a change is shown.
  const asked = shown + '\n' + enabled + '\n' + caption + '\n' + points + '\n' + state.stopped;
  if (asked === buttonAsked) return;
  buttonAsked = asked;
  // A replay that is over takes no more clicks.
  startButton.style.display = shown && !bare && !state.stopped ? 'flex' : 'none';
  startButton.classList.toggle('disabled', !enabled);
  // The caption in the built-in font, at the picture's own pixels and
  // scaled with it (the button is 139 x 25 of them), drawn when the button
  // is to be seen (never on the bare page).
  const look = caption + '\n' + points + '\n' + enabled;
  if (startButton.style.display !== 'none' && startButton.dataset.look !== look) {
    startButton.dataset.look = look;
    // A touch screen has no Return: its caption says what it takes.
    const said = touchScreen && caption === 'Press Return to start' ? 'Tap to start' : caption;
    putText(startButton, said, points, enabled ? [255, 255, 255] : [0x3a, 0x3e, 0x48]);
    scaleCaption();
  }
}

// The dialogs' fixed words, drawn once the font is there: after the first
// picture, or when a dialog opens before that.
let wordsDrawn = false;
export function dialogWords() {
  if (wordsDrawn || lineHeight(dialogPoints) === 0) return;
  wordsDrawn = true;
  document.querySelectorAll('dialog [data-text]').forEach((el) => {
    putText(el, el.dataset.text, dialogPoints,
            el.classList.contains('caption') ? [255, 255, 255] : [0, 0, 0]);
  });
}

// The name field: the input takes the typing, its text and caret drawn over
// it in the built-in font, kept in view as the caret moves.
const fieldCanvas = document.getElementById('prompt-field-text');
let fieldShown = null, fieldEdit = null, fieldScroll = 0, blinkOn = true, blinkAt = 0, fieldTimer = null;
function fieldTick() {
  if (!promptDialog.open) {
    clearInterval(fieldTimer);
    fieldTimer = null;
    return;
  }
  const now = performance.now();
  const focused = document.activeElement === promptField;
  const caret = promptField.selectionStart === null ? promptField.value.length : promptField.selectionStart;
  const edit = promptField.value + '\n' + caret;
  if (edit !== fieldEdit) {
    fieldEdit = edit;  // an edit or a move shows the caret at once
    blinkOn = true;
    blinkAt = now + 530;
  } else if (now >= blinkAt) {
    blinkOn = !blinkOn;
    blinkAt = now + 530;
  }
  const look = edit + '\n' + (focused && blinkOn) + '\n' + promptField.offsetWidth;
  if (look === fieldShown) return;
  fieldShown = look;
  const w = promptField.offsetWidth, h = promptField.offsetHeight;
  fieldCanvas.width = Math.max(1, w);
  fieldCanvas.height = Math.max(1, h);
  const ctx = fieldCanvas.getContext('2d');
  ctx.clearRect(0, 0, w, h);
  const lineH = lineHeight(dialogPoints) || 14;
  const room = w - 10;
  const before = promptField.value.slice(0, caret);
  const caretPx = textWidth(before, dialogPoints);
  if (caretPx - fieldScroll < 0) fieldScroll = caretPx;
  if (caretPx - fieldScroll > room - 1) fieldScroll = caretPx - room + 1;
  const ty = Math.floor((h - lineH) / 2);
  ctx.save();
  ctx.beginPath();
  ctx.rect(3, 2, w - 6, h - 4);
  ctx.clip();
  const full = textMask(promptField.value, dialogPoints);
  if (full.width > 0) {
    const img = ctx.createImageData(full.width, full.height);
    for (let i = 0; i < full.ink.length; ++i) img.data[4 * i + 3] = full.ink[i] ? 255 : 0;
    // putImageData ignores the clip: draw through a scratch canvas.
    const scratch = document.createElement('canvas');
    scratch.width = full.width;
    scratch.height = full.height;
    scratch.getContext('2d').putImageData(img, 0, 0);
    ctx.drawImage(scratch, 5 - fieldScroll, ty);
  }
  if (focused && blinkOn) {
    ctx.fillStyle = '#000';
    ctx.fillRect(5 - fieldScroll + caretPx, ty, 1, lineH);
  }
  ctx.restore();
}

// The answer is read off the closed dialog itself: its close event comes
// later than the game may ask.
promptDialog.addEventListener('close', () => { state.dialog = null; });
errorDialog.addEventListener('close', () => { state.dialog = null; });

export function openPrompt(caption, prompt, initial, detail) {
  dialogWords();
  putText(document.getElementById('prompt-caption'), caption, dialogPoints, [255, 255, 255]);
  putText(document.getElementById('prompt-text'), prompt, dialogPoints, [0, 0, 0]);
  putText(document.getElementById('prompt-detail'), detail, dialogPoints, [0, 0, 0]);
  promptField.value = initial;
  fieldShown = null;
  fieldEdit = null;
  fieldScroll = 0;
  if (fieldTimer === null) fieldTimer = setInterval(fieldTick, 50);
  promptDialog.returnValue = '';
  held.clear();
  state.dialog = 'prompt';
  state.prompts++;
  promptDialog.showModal();
  promptField.focus();
  openedAt = performance.now();
}
export function openError(message) {
  dialogWords();
  putText(document.getElementById('error-text'), message, dialogPoints, [0, 0, 0], 480);
  held.clear();
  state.dialog = 'error';
  errorDialog.showModal();
  openedAt = performance.now();
}
// The dialog open now ('prompt', 'error' or null), and when it opened.
let openedAt = 0;
export function dialogOpenedAt() { return openedAt; }
export function openDialog() { return promptDialog.open ? 'prompt' : errorDialog.open ? 'error' : null; }
export function closeDialog(answer) {
  if (promptDialog.open) promptDialog.close(answer);
  else if (errorDialog.open) errorDialog.close(answer);
}
export function promptFieldElement() { return promptField; }
export function promptOk() { return promptDialog.returnValue === 'ok'; }
// The field holds at most 255 characters.
export function promptText() { return Array.from(promptField.value).slice(0, 255).join(''); }

// A file of the game that cannot be loaded (the page's script, its module,
// its data) is said in the error box, in plain text: the game's font comes
// with the module.
export function loadFailed(why) {
  if (state.ready || state.loadError !== null) return;
  // The module's loader names no file: a wasm that fails is index.wasm.
  const named = /index\.(?:js|wasm|data)/.exec(String(why));
  const file = named ? named[0] : /\bwasm\b/.test(String(why)) ? 'index.wasm' : null;
  state.loadError = (file ? 'Cannot load ' + file : 'The game cannot start') + ' (' + why + ').';
  document.getElementById('error-text').textContent = state.loadError;
  state.dialog = 'error';
  if (!errorDialog.open) errorDialog.showModal();
}
