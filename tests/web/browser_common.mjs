// What the browser tests share: the players' zip unpacked and served on
// 127.0.0.1, Debian's Chromium started through puppeteer-core, the page
// instrumented before its own scripts, the canvas read back, and the
// measures taken on it (walls, bullets, the view's shift), a gamepad the
// test moves, and the start of the game from its start screen.
//
//   await runTest('input test', zip, 240000, {}, async ({ site, browser, check }) => { ... });
// or, by parts: startRun, openSite, launchBrowser. Every check that follows
// an action waits for its condition with waitFor.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

import { serve } from '../support/serve.mjs';

// Every bound of these tests is a base figure scaled for the machine, as
// tests/support/timeouts.sh says (QUORVEX_TEST_TIMEOUT_SCALE, else from the
// cores): bound(ms) is the scaled one.
const here = dirname(fileURLToPath(import.meta.url));
export const SCALE = Number(execFileSync('bash', [join(here, '../support/timeouts.sh')], { encoding: 'utf8' }));
export const bound = (ms) => Math.ceil(ms * SCALE);
export const WAIT = bound(30000); // the bound of every single wait, ms

// ZIP [--screenshot FILE.png] from the command line; the usage and exit
// status 2 when they are not there.
export function commandLine(program) {
  const args = process.argv.slice(2);
  const zip = args[0];
  const shotAt = args.indexOf('--screenshot');
  const screenshot = shotAt >= 0 ? args[shotAt + 1] : null;
  if (!zip || zip.startsWith('--') || (shotAt >= 0 && !screenshot)) {
    console.error(`usage: node ${program} ZIP [--screenshot FILE.png]`);
    process.exit(2);
  }
  return { zip, screenshot };
}

// For the waits that are durations by design (a volley's bullets living
// 2 s, a tab hidden for 30 s, a frame rate measured over 4 s): every other
// wait is a condition, waitFor.
export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Waits for a condition after an action: probe() (may be async) is called,
// then every `every` ms, until done(value) holds or the bound (`ms`, a base
// figure that is scaled; WAIT unless given) runs out. Returns { ok, value,
// ms }: whether it held, the last value probed and the time waited. When the
// bound runs out it says so, with what it last saw, and the caller's check
// (on that value) fails as it would have.
export async function waitFor(what, probe, done, { ms = 30000, every = 50 } = {}) {
  const limit = bound(ms), t0 = Date.now();
  for (;;) {
    const value = await probe();
    if (done(value)) return { ok: true, value, ms: Date.now() - t0 };
    if (Date.now() - t0 >= limit) {
      console.log(`wait: ${what}: not within ${limit} ms; last seen: ${JSON.stringify(value)}`);
      return { ok: false, value, ms: Date.now() - t0 };
    }
    await sleep(every);
  }
}

// Whether the Game Over dialog opened within the bound (ms, scaled)
export const dialogOpen = (page, what, ms = 5000) =>
  waitFor(what, () => page.$eval('#outcome', (e) => e.open), (open) => open, { ms }).then((r) => r.ok);

// Until the page has shown `n` more animation frames: the events sent
// before have been handled and their effect drawn.
export const framesShown = (page, n = 2) => page.evaluate((n) => new Promise((ok) => {
  const step = () => (n-- > 0 ? requestAnimationFrame(step) : ok());
  step();
}), n);

// Until the game has drawn `n` more frames (instrument's count): it has
// run, and would have reacted to what was sent before.
export async function gameDrew(page, n, what) {
  const from = await page.evaluate(() => window.__t.clears);
  return waitFor(`${what}: ${n} frames drawn`, () => page.evaluate(() => window.__t.clears), (c) => c >= from + n);
}

// The run's bookkeeping: check(ok, what, detail) prints an ok/FAIL line and
// counts the failures; a watchdog ends the process after ms; end() prints
// the last line and ends the process, with status 1 when a check failed.
// (ms is a base figure, scaled)
export function startRun(name, ms) {
  ms = bound(ms);
  const timer = setTimeout(() => {
    console.error(`FAIL: the ${name} did not end within ${ms / 1000} s`);
    process.exit(1);
  }, ms);
  let failures = 0;
  return {
    check(ok, what, detail = '') {
      console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
      if (!ok) failures++;
      return ok;
    },
    end() {
      clearTimeout(timer);
      console.log(failures ? `${name}: ${failures} FAILED` : `${name}: all passed`);
      process.exit(failures ? 1 : 0);
    },
  };
}

