// The page around the game: it shows the surface, keeps the state of the
// keys, plays the sounds and runs the dialogs; the module asks it through
// SkarvelPage, made here of the page's parts.
import { playSound, stopSound } from './audio.js';
import { boardKnown, recorded, showBoard } from './board.js';
import * as dialogs from './dialogs.js';
import * as input from './input.js';
import * as gamepad from './gamepad.js';
import './offline.js';
import { keysRead, onLoadFailure, pageReady, parameter } from './load.js';
import * as picture from './picture.js';
import { keeping, keptTable, store } from './scores.js';
import { state } from './state.js';
import { setTextReader, textMask } from './text.js';

// Only the last kWorkKept frames at least are kept, however long the page
// plays.
const kWorkKept = 10000;

picture.afterLayout(dialogs.scaleCaption);
picture.afterFirstPaint(dialogs.dialogWords);

const SkarvelPage = {
  state,
  // Read or found missing: the game starts after it.
  keysRead,
  parameter(name) {
    if (name === 'keep_scores') return keeping() ? 'yes' : 'no';
    if (name === 'kept_table') return keptTable();
    return parameter(name);
  },
  boardKnown,
  store,
  setTitle(title) { document.title = title; },
  present: picture.present,
  takeRedraw: picture.takeRedraw,
  webglNow: picture.webglNow,
  startButton(shown, enabled, caption, points) {
    dialogs.showStartButton(shown, enabled, caption, points);
    input.playing(!dialogs.startShown() && !state.stopped && state.ready);
    showBoard();
  },
  keyDown: input.keyDown,
  flushKeys: input.flushKeys,
  nextMessage: input.nextMessage,
  stopSound,
  playSound,
  openPrompt: dialogs.openPrompt,
  openError: dialogs.openError,
  dialogOpen: dialogs.dialogOpen,
  promptOk: dialogs.promptOk,
  promptText: dialogs.promptText,
  // A frame is over: its work in milliseconds (the browser's turns left
  // out), the part of it spent showing the surface, and how many turns the
  // browser had (1, the frame's sleep, unless it crashed, flashed or
  // waited).
  frameDone(frame, workMs, presentMs, waits) {
    state.frame = frame;
    state.work.push([workMs, presentMs, waits]);
    if (state.work.length >= 2 * kWorkKept) state.work.splice(0, kWorkKept);
  },
  stopped(frame) {
    picture.flushPicture();
    state.frame = frame;
    state.stopped = true;
    dialogs.hideStart();
  },
  recorded,
  games(finished, over) { state.gamesFinished = finished; state.replayOver = over; },
  ready() {
    picture.flushPicture();
    state.ready = true;
  },
  // The module's reader of the built-in font, and the size of the
  // dialogs' text.
  font(read, points) {
    setTextReader(read);
    dialogs.setDialogPoints(points);
  },
  painted: picture.firstPainted,
  textMask,
  takePause: input.takePause,
  pauseOver: input.pauseOver,
  paused: input.paused,
  keyName: input.keyName,
  notice: input.notice,
  tableShown() { state.tableShownAt = performance.now(); },
  // The options screen's size of the picture and controller buttons, set
  // at once; the controller's Back asking for the screen, and what the
  // controller does while it is open.
  setSize: picture.setSize,
  setButtons(text) { gamepad.setButtons(text.split('\n')); },
  padOptions: gamepad.takeOptionsAsked,
  padInput: gamepad.nextScreenInput,
  optionsScreen: gamepad.optionsScreen,
};
window.SkarvelPage = SkarvelPage;
window.skarvel = state;
// Failures that came before the page's parts were up, and those after.
onLoadFailure(dialogs.loadFailed);
pageReady();
