// The browser build played in headless Chromium: the players' zip unpacked
// into a temporary folder, served on 127.0.0.1 and driven with puppeteer-core.
//
//   node tests/web/browser_test.mjs ZIP [--screenshot FILE.png]
//
// One browser, with a player's settings (hidden tabs throttled), several
// pages. The main page checks the first frame (cave, the player's circle at
// the centre, the life text), that the view follows the Right arrow, that
// Ctrl and the mouse button fire toward the mouse, which keys keep their
// browser meaning, the "Leave site?" guard while the game runs, the full
// screen button and F, that Escape brings the Game Over dialog with the
// outcome, that Enter on "Play again" starts a new game without downloading
// the files again and that the guard is gone after the end, that the page
// neither scrolls nor reports an error nor loads anything from elsewhere.
// Other pages: the picture fitted whole at several viewports, zooms and on a
// phone (with the crosshair under the cursor at two scales, the landscape
// line in portrait, a touch giving no mouse click), the share of in-between
// greys at a device pixel ratio of 2, a tab hidden for 30 s and Escape right
// after coming back, and each failure to start showing its sentence. Prints
// figures (frame rate, Escape to the dialog, the greys), not limits.
// --screenshot saves the canvas while Ctrl fires.
// Every check that follows an action waits for its condition (waitFor, with
// a bound that scales) and a watchdog ends the run. The browser is
// $CHROMIUM, else Debian's /usr/bin/chromium.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, rmSync, truncateSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { serve } from '../support/serve.mjs';
import {
  WAIT, bound, canvasBox, commandLine, crosshair, dialogOpen, firedToward, framesShown, gameDrew, grab, instrument,
  isLifeRed, isWall, launchBrowser, movedRight, onPage, play, px, sleep, startRun, steered, volley, waitFor,
} from './browser_common.mjs';

const { zip, screenshot } = commandLine('browser_test.mjs');
const { check, end } = startRun('browser test', 240000);

// The page as the player sees it, within clip (CSS pixels), at the device's
// resolution: the lit (white) pixels of the walls and the in-between greys a
// smooth upscale smears around them.
async function wallGreys(page, clip) {
  const img = await grab(page, await page.screenshot({ encoding: 'base64', clip }));
  let lit = 0, grey = 0;
  for (let y = 0; y < img.h * 0.9; y++)
    for (let x = 0; x < img.w; x++) {
      // away from the player's circle
      if (Math.hypot(x / img.w - 0.5, (y / img.h - 0.5) / 1.6) < 0.06) continue;
      const [r, g, b] = px(img, x, y);
      const lo = Math.min(r, g, b), hi = Math.max(r, g, b);
      if (lo > 200) lit++;
      else if (lo >= 40 && hi - lo < 24) grey++;
    }
  return { lit, grey, share: grey / Math.max(1, lit + grey), w: img.w, h: img.h };
}

// Until the page has handled the last key sent (instrument's record of it)
const keyHandled = (page, n) => waitFor(`${n} keys handled`, () => page.evaluate(() => window.__t.keys.length),
  (k) => k >= n);
const fullscreen = (page) => page.evaluate(() => document.fullscreenElement !== null);

// What a fitted page shows: the canvas inside the window, 16:10, as large as
// the stage allows, uncovered where the player and the life text are, and
// no scroll bar.
async function fitOf(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas').getBoundingClientRect();
    const s = document.getElementById('stage').getBoundingClientRect();
    const at = (x, y) => document.elementFromPoint(c.left + x * c.width / 1280, c.top + y * c.height / 800)?.id;
    const turn = document.getElementById('turn');
    return {
      canvas: [c.left, c.top, c.width, c.height].map((v) => +v.toFixed(2)),
      inside: c.left >= -0.01 && c.top >= -0.01 && c.right <= innerWidth + 0.01 && c.bottom <= innerHeight + 0.01,
      ratio: c.width / c.height,
      largest: s.width - c.width < 1.01 || s.height - c.height < 1.01,
      player: at(640, 400), life: at(30, 788),
      scrollbars: document.documentElement.scrollWidth > innerWidth || document.documentElement.scrollHeight > innerHeight,
      turn: getComputedStyle(turn).display !== 'none' && turn.getBoundingClientRect().bottom <= c.top,
      sharp: document.getElementById('canvas').classList.contains('sharp'),
    };
  });
}

