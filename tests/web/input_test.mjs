// The browser build played with a touch screen and with a gamepad, in
// headless Chromium with a player's settings (hidden pages throttled).
//
//   node tests/web/input_test.mjs ZIP [--screenshot FILE.png]
//
// Touch: an 844 x 390 landscape phone (touch, mobile, device pixel ratio 3)
// driven through puppeteer's touchscreen. A hold on the right half fires
// toward the finger, a drag on the left half moves the view as the Right key
// does, both fingers work at once, no mouse button goes down from a finger,
// the page neither scrolls nor zooms, and the end button pauses under the
// panel, whose End game brings the Game Over dialog; on a 360 x 800 phone
// held upright the life text grows once the game is touched. Gamepad: a
// standard gamepad given to the page (navigator.getGamepads answering with
// it, gamepadconnected and gamepaddisconnected sent as the browser sends
// them): the left stick steers, the right stick aims, the south button and
// the right trigger fire, a pad pulled out while its button is held stops
// firing, a pad without the standard mapping keeps its own numbering, one
// connected again is taken up, its Start pauses under the panel, the d-pad
// moves the panel's focus to End game and A presses it. --screenshot saves the canvas while
// both fingers play. Every check that follows an action waits for its
// condition (waitFor, with a bound that scales) and a watchdog ends the run.
import { writeFileSync } from 'node:fs';

import {
  WAIT, bulletsToward, canvasBox, commandLine, dialogOpen, fakeGamepad, firedDetail, firedToward, framesShown, gameDrew,
  grab, instrument, isLifeRed, movedRight, onPage, play, px, runTest, sleep, steered, volley, waitFor, watchPage,
} from './browser_common.mjs';

const { zip, screenshot } = commandLine('input_test.mjs');

// Runs in the page before its own scripts: where each finger went down, in
// picture pixels.
function recordTouches() {
  window.__input = { touches: [] };
  window.addEventListener('touchstart', (e) => {
    const c = document.getElementById('canvas').getBoundingClientRect();
    for (const t of e.changedTouches)
      window.__input.touches.push([(t.clientX - c.left) * 1280 / c.width, (t.clientY - c.top) * 800 / c.height]);
  }, true);
}

// Grey bullet pixels anywhere outside the circle and the HUD.
const bulletCount = (img) => {
  const { toward, away } = bulletsToward(img, 640, 0);
  return toward + away;
};

// Whether the game's pause panel shows with the focus on `focus` ('Resume'
// or 'End game') within the bound (ms, scaled): the focused button's pale
// blue at its top left.
async function panelShown(page, focus, ms = 5000) {
  const lit = ([r, g, b]) => Math.abs(r - 72) < 8 && Math.abs(g - 92) < 8 && Math.abs(b - 116) < 8;
  const [x, other] = focus === 'Resume' ? [342, 662] : [662, 342];
  const shown = await waitFor(`the panel with ${focus} focused`, async () => {
    const img = await grab(page);
    return lit(px(img, x, 512)) && !lit(px(img, other, 512));
  }, (on) => on, { ms, every: 100 });
  return shown.ok;
}

async function openGame(browser, site, viewport, prepare) {
  const page = await browser.newPage();
  page.setDefaultTimeout(WAIT);
  await page.setViewport(viewport);
  const seen = watchPage(page, site.url);
  await page.evaluateOnNewDocument(instrument);
  await page.evaluateOnNewDocument(prepare);
  await page.goto(site.url, { waitUntil: 'load' });
  await play(page, { tap: viewport.hasTouch });
  // the ticks queued while the game started are worked off (1.5 s of frames)
  await gameDrew(page, 45, 'the start');
  return { page, seen };
}

