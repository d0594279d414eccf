// Sound: one voice, started once the player has pressed a key or clicked,
// as browsers allow.
import { state } from './state.js';

let audio = null;
let voice = null;
let muted = false;
let volume = 100;  // in percent, a tenth at a time
let gain = null;
const decoded = new Map();
export function wakeAudio() {
  if (audio === null) {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try { audio = new Context(); } catch (e) { audio = null; return; }
  }
  if (gain === null) {
    gain = audio.createGain();
    gain.gain.value = volume / 100;
    gain.connect(audio.destination);
  }
  if (audio.state === 'suspended') audio.resume();
}
// Each image is decoded once by the browser, whatever form of WAV it is; a
// sound asked for while its image is being decoded starts when it is ready,
// unless another was asked for or the sound stopped meanwhile. One that
// cannot be decoded is said once and stays silent.
let wanted = null;
export function stopSound() {
  wanted = null;
  if (voice !== null) {
    try { voice.stop(); } catch (e) { }
    voice.disconnect();
    voice = null;
  }
}
function startVoice(buffer) {
  if (muted) return;
  state.voices++;
  voice = audio.createBufferSource();
  voice.buffer = buffer;
  voice.connect(gain);
  voice.start();
}
export function playSound(id, bytes, name) {
  state.sounds++;
  if (audio === null || muted) return;
  stopSound();
  const buffer = decoded.get(id);
  if (buffer === undefined) {
    decoded.set(id, 'decoding');
    wanted = id;
    // The browser takes the bytes it decodes for its own: a copy.
    audio.decodeAudioData(bytes.slice().buffer).then((b) => {
      decoded.set(id, b);
      state.soundsDecoded++;
      if (wanted === id) { wanted = null; startVoice(b); }
    }, (e) => {
      decoded.set(id, null);
      state.soundsRefused++;
      console.warn('skarvel: ' + name + ' cannot be played: ' +
                   (e && e.message ? e.message : String(e)));
    });
  } else if (buffer === 'decoding') {
    wanted = id;
  } else if (buffer !== null) {
    startVoice(buffer);
  }
}

export function isMuted() { return muted; }
export function setMuted(m) {
  muted = m;
  state.muted = m;
  if (m) stopSound();
}

// The volume a step up or down, always to a tenth the steps reach, so that
// - then + comes back; 0 .. 100.
export function stepVolume(step) {
  volume = Math.max(0, Math.min(100, Math.floor((volume + step + (step > 0 ? 0 : 9)) / 10) * 10));
  if (gain !== null) gain.gain.value = volume / 100;
  state.volume = volume;
  return volume;
}
