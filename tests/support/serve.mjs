// A static file server on 127.0.0.1 for the browser build: the web zip
// unpacked into a folder, served with the MIME types a browser needs
// (application/wasm, without which WebAssembly cannot be compiled while
// it streams in).
//
//   node tests/support/serve.mjs DIR [PORT]   prints http://127.0.0.1:PORT/ and serves
//                                             until stopped (PORT 0 or none: any free one)
// or, from a test: const { server, url } = await serve(dir);  ...  server.close();
//
// Nothing outside DIR is served, through a symbolic link either (404, as for
// a folder or a missing file). A file it may not read gives 403 and running
// out of file descriptors 503 (with Retry-After); the server goes on after
// either. Every file carries validators (ETag, Last-Modified) and
// "Cache-Control: no-cache": a browser keeps the files and asks again with
// If-None-Match, which an unchanged file answers with 304 and no body, so
// that playing again downloads nothing. A client that accepts brotli or
// gzip gets the texts and the game's files compressed (3.65 MB of the web
// zip become about 1.1 MB), each compressed once per version of the file.
import { createServer } from 'node:http';
import { createReadStream, promises as fs, realpathSync } from 'node:fs';
import { extname, join, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';
import { brotliCompress, constants as zlib, gzip } from 'node:zlib';
import { promisify } from 'node:util';

export const MIME_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// what is worth compressing, and how: brotli first, then gzip
const COMPRESSED = new Set(['.html', '.js', '.wasm', '.data', '.txt', '.webmanifest']);
const ENCODERS = {
  br: (bytes) => promisify(brotliCompress)(bytes, { params: { [zlib.BROTLI_PARAM_QUALITY]: 9, [zlib.BROTLI_PARAM_SIZE_HINT]: bytes.length } }),
  gzip: (bytes) => promisify(gzip)(bytes, { level: 9 }),
};

// The encoding of a file for a request's Accept-Encoding, null for none.
function encodingFor(req, ext) {
  if (!COMPRESSED.has(ext)) return null;
  const accepted = new Map();
  for (const part of (req.headers['accept-encoding'] || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => /^\s*q=([\d.]+)\s*$/.exec(p)).find(Boolean);
    if (name) accepted.set(name, q ? Number(q[1]) : 1);
  }
  return Object.keys(ENCODERS).find((name) => (accepted.get(name) ?? accepted.get('*') ?? 0) > 0) || null;
}

// The compressed bodies made so far: path -> { etag, encoding, body }; one
// per path and encoding, replaced when the file changes.
const packed = new Map();
async function compressed(file, path, etag, encoding) {
  const key = `${encoding} ${path}`;
  const kept = packed.get(key);
  if (kept && kept.etag === etag) return kept.body;
  const body = await ENCODERS[encoding](await file.readFile());
  packed.set(key, { etag, body });
  return body;
}

const TEXTS = { 304: '', 400: 'Bad request\n', 403: 'Forbidden\n', 404: 'Not found\n', 405: 'Method not allowed\n',
  500: 'Server error\n', 503: 'Out of file descriptors, try again\n' };

function answer(res, code, headers = {}) {
  const body = TEXTS[code] ?? '';
  res.writeHead(code, code === 304 ? headers : { 'Content-Type': 'text/plain; charset=utf-8', ...headers });
  res.end(code === 304 || res.req.method === 'HEAD' ? undefined : body);
}

// The validators of a file: its size and modification time.
function validators(st) {
  return { etag: `"${st.size.toString(16)}-${Math.floor(st.mtimeMs).toString(16)}"`, modified: new Date(Math.floor(st.mtimeMs / 1000) * 1000) };
}

function unchanged(req, etag, modified) {
  const match = req.headers['if-none-match'];
  if (match !== undefined) return match.split(',').some((t) => t.trim().replace(/^W\//, '') === etag || t.trim() === '*');
  const since = Date.parse(req.headers['if-modified-since'] || '');
  return !Number.isNaN(since) && modified.getTime() <= since;
}

// The status a failed open or stat stands for.
const statusOf = (e) => (e.code === 'EACCES' || e.code === 'EPERM' ? 403
  : e.code === 'EMFILE' || e.code === 'ENFILE' ? 503
  : e.code === 'ENOENT' || e.code === 'ENOTDIR' || e.code === 'ELOOP' || e.code === 'ENAMETOOLONG' ? 404 : 500);

async function answerRequest(root, req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') return answer(res, 405, { Allow: 'GET, HEAD' });
  let path;
  try {
    path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
  } catch {
    return answer(res, 400);
  }
  if (path.includes('\0')) return answer(res, 400);
  if (path.endsWith('/')) path += 'index.html';
  const asked = resolve(join(root, path));
  if (!asked.startsWith(root + sep)) return answer(res, 404);
  let file = null;
  try {
    // where the name really leads, links followed: it must stay inside
    const real = await fs.realpath(asked);
    if (!real.startsWith(root + sep)) return answer(res, 404);
    file = await fs.open(real, 'r');
    const st = await file.stat();
    if (!st.isFile()) return answer(res, 404);
    const { etag: plainTag, modified } = validators(st);
    const encoding = encodingFor(req, extname(real));
    // each encoding is a representation of its own, with a validator of its own
    const etag = encoding ? plainTag.replace(/"$/, `-${encoding}"`) : plainTag;
    const headers = { ETag: etag, 'Last-Modified': modified.toUTCString(), 'Cache-Control': 'no-cache' };
    if (COMPRESSED.has(extname(real))) headers.Vary = 'Accept-Encoding';
    if (unchanged(req, etag, modified)) return answer(res, 304, headers);
    const type = MIME_TYPES[extname(real)] || 'application/octet-stream';
    if (encoding) {
      const body = await compressed(file, real, plainTag, encoding);
      res.writeHead(200, { ...headers, 'Content-Type': type, 'Content-Encoding': encoding, 'Content-Length': body.length });
      return res.end(req.method === 'HEAD' ? undefined : body);
    }
    res.writeHead(200, { ...headers, 'Content-Type': type, 'Content-Length': st.size });
    if (req.method === 'HEAD') return res.end();
    // the stream owns the file from here and closes it, also when the
    // client goes away before the end
    const stream = createReadStream(null, { fd: file });
    file = null;
    stream.on('error', (e) => res.destroy(e));
    res.once('close', () => stream.destroy());
    stream.pipe(res);
  } catch (e) {
    const code = statusOf(e);
    if (code === 500) console.error(`serve.mjs: ${req.url}: ${e.message}`);
    if (!res.headersSent) answer(res, code, code === 503 ? { 'Retry-After': '1' } : {});
    else res.destroy();
  } finally {
    if (file) await file.close().catch(() => {});
  }
}

// Resolves once the server listens; url ends with a slash.
export function serve(dir, port = 0) {
  const root = realpathSync(resolve(dir));
  const server = createServer((req, res) => {
    answerRequest(root, req, res).catch((e) => {
      console.error(`serve.mjs: ${req.url}: ${e.message}`);
      res.destroy();
    });
  });
  // a connection refused for want of descriptors, or reset by the client,
  // ends that connection only
  server.on('clientError', (e, socket) => socket.destroy());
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
  const { server, url } = await serve(dir, Number(port || 0));
  // keeps serving after an accept that failed (out of descriptors)
  server.on('error', (e) => console.error(`serve.mjs: ${e.message}`));
  console.log(`Serving ${resolve(dir)} at ${url} (Ctrl+C stops)`);
}