async function touchGame(browser, site, check) {
  const { page, seen } = await openGame(browser, site,
    { width: 844, height: 390, deviceScaleFactor: 3, hasTouch: true, isMobile: true }, recordTouches);
  // (not the tap that started the game)
  await page.evaluate(() => { window.__input.touches = []; });
  // a picture point as a point of the viewport, where puppeteer's fingers go
  const at = async (x, y) => onPage(await canvasBox(page), x, y);
  const finger = async (x, y) => page.touchscreen.touchStart(...(await at(x, y)));
  const view = async () => page.evaluate(() => ({
    scrollX: window.scrollX, scrollY: window.scrollY, scale: window.visualViewport.scale,
    canvas: document.getElementById('canvas').getBoundingClientRect().width,
  }));
  const start = await view();
  console.log(`figure: the canvas is ${start.canvas.toFixed(0)} CSS px wide in the 844 x 390 viewport ` +
    `(page scale ${start.scale.toFixed(3)})`);

  // a hold on the right half fires toward the finger
  let aim = null;
  const right = await volley(page, 1100, 220, async () => { aim = await finger(1100, 220); },
    () => aim.end());
  check(firedToward(right), 'a finger held on the right half fires toward it', firedDetail(right, 'the finger'));
  const went = await page.evaluate(() => window.__input.touches[0]);
  check(went && Math.abs(went[0] - 1100) < 2 && Math.abs(went[1] - 220) < 2,
    'the finger went down where the test put it', JSON.stringify(went));

  // a drag on the left half moves the view as the Right key does
  let stick = null;
  const { shift, after } = await steered(page, async () => {
    stick = await finger(300, 500);
    for (const dx of [30, 60, 90, 120]) {
      const [x, y] = await at(300 + dx, 500);
      await stick.move(x, y);
      await framesShown(page, 1);
    }
  }, 'the view moving right with the stick');
  check(movedRight(shift), 'a drag to the right on the left half moves the view right',
    `view moved by (${shift.dx}, ${shift.dy}) px, ${shift.score} of ${shift.of} wall blocks matched`);
  // the stick's ring shows while it is held, in the controls' pale blue,
  // around where the finger went down (a finger lands to a CSS pixel, a
  // couple of picture pixels here: each direction looks a little in and out)
  const blue = ([r, , b]) => b > 40 && b > r + 5;
  let ring = 0;
  for (let a = 0; a < 360; a += 10) {
    const cos = Math.cos(a * Math.PI / 180), sin = Math.sin(a * Math.PI / 180);
    let lit = false;
    for (let d = 92; d <= 100 && !lit; d++) lit = blue(px(after, Math.round(300 + d * cos), Math.round(500 + d * sin)));
    if (lit) ring++;
  }
  check(ring >= 30, "the stick's ring shows where the finger went down", `${ring} of 36 directions lit`);

  // both at once: the stick still held, a second finger aims and fires
  const both = await volley(page, 760, 120, async () => { aim = await finger(760, 120); }, () => aim.end(),
    screenshot && (async () => {
      writeFileSync(screenshot, await page.screenshot({ type: 'png' }));
      console.log(`screenshot: ${screenshot}`);
    }));
  await stick.end();
  check(firedToward(both), 'with the stick held, a second finger fires toward it', firedDetail(both, 'it (up)'));

  const mouse = await page.evaluate(() => window.__t.mousedowns);
  check(mouse === 0, 'no mouse button went down from the fingers', `${mouse} mousedown events`);
  const end = await view();
  check(end.scrollX === 0 && end.scrollY === 0 && end.scale === start.scale, 'the page neither scrolled nor zoomed',
    `scrolled to ${end.scrollX}, ${end.scrollY}, scale ${start.scale} then ${end.scale}`);

  // the end button, top right, pauses under the panel; its End game ends the
  // game as Escape does
  const tap = await finger(1208, 52);
  await gameDrew(page, 6, 'the end button held');
  await tap.end();
  check(await panelShown(page, 'Resume'), 'a tap on the end button pauses the game under its panel');
  // (the paused game draws nothing while the finger is held: the touch is
  // through the browser once it has shown frames)
  const endGame = await finger(800, 545);
  await framesShown(page);
  await endGame.end();
  const ended = await dialogOpen(page, "the Game Over dialog after the panel's End game");
  const text = ended ? await page.$eval('#outcome-text', (e) => e.textContent) : '';
  check(ended && text === 'Quorvex YOU LOST !', "a tap on the panel's End game brings the Game Over dialog",
    JSON.stringify(text));
  check(seen.errors.length === 0, 'touch: no page error and no console error', seen.errors.join(' | '));
  await page.close();
}

// A 360 x 800 phone held upright shows the picture at about a quarter of its
// size: once touched, the life text grows to stay readable.
async function portraitGame(browser, site, check) {
  const { page, seen } = await openGame(browser, site,
    { width: 360, height: 800, deviceScaleFactor: 3, hasTouch: true, isMobile: true }, recordTouches);
  const box = await canvasBox(page);
  // the life text's red rows at the bottom left, in picture pixels
  const lifeRows = async () => {
    const img = await grab(page);
    let top = -1, bottom = -1;
    for (let y = 700; y < 800; y++) {
      let red = false;
      for (let x = 10; x < 300 && !red; x++) red = isLifeRed(px(img, x, y));
      if (red && top < 0) top = y;
      if (red) bottom = y;
    }
    return top < 0 ? 0 : bottom - top + 1;
  };
  const plain = await lifeRows();
  const tap = await page.touchscreen.touchStart(...onPage(box, 1000, 300));
  await tap.end();
  const { value: grown } = await waitFor('the life text grown', lifeRows, (rows) => rows >= 2 * plain,
    { ms: 5000, every: 100 });
  const css = (rows) => (rows * box.width / 1280).toFixed(1);
  console.log(`figure: the life text's letters are ${css(plain)} CSS px tall in portrait, ${css(grown)} once touched`);
  check(plain > 0 && grown >= 2 * plain, 'in portrait the life text grows once the game is touched',
    `${plain} then ${grown} picture px tall, the canvas ${box.width.toFixed(0)} CSS px wide`);
  check(seen.errors.length === 0, 'portrait: no page error and no console error', seen.errors.join(' | '));
  await page.close();
}

