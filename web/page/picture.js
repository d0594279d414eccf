// The picture: the 640 x 512 surface on the page's canvas, drawn from the
// module's memory, and the canvas's size on the page.
import { bare, params, state, touchScreen } from './state.js';

// Whether the graphics hardware draws WebGL here. A WebGL drawn by the
// processor (as in a headless browser) costs several times the 2D canvas.
// Asked on a canvas of its own, which is let go again.
function hardwareWebGL() {
  const probe = document.createElement('canvas').getContext('webgl', { failIfMajorPerformanceCaveat: true });
  if (!probe) return false;
  const info = probe.getExtension('WEBGL_debug_renderer_info');
  const renderer = info ? String(probe.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
  const lose = probe.getExtension('WEBGL_lose_context');
  if (lose) lose.loseContext();
  return !/swiftshader|llvmpipe|softpipe|software/i.test(renderer);
}

// Shows the surface with WebGL: the surface's own bytes (blue, green, red,
// unused, as the module keeps them) go up as one texture straight from the
// module's memory, the shader puts the colours in order, and each texel is
// one pixel of the canvas (nearest, no filtering). The picture is drawn
// when the browser next paints. Null where WebGL is missing or cannot
// address 640 texels exactly (no high precision in the fragment shader).
function webGL(canvas) {
  // The drawing buffer is kept, so that the picture can be read back and
  // saved as it is shown.
  const g = canvas.getContext('webgl', { alpha: false, antialias: false, depth: false, stencil: false,
                                         premultipliedAlpha: false, preserveDrawingBuffer: true });
  if (!g) return null;
  const high = g.getShaderPrecisionFormat(g.FRAGMENT_SHADER, g.HIGH_FLOAT);
  if (!high || high.precision < 16) return null;
  let drawAsked = false;
  function shader(type, text) {
    const s = g.createShader(type);
    g.shaderSource(s, text);
    g.compileShader(s);
    return g.getShaderParameter(s, g.COMPILE_STATUS) ? s : null;
  }
  // The resources of a context, made again when a lost one comes back.
  function make() {
    const vs = shader(g.VERTEX_SHADER,
      'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }');
    const fs = shader(g.FRAGMENT_SHADER,
      'precision highp float; uniform sampler2D t;\n' +
      'void main() {\n' +
      '  vec4 c = texture2D(t, vec2(gl_FragCoord.x / 640.0, 1.0 - gl_FragCoord.y / 512.0));\n' +
      '  gl_FragColor = vec4(c.b, c.g, c.r, 1.0);\n' +
      '}');
    if (!vs || !fs) return false;
    const program = g.createProgram();
    g.attachShader(program, vs);
    g.attachShader(program, fs);
    g.linkProgram(program);
    if (!g.getProgramParameter(program, g.LINK_STATUS)) return false;
    g.useProgram(program);
    g.bindBuffer(g.ARRAY_BUFFER, g.createBuffer());
    g.bufferData(g.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), g.STATIC_DRAW);
    const at = g.getAttribLocation(program, 'p');
    g.enableVertexAttribArray(at);
    g.vertexAttribPointer(at, 2, g.FLOAT, false, 0, 0);
    g.bindTexture(g.TEXTURE_2D, g.createTexture());
    g.texParameteri(g.TEXTURE_2D, g.TEXTURE_MIN_FILTER, g.NEAREST);
    g.texParameteri(g.TEXTURE_2D, g.TEXTURE_MAG_FILTER, g.NEAREST);
    g.texParameteri(g.TEXTURE_2D, g.TEXTURE_WRAP_S, g.CLAMP_TO_EDGE);
    g.texParameteri(g.TEXTURE_2D, g.TEXTURE_WRAP_T, g.CLAMP_TO_EDGE);
    g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, 640, 512, 0, g.RGBA, g.UNSIGNED_BYTE, null);
    g.viewport(0, 0, 640, 512);
    return true;
  }
  if (!make()) return null;
  let redraw = false;
  canvas.addEventListener('webglcontextlost', (e) => { e.preventDefault(); });
  canvas.addEventListener('webglcontextrestored', () => { make(); redraw = true; });
  function draw() {
    if (!drawAsked || g.isContextLost()) return;
    drawAsked = false;
    g.drawArrays(g.TRIANGLE_STRIP, 0, 4);
  }
  return {
    // Rows of the picture as they are now go up; it is drawn at the next
    // paint.
    show(bytes, top, rows) {
      if (g.isContextLost()) return;
      g.texSubImage2D(g.TEXTURE_2D, 0, 0, top, 640, rows, g.RGBA, g.UNSIGNED_BYTE, bytes);
      if (!drawAsked) {
        drawAsked = true;
        requestAnimationFrame(draw);
      }
    },
    // Draws now what is waiting for the next paint (the game has stopped
    // or is ready: what it shows now is what the page shows).
    flush: draw,
    takeRedraw() {
      const r = redraw;
      redraw = false;
      return r;
    },
  };
}