const dir = mkdtempSync(join(tmpdir(), 'quorvex-web-'));
const www = join(dir, 'www');
let browser = null;
let server = null;
try {
  mkdirSync(www);
  execFileSync('unzip', ['-q', zip, '-d', join(www, 'play')]);
  // the same game with a file missing or damaged
  for (const [name, file] of [['no-js', 'Quorvex.js'], ['no-wasm', 'Quorvex.wasm'], ['no-data', 'Quorvex.data'], ['bad-wasm', null]]) {
    cpSync(join(www, 'play'), join(www, name), { recursive: true });
    if (file) rmSync(join(www, name, file));
  }
  truncateSync(join(www, 'bad-wasm', 'Quorvex.wasm'), 4096);
  const served = await serve(www);
  server = served.server;
  const gameUrl = served.url + 'play/';
  // what the server answered, for the files of a second game
  const answers = [];
  server.on('request', (req, res) => res.on('finish', () => answers.push([req.url, res.statusCode])));

  browser = await launchBrowser({ dir }, { viewport: { width: 1320, height: 720 } });
  const errors = [];
  const offsite = [];
  // A page of the game, instrumented, with its errors and its requests
  // watched (`quiet`: errors expected, not counted).
  const open = async (url, { viewport = null, before = null, quiet = false } = {}) => {
    const page = await browser.newPage();
    page.setDefaultTimeout(WAIT);
    if (viewport) await page.setViewport(viewport);
    if (!quiet) {
      page.on('pageerror', (e) => errors.push('page error: ' + e.message));
      page.on('console', (m) => {
        if (m.type() === 'error') errors.push('console error: ' + m.text());
      });
    }
    page.on('request', (r) => {
      if (![served.url, 'data:', 'file:', 'about:'].some((start) => r.url().startsWith(start))) offsite.push(r.url());
    });
    await page.evaluateOnNewDocument(instrument);
    if (before) await page.evaluateOnNewDocument(before);
    if (url) await page.goto(url, { waitUntil: 'load' });
    return page;
  };
  const playing = play;

  // =============================================================== the main page
  const loadStart = Date.now();
  const page = await open(gameUrl);
  const dialogs = [];
  let dismissed = 0;
  page.on('dialog', (d) => {
    dialogs.push(d.type());
    d.dismiss().catch(() => {}).finally(() => dismissed++);
  });
  // the first frames: the game runs once its data is in and it drew a few
  await playing(page);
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
  await gameDrew(page, 60, 'the start');
  const f0 = await page.evaluate(() => [window.__t.frames, window.__t.clears, performance.now()]);
  await sleep(4000);
  const f1 = await page.evaluate(() => [window.__t.frames, window.__t.clears, performance.now()]);
  const rate = (i) => ((f1[i] - f0[i]) * 1000 / (f1[2] - f0[2])).toFixed(1);
  console.log(`figure: ${rate(1)} frames a second drawn, ${rate(0)} of them shown`);

  // --- Ctrl fires toward the mouse (to the right), the button fires too (to
  // the left), while the player is still at rest: bullets also take the
  // player's own speed
  const box = await canvasBox(page);
  // the crosshair within 2 picture pixels of (x, y) in a frame
  const under = (x, y) => (at) => at !== null && Math.abs(at[0] - x) <= 2 && Math.abs(at[1] - y) <= 2;
  // a volley fired toward (x, y) once the crosshair stands there
  const aimedVolley = async (x, y, press, release, shot = null) => {
    await page.mouse.move(...onPage(box, x, y), { steps: 4 });
    await waitFor(`the crosshair at (${x}, ${y})`, async () => crosshair(await grab(page)), under(x, y));
    return volley(page, x, y, press, release, shot && (async () => {
      await page.screenshot({ path: shot, clip: { x: box.left, y: box.top, width: box.width, height: box.height } });
      console.log(`screenshot: ${shot}`);
    }));
  };
  const ctrl = await aimedVolley(1180, 400, () => page.keyboard.down('Control'), () => page.keyboard.up('Control'), screenshot);
  check(firedToward(ctrl), 'Ctrl fires bullets toward the mouse',
    `${ctrl.toward} more bullet pixels on the side of the mouse (right), ${ctrl.away} on the other`);
  const button = await aimedVolley(640, 120, () => page.mouse.down({ button: 'left' }), () => page.mouse.up({ button: 'left' }));
  check(firedToward(button), 'the mouse button fires toward the mouse',
    `${button.toward} more bullet pixels on the side of the mouse (up), ${button.away} on the other`);

  // --- the view follows the Right arrow
  const { shift } = await steered(page, () => page.keyboard.down('ArrowRight'), 'the view moving right');
  await page.keyboard.up('ArrowRight');
  check(movedRight(shift), 'the view follows the Right arrow',
    `view moved by (${shift.dx}, ${shift.dy}) px, ${shift.score} of ${shift.of} wall blocks matched`);

  // --- which keys the page cancels while the game runs: the game's, and
  // not those with a browser meaning
  await page.evaluate(() => { window.__t.keys = []; });
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press(' ');
  await page.keyboard.press('F5');
  await page.keyboard.press('F11');
  await page.keyboard.press('F12');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyL');
  await page.keyboard.up('Control');
  await page.keyboard.press('Tab');
  await keyHandled(page, 8);
  const keys = await page.evaluate(() => window.__t.keys.map((k) => `${k.ctrl && k.key !== 'Control' ? 'Ctrl+' : ''}${k.key}:${k.prevented ? 'cancelled' : 'kept'}`).join(' '));
  check(keys === 'ArrowDown:cancelled  :cancelled F5:kept F11:kept F12:kept Control:cancelled Ctrl+l:kept Tab:kept',
    "the game's keys are cancelled, the browser's keep their meaning", keys);
  await page.evaluate(() => document.getElementById('canvas').focus());

  // --- the bar: the keys under a toggle, clear of the life text; the
  // version and the licences, each of them shipped
  await page.click('#keys-button');
  const panel = await page.evaluate(() => {
    const c = document.getElementById('canvas').getBoundingClientRect();
    const k = document.getElementById('keys');
    return { shown: !k.hidden && k.getBoundingClientRect().height > 0, text: k.textContent,
      life: document.elementFromPoint(c.left + 30 * c.width / 1280, c.top + 788 * c.height / 800)?.id };
  });
  check(panel.shown && /Touch:.*left half.*Gamepad:.*left stick.*Start/s.test(panel.text) && panel.life === 'canvas',
    'Keys shows the keyboard, touch and gamepad controls, clear of the life text');
  await page.click('#keys-button');
  const version = /Quorvex-(.+)-web\.zip$/.exec(zip)?.[1];
  const footer = await page.$eval('#footer', (e) => e.textContent.replace(/\s+/g, ' ').trim());
  check(footer === `Quorvex ${version} \u00b7 Licences`, 'the footer shows the version and "Licences"', JSON.stringify(footer));
  await page.click('#licences-link');
  const licences = await page.evaluate(async () => {
    const d = document.getElementById('licences');
    const links = [...d.querySelectorAll('a')].map((a) => a.getAttribute('href'));
    const codes = await Promise.all(links.map((h) => fetch(h, { method: 'HEAD' }).then((r) => `${h} ${r.status}`)));
    d.close();
    return { open: true, codes };
  });
  await page.evaluate(() => document.getElementById('canvas').focus());
  const names = licences.codes.map((c) => c.replace(/^LICENSES\/(.*?)[-.].* (\d+)$/, '$1 $2'));
  check(licences.codes.length >= 9 && licences.codes.every((c) => / 200$/.test(c)) &&
    ['Quorvex', 'allegro', 'sdl2', 'freetype', 'zlib', 'libpng', 'emscripten', 'font'].every((n) => names.some((m) => m.startsWith(n + ' '))),
    '"Licences" lists the game\'s and every other licence of the zip', licences.codes.join(', '));

  // --- the guard: leaving a running game asks first (and staying keeps it)
  await page.evaluate(() => { setTimeout(() => location.reload(), 0); });
  await waitFor('the question', () => dialogs.join(' '), () => dialogs.includes('beforeunload') && dismissed > 0,
    { ms: 2000 });
  check(dialogs.includes('beforeunload'), 'leaving a running game asks "Leave site?"', dialogs.join(' ') || 'no dialog');
  // the question took the focus: the game may have paused, and a letter
  // (which reaches the game) goes on
  await page.keyboard.press('KeyA');
  const still = await page.evaluate(() => window.__t.frames);
  const going = await waitFor('frames after staying', () => page.evaluate(() => window.__t.frames), (f) => f > still);
  check(going.value > still && dialogs.length === 1, 'staying keeps the game running');

  // --- full screen: the button, the browser's Escape, F
  // (the page refits the canvas when its ResizeObserver sees the new size,
  // a frame or more after fullscreenElement is set)
  const filled = (f) => f.on && f.bar === 'none' && (Math.abs(f.c[0] - f.w) < 1.01 || Math.abs(f.c[1] - f.h) < 1.01);
  await page.click('#fullscreen');
  const { value: full } = await waitFor('the picture filling the screen', () => page.evaluate(() => {
    const c = document.getElementById('canvas').getBoundingClientRect();
    return { on: document.fullscreenElement !== null, w: innerWidth, h: innerHeight, c: [c.width, c.height],
      bar: getComputedStyle(document.getElementById('bar')).display };
  }), filled, { ms: 5000 });
  check(filled(full), 'the "Full screen" button fills the screen with the picture, letterboxed', JSON.stringify(full));
  // the game would end within a few frames of an Escape that reached it
  const keysBefore = await page.evaluate(() => window.__t.keys.length);
  await page.keyboard.press('Escape');
  await keyHandled(page, keysBefore + 1);
  await gameDrew(page, 10, 'after Escape in full screen');
  const afterEsc = await page.evaluate(() => ({ full: document.fullscreenElement !== null, ended: document.getElementById('outcome').open }));
  console.log(`figure: Escape in full screen: the browser ${afterEsc.full ? 'kept' : 'left'} full screen`);
  check(!afterEsc.ended, 'Escape in full screen does not end the game', JSON.stringify(afterEsc));
  if (afterEsc.full) await page.evaluate(() => document.exitFullscreen());
  await waitFor('full screen left', () => fullscreen(page), (on) => !on, { ms: 5000 });
  await page.keyboard.press('KeyF');
  const byF = (await waitFor('full screen by F', () => fullscreen(page), (on) => on, { ms: 5000 })).ok;
  await page.keyboard.press('KeyF');
  const offByF = (await waitFor('full screen left by F', () => fullscreen(page), (on) => !on, { ms: 5000 })).ok;
  check(byF && offByF, 'F enters and leaves full screen');
  check(!(await page.evaluate(() => document.getElementById('outcome').open)), 'the game still runs after full screen');

  // --- the page did not scroll, and has nothing to scroll
  const scroll = await page.evaluate(() => [window.scrollX, window.scrollY,
    document.documentElement.scrollHeight > window.innerHeight || document.documentElement.scrollWidth > window.innerWidth]);
  check(!scroll[2], 'the page has no scroll bar');
  check(scroll[0] === 0 && scroll[1] === 0, 'the keys did not scroll the page', `scrolled to ${scroll[0]}, ${scroll[1]}`);

  // --- Escape ends the game with the dialog
  await page.evaluate(() => { window.__t.escapeAt = null; });
  await page.keyboard.press('Escape');
  if (!(await dialogOpen(page, 'the Game Over dialog'))) throw new Error('no Game Over dialog after Escape');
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
  const keysNow = await page.evaluate(() => window.__t.keys.length);
  await page.keyboard.press('Escape');
  await keyHandled(page, keysNow + 1);
  await framesShown(page, 2);
  check(await page.$('#outcome[open]') !== null, 'a second Escape leaves the dialog open');
  // Enter on the focused "Play again": a new game, no question asked, the
  // files revalidated rather than downloaded again
  answers.length = 0;
  const asked = dialogs.length;
  const reloaded = page.waitForNavigation({ waitUntil: 'load', timeout: bound(5000) }).then(() => true, () => false);
  await page.keyboard.press('Enter');
  check(await reloaded, 'Enter on "Play again" starts again');
  await playing(page);
  check(await page.$('#outcome[open]') === null, 'Play again starts a new game');
  check(dialogs.length === asked, 'no "Leave site?" once the game has ended', dialogs.slice(asked).join(' '));
  const files = answers.filter(([u]) => /Quorvex\.(js|wasm|data)$/.test(u));
  check(files.every(([, code]) => code === 304), 'the second game downloads none of its files again',
    files.map(([u, code]) => `${u.replace(/.*\//, '')} ${code}`).join(', ') || 'all from the cache');
  // and Space works on the button of the second game's dialog
  await page.keyboard.press('Escape');
  if (!(await dialogOpen(page, 'the second Game Over dialog'))) throw new Error('no Game Over dialog after Escape');
  const again = page.waitForNavigation({ waitUntil: 'load', timeout: bound(5000) }).then(() => true, () => false);
  await page.keyboard.press(' ');
  check(await again, 'Space on "Play again" starts again');
  await playing(page);

  // =============================================================== fitted pages
  const fits = [
    ['1366 x 650', { width: 1366, height: 650 }],
    ['1280 x 720', { width: 1280, height: 720 }],
    ['800 x 600', { width: 800, height: 600 }],
    ['640 x 400', { width: 640, height: 400 }],
    ['1280 x 720 at 200 % zoom', { width: 640, height: 360, deviceScaleFactor: 2 }],
    ['a phone in landscape, 844 x 390', { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
    ['a phone in portrait, 390 x 844', { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
  ];
  for (const [what, viewport] of fits) {
    const p = await open(gameUrl, { viewport });
    await play(p, { tap: !!viewport.hasTouch });
    const fit = await fitOf(p);
    const portrait = viewport.height > viewport.width;
    check(fit.inside && Math.abs(fit.ratio - 1.6) < 0.01 && fit.largest && !fit.scrollbars,
      `${what}: the whole picture, 16:10, as large as the page allows, no scroll bar`, `canvas at ${fit.canvas.join(', ')}`);
    check(fit.player === 'canvas' && fit.life === 'canvas', `${what}: the player and the life text in view`,
      `found ${fit.player} and ${fit.life} there`);
    check(fit.turn === portrait, `${what}: the line asking to turn the phone ${portrait ? 'shown above the picture' : 'not shown'}`);
    if (what === '1366 x 650' || what === '800 x 600') {
      const b = await canvasBox(p);
      await p.mouse.move(...onPage(b, 900, 300), { steps: 3 });
      // the crosshair follows within a few frames
      const seen = await waitFor(`${what}: the crosshair at (900, 300)`, async () => crosshair(await grab(p)),
        under(900, 300), { ms: 3000, every: 100 });
      check(under(900, 300)(seen.value), `${what}: the crosshair under the cursor`,
        `cursor over picture (900, 300), crosshair at ${seen.value} at scale ${(b.width / 1280).toFixed(3)} after ${seen.ms} ms`);
    }
    if (viewport.hasTouch && !portrait) {
      const t = await p.evaluate(() => [getComputedStyle(document.getElementById('canvas')).touchAction,
        getComputedStyle(document.getElementById('stage')).userSelect]);
      const b = await canvasBox(p);
      await p.touchscreen.tap(...onPage(b, 300, 400));
      await p.touchscreen.tap(...onPage(b, 300, 400));
      // the taps are handled (each awaited); a mouse event or a zoom made
      // of them would follow within a few frames
      await framesShown(p, 5);
      const after = await p.evaluate(() => ({ mouse: window.__t.mousedowns, scale: visualViewport.scale,
        scroll: [scrollX, scrollY] }));
      check(t[0] === 'none' && t[1] === 'none' && after.mouse === 0 && after.scale === 1 && after.scroll.join() === '0,0',
        `${what}: touches give no mouse click, no zoom, no scroll`, `touch-action ${t[0]}, user-select ${t[1]}, ${JSON.stringify(after)}`);
    }
    await p.close();
  }

  // =============================================================== high DPI
  // The picture at a device pixel ratio of 2, as shown: the share of
  // in-between greys among the walls' pixels, against the same at 1 and
  // against the browser's smooth scaling.
  {
    const p = await open(gameUrl, { viewport: { width: 1280, height: 840, deviceScaleFactor: 2 } });
    await playing(p);
    const b = await canvasBox(p);
    const clip = { x: b.left, y: b.top, width: b.width, height: b.height };
    const sharp = await wallGreys(p, clip);
    await p.$eval('#canvas', (c) => c.classList.remove('sharp'));
    await framesShown(p, 2);
    const smooth = await wallGreys(p, clip);
    await p.setViewport({ width: 1280, height: 840, deviceScaleFactor: 1 });
    // the page at the new ratio, drawn
    await waitFor('a device pixel ratio of 1', () => p.evaluate(() => devicePixelRatio), (r) => r === 1, { ms: 5000 });
    await framesShown(p, 2);
    const b1 = await canvasBox(p);
    const one = await wallGreys(p, { x: b1.left, y: b1.top, width: b1.width, height: b1.height });
    const pc = (r) => (100 * r.share).toFixed(1) + ' %';
    console.log(`figure: in-between greys on the walls: ${pc(sharp)} at 2x (${sharp.w} x ${sharp.h} device px), ` +
      `${pc(smooth)} at 2x with smooth scaling, ${pc(one)} at 1x (${one.w} x ${one.h})`);
    check(sharp.lit > 2000 && sharp.share <= one.share + 0.01, 'at a device pixel ratio of 2 the walls are as sharp as at 1',
      `${pc(sharp)} against ${pc(one)}`);
    await p.close();
  }

  // =============================================================== failures
  // each in view within 10 s (scaled), one sentence saying what to do
  const broken = [
    ['a missing Quorvex.js', served.url + 'no-js/', {}, /^Quorvex\.js could not be loaded \(the server answered 404/],
    ['a missing Quorvex.wasm', served.url + 'no-wasm/', {}, /^Quorvex\.wasm could not be loaded \(the server answered 404/],
    ['a missing Quorvex.data', served.url + 'no-data/', {}, /^Quorvex\.data could not be loaded \(the server answered 404/],
    ['a damaged Quorvex.wasm', served.url + 'bad-wasm/', {}, /^Quorvex\.wasm is damaged: unpack/],
    ['the page opened from a file', 'file://' + join(www, 'play', 'index.html'), {}, /python3 -m http\.server/],
    ['no WebAssembly', gameUrl, { before: () => { delete globalThis.WebAssembly; } }, /cannot run WebAssembly/],
    ['no WebGL', gameUrl, {
      before: () => {
        const get = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (type, attrs) { return /webgl/.test(type) ? null : get.call(this, type, attrs); };
      },
    }, /no WebGL: turn on WebGL/],
  ];
  for (const [what, url, how, sentence] of broken) {
    const p = await open(null, { ...how, quiet: true });
    const t0 = Date.now();
    await p.goto(url, { waitUntil: 'load' });
    const seen = await waitFor(`${what}: the sentence`, () => p.evaluate(() => {
      const e = document.getElementById('problem');
      const r = e.getBoundingClientRect();
      return (!e.hidden && r.top >= 0 && r.bottom <= innerHeight && e.textContent) || null;
    }), (text) => text !== null, { ms: 10000, every: 100 });
    const shown = seen.value;
    check(shown !== null && sentence.test(shown), `${what}: a sentence in view within ${bound(10000) / 1000} s`,
      `${shown === null ? 'nothing' : JSON.stringify(shown)} after ${Date.now() - t0} ms`);
    await p.close();
  }
  {
    const p = await browser.newPage();
    await p.setJavaScriptEnabled(false);
    await p.goto(gameUrl, { waitUntil: 'load' });
    const text = await p.$eval('noscript', (e) => e.textContent).catch(() => '');
    check(/needs JavaScript: allow JavaScript/.test(text), 'JavaScript off: the page says so', JSON.stringify(text));
    await p.close();
  }

  // =============================================================== a hidden tab
  // The game played, then hidden for 30 s behind a blank page, with the
  // browser's own throttling (alone in its renderer process, as a player's
  // tab would be); Escape right after coming back.
  await page.close();
  const hidden = await open(gameUrl);
  await playing(hidden);
  await hidden.click('#canvas');
  const blank = await browser.newPage();
  await blank.goto('about:blank');
  await blank.bringToFront();
  const hiddenAt = Date.now();
  let hiddenFrames = await hidden.evaluate(() => window.__t.clears);
  check(await hidden.evaluate(() => document.visibilityState) === 'hidden', "another tab hides the game's");
  await sleep(30000);
  const awayFor = Date.now() - hiddenAt;
  hiddenFrames = await hidden.evaluate(() => window.__t.clears) - hiddenFrames;
  console.log(`figure: ${(hiddenFrames * 1000 / awayFor).toFixed(1)} frames a second drawn while hidden`);
  await hidden.bringToFront();
  await waitFor('the tab shown again', () => hidden.evaluate(() => document.visibilityState), (v) => v === 'visible',
    { ms: 5000 });
  await hidden.evaluate(() => { window.__t.escapeAt = null; window.__t.dialogAt = null; });
  await hidden.keyboard.press('Escape');
  const ended = await dialogOpen(hidden, 'the Game Over dialog after the hidden tab', 15000);
  const ms = await hidden.evaluate(() => window.__t.dialogAt - window.__t.escapeAt);
  console.log(`figure: after ${(awayFor / 1000).toFixed(1)} s hidden, Escape to dialog ${ended ? ms.toFixed(0) + ' ms' : `none within ${bound(15000) / 1000} s`}`);
  check(ended && ms < 1000, 'back from a hidden tab, Escape ends the game within 1 s', ended ? `${ms.toFixed(0)} ms` : 'no dialog');

  check(errors.length === 0, 'no page error and no console error', errors.join(' | '));
  check(offsite.length === 0, 'nothing is loaded from elsewhere', offsite.join(' '));
} catch (e) {
  check(false, 'the run went through', e.stack || String(e));
} finally {
  if (browser) await browser.close().catch(() => {});
  if (server) server.close();
  rmSync(dir, { recursive: true, force: true });
}
end();
