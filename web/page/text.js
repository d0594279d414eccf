// Text in the built-in font, as the game draws all its text: the module
// reads the font and hands the page a text's ink (width x line height, 1
// where it is inked), so the page's words are the game's pixels.
let reader = null;  // the module's, once it has started
export function setTextReader(read) { reader = read; }

// The ink of `text` in `points`: width x line height, 1 where it is inked.
export function textMask(text, points) {
  if (reader === null) return { width: 0, height: 0, ink: new Uint8Array(0) };
  return reader(text, points);
}
export function textWidth(text, points) { return textMask(text, points).width; }
export function lineHeight(points) { return textMask('', points).height; }

// Draws `text` at (x, y), the top of its line, into a 2D context that is
// transparent there (a fresh canvas: nothing is read back from it).
function drawText(ctx, m, x, y, rgb) {
  if (m.width === 0) return;
  const img = ctx.createImageData(m.width, m.height);
  for (let i = 0; i < m.ink.length; ++i) {
    if (!m.ink[i]) continue;
    img.data[4 * i] = rgb[0]; img.data[4 * i + 1] = rgb[1];
    img.data[4 * i + 2] = rgb[2]; img.data[4 * i + 3] = 255;
  }
  ctx.putImageData(img, x, y);
}
// A canvas holding one line of text, transparent around the ink.
function textCanvas(text, points, rgb) {
  const m = textMask(text, points);
  const c = document.createElement('canvas');
  c.className = 'text';
  c.setAttribute('aria-hidden', 'true');
  c.dataset.text = text;
  c.width = Math.max(1, m.width);
  c.height = Math.max(1, m.height);
  drawText(c.getContext('2d'), m, 0, 0, rgb);
  return c;
}
// The lines of `text`, broken between words to fit `room` pixels.
function wrap(text, points, room) {
  const lines = [];
  text.split('\n').forEach((para) => {
    let line = '';
    para.split(' ').forEach((word) => {
      const longer = line === '' ? word : line + ' ' + word;
      if (line !== '' && textWidth(longer, points) > room) { lines.push(line); line = word; } else line = longer;
    });
    lines.push(line);
  });
  return lines;
}
// Sets an element's text in the built-in font: a canvas a line, and the
// words themselves, unseen, for its text content and screen readers.
export function putText(el, text, points, rgb, room) {
  el.textContent = '';
  const words = document.createElement('span');
  words.className = 'unseen';
  words.textContent = text;
  el.appendChild(words);
  if (text === '') return;
  (room ? wrap(text, points, room) : [text]).forEach((line) => {
    el.appendChild(textCanvas(line, points, rgb));
  });
}