let canvas = document.getElementById('canvas');
const screen = document.getElementById('screen');
let drawn = false;  // a picture has been shown
let painted = false;  // and the browser has had its turn to paint it
const firstPaint = [];  // what waits for the first picture to be painted
// The picture: on the 2D canvas at first, which is quickest to show; once
// it is shown, and where the graphics hardware draws WebGL, with WebGL on a
// fresh canvas in its place (webgl=0: never; webgl=1: WebGL from the start,
// even one the processor draws; webgl=later: the move to WebGL even where
// the processor draws it).
const webglAsked = params.get('webgl');
let gl = webglAsked === '1' ? webGL(canvas) : null;
if (gl) state.renderer = 'WebGL';
// Desynchronized: the browser may show the canvas's pixels as they are put,
// without waiting for its next frame to take a copy of them.
let context = gl ? null : canvas.getContext('2d', { alpha: false, desynchronized: true });
// A black pixel put on the black canvas now, while the page waits for the
// module, has the browser make the canvas's store of pixels before the
// first picture comes (about a millisecond of it).
if (context) context.fillRect(0, 0, 1, 1);
let image = null;  // the 2D canvas's picture, a view of the module's memory
let redrawAll = false;  // the whole picture is wanted at the next present
function toWebGL() {
  if (gl || webglAsked === '0' || (webglAsked !== 'later' && !hardwareWebGL())) return;
  const fresh = document.createElement('canvas');
  fresh.id = canvas.id;
  fresh.width = canvas.width;
  fresh.height = canvas.height;
  const g = webGL(fresh);
  if (!g) return;
  canvas.parentNode.replaceChild(fresh, canvas);
  canvas = fresh;
  gl = g;
  context = null;
  image = null;
  state.renderer = 'WebGL';
  redrawAll = true;
}

// Rows top .. top + height - 1 of the picture are new. `bytes` is the whole
// picture in the module's memory: with WebGL the surface's own bytes (blue,
// green, red, unused), on the 2D canvas red, green, blue and alpha, which
// the canvas takes from there without a copy. The rest of the picture stays
// as it was.
export function present(bytes, width, height, top) {
  if (gl) {
    gl.show(bytes.subarray(top * width * 4, (top + height) * width * 4), top, height);
  } else {
    // The memory's view is made again when the memory has grown (the old
    // one is then empty) or the picture has moved.
    if (image === null || image.data.buffer !== bytes.buffer ||
        image.data.byteOffset !== bytes.byteOffset) {
      image = new ImageData(new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.length),
                            width, bytes.length / (4 * width));
    }
    context.putImageData(image, 0, 0, 0, top, width, height);
  }
  if (!drawn) {
    drawn = true;
    // WebGL is looked into once the first picture is on its way, and what
    // waits for the first paint is done then too.
    requestAnimationFrame(() => {
      painted = true;
      setTimeout(() => {
        toWebGL();
        firstPaint.forEach((f) => f());
      }, 0);
    });
  }
}
// Whether the whole picture is wanted at the next present (the page moved
// to WebGL, or WebGL lost its picture).
export function takeRedraw() {
  const r = redrawAll || (gl !== null && gl.takeRedraw());
  redrawAll = false;
  return r;
}
// Whether the picture goes as the surface's own bytes (WebGL) or as red,
// green, blue and alpha (the 2D canvas).
export function webglNow() { return gl !== null; }
// What is waiting for the next paint is drawn now.
export function flushPicture() { if (gl) gl.flush(); }
// Whether the first picture has had its turn to be painted.
export function firstPainted() { return painted; }
export function afterFirstPaint(f) { firstPaint.push(f); }

