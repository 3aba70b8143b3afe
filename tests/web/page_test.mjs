// The browser build's page as game portals and phone players meet it, in
// headless Chromium with a player's settings (hidden pages throttled),
// touches and pads through the browser's own events.
//
//   node tests/web/page_test.mjs ZIP
//
// A tab opened in the background runs nothing until shown and played; the
// start screen (the name, the controls of the device in use, "Click or tap
// to play") takes no focus from a portal embedding it and starts the game's
// loop at the first gesture; a game started from a pad, the focus left in
// the portal, pauses when hidden (no blur) and the status says so; the Licences and Keys panels pause the game and keep its keys,
// Escape closing them only; Enter and Space press a focused button during
// play; on a phone no pinch zooms the page (a tap on a button still
// clicks), fingers in the margins play, a cancelled touch on the end button
// ends nothing; pads work the start screen and the dialogs, and axes past
// 1.0 steer and aim the right way; one progress over all the bytes at
// 400 kbit/s, a dropped connection told apart from a missing file with a
// Retry that loads again, and after one visit the game starts with the
// server stopped (its service worker and manifest). Prints the figures:
// the time from showing a background tab to the first steering, the load
// at 400 kbit/s, the frame rate on a phone at a device pixel ratio of 3.
// Every wait is bounded and a watchdog ends the run.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  WAIT, bound, canvasBox, commandLine, dialogOpen, fakeGamepad, firedDetail, firedToward, framesShown, grab, instrument,
  onPage, play, movedRight, playing, runTest, sleep, steered, viewShift, volley, waitFor, watchPage,
} from './browser_common.mjs';

const { zip } = commandLine('page_test.mjs');

