// A plain static web server for the browser page, on 127.0.0.1 only.
//
//   node scripts/serve-web.mjs [DIR] [PORT]     (defaults: build/web, 8000)
//
// Prints the page's address. The browser tests use `serve` to serve the page
// and their own key scripts.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.keys': 'text/plain; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
};

// Serves the files under `root`; `extra` maps further paths ("/x.keys") to
// their contents. Resolves to the listening server (port 0: any free port).
export function serve(root, port, extra = {}) {
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    // An address that does not decode is the client's fault, not the end
    // of the server.
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
      if (name.includes('\0')) throw new Error('a NUL in the path');
    } catch (e) {
      res.writeHead(400, { 'Content-Type': 'text/plain' });
      res.end('bad request\n');
      return;
    }
    if (Object.prototype.hasOwnProperty.call(extra, name)) {
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] || 'text/plain' });
      res.end(extra[name]);
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.resolve(base, '.' + name);
    if (file !== base && !file.startsWith(base + path.sep)) {
      res.writeHead(403);
      res.end();
      return;
    }
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('not found\n');
        return;
      }
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
        // An isolated page gets the browser's fine clock (a few microseconds
        // instead of a tenth of a millisecond); the page needs nothing from
        // other sites.
        'Cross-Origin-Opener-Policy': 'same-origin',
        'Cross-Origin-Embedder-Policy': 'require-corp',
      });
      res.end(body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = process.argv[2] || 'build/web';
  const port = Number(process.argv[3] || 8000);
  if (!fs.existsSync(path.join(root, 'index.html'))) {
    console.error(`serve-web: no page in ${root}; run "make web" first`);
    process.exit(1);
  }
  serve(root, port).then(
    (server) => {
      console.log(`Skarvel 2002 is served at http://127.0.0.1:${server.address().port}/`);
      console.log('Stop with Ctrl+C.');
    },
    (err) => {
      console.error(`serve-web: ${err.message}`);
      process.exit(1);
    });
}
