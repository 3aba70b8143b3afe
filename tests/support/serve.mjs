// A static file server on 127.0.0.1 for the browser build: the web zip
// unpacked into a folder, served with the MIME types a browser needs
// (application/wasm, without which WebAssembly cannot be compiled while
// it streams in). Nothing outside the folder is served.
//
//   node tests/support/serve.mjs DIR [PORT]   prints http://127.0.0.1:PORT/ and serves
//                                             until stopped (PORT 0 or none: any free one)
// or, from a test: const { server, url } = await serve(dir);  ...  server.close();
import { createServer } from 'node:http';
import { createReadStream, statSync } from 'node:fs';
import { extname, join, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

export const MIME_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
};

// Resolves once the server listens; url ends with a slash.
export function serve(dir, port = 0) {
  const root = resolve(dir);
  const server = createServer((req, res) => {
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = resolve(join(root, path));
    let st = null;
    if (file.startsWith(root + sep)) {
      try {
        st = statSync(file);
      } catch {
        st = null;
      }
    }
    if (!st || !st.isFile() || (req.method !== 'GET' && req.method !== 'HEAD')) {
      res.writeHead(st ? 405 : 404, { 'Content-Type': 'text/plain' }).end(st ? 'Method not allowed\n' : 'Not found\n');
      return;
    }
    res.writeHead(200, {
      'Content-Type': MIME_TYPES[extname(file)] || 'application/octet-stream',
      'Content-Length': st.size,
      'Cache-Control': 'no-cache',
    });
    if (req.method === 'HEAD') res.end();
    else createReadStream(file).pipe(res);
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => ok({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1] || '').href) {
  const [dir, port] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node serve.mjs DIR [PORT]');
    process.exit(2);
  }
  const { url } = await serve(dir, Number(port || 0));
  console.log(`Serving ${resolve(dir)} at ${url} (Ctrl+C stops)`);
}
