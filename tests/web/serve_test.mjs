// The page's server (tests/support/serve.mjs) as a real process on a real
// folder: what it serves and refuses, its validators, its compression, and that it goes on
// after a file it may not read and after running out of file descriptors.
//
//   node --test tests/web/serve_test.mjs
//
// The server runs in a child process with at most 128 descriptors (and, when
// the test runs as root, as the user nobody, for whom a file of mode 000 is
// unreadable); told "hog" over its IPC channel it takes every descriptor
// left but one, "free" gives them back.
import { spawn } from 'node:child_process';
import { chmodSync, closeSync, mkdirSync, mkdtempSync, openSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

import { serve } from '../support/serve.mjs';

if (process.argv[2] === '--child') {
  const { server, url } = await serve(process.argv[3]);
  // the connections of earlier requests may still be closing: their
  // descriptors, freed after a hog, would let the next file open after all
  const idle = async () => {
    for (;;) {
      const open = await new Promise((ok) => server.getConnections((e, n) => ok(e ? 0 : n)));
      if (open === 0) return;
      await new Promise((ok) => setTimeout(ok, 10));
    }
  };
  if (process.getuid?.() === 0) {
    process.setgid(65534);
    process.setuid(65534);
  }
  const hogged = [];
  process.on('message', async (what) => {
    if (what === 'hog') {
      await idle();
      try {
        for (;;) hogged.push(openSync('/dev/null', 'r'));
      } catch (e) {
        if (e.code !== 'EMFILE') throw e;
      }
      closeSync(hogged.pop());
    } else {
      while (hogged.length) closeSync(hogged.pop());
    }
    process.send(what);
  });
  process.send(url);
} else {
  let dir, child, base;
  const tell = (what) => new Promise((ok) => { child.once('message', ok); child.send(what); });
  // One request on a connection of its own: { status, headers, body, bytes }.
  const get = (path, { method = 'GET', headers = {} } = {}) => new Promise((ok, fail) => {
    const req = request(base + path, { method, headers, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const bytes = Buffer.concat(chunks);
        ok({ status: res.statusCode, headers: res.headers, body: bytes.toString('utf8'), bytes });
      });
    });
    req.on('error', fail);
    req.end();
  });

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'quorvex-serve-'));
    const site = join(dir, 'site');
    mkdirSync(join(site, 'sub'), { recursive: true });
    mkdirSync(join(dir, 'outside'));
    writeFileSync(join(site, 'index.html'), '<p>page</p>\n');
    writeFileSync(join(site, 'a.txt'), 'inside\n');
    writeFileSync(join(site, 'Quorvex.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
    writeFileSync(join(site, 'sub', 'b.txt'), 'below\n');
    writeFileSync(join(dir, 'outside', 'secret.txt'), 'secret\n');
    writeFileSync(join(site, 'unreadable.txt'), 'hidden\n');
    chmodSync(join(site, 'unreadable.txt'), 0o000);
    symlinkSync('a.txt', join(site, 'link-in.txt'));
    symlinkSync(join(dir, 'outside', 'secret.txt'), join(site, 'link-out.txt'));
    symlinkSync(join(dir, 'outside'), join(site, 'link-dir'));
    // nobody must reach the folder
    for (const d of [dir, site, join(site, 'sub'), join(dir, 'outside')]) chmodSync(d, 0o755);
    child = spawn('bash', ['-c', 'ulimit -n 128 && exec "$0" "$@"', process.execPath, fileURLToPath(import.meta.url), '--child', site],
      { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
    base = (await new Promise((ok) => child.once('message', ok))).replace(/\/$/, '');
  });
  after(() => {
    child?.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  test('serves the folder and nothing outside it', async () => {
    const cases = [
      ['/', 200, '<p>page</p>\n', 'text/html; charset=utf-8'],
      ['/a.txt', 200, 'inside\n', 'text/plain; charset=utf-8'],
      ['/Quorvex.wasm', 200, null, 'application/wasm'],
      ['/sub/b.txt', 200, 'below\n'],
      ['/link-in.txt', 200, 'inside\n'],
      ['/link-out.txt', 404],
      ['/link-dir/secret.txt', 404],
      ['/..%2foutside/secret.txt', 404],
      ['/%2e%2e/outside/secret.txt', 404],
      ['/sub', 404],
      ['/sub/', 404],
      ['/missing.txt', 404],
      ['/a.txt%00.png', 400],
      ['/%zz', 400],
      ['/unreadable.txt', 403],
      // and it goes on
      ['/a.txt', 200, 'inside\n'],
    ];
    for (const [path, status, body, type] of cases) {
      const res = await get(path);
      assert.equal(res.status, status, path);
      if (body !== undefined && body !== null) assert.equal(res.body, body, path);
      if (type) assert.equal(res.headers['content-type'], type, path);
      assert.ok(!res.body.includes('secret'), path);
    }
    assert.equal((await get('/a.txt', { method: 'POST' })).status, 405);
    const head = await get('/a.txt', { method: 'HEAD' });
    assert.equal(head.status, 200);
    assert.equal(head.body, '');
    assert.equal(head.headers['content-length'], '7');
  });

  test('validators: an unchanged file is answered with 304 and no body', async () => {
    const first = await get('/a.txt');
    assert.equal(first.headers['cache-control'], 'no-cache');
    assert.ok(first.headers.etag && first.headers['last-modified']);
    const again = await get('/a.txt', { headers: { 'If-None-Match': first.headers.etag } });
    assert.equal(again.status, 304);
    assert.equal(again.body, '');
    assert.equal(again.headers.etag, first.headers.etag);
    const since = await get('/a.txt', { headers: { 'If-Modified-Since': first.headers['last-modified'] } });
    assert.equal(since.status, 304);
    assert.equal((await get('/a.txt', { headers: { 'If-None-Match': '"other"' } })).status, 200);
    writeFileSync(join(dir, 'site', 'a.txt'), 'inside, changed\n');
    const changed = await get('/a.txt', { headers: { 'If-None-Match': first.headers.etag } });
    assert.equal(changed.status, 200);
    assert.equal(changed.body, 'inside, changed\n');
    assert.notEqual(changed.headers.etag, first.headers.etag);
  });

  test('compressed for a client that accepts it, with a validator per encoding', async () => {
    const text = 'a text that compresses well\n'.repeat(2000);
    writeFileSync(join(dir, 'site', 'big.txt'), text);
    const cases = [
      // Accept-Encoding, the encoding served
      ['gzip, deflate, br', 'br'],
      ['gzip', 'gzip'],
      ['br;q=0, gzip;q=0.5', 'gzip'],
      ['identity', undefined],
      [undefined, undefined],
    ];
    const tags = new Set();
    for (const [accept, encoding] of cases) {
      const res = await get('/big.txt', { headers: accept ? { 'Accept-Encoding': accept } : {} });
      assert.equal(res.status, 200, accept);
      assert.equal(res.headers['content-encoding'], encoding, accept);
      assert.equal(res.headers.vary, 'Accept-Encoding', accept);
      assert.equal(Number(res.headers['content-length']), res.bytes.length, accept);
      const plain = encoding === 'br' ? brotliDecompressSync(res.bytes) : encoding === 'gzip' ? gunzipSync(res.bytes) : res.bytes;
      assert.equal(plain.toString('utf8'), text, accept);
      if (encoding) assert.ok(res.bytes.length < text.length / 10, `${accept}: ${res.bytes.length} bytes`);
      tags.add(res.headers.etag);
      const again = await get('/big.txt', { headers: { 'If-None-Match': res.headers.etag, ...(accept ? { 'Accept-Encoding': accept } : {}) } });
      assert.equal(again.status, 304, accept);
    }
    assert.equal(tags.size, 3);
    // a picture is not compressed again
    writeFileSync(join(dir, 'site', 'p.png'), Buffer.alloc(4096));
    assert.equal((await get('/p.png', { headers: { 'Accept-Encoding': 'br, gzip' } })).headers['content-encoding'], undefined);
  });

  test('out of file descriptors: 503, then serving again', async () => {
    await tell('hog');
    try {
      const res = await get('/a.txt');
      assert.equal(res.status, 503);
      assert.equal(res.headers['retry-after'], '1');
    } finally {
      await tell('free');
    }
    const res = await get('/sub/b.txt');
    assert.equal(res.status, 200);
    assert.equal(res.body, 'below\n');
  });
}
