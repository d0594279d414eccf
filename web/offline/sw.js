// The page's service worker: the page, its module, its data, its manifest
// and its icons kept in a cache of this version, so that the page plays
// with no network once it has been loaded. A new build stamps a new
// version into this file (stamp.mjs); the browser then installs it, and
// its cache takes the place of the old one, which is deleted.
const kVersion = '{{{ VERSION }}}';
const kCache = 'skarvel-' + kVersion;
const kFiles = ['./', 'index.js', 'index.wasm', 'index.data', 'manifest.json', {{{ ICONS }}}];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(names
    .filter((name) => name.startsWith('skarvel-') && name !== kCache)
    .map((name) => caches.delete(name)))).then(() => self.clients.claim()));
});

// The page's own files from the cache (the page whatever its link's
// parameters); anything else (a key script, the board's answers) from the
// network, as without a worker.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  const page = request.mode === 'navigate';
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(page ? './' : request, { ignoreSearch: page }))
    .then((kept) => kept || fetch(request)));
});