// The picture's size, as the window's: the largest whole factor that fits
// where that is 2 or more, else as large as fits with its shape kept
// (pixelated, so never blurred). On a touch screen it takes the room the
// controls leave: above them in portrait, between them in landscape. The
// options screen may choose instead to fill the room (as large as fits,
// its shape kept, whatever the factor) or a whole factor of its own (at
// most the largest that fits, as in the window); the choice is kept with
// the other options ("scale=auto", "scale=fit", "scale=3").
let screenHeight = 512;  // its height on the page, in CSS pixels
let sizeScale = 0, sizeFit = false;  // 0 and no: the largest whole factor
export function readSize(text) {
  const line = String(text || '').split('\n').find((l) => l.startsWith('scale='));
  const v = line ? line.slice(6) : 'auto';
  const n = /^[0-9]{1,2}$/.test(v) ? Number(v) : 0;
  return { scale: n >= 1 && n <= 16 ? n : 0, fit: v === 'fit' };
}
try {
  ({ scale: sizeScale, fit: sizeFit } = readSize(window.localStorage.getItem('skarvel.options')));
} catch (e) { /* no storage: the page's own size */ }
export function setSize(scale, fit) {
  sizeScale = fit ? 0 : Math.max(0, Math.min(16, scale | 0));
  sizeFit = !!fit;
  layout();
}
export function pictureSize() { return { scale: sizeScale, fit: sizeFit }; }
const laidOut = [];  // what follows the picture's size
export function pictureHeight() { return screenHeight; }
export function afterLayout(f) { laidOut.push(f); }
const stage = document.getElementById('stage');
function room() {
  const w = window.innerWidth, h = window.innerHeight;
  if (!touchScreen) return { left: 0, top: 0, width: w, height: h };
  const portrait = h >= w;
  document.body.classList.toggle('portrait', portrait);
  document.body.classList.toggle('landscape', !portrait);
  const boxes = [...document.querySelectorAll('#touch .pad, #touch .keys, #fullscreen')]
    .map((e) => e.getBoundingClientRect());
  const kGap = 8;
  if (portrait) {
    const top = Math.min(...boxes.map((b) => b.top));
    return { left: 0, top: 0, width: w, height: Math.max(1, top - kGap) };
  }
  let left = 0, right = w;
  for (const b of boxes) {
    if (b.left + b.right < w) left = Math.max(left, b.right + kGap); else right = Math.min(right, b.left - kGap);
  }
  return { left, top: 0, width: Math.max(1, right - left), height: h };
}
function layout() {
  if (bare) {
    screen.style.width = '640px';
    screen.style.height = '512px';
    screenHeight = 512;
  } else {
    const r = room();
    Object.assign(stage.style, { left: r.left + 'px', top: r.top + 'px', width: r.width + 'px',
      height: r.height + 'px' });
    const factor = Math.floor(Math.min(r.width / 640, r.height / 512));
    const whole = sizeFit ? 0 : sizeScale > 0 ? Math.min(sizeScale, factor) : factor >= 2 ? factor : 0;
    let sw, sh;
    if (whole >= 1) {
      sw = 640 * whole; sh = 512 * whole;
    } else if (r.width * 512 < r.height * 640) {
      sw = Math.floor(r.width); sh = Math.max(1, Math.floor(r.width * 512 / 640));
    } else {
      sh = Math.floor(r.height); sw = Math.max(1, Math.floor(r.height * 640 / 512));
    }
    screen.style.width = sw + 'px';
    screen.style.height = sh + 'px';
    screenHeight = sh;
  }
  laidOut.forEach((f) => f());
}
if (touchScreen) document.body.classList.add('touch');
if (bare) document.body.classList.add('bare');
window.addEventListener('resize', layout);
document.addEventListener('fullscreenchange', layout);
layout();

const fullscreen = document.getElementById('fullscreen');
fullscreen.addEventListener('click', () => {
  fullscreen.blur();
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (document.documentElement.requestFullscreen) {
    // Full screen on a phone is offered turned to landscape, where the
    // picture is largest (where the browser lets a page turn it).
    document.documentElement.requestFullscreen().then(() => {
      const o = window.screen.orientation;
      if (touchScreen && o && o.lock) return o.lock('landscape');
      return null;
    }).catch(() => { });
  }
});
document.addEventListener('fullscreenchange', () => {
  fullscreen.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
});