async function gamepadGame(browser, site, check) {
  const { page, seen } = await openGame(browser, site, { width: 1320, height: 860 }, fakeGamepad);
  const pad = (axes, buttons) => page.evaluate((a, b) => window.__pad.set(a, b), axes, buttons);
  // until the page has read the pad n more times: it has seen the last change
  const read = async (what, n = 3) => {
    const from = await page.evaluate(() => window.__pad.reads);
    await waitFor(`the pad read (${what})`, () => page.evaluate(() => window.__pad.reads), (r) => r >= from + n);
  };
  const rest = bulletCount(await grab(page));
  await page.evaluate(() => window.__pad.connect());
  await read('connected');

  // the right stick to the right aims there (the crosshair starts at the
  // top left corner), the south button fires
  await pad({ 2: 1 });
  await read('right stick to the right');
  await pad({ 2: 0 }); // at rest the crosshair stays
  const south = await volley(page, 1180, 400, () => pad({}, { 0: 1 }), () => pad({}, { 0: 0 }));
  check(firedToward(south), 'the right stick aims and the south button fires', firedDetail(south, 'the right'));

  // up, with the right trigger
  await pad({ 3: -1 });
  await read('right stick up');
  await pad({ 3: 0 });
  const trigger = await volley(page, 640, 100, () => pad({}, { 7: 1 }), () => pad({}, { 7: 0 }));
  check(firedToward(trigger), 'the right trigger fires', firedDetail(trigger, 'the top'));

  // the left stick to the right moves the view as the Right key does (last
  // of the volleys: the ship keeps its horizontal speed, which the bullets take)
  const { shift } = await steered(page, () => pad({ 0: 1 }), "the view moving right with the pad's left stick");
  await pad({ 0: 0 });
  check(movedRight(shift), "the pad's left stick steers the view right",
    `view moved by (${shift.dx}, ${shift.dy}) px, ${shift.score} of ${shift.of} wall blocks matched`);

  // pulled out while its button is held: the firing stops
  await pad({}, { 0: 1 });
  const { value: firing } = await waitFor('firing with the pad', async () => bulletCount(await grab(page)),
    (n) => n > rest + 30);
  await page.evaluate(() => window.__pad.disconnect());
  await sleep(2500); // the bullets fired live 2 s
  const left = bulletCount(await grab(page));
  check(firing > rest + 30 && left <= rest + 10, 'a pad pulled out with its button held leaves nothing firing',
    `${firing} bullet pixels while held, ${left} 2.5 s after it went, ${rest} at rest`);

  // a pad the browser does not map keeps its own numbering: button 0 fires,
  // the standard's right trigger (button 7) does not, nor does its Start
  // (button 9) pause
  await pad({}, { 0: 0 });
  await page.evaluate(() => window.__pad.connect(''));
  await read('connected without the mapping');
  const oddRest = bulletCount(await grab(page));
  await pad({}, { 7: 1 });
  await read('button 7');
  await sleep(400); // as long as a volley that shows takes (nothing may show)
  const oddTrigger = bulletCount(await grab(page));
  await pad({}, { 7: 0, 9: 1 });
  const oddPaused = await panelShown(page, 'Resume', 1500);
  await pad({}, { 9: 0, 0: 1 });
  const { value: oddFiring } = await waitFor('firing with button 0', async () => bulletCount(await grab(page)),
    (n) => n > oddRest + 30);
  await pad({}, { 0: 0 });
  check(oddTrigger <= oddRest + 10 && !oddPaused && oddFiring > oddRest + 30,
    "a pad without the standard mapping: its button 0 fires, its buttons 7 and 9 neither fire nor pause",
    `${oddRest} bullet pixels at rest, ${oddTrigger} with button 7, ${oddFiring} with button 0; ` +
    `paused by button 9: ${oddPaused}`);
  await page.evaluate(() => window.__pad.disconnect());
  await sleep(2500); // its bullets live 2 s

  // connected again mid-game, its Start pauses under the panel; the d-pad
  // moves the focus to End game, and A presses it
  await pad({}, { 0: 0 });
  await page.evaluate(() => window.__pad.connect());
  await read('connected again');
  await pad({}, { 9: 1 });
  check(await panelShown(page, 'Resume'), 'a pad connected again is taken up: its Start pauses under the panel');
  await pad({}, { 9: 0, 15: 1 });
  check(await panelShown(page, 'End game'), "the d-pad moves the panel's focus to End game");
  await pad({}, { 15: 0, 0: 1 });
  const ended = await dialogOpen(page, 'the Game Over dialog after A on End game');
  check(ended, 'A on End game brings the Game Over dialog');
  check(seen.errors.length === 0, 'gamepad: no page error and no console error', seen.errors.join(' | '));
  check(seen.offsite.length === 0, 'nothing is loaded from elsewhere', seen.offsite.join(' '));
  await page.close();
}

await runTest('input test', zip, 240000, {}, async ({ site, browser, check }) => {
  await touchGame(browser, site, check);
  await portraitGame(browser, site, check);
  await gamepadGame(browser, site, check);
});
