// The hall of fame kept in the browser's local storage, where no board
// serves the page (there the board's own table is the one that counts, and
// the games begin from the usual table so that their recording replays
// exactly). The module reads and writes the table; this is its store.
import { boardServed } from './board.js';
import { state } from './state.js';

function storage() {
  try {
    return window.localStorage || null;
  } catch (e) {
    return null;  // storage refused to this page
  }
}
export function keeping() { return !boardServed() && storage() !== null; }
export function keptTable() {
  const s = storage();
  try {
    return (s && s.getItem('skarvel.hall-of-fame')) || '';
  } catch (e) {
    return '';
  }
}
export function store(key, text) {
  const s = storage();
  try {
    if (s) s.setItem(key, text);
    state.kept = (state.kept || 0) + 1;
  } catch (e) {
    console.warn('skarvel: the hall of fame cannot be kept in this browser: ' + e.message);
  }
}
