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
import {
  WAIT, bulletsToward, grab, instrument, isLifeRed, isWall, commandLine, px, runTest, sleep, viewShift,
  watchPage,
} from './browser_common.mjs';

const { zip, screenshot } = commandLine('browser_test.mjs');
// a viewport lower than the page, so that it could scroll
await runTest('browser test', zip, 180000, { viewport: { width: 1320, height: 720 } }, async ({ site, browser, check }) => {
  const served = site;
  const page = await browser.newPage();
  page.setDefaultTimeout(WAIT);
  const { errors, offsite } = watchPage(page, served.url);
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
});
