// The browser build played in headless Chromium: the players' zip unpacked
// into a temporary folder, served on 127.0.0.1 and driven with puppeteer-core.
//
//   node tests/web/browser_test.mjs ZIP [--screenshot FILE.png]
//
// Checks the first frame (cave, the player's circle at the centre, the life
// text), that the view follows the Right arrow, that Ctrl and the mouse
// button fire toward the mouse, that Escape brings the Game Over dialog with
// the outcome, that the page neither scrolls nor reports an error; prints the
// frame rate and the time from Escape to the dialog (figures, not limits).
// --screenshot saves the canvas while Ctrl fires.
// Every wait is bounded and a watchdog ends the run. The browser is
// $CHROMIUM, else Debian's /usr/bin/chromium.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

import { serve } from '../support/serve.mjs';

const args = process.argv.slice(2);
const zip = args[0];
const shotAt = args.indexOf('--screenshot');
const screenshot = shotAt >= 0 ? args[shotAt + 1] : null;
if (!zip || (shotAt >= 0 && !screenshot)) {
  console.error('usage: node browser_test.mjs ZIP [--screenshot FILE.png]');
  process.exit(2);
}

const WAIT = 30000; // the bound of every single wait, ms
const watchdog = setTimeout(() => {
  console.error('FAIL: the browser test did not end within 180 s');
  process.exit(1);
}, 180000);

let failures = 0;
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) failures++;
  return ok;
}
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Runs in the page before its own scripts. The canvas keeps its drawing
// buffer, so that the test can read a frame back; clears of the canvas itself
// (the game clears the window before it draws a frame) count the frames
// drawn, and the animation frames that follow such a clear the frames shown;
// the moments Escape went down and the dialog opened are kept.
function instrument() {
  window.__t = { clears: 0, frames: 0, escapeAt: null, dialogAt: null };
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
  }, true);
  const showModal = HTMLDialogElement.prototype.showModal;
  HTMLDialogElement.prototype.showModal = function () {
    window.__t.dialogAt = performance.now();
    return showModal.call(this);
  };
}

// The canvas as { w, h, data } (RGBA), read in the page.
async function grab(page) {
  const { w, h, b64 } = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const copy = document.createElement('canvas');
    copy.width = c.width;
    copy.height = c.height;
    const g = copy.getContext('2d');
    g.drawImage(c, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return { w: c.width, h: c.height, b64: btoa(s) };
  });
  return { w, h, data: Buffer.from(b64, 'base64') };
}
const px = (img, x, y) => {
  const i = 4 * (y * img.w + x);
  return [img.data[i], img.data[i + 1], img.data[i + 2]];
};
const isWall = ([r, g, b]) => r > 200 && g > 200 && b > 200;
// a bullet: grey (10 to 210 on each channel, all equal), away from the circle
const isBullet = ([r, g, b]) => r === g && g === b && r >= 8 && r <= 215;
const isLifeRed = ([r, g, b]) => r > 100 && g < 60 && b < 60;

// Grey pixels on the side of the player toward (ax, ay) and on the other
// side, outside the circle and the HUD.
function bulletsToward(img, ax, ay) {
  let toward = 0, away = 0;
  for (let y = 40; y < 760; y++)
    for (let x = 40; x < img.w - 40; x++) {
      if (Math.hypot(x - 640, y - 400) < 45 || !isBullet(px(img, x, y))) continue;
      if ((x - 640) * (ax - 640) + (y - 400) * (ay - 400) > 0) toward++;
      else away++;
    }
  return { toward, away };
}

