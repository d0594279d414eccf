// What the page's parts share: the link's parameters, whether the page is
// bare (scale=1: the picture alone at 1x, for the tests and the figures),
// the keys held, and the state the tests and the measurements read
// (window.skarvel).
export const params = new URLSearchParams(location.search);
export const bare = params.get('scale') === '1';
// A touch screen gets buttons of its own for the game's keys.
export const touchScreen = !bare && ('ontouchstart' in window || navigator.maxTouchPoints > 0);

export const state = {
  ready: false, frame: 0, stopped: false, gamesFinished: 0, replayOver: false,
  dialog: null, prompts: 0, work: [], sounds: 0, soundsDecoded: 0, soundsRefused: 0, loadError: null,
  voices: 0, paused: false, pauses: 0, muted: false, volume: 100, tableShownAt: null,
  renderer: 'canvas 2D',
};

// Keys held by their place on the keyboard (KeyboardEvent.code), on the
// keyboard, on the screen's buttons and by a controller; Return presses and clicks on
// `start` not yet taken by the game.
export const held = new Set();
export const touched = new Set();
export const padHeld = new Set();  // by a game controller's buttons and stick
export const messages = [];
export const kReturn = 1, kStartClick = 2;