const PHONE = { width: 844, height: 390, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const DESKTOP = { width: 1320, height: 760 };

// A page of the game in `context` (a browser or one of its contexts),
// instrumented, with its errors watched; `before` runs ahead of its scripts.
async function open(context, site, { viewport = DESKTOP, before = null, url = site.url, go = true } = {}) {
  const page = await context.newPage();
  page.setDefaultTimeout(WAIT);
  await page.setViewport(viewport);
  const seen = watchPage(page, site.url);
  await page.evaluateOnNewDocument(instrument);
  if (before) await page.evaluateOnNewDocument(before);
  if (go) await page.goto(url, { waitUntil: 'load' });
  return { page, seen };
}

const drawn = (page) => page.evaluate(() => window.__t.clears);
const statusOf = (page) => page.$eval('#status', (e) => e.textContent);
// until the game says it paused (or goes on): the status line follows its word
const saysPaused = (page, what) => waitFor(`${what}: the game paused`, () => statusOf(page), (t) => /^Paused/.test(t));
const saysPlaying = (page, what) => waitFor(`${what}: the game going on`, () => statusOf(page), (t) => /^Playing/.test(t));
const isOpen = (page, id) => page.$eval('#' + id, (d) => d.open);
// the start screen's button in view (page or frame)
const startScreen = (page, ms = 30000) => waitFor('the start screen', () => page.$eval('#play', (e) => !e.hidden),
  (shown) => shown, { ms }).then((r) => r.ok);
// frames drawn over ms
async function framesIn(page, ms) {
  const was = await drawn(page);
  await sleep(ms);
  return (await drawn(page)) - was;
}
// a view's shift that matched enough of the walls
const moved = (s) => s.score > s.of / 3;

// --- a tab opened in the background (a portal's "open in new tab"): hidden
// from before its page loads, never focused, shown 20 s later and played
async function backgroundTab(browser, site, check) {
  const { page } = await open(browser, site, { go: false });
  const front = await browser.newPage();
  await front.goto('about:blank');
  await front.bringToFront();
  await page.goto(site.url, { waitUntil: 'load' });
  check(await page.evaluate(() => document.visibilityState) === 'hidden', 'background tab: the game loads hidden');
  const hiddenFor = 20000;
  const hiddenFrames = await framesIn(page, hiddenFor);
  check(hiddenFrames === 0, 'background tab: nothing runs while it was never shown', `${hiddenFrames} frames drawn in ${hiddenFor / 1000} s`);

  await front.close();
  await page.bringToFront();
  await waitFor('the tab in view', () => page.evaluate(() => document.visibilityState), (v) => v === 'visible', { ms: 5000 });
  const shownAt = Date.now();
  // the player clicks the game (its start screen) and holds Up
  const box = await canvasBox(page);
  await page.mouse.click(...onPage(box, 640, 300));
  await waitFor('the first frame', () => page.evaluate(() => window.__t.clears), (c) => c > 0, { every: 20 });
  const before = await grab(page);
  await page.keyboard.down('ArrowUp');
  const up = await waitFor('the view moving up', async () => viewShift(before, await grab(page)), (s) => s.dy <= -4 && moved(s),
    { ms: 10000, every: 0 });
  const steeredAt = up.ok ? Date.now() : null;
  await page.keyboard.up('ArrowUp');
  check(up.ok, 'background tab: Up steers once shown and clicked', `view moved by (${up.value.dx}, ${up.value.dy}) px`);
  if (steeredAt) console.log(`figure: from showing a tab opened in the background ${hiddenFor / 1000} s before to the first steering: ` +
    `${steeredAt - shownAt} ms (the click and the game's start included)`);
  // (once the browser has shown 30 frames after the test's back-to-back
  // readbacks of the canvas: what they held back of the game is worked off)
  await framesShown(page, 30);
  const pace = await framesIn(page, 2000);
  check(pace <= 70, 'background tab: once shown the game plays at its pace, no backlog of ticks', `${pace} frames drawn in 2 s`);
  await page.close();
}

// --- embedded in a portal's page (an iframe), which has the focus
async function openPortal(browser, site) {
  writeFileSync(join(site.dir, 'site', 'portal.html'), '<!doctype html><title>portal</title><link rel="icon" href="data:,">' +
    '<input id="search" autofocus><br><iframe id="game" src="./" width="900" height="600" allow="fullscreen; gamepad"></iframe>');
  const { page, seen } = await open(browser, site, { url: site.url + 'portal.html', before: fakeGamepad });
  const frame = await (await page.$('#game')).contentFrame();
  if (!(await startScreen(frame))) throw new Error('no start screen in the frame');
  return { page, seen, frame };
}

async function portal(browser, site, check) {
  {
    const { page, seen, frame } = await openPortal(browser, site);
    await sleep(500);
    const at = await page.evaluate(() => document.activeElement.id);
    const loop = await frame.evaluate(() => window.__t.clears);
    const cover = await frame.$eval('#cover', (e) => e.innerText.replace(/\s+/g, ' '));
    check(at === 'search', "embedded: the portal's page keeps the keyboard focus while the game loads", `focus on #${at}`);
    check(loop === 0, "embedded: the game's loop has not begun before a gesture", `${loop} frames drawn`);
    check(/^Quorvex .*Click or tap to play.*Keyboard and mouse:/.test(cover),
      'the start screen shows the name, "Click or tap to play" and the keyboard\'s controls', JSON.stringify(cover));
    await frame.click('#play');
    await playing(frame);
    const focus = await frame.evaluate(() => document.activeElement.id);
    await page.keyboard.press('Escape');
    const ended = await dialogOpen(frame, 'Escape in the frame: the dialog');
    check(focus === 'canvas' && ended, 'embedded: the click starts the game and takes the keys into it (Escape ends it)',
      `focus on #${focus}, ${ended ? 'the dialog' : 'no dialog'}`);
    check(seen.errors.length === 0, 'embedded: no page error', seen.errors.join(' | '));
    await page.close();
  }
  // started with a pad, the focus left in the portal: hidden, the game
  // gets no blur, only the page's visibility changes
  {
    const { page, seen, frame } = await openPortal(browser, site);
    const set = (buttons) => frame.evaluate((b) => window.__pad.set({}, b), buttons);
    await frame.evaluate(() => window.__pad.connect());
    // the page has looked at the pads once (a button already down when it
    // first does counts only once let go), and A is held until the game
    // plays: the page reads the pads at its own pace
    await framesShown(frame, 3);
    await set({ 0: 1 });
    await playing(frame);
    await set({ 0: 0 });
    await frame.evaluate(() => {
      window.__blurs = 0;
      window.addEventListener('blur', (e) => { if (e.isTrusted) window.__blurs++; });
    });
    const front = await browser.newPage();
    await front.goto('about:blank');
    await front.bringToFront();
    // (the pause reaches the game at its next look at its events, on a
    // hidden page's timers; it draws the paused picture once; running, a
    // hidden game draws a frame a second)
    await saysPaused(frame, 'hidden');
    const was = await frame.evaluate(() => window.__t.clears);
    await sleep(8000);
    const frames = await frame.evaluate(() => window.__t.clears) - was;
    const blurs = await frame.evaluate(() => window.__blurs);
    check(frames <= 2 && blurs === 0, 'a game hidden without a focus loss pauses', `${frames} frames drawn in 8 s hidden, ${blurs} blur events`);
    await front.close();
    await page.bringToFront();
    const paused = await frame.$eval('#status', (e) => e.textContent);
    check(/^Paused/.test(paused) && await frame.$eval('#status', (e) => e.getAttribute('aria-live')) === 'polite',
      'back in view, the live status line says the game is paused', JSON.stringify(paused));
    await set({ 0: 1 });
    await saysPlaying(frame, "the pad's A");
    await set({ 0: 0 });
    const t = await frame.evaluate(() => window.__t.clears);
    await sleep(1000);
    const resumed = await frame.evaluate(() => window.__t.clears) - t;
    const said = await frame.$eval('#status', (e) => e.textContent);
    check(resumed >= 10 && /^Playing/.test(said), "the pad's A goes on, and the status says so",
      `${resumed} frames in 1 s, ${JSON.stringify(said)}`);
    check(seen.errors.length === 0, 'embedded with a pad: no page error', seen.errors.join(' | '));
    await page.close();
  }
}

// --- the page's panels and buttons during play, with the keyboard
async function panels(browser, site, check) {
  const { page, seen } = await open(browser, site);
  await play(page);
  // Licences opened mid-game
  await page.click('#licences-link');
  await saysPaused(page, 'Licences');
  const behind = await framesIn(page, 2000);
  await page.keyboard.down('ArrowDown');
  await sleep(300);
  await page.keyboard.up('ArrowDown');
  const downFrames = await framesIn(page, 500);
  const status = await statusOf(page);
  check(behind === 0 && downFrames === 0 && /^Paused/.test(status), 'Licences pauses the game, and Down does not reach it',
    `${behind} frames in 2 s behind it, ${downFrames} after Down, ${JSON.stringify(status)}`);
  await page.keyboard.press('Escape');
  await waitFor('Licences closed', () => isOpen(page, 'licences'), (open) => !open);
  check(!(await isOpen(page, 'licences')) && !(await isOpen(page, 'outcome')),
    'Escape closes Licences only: the game goes on being played');
  await page.click('#canvas');
  check(await framesIn(page, 1000) >= 10, 'a click on the game goes on after Licences');

  // Keys by Enter, then by Space, on the focused button during play
  for (const key of ['Enter', ' ']) {
    await page.focus('#keys-button');
    await page.keyboard.press(key);
    const shown = await page.$eval('#keys', (k) => !k.hidden);
    await saysPaused(page, 'Keys');
    const frames = await framesIn(page, 1000);
    check(shown && frames === 0, `${key === ' ' ? 'Space' : key} on the focused Keys button opens the panel, which pauses the game`,
      `panel ${shown ? 'shown' : 'hidden'}, ${frames} frames in 1 s`);
    await page.keyboard.press('Escape');
    await waitFor('the Keys panel closed', () => page.$eval('#keys', (k) => k.hidden), (hidden) => hidden);
    check(await page.$eval('#keys', (k) => k.hidden) && !(await isOpen(page, 'outcome')),
      'Escape closes the Keys panel only');
    await page.click('#canvas');
    await saysPlaying(page, 'a click on the game after Keys');
  }
  check(seen.errors.length === 0, 'panels: no page error', seen.errors.join(' | '));
  await page.close();
}

// --- a phone: the start screen, a pinch on the bar, fingers in the
// margins, a cancelled touch on the end button
async function phone(browser, site, check) {
  const { page, seen } = await open(browser, site, { viewport: PHONE });
  if (!(await startScreen(page))) throw new Error('no start screen');
  const controls = await page.$eval('#controls', (e) => e.textContent);
  check(/^Touch:/.test(controls), 'on a phone the start screen names the touch controls', JSON.stringify(controls));
  await play(page, { tap: true });
  const view = () => page.evaluate(() => ({ scale: visualViewport.scale, x: scrollX, y: scrollY }));

  // two fingers spread on the bar, then a tap on its Keys button
  const bar = await page.$eval('#bar', (b) => { const r = b.getBoundingClientRect(); return { y: r.top + r.height / 2, w: r.width }; });
  const a = await page.touchscreen.touchStart(bar.w / 2 - 20, bar.y);
  const b = await page.touchscreen.touchStart(bar.w / 2 + 20, bar.y);
  for (let d = 40; d <= 300; d += 40) {
    await a.move(bar.w / 2 - d, bar.y - d / 4);
    await b.move(bar.w / 2 + d, bar.y - d / 4);
  }
  await a.end();
  await b.end();
  await sleep(300);
  const pinched = await view();
  check(pinched.scale === 1 && pinched.x === 0 && pinched.y === 0, 'a pinch on the bar neither zooms nor scrolls the page',
    JSON.stringify(pinched));
  await page.tap('#keys-button');
  const keys = await waitFor('the Keys panel', () => page.$eval('#keys', (k) => !k.hidden), (shown) => shown, { ms: 5000 });
  check(keys.ok, "a tap on the bar's Keys button still opens the panel");
  await page.tap('#keys-button');
  await waitFor('the Keys panel closed', () => page.$eval('#keys', (k) => k.hidden), (gone) => gone, { ms: 5000 });
  // the panel paused the game: a tap on the picture goes on
  await page.touchscreen.tap(...onPage(await canvasBox(page), 640, 600));
  await sleep(1000);

  // the right margin: a finger there aims at the picture's right edge and fires
  const box = await canvasBox(page);
  const margin = [box.left + box.width + (PHONE.width - box.left - box.width) / 2, box.top + box.height / 2];
  let finger = null;
  const right = await volley(page, 1279, 400, async () => { finger = await page.touchscreen.touchStart(...margin); },
    () => finger.end());
  check(firedToward(right), 'a finger in the right margin aims and fires (clamped into the picture)', firedDetail(right, 'the right edge'));
  // the left margin: a finger there dragged right steers the view right
  const left = [box.left / 3, box.top + box.height / 2];
  const { shift } = await steered(page, async () => {
    finger = await page.touchscreen.touchStart(...left);
    for (let dx = 15; dx <= 60; dx += 15) await finger.move(left[0] + dx, left[1]);
  }, 'a drag from the left margin');
  await finger.end();
  check(movedRight(shift), 'a finger dragged from the left margin steers', `view moved by (${shift.dx}, ${shift.dy}) px`);

  // the end button, touched then cancelled by the browser
  const cdp = await page.createCDPSession();
  const [ex, ey] = onPage(box, 1208, 52);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: ex, y: ey, id: 9 }] });
  await sleep(100);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
  await sleep(1000);
  check(!(await isOpen(page, 'outcome')), 'a cancelled touch on the end button does not end the game');
  await page.touchscreen.tap(...onPage(box, 640, 600));

  const fps = await framesIn(page, 4000);
  console.log(`figure: ${(fps / 4).toFixed(1)} frames a second drawn on the 844 x 390 phone at a device pixel ratio of 3`);
  check(seen.errors.length === 0, 'phone: no page error', seen.errors.join(' | '));
  await page.close();
}

