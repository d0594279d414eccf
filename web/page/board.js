// The online hall of fame: when a board serves the page (its API answers on
// this origin), the games played from the keyboard can be sent to it after
// each game, by the player's click only. The recording holds every game
// since the page opened: the board replays them all, as a game's replay
// needs the ones before it.
import { startShown } from './dialogs.js';
import { bare, params, state } from './state.js';

const boardBox = document.getElementById('board');
const boardSend = document.getElementById('board-send');
const boardAnswer = document.getElementById('board-answer');
const board = { served: false, recording: null, sending: false };
state.board = board;
export function showBoard() {
  const shown = board.served && board.recording !== null && startShown() && !bare;
  boardBox.style.display = shown ? 'flex' : 'none';
  boardSend.disabled = board.sending;
}
function placeText(entry) {
  return 'place ' + entry.place + ' with ' + entry.score;
}
boardSend.addEventListener('click', () => {
  if (board.sending || board.recording === null) return;
  board.sending = true;
  boardAnswer.textContent = 'Sending...';
  showBoard();
  fetch(new URL('/api/runs', location.origin), {
    method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: board.recording,
  }).then((r) => r.json().then((answer) => ({ status: r.status, answer }),
    () => ({ status: r.status, answer: {} }))).then((got) => {
    const entries = got.answer.entries || [];
    const last = entries.length ? entries[entries.length - 1] : null;
    if (got.status === 201 && last) {
      boardAnswer.textContent = 'Entered: ' + placeText(last) + '.';
    } else if (got.status === 409 && last) {
      boardAnswer.textContent = 'Sent before: ' + placeText(last) + '.';
    } else {
      boardAnswer.textContent = 'Not entered: ' + (got.answer.error || ('HTTP ' + got.status)) + '.';
    }
    state.boardAnswer = { status: got.status, text: boardAnswer.textContent };
  }).catch((e) => {
    boardAnswer.textContent = 'Not sent: ' + e.message + '.';
    state.boardAnswer = { status: 0, text: boardAnswer.textContent };
  }).finally(() => {
    board.sending = false;
    showBoard();
  });
});

// Whether a board serves the page: asked once, where no key script plays.
if (!params.get('keys')) {
  fetch(new URL('/api/runs?limit=1', location.origin)).then((r) => {
    board.served = r.ok && (r.headers.get('Content-Type') || '').indexOf('application/json') === 0;
    showBoard();
  }).catch(() => { });
}

// The games played so far, as one recording, after a game ended.
export function recorded(text) {
  board.recording = text;
  boardAnswer.textContent = '';
  showBoard();
}