// One whole test on the zip's site: the browser started with launchOptions
// (launchBrowser), body({ site, browser, check }) run, then everything closed
// and the run ended (startRun); a body that throws fails the run.
export async function runTest(name, zip, ms, launchOptions, body) {
  const { check, end } = startRun(name, ms);
  let site = null;
  let browser = null;
  try {
    site = await openSite(zip);
    browser = await launchBrowser(site, launchOptions);
    await body({ site, browser, check });
  } catch (e) {
    check(false, 'the run went through', e.stack || String(e));
  } finally {
    if (browser) await browser.close().catch(() => {});
    if (site) site.close();
  }
  end();
}

// The zip unpacked into a temporary folder (DIR/site) and served by server
// at url; close() stops the server and removes the folder.
export async function openSite(zip) {
  const dir = mkdtempSync(join(tmpdir(), 'quorvex-web-'));
  let server = null;
  const close = () => {
    if (server) server.close();
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    execFileSync('unzip', ['-q', zip, '-d', join(dir, 'site')]);
    const served = await serve(join(dir, 'site'));
    server = served.server;
    return { dir, url: served.url, server, close };
  } catch (e) {
    close();
    throw e;
  }
}

// puppeteer's flags that keep a page in the background running at full
// speed; a player's browser throttles such a page
const UNTHROTTLED = ['--disable-background-timer-throttling', '--disable-backgrounding-occluded-windows',
  '--disable-renderer-backgrounding'];

// Debian's Chromium ($CHROMIUM, else /usr/bin/chromium), headless, with
// software WebGL, a profile in site.dir and a player's settings: hidden
// pages throttled (puppeteer's own flags against it dropped).
export function launchBrowser(site, { windowSize = '1320,760', viewport } = {}) {
  const flags = ['--headless=new', `--user-data-dir=${join(site.dir, 'profile')}`, '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic',
    '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', `--window-size=${windowSize}`];
  // root has no user namespace sandbox to enter
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: flags,
    ignoreDefaultArgs: UNTHROTTLED,
    defaultViewport: viewport,
    protocolTimeout: WAIT,
  });
}

// Page errors and console errors, and requests to anywhere but the site.
export function watchPage(page, siteUrl) {
  const seen = { errors: [], offsite: [] };
  page.on('pageerror', (e) => seen.errors.push('page error: ' + e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') seen.errors.push('console error: ' + m.text());
  });
  page.on('request', (r) => {
    if (!r.url().startsWith(siteUrl) && !r.url().startsWith('data:')) seen.offsite.push(r.url());
  });
  return seen;
}

// Runs in the page before its own scripts. The canvas keeps its drawing
// buffer, so that the test can read a frame back; clears of the canvas itself
// (the game clears the window before it draws a frame) count the frames
// drawn, and the animation frames that follow such a clear the frames shown;
// the moments Escape went down and the dialog opened are kept.
export function instrument() {
  window.__t = { clears: 0, frames: 0, escapeAt: null, dialogAt: null, keys: [], mousedowns: 0 };
  let drawn = false;
  const shown = () => {
    if (drawn) window.__t.frames++;
    drawn = false;
    requestAnimationFrame(shown);
  };
  requestAnimationFrame(shown);
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attrs) {
    if (/webgl/.test(type)) attrs = Object.assign({}, attrs, { preserveDrawingBuffer: true });
    return getContext.call(this, type, attrs);
  };
  for (const proto of [WebGLRenderingContext.prototype, window.WebGL2RenderingContext?.prototype]) {
    if (!proto) continue;
    const clear = proto.clear;
    proto.clear = function (mask) {
      if (this.getParameter(this.FRAMEBUFFER_BINDING) === null) {
        window.__t.clears++;
        drawn = true;
      }
      return clear.call(this, mask);
    };
  }
  window.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && window.__t.escapeAt === null) window.__t.escapeAt = e.timeStamp;
    // whether its browser default was cancelled, read once it went through
    setTimeout(() => window.__t.keys.push({ key: e.key, ctrl: e.ctrlKey, prevented: e.defaultPrevented }), 0);
  }, true);
  window.addEventListener('mousedown', () => window.__t.mousedowns++, true);
  const showModal = HTMLDialogElement.prototype.showModal;
  HTMLDialogElement.prototype.showModal = function () {
    window.__t.dialogAt = performance.now();
    return showModal.call(this);
  };
}