// --- a gamepad: the start screen, axes past 1.0, the Game Over dialog
async function pad(browser, site, check) {
  const { page, seen } = await open(browser, site, { before: fakeGamepad });
  const set = (axes, buttons) => page.evaluate((x, y) => window.__pad.set(x, y), axes, buttons);
  if (!(await startScreen(page))) throw new Error('no start screen');
  await page.evaluate(() => window.__pad.connect());
  const { value: controls } = await waitFor("the pad's controls named", () => page.$eval('#controls', (e) => e.textContent),
    (text) => /^Gamepad:/.test(text), { ms: 5000 });
  check(/^Gamepad:/.test(controls), 'with a pad connected the start screen names the pad\'s controls', JSON.stringify(controls));
  // (A held until the game runs, as in the portal above)
  await framesShown(page, 3);
  await set({}, { 0: 1 });
  const started = (await waitFor('the game started by the pad', () => page.evaluate(() => window.__t.frames), (f) => f >= 5,
    { ms: 10000 })).ok;
  await set({}, { 0: 0 });
  check(started, "the pad's A starts the game from the start screen");
  await sleep(1000);

  // (aimed while the ship is at rest: bullets take its speed)
  await set({ 2: 1.01 });
  await sleep(200);
  await set({ 2: 0 });
  const aimed = await volley(page, 1180, 400, () => set({}, { 0: 1 }), () => set({}, { 0: 0 }));
  check(firedToward(aimed), 'the right stick at 1.01 aims right', firedDetail(aimed, 'the right'));
  const { shift } = await steered(page, () => set({ 0: 1.2 }), 'the left stick at 1.2');
  await set({ 0: 0 });
  check(movedRight(shift), 'the left stick at 1.2 steers right', `view moved by (${shift.dx}, ${shift.dy}) px`);

  // the page's panels, by pad: the game paused behind them sees none of it
  const press = async (button) => {
    await set({}, { [button]: 1 });
    await sleep(150);
    await set({}, { [button]: 0 });
    await sleep(150);
  };
  await page.click('#licences-link');
  // (a button already down when a panel comes counts only once let go)
  await sleep(300);
  const first = await page.evaluate(() => document.activeElement.textContent);
  await press(13);
  const next = await page.evaluate(() => document.activeElement.textContent);
  await press(1);
  const closed = !(await isOpen(page, 'licences'));
  await page.click('#keys-button');
  await sleep(300);
  const behind = await framesIn(page, 500);
  await press(0);
  const keysClosed = await page.$eval('#keys', (k) => k.hidden);
  const after = await framesIn(page, 1000);
  check(first === 'Close' && next !== first && closed && keysClosed && behind === 0 && after === 0,
    "the pad works Licences (the d-pad moves the focus, B closes) and Keys (A closes), the game paused behind",
    `focus ${JSON.stringify(first)} then ${JSON.stringify(next)}, Licences ${closed ? 'closed' : 'open'}, ` +
    `Keys ${keysClosed ? 'closed' : 'open'}, ${behind} and ${after} frames drawn`);
  await page.click('#canvas');

  await page.keyboard.press('Escape');
  check(await dialogOpen(page, 'Escape: the dialog'), 'Escape ends the game');
  await set({}, { 13: 1 });
  await sleep(100);
  await set({}, { 13: 0 });
  const reloaded = page.waitForNavigation({ waitUntil: 'load', timeout: bound(5000) }).then(() => true, () => false);
  await set({}, { 0: 1 });
  await sleep(100);
  await set({}, { 0: 0 });
  check(await reloaded, 'at Game Over the pad\'s A presses "Play again"');
  check(seen.errors.length === 0, 'pad: no page error', seen.errors.join(' | '));
  await page.close();
}