// Where the cave went between two frames: the shift (dx, dy) of the view, in
// pixels, that best lays the walls of `before` over those of `after`
// (searched on 4 x 4 blocks). A view moving right has dx > 0.
function viewShift(before, after) {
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

const dir = mkdtempSync(join(tmpdir(), 'quorvex-web-'));
const profile = join(dir, 'profile');
let browser = null;
let server = null;
try {
  execFileSync('unzip', ['-q', zip, '-d', join(dir, 'site')]);
  const served = await serve(join(dir, 'site'));
  server = served.server;

  const flags = ['--headless=new', `--user-data-dir=${profile}`, '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic',
    '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    // a page in the background must not be slowed down
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--window-size=1320,760'];
  // root has no user namespace sandbox to enter
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: flags,
    // a viewport lower than the page, so that it could scroll
    defaultViewport: { width: 1320, height: 720 },
    protocolTimeout: WAIT,
  });
  const page = await browser.newPage();
  page.setDefaultTimeout(WAIT);
  const errors = [];
  const offsite = [];
  page.on('pageerror', (e) => errors.push('page error: ' + e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push('console error: ' + m.text());
  });
  page.on('request', (r) => {
    if (!r.url().startsWith(served.url) && !r.url().startsWith('data:')) offsite.push(r.url());
  });
  await page.evaluateOnNewDocument(instrument);

  const loadStart = Date.now();
  await page.goto(served.url, { waitUntil: 'load' });
  // the first frames: the game runs once its data is in and it drew a few
  await page.waitForFunction(() => window.__t.frames >= 5, { timeout: WAIT, polling: 50 });
  console.log(`figure: first frames drawn ${Date.now() - loadStart} ms after the page was opened`);
  const status = await page.$eval('#status', (e) => e.textContent);
  check(/^Playing/.test(status), 'the loading line ends once the game runs', JSON.stringify(status));

  // --- the first frame
  const first = await grab(page);
  let walls = 0, lifeRed = 0;
  for (let y = 0; y < 760; y++) for (let x = 0; x < first.w; x++) if (isWall(px(first, x, y))) walls++;
  for (let y = 780; y < 800; y++) for (let x = 15; x < 200; x++) if (isLifeRed(px(first, x, y))) lifeRed++;
  const [cr, , cb] = px(first, 640, 400);
  check(walls > 2000, 'the first frame shows the cave', `${walls} wall pixels`);
  check(cr === 99 && cb === 0, "the player's circle at the centre", `centre pixel ${px(first, 640, 400)}`);
  check(lifeRed > 40 && !isLifeRed(px(first, 300, 790)), 'the life text at the bottom left', `${lifeRed} red pixels`);

  // --- frame rate over four seconds of play, once the game has worked off
  // the ticks that queued up while it started
  await sleep(2000);
  const f0 = await page.evaluate(() => [window.__t.frames, window.__t.clears, performance.now()]);
  await sleep(4000);
  const f1 = await page.evaluate(() => [window.__t.frames, window.__t.clears, performance.now()]);
  const rate = (i) => ((f1[i] - f0[i]) * 1000 / (f1[2] - f0[2])).toFixed(1);
  console.log(`figure: ${rate(1)} frames a second drawn, ${rate(0)} of them shown`);

  // --- Ctrl fires toward the mouse (to the right), the button fires too (to
  // the left), while the player is still at rest: bullets also take the
  // player's own speed
  const box = await page.$eval('#canvas', (c) => { const r = c.getBoundingClientRect(); return [r.left, r.top]; });
  // a volley fired toward (x, y) while `hold` runs: the bullet pixels that
  // appeared on either side of the player
  const volley = async (x, y, press, release, shot = null) => {
    await page.mouse.move(box[0] + x, box[1] + y, { steps: 4 });
    await sleep(150);
    const was = bulletsToward(await grab(page), x, y);
    await press();
    await sleep(400);
    const now = bulletsToward(await grab(page), x, y);
    if (shot) {
      const [left, top] = box;
      await page.screenshot({ path: shot, clip: { x: left, y: top, width: 1280, height: 800 }, captureBeyondViewport: true });
      console.log(`screenshot: ${shot}`);
    }
    await release();
    await sleep(2200); // a volley's bullets live 2 s
    return { toward: now.toward - was.toward, away: now.away - was.away };
  };
  const ctrl = await volley(1180, 400, () => page.keyboard.down('Control'), () => page.keyboard.up('Control'), screenshot);
  check(ctrl.toward > 30 && ctrl.toward > 3 * ctrl.away, 'Ctrl fires bullets toward the mouse',
    `${ctrl.toward} more bullet pixels on the side of the mouse (right), ${ctrl.away} on the other`);
  const button = await volley(640, 120, () => page.mouse.down({ button: 'left' }), () => page.mouse.up({ button: 'left' }));
  check(button.toward > 30 && button.toward > 3 * button.away, 'the mouse button fires toward the mouse',
    `${button.toward} more bullet pixels on the side of the mouse (up), ${button.away} on the other`);

  // --- the view follows the Right arrow
  const before = await grab(page);
  await page.keyboard.down('ArrowRight');
  await sleep(700);
  const after = await grab(page);
  await page.keyboard.up('ArrowRight');
  const shift = viewShift(before, after);
  check(shift.dx >= 8 && shift.score > shift.of / 3, 'the view follows the Right arrow',
    `view moved by (${shift.dx}, ${shift.dy}) px, ${shift.score} of ${shift.of} wall blocks matched`);

  // --- the page did not scroll
  const scroll = await page.evaluate(() => [window.scrollX, window.scrollY,
    document.documentElement.scrollHeight > window.innerHeight]);
  check(scroll[2], 'the page is taller than the window (it could scroll)');
  check(scroll[0] === 0 && scroll[1] === 0, 'the keys did not scroll the page', `scrolled to ${scroll[0]}, ${scroll[1]}`);

  // --- Escape ends the game with the dialog
  await page.keyboard.press('Escape');
  await page.waitForSelector('#outcome[open]', { timeout: 5000 });
  const box2 = await page.evaluate(() => ({
    title: document.getElementById('outcome-title').textContent,
    heading: document.getElementById('outcome-heading').textContent,
    text: document.getElementById('outcome-text').textContent,
    ms: window.__t.dialogAt - window.__t.escapeAt,
  }));
  check(box2.title === 'Quorvex' && box2.heading === 'Game Over' && box2.text === 'Quorvex YOU LOST !',
    'Escape brings the Game Over dialog with the outcome', JSON.stringify(box2));
  console.log(`figure: Escape to dialog ${box2.ms.toFixed(0)} ms`);
  // Escape once more must not close it: only its button starts again
  await page.keyboard.press('Escape');
  await sleep(200);
  check(await page.$('#outcome[open]') !== null, 'a second Escape leaves the dialog open');
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#again')]);
  await page.waitForFunction(() => window.__t.frames >= 3, { timeout: WAIT, polling: 50 });
  check(await page.$('#outcome[open]') === null, 'Play again starts a new game');

  check(errors.length === 0, 'no page error and no console error', errors.join(' | '));
  check(offsite.length === 0, 'nothing is loaded from elsewhere', offsite.join(' '));
} catch (e) {
  check(false, 'the run went through', e.stack || String(e));
} finally {
  if (browser) await browser.close().catch(() => {});
  if (server) server.close();
  rmSync(dir, { recursive: true, force: true });
  clearTimeout(watchdog);
}
console.log(failures ? `browser test: ${failures} FAILED` : 'browser test: all passed');
process.exit(failures ? 1 : 0);