// Runs in the page before its own scripts: a standard gamepad that the test
// moves (window.__pad.set), connects and disconnects; the page sees it
// through navigator.getGamepads as it sees a real one (window.__pad.reads
// counts the reads, so that a test knows the page has seen a change).
export function fakeGamepad() {
  const pad = {
    id: 'Quorvex test pad (STANDARD GAMEPAD)', index: 0, connected: false, mapping: 'standard', timestamp: 1,
    axes: [0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
  };
  const send = (type) => {
    const e = new Event(type);
    Object.defineProperty(e, 'gamepad', { value: pad });
    window.dispatchEvent(e);
  };
  navigator.getGamepads = () => {
    window.__pad.reads++;
    return [pad.connected ? pad : null, null, null, null];
  };
  window.__pad = {
    reads: 0,
    // axes: { index: value }, buttons: { index: value }
    set(axes = {}, buttons = {}) {
      for (const [i, v] of Object.entries(axes)) pad.axes[i] = v;
      for (const [i, v] of Object.entries(buttons)) pad.buttons[i] = { pressed: v > 0.5, touched: v > 0, value: v };
      pad.timestamp = performance.now();
    },
    // mapping '' (and another name): a pad the browser does not know
    connect(mapping = 'standard') {
      pad.mapping = mapping;
      pad.id = mapping === 'standard' ? 'Quorvex test pad (STANDARD GAMEPAD)' : 'Quorvex odd test pad';
      pad.connected = true;
      pad.timestamp = performance.now();
      send('gamepadconnected');
    },
    disconnect() {
      pad.connected = false;
      send('gamepaddisconnected');
    },
  };
}

// The game started from its start screen, as a player does (a click on
// "Click or tap to play" once the files are in; a tap on a touch screen),
// and a few frames drawn.
export async function play(page, { tap = false } = {}) {
  const ready = await waitFor('the start screen', () => page.$eval('#play', (e) => !e.hidden), (shown) => shown);
  if (!ready.ok) throw new Error(`no start screen within ${bound(30000)} ms`);
  if (tap) await page.tap('#play');
  else await page.click('#play');
  await playing(page);
}

// The canvas as { w, h, data } (RGBA), read in the page; with png (a PNG in
// base64, such as a screenshot of the page) that picture's pixels instead.
export async function grab(page, png = null) {
  const { w, h, b64 } = await page.evaluate(async (png) => {
    let source = document.getElementById('canvas');
    if (png) {
      source = new Image();
      source.src = 'data:image/png;base64,' + png;
      await source.decode();
    }
    const w = png ? source.naturalWidth : source.width, h = png ? source.naturalHeight : source.height;
    const copy = document.createElement('canvas');
    copy.width = w;
    copy.height = h;
    const g = copy.getContext('2d');
    g.drawImage(source, 0, 0);
    const d = g.getImageData(0, 0, w, h).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return { w, h, b64: btoa(s) };
  }, png);
  return { w, h, data: Buffer.from(b64, 'base64') };
}

export const px = (img, x, y) => {
  const i = 4 * (y * img.w + x);
  return [img.data[i], img.data[i + 1], img.data[i + 2]];
};
export const isWall = ([r, g, b]) => r > 200 && g > 200 && b > 200;
// a bullet: grey (10 to 210 on each channel, all equal), away from the circle
export const isBullet = ([r, g, b]) => r === g && g === b && r >= 8 && r <= 215;
export const isLifeRed = ([r, g, b]) => r > 100 && g < 60 && b < 60;

// Until the game plays: its data is in and it drew a few frames (throws
// when it does not within the bound).
export async function playing(page) {
  const r = await waitFor('the game plays', () => page.evaluate(() => window.__t.frames), (f) => f >= 5);
  if (!r.ok) throw new Error(`the game did not start within ${bound(30000)} ms (${r.value} frames shown)`);
}

// Grey pixels on the side of the player toward (ax, ay) and on the other
// side, outside the circle and the HUD.
export function bulletsToward(img, ax, ay) {
  let toward = 0, away = 0;
  for (let y = 40; y < 760; y++)
    for (let x = 40; x < img.w - 40; x++) {
      if (Math.hypot(x - 640, y - 400) < 45 || !isBullet(px(img, x, y))) continue;
      if ((x - 640) * (ax - 640) + (y - 400) * (ay - 400) > 0) toward++;
      else away++;
    }
  return { toward, away };
}

// A volley toward (ax, ay): the bullet pixels that appeared on either side
// of the player from just before hold() (which presses the trigger) until
// the frame that shows it fired (firedToward: many more toward the aim than
// elsewhere; or until the bound); during() runs then, release() lets the
// trigger go, and the volley's bullets are left to die (they live 2 s).
export const firedToward = (v) => v.toward > 30 && v.toward > 3 * v.away;
export const firedDetail = (v, side) => `${v.toward} more bullet pixels toward ${side}, ${v.away} elsewhere`;
export async function volley(page, ax, ay, hold, release, during = null) {
  const was = bulletsToward(await grab(page), ax, ay);
  await hold();
  const fired = await waitFor(`a volley toward (${ax}, ${ay})`, async () => {
    const now = bulletsToward(await grab(page), ax, ay);
    return { toward: now.toward - was.toward, away: now.away - was.away };
  }, firedToward);
  if (during) await during();
  await release();
  await sleep(2200);
  return fired.value;
}

// Where the cave went between two frames: the shift (dx, dy) of the view, in
// pixels, that best lays the walls of `before` over those of `after`
// (searched on 4 x 4 blocks). A view moving right has dx > 0.
export function viewShift(before, after) {
  const B = 4, W = before.w / B, H = 760 / B;
  const blocks = (img) => {
    const m = new Uint8Array(W * H);
    for (let y = 0; y < H * B; y++)
      for (let x = 0; x < W * B; x++)
        if (Math.hypot(x - 640, y - 400) > 45 && isWall(px(img, x, y))) m[(y / B | 0) * W + (x / B | 0)] = 1;
    return m;
  };
  const b = blocks(before), a = blocks(after);
  const lit = [];
  for (let i = 0; i < a.length; i++) if (a[i]) lit.push(i);
  let best = { dx: 0, dy: 0, score: -1 };
  for (let dy = -80; dy <= 80; dy++)
    for (let dx = -30; dx <= 200; dx++) {
      let score = 0;
      for (const i of lit) {
        const x = (i % W) + dx, y = ((i / W) | 0) + dy;
        if (x >= 0 && x < W && y >= 0 && y < H && b[y * W + x]) score++;
      }
      if (score > best.score) best = { dx, dy, score };
    }
  return { dx: best.dx * B, dy: best.dy * B, score: best.score, of: lit.length };
}

// The view follows a steering action: the shift from `before` (a frame
// taken before start() began it) to the first frame in which the view moved
// right (viewShift's dx of at least 8 px with a third of the walls matched),
// or to the last when the bound ran out.
export const movedRight = (s) => s.dx >= 8 && s.score > s.of / 3;
export async function steered(page, start, what) {
  const before = await grab(page);
  await start();
  let after = null;
  const r = await waitFor(what, async () => viewShift(before, (after = await grab(page))), movedRight, { every: 100 });
  return { shift: r.value, after };
}

// The canvas's box on the page, in CSS pixels, and a picture point on it.
export const canvasBox = (page) => page.$eval('#canvas', (c) => {
  const r = c.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
});
export const onPage = (box, x, y) => [box.left + (x + 0.5) * box.width / 1280, box.top + (y + 0.5) * box.height / 800];

// The centre of the red crosshair in a frame: the red pixel with red 4
// pixels away on all four sides (the monsters' red squares have no such
// point; the life text lies below y 770).
export function crosshair(img) {
  const red = (x, y) => {
    const [r, g, b] = px(img, x, y);
    return r >= 200 && g < 80 && b < 80;
  };
  const found = [];
  for (let y = 4; y < 770; y++)
    for (let x = 4; x < img.w - 4; x++)
      if (red(x, y) && red(x - 4, y) && red(x + 4, y) && red(x, y - 4) && red(x, y + 4)) found.push([x, y]);
  return found.length ? found[found.length >> 1] : null;
}
