// Loading, the page's side of it: the key script of the link, and the
// files of the game that fail to load. The module itself is fetched,
// compiled and started by the few lines in the page's head, which keep the
// failures that come before this module is up (skarvelLoadFailures) and
// wait for it (skarvelPageIsUp) before the game starts.

// The key script of a link (keys=), fetched at once, beside the module and
// the data; read or found missing before the game starts. A link that is
// no address at all fails as one that cannot be read.
const params = new URLSearchParams(location.search);
const found = {};
const keys = params.get('keys');
export const keysRead = !keys ? null : Promise.resolve().then(() => fetch(new URL(keys, location.href)))
  .then((r) => {
    if (!r.ok) throw new Error('HTTP ' + r.status);
    return r.text();
  }).then((text) => {
    found.keys_text = text;
  }).catch((e) => {
    found.keys_error = 'Cannot read the key script ' + keys + ' (' + e.message + ')';
  });
// The page's parameters as the game reads them: the link's, and what was
// found of its key script. A missing one is the empty text.
export function parameter(name) {
  if (Object.prototype.hasOwnProperty.call(found, name)) return found[name];
  return params.get(name) || '';
}

// From now on a failure to load goes to `say`, those that came before first.
// Without WebAssembly there is nothing to load: the page says so instead.
export function onLoadFailure(say) {
  if (window.skarvelNoWebAssembly) {
    document.getElementById('no-webassembly').hidden = false;
    document.getElementById('fullscreen').hidden = true;
    window.skarvelLoadFailures = [];
    window.skarvelLoadFailed = () => { };
    return;
  }
  window.skarvelLoadFailures.forEach(say);
  window.skarvelLoadFailures = [];
  window.skarvelLoadFailed = say;
}
// The page is up: the game starts once the link's key script is read.
export function pageReady() { window.skarvelPageIsUp(keysRead); }
