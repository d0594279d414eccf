// Offline: the page's service worker (sw.js) is registered once the first
// picture has been painted, so that it never stands in the way of the
// page's start; from then on the page plays with no network, and a new
// version of it replaces the old one when the page is next loaded.
import { afterFirstPaint } from './picture.js';
import { state } from './state.js';

afterFirstPaint(() => {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready).then(() => {
    state.offline = true;
  }, (e) => {
    console.warn('skarvel: the page cannot be kept for playing offline: ' + e.message);
  });
});