// --- loading at 400 kbit/s in a fresh profile: one progress over all the
// bytes, the name and the controls meanwhile
async function slowLoad(browser, site, check) {
  const context = await browser.createBrowserContext();
  const { page } = await open(context, site, {
    go: false,
    before: () => {
      window.__load = [];
      const t0 = performance.now();
      const look = () => {
        const p = document.getElementById('progress'), play = document.getElementById('play');
        if (p) window.__load.push({ t: performance.now() - t0, v: p.value, ready: !play.hidden,
          name: document.querySelector('#cover h1')?.textContent, controls: document.getElementById('controls').textContent });
        if (!play || play.hidden) setTimeout(look, 200);
      };
      document.addEventListener('DOMContentLoaded', look);
    },
  });
  await page.emulateNetworkConditions({ download: 400000 / 8, upload: 400000 / 8, latency: 40 });
  const t0 = Date.now();
  await page.goto(site.url, { waitUntil: 'load', timeout: bound(150000) });
  await waitFor('the start screen at 400 kbit/s', () => page.evaluate(() => window.__load.some((s) => s.ready)), (r) => r,
    { ms: 150000, every: 100 });
  const ready = Date.now() - t0;
  const samples = await page.evaluate(() => window.__load);
  await page.click('#play');
  await waitFor('the first frame at 400 kbit/s', () => page.evaluate(() => window.__t.clears), (c) => c >= 1);
  const first = Date.now() - t0;
  const bytes = await page.evaluate(() => [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
    .reduce((sum, e) => sum + (e.transferSize || 0), 0));
  const middle = samples.filter((s) => s.v > 0.2 && s.v < 0.8).length;
  // (a progress full less than a look before the start screen is not seen full)
  const readyAt = samples.find((s) => s.ready)?.t;
  const atFull = readyAt === undefined ? null : readyAt - (samples.find((s) => s.v >= 0.999)?.t ?? readyAt);
  check(samples.every((s) => s.name === 'Quorvex' && /^Keyboard and mouse:/.test(s.controls)),
    'while it loads the page shows the name and the controls', JSON.stringify(samples[0]));
  check(middle >= 3 && samples.every((s, i) => i === 0 || s.v >= samples[i - 1].v),
    'one progress over all the bytes rises through the load', `${middle} of ${samples.length} looks between 20 and 80 %`);
  check(atFull !== null && atFull <= 3000, 'the progress is full only once the game is in',
    atFull === null ? 'no start screen seen' : `${atFull.toFixed(0)} ms at 100 % before the start screen`);
  console.log(`figure: at 400 kbit/s the start screen after ${(ready / 1000).toFixed(1)} s, the first frame ` +
    `${(first / 1000).toFixed(1)} s after opening (the click included), ${(bytes / 1e6).toFixed(2)} MB transferred`);
  await context.close();
}

// --- the connection dropped while the .wasm comes, then back
async function dropped(browser, site, check) {
  const context = await browser.createBrowserContext();
  const { page } = await open(context, site, { go: false });
  await page.setRequestInterception(true);
  let drops = 0;
  page.on('request', (r) => {
    if (/Quorvex\.wasm/.test(r.url()) && drops++ === 0) r.abort('connectionreset');
    else r.continue();
  });
  await page.goto(site.url, { waitUntil: 'load' });
  const told = (await waitFor('the dropped connection told', () => page.$eval('#problem', (e) => !e.hidden && e.textContent),
    (text) => !!text, { ms: 10000, every: 100 })).value;
  check(told && /connection failed/.test(told) && !/put all the files/.test(told) && await page.$('#retry') !== null,
    'a dropped connection says so, with a Retry button (not the host\'s advice)', JSON.stringify(told));
  await page.click('#retry');
  const again = await startScreen(page);
  check(again && drops === 2 && await page.$eval('#problem', (e) => e.hidden), 'Retry loads the game without a reload',
    `${drops} requests for the .wasm`);
  if (again) await play(page);
  await context.close();
}

// --- installable, and playable with the server stopped after one visit
async function offline(browser, site, check) {
  const context = await browser.createBrowserContext();
  const { page, seen } = await open(context, site);
  // leaving the running game asks first: the test leaves
  page.on('dialog', (d) => d.accept().catch(() => {}));
  await play(page);
  const kept = await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    const keys = await caches.keys();
    const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
    return { keys, manifest };
  });
  const m = kept.manifest;
  check(m.name === 'Quorvex' && m.display === 'fullscreen' && m.orientation === 'landscape' &&
    ['192x192', '512x512'].every((s) => m.icons.some((i) => i.sizes === s)), 'the web app manifest: name, full screen, landscape, icons',
  JSON.stringify(m));
  check(kept.keys.length === 1 && /^quorvex-[0-9a-f]{16}$/.test(kept.keys[0]), "the service worker's cache is named after the build's content",
    kept.keys.join(' '));
  site.server.close();
  site.server.closeAllConnections();
  const back = await page.reload({ waitUntil: 'load' }).then(() => true, (e) => e.message);
  const started = back === true && await play(page).then(() => true, () => false);
  check(started, 'after one visit the game starts with the server stopped', back === true ? '' : back);
  check(seen.errors.length === 0, 'offline: no page error', seen.errors.join(' | '));
  await context.close();
}

// each part on its own: one that throws fails, the others still run (the
// server stopped last)
await runTest('page test', zip, 300000, {}, async ({ site, browser, check }) => {
  for (const part of [backgroundTab, portal, panels, phone, pad, slowLoad, dropped, offline]) {
    try {
      await part(browser, site, check);
    } catch (e) {
      check(false, `${part.name} went through`, e.stack || String(e));
    }
  }
});
