// The online hall of fame: when a board serves the page (its API answers on
// this origin), the games played from the keyboard can be sent to it after
// each game, by the player's click only. The recording holds every game
// since the page opened: the board replays them all, as a game's replay
// needs the ones before it.
import { startShown } from './dialogs.js';
import { onPageKey } from './input.js';
import { bare, params, state } from './state.js';

const boardBox = document.getElementById('board');
const boardSend = document.getElementById('board-send');
const boardAnswer = document.getElementById('board-answer');
const saveRecording = document.getElementById('save-recording');
const board = { served: false, known: false, recording: null, recordingName: '', exact: true, sending: false };
state.board = board;
// Shown after a game played from the keyboard, on the table: the
// recording can be saved, and sent where a board serves the page.
// Asked at every present: the page is changed only when this changes.
let boardLook = null;
export function showBoard() {
  const shown = board.recording !== null && board.exact && startShown() && !bare && !state.stopped;
  const look = shown + ' ' + board.served + ' ' + board.sending;
  if (look === boardLook) return;
  boardLook = look;
  boardBox.style.display = shown ? 'flex' : 'none';
  boardSend.style.display = board.served ? '' : 'none';
  boardSend.disabled = board.sending;
}
function placeText(entry) {
  return 'place ' + entry.place + ' with ' + entry.score;
}
// "game 2, place 3 with 450": a game of the recording, for an answer that
// names several.
function gameText(entry) {
  return 'game ' + entry.game + ', ' + placeText(entry);
}
// Every entry the recording made and every game of it the board had
// already.
function answerText(status, answer) {
  const made = status === 201 ? (answer.entries || []) : [];
  const already = answer.already || (status === 409 ? (answer.entries || []) : []);
  const one = made.length + already.length === 1;
  const said = [];
  if (made.length) said.push('Entered: ' + made.map(one ? placeText : gameText).join('; ') + '.');
  if (already.length) {
    said.push((one ? 'On the board already: ' : 'Already on the board: ') +
      already.map(one ? placeText : gameText).join('; ') + '.');
  }
  (answer.not_entered || []).forEach((g) => said.push('Game ' + g.game + ' is not entered: ' + g.reason + '.'));
  return made.length || already.length ? said.join(' ')
    : 'Not entered: ' + (answer.error || ('HTTP ' + status)) + '.';
}
function send() {
  if (!board.served || board.sending || board.recording === null) return;
  board.sending = true;
  boardAnswer.textContent = 'Sending...';
  showBoard();
  fetch(new URL('/api/runs', location.origin), {
    method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: board.recording,
  }).then((r) => r.json().then((answer) => ({ status: r.status, answer }),
    () => ({ status: r.status, answer: {} }))).then((got) => {
    boardAnswer.textContent = got.status === 201 || got.status === 409
      ? answerText(got.status, got.answer)
      : 'Not entered: ' + (got.answer.error || ('HTTP ' + got.status)) + '.';
    state.boardAnswer = { status: got.status, text: boardAnswer.textContent, answer: got.answer };
  }).catch((e) => {
    boardAnswer.textContent = 'Not sent: ' + e.message + '.';
    state.boardAnswer = { status: 0, text: boardAnswer.textContent };
  }).finally(() => {
    board.sending = false;
    showBoard();
  });
}
boardSend.addEventListener('click', send);
onPageKey('KeyH', () => { if (boardBox.style.display === 'flex') send(); });

// The recording as a file of the player's, named as the window names it
// (the date and the last game's score): the same recording the window's
// --record writes, which the window's --replay and the page's keys= play.
function save() {
  if (board.recording === null) return;
  const name = board.recordingName;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([board.recording], { type: 'text/plain' }));
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  state.saved = name;
}
saveRecording.addEventListener('click', save);
onPageKey('KeyS', () => { if (boardBox.style.display === 'flex') save(); });

// Whether a board serves the page: asked once, where no key script plays.
if (!params.get('keys')) {
  fetch(new URL('/api/runs?limit=1', location.origin)).then((r) => {
    board.served = r.ok && (r.headers.get('Content-Type') || '').indexOf('application/json') === 0;
    board.known = true;
    showBoard();
  }).catch(() => { board.known = true; });
} else {
  board.known = true;
}
export function boardKnown() { return board.known; }
export function boardServed() { return board.served; }

// The games played so far, as one recording, after a game ended; `exact`
// when they began from the usual hall of fame, as a replay of them does.
export function recorded(text, exact, name) {
  board.recording = text;
  board.exact = exact;
  board.recordingName = name;
  boardAnswer.textContent = '';
  showBoard();
}

// Watching a board's entry (keys=/api/runs/ID/keys): a caption with its
// name, score, place and date, and the way back to the board.
const watched = /^\/api\/runs\/(\d+)\/keys$/.exec(params.get('keys') || '');
if (watched && !bare) {
  fetch(new URL('/api/runs/' + watched[1], location.origin)).then((r) => (r.ok ? r.json() : null))
    .then((entry) => {
      if (!entry) return;
      const caption = document.createElement('div');
      caption.id = 'watch-caption';
      const name = document.createElement('span');
      name.className = entry.name === '' ? 'name none' : 'name';
      name.textContent = entry.name === '' ? '(no name)' : entry.name;
      const rest = document.createElement('span');
      rest.textContent = ': ' + entry.score + ', place ' + entry.place + ', ' +
        String(entry.date).replace('T', ' ').replace('Z', ' UTC');
      const back = document.createElement('a');
      back.href = '/';
      back.textContent = 'Back to the board';
      caption.append(name, rest, document.createElement('br'), back);
      document.body.appendChild(caption);
      state.watchCaption = caption.textContent;
    }).catch(() => { });
}
