// The browser build played in headless Chromium on the CPU (WebGL 2 through SwiftShader): the page
// loads, a tap starts a run, the picture shows the game, holding space ends the run on the game-over
// screen, replay starts a new run, and a reload keeps the best distance, the gems and the chosen skier.
// The game's trace comes out on the console (the test site's ?trace), one JSON event a line. Also: the
// server sends only the site's own files, compressed and cached as built; a second tab waits for the
// first and loses nothing; closing the tab mid-run keeps the run's gems; the page that ships takes no
// test options and sends nothing to a leaderboard on another server; full screen follows the browser's
// state; a failed download says so and its retry works; the page is installable and plays offline.
//   node browser-test.mjs [BUILD_DIR]   (default: build-web at the repository's root; its site-test/
//                                        and site/ folders, made by scripts/build-web --test)
// SNOWLINE_LEADERBOARD_SERVER=PROGRAM also plays against the project's leaderboard server, started on a
// free port with a store in a temporary folder, reached through the page's own server with fetch.
// SNOWLINE_WEB_SHOTS=DIR keeps the screenshots; SNOWLINE_WEB_FPS_SECONDS=S measures frames per second
// while the built-in bot plays for S seconds (printed, never asserted); SNOWLINE_WEB_TRACE=FILE keeps
// every console line of the pages.
import { chromium } from 'playwright-core';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { distinctColours, findOnPath, freePort, waitForServer } from './support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const buildDir = path.resolve(process.argv[2] || path.join(root, 'build-web'));
const shotsDir = process.env.SNOWLINE_WEB_SHOTS || '';
const fpsSeconds = Number(process.env.SNOWLINE_WEB_FPS_SECONDS || 0);
const boardServer = process.env.SNOWLINE_LEADERBOARD_SERVER || '';
const traceFile = process.env.SNOWLINE_WEB_TRACE || '';

const kWidth = 540; // the page's size in CSS pixels, portrait
const kHeight = 960;
const kLoadMs = 60000; // download, compile and first frame, on a slow machine
const kStepMs = 30000; // any one step of the game to show in the trace
const kMinColours = 40; // a drawn scene has far more; a blank or one-colour canvas has one or two
const kSeed = 5;
const kRatioSettleMs = 6000; // the page lowers its pixel ratio within a few seconds of a slow start
// The game steps once a display frame by that frame's time, but by at most this much, so on a slow or
// busy machine its clock runs slower than the wall's; its animations are waited for on its clock.
const kMaxFrameSeconds = 0.1;
const kCardSettleSeconds = 1.2; // the game-over card's slide and its replay button's pop
// Each skier's portrait, by character number (the pictures are not in character order).
const kPortraitOf = ['portrait_1', 'portrait_2', 'portrait_3', 'portrait_5', 'portrait_4'];

// Where the buttons are at 540x960, as laid out by the game's interface (centres, in CSS pixels).
const kAt = {
  start: [270, 690], // the intro's START
  field: [270, 520], // anywhere on the slope
  replay: [270, 637], // PLAY AGAIN on the game-over card
  skiers: [140, 854], // SKIERS on the start screen
  gemsAd: [140, 897], // +100 (ad) on the skier screen
  watchAdPlum: [402, 599], // WATCH AD for the fourth skier
  resume: [270, 421], // Resume on the pause card
  name: [152, 54], // the name box at the top of the game-over screen
};

let failures = 0;
const pageErrors = []; // script errors on any page, also said when a step times out
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
  return ok;
}

class Trace {
  constructor() {
    this.events = [];
    this.lines = [];
  }
  take(text) {
    if (traceFile) fs.appendFileSync(traceFile, text + '\n');
    this.lines.push(text);
    if (this.lines.length > 200) this.lines.shift();
    if (!text.startsWith('{"f":')) return;
    try {
      this.events.push(JSON.parse(text));
    } catch {}
  }
  mark() {
    return this.events.length;
  }
  // Whether every advert asked for since `from` has loaded.
  adsLoaded(from) {
    const asked = new Set();
    const loaded = new Set();
    for (const e of this.events.slice(from)) {
      if (e.ev !== 'ad') continue;
      if (e.op === 'load') asked.add(e.unit);
      if (e.op === 'loaded') loaded.add(e.unit);
    }
    return asked.size > 0 && [...asked].every((u) => loaded.has(u));
  }
  find(from, pred) {
    for (let i = from; i < this.events.length; i++) if (pred(this.events[i])) return this.events[i];
    return null;
  }
  // The event, or null when it has not come in time (for checks that report what came instead).
  async waitOrNull(from, pred, ms = kStepMs) {
    try {
      return await this.waitFor(from, pred, '', ms);
    } catch {
      return null;
    }
  }
  async waitFor(from, pred, what, ms = kStepMs) {
    const until = Date.now() + ms;
    while (Date.now() < until) {
      const e = this.find(from, pred);
      if (e) return e;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw this.timedOut(what);
  }
  async waitUntil(cond, what, ms = kStepMs) {
    const until = Date.now() + ms;
    while (Date.now() < until) {
      if (cond()) return;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw this.timedOut(what);
  }
  timedOut(what) {
    return new Error(`timed out waiting for ${what}; the page's last lines:\n  ${this.lines.slice(-15).join('\n  ')}`);
  }
}

const isState = (s) => (e) => e.ev === 'state' && e.state === s;
const isUi = (object, active = true) => (e) => e.ev === 'ui' && e.object === object && e.active === active;
const isPref = (key) => (e) => e.ev === 'pref' && e.key === key;

async function shot(page, name) {
  const png = await page.screenshot();
  if (shotsDir) fs.writeFileSync(path.join(shotsDir, `${name}.png`), png);
  return distinctColours(png);
}

// Display frames, counted in the page: after two, the game has stepped at least once since the call.
async function frames(page, n) {
  await page.evaluate(
    (count) =>
      new Promise((resolve) => {
        let left = count;
        const step = () => (--left <= 0 ? resolve() : requestAnimationFrame(step));
        requestAnimationFrame(step);
      }),
    n,
  );
}

// Waits until the game's clock has moved on by `seconds`: display frames added up as the game adds
// them, each at most kMaxFrameSeconds.
async function gameSeconds(page, seconds) {
  await page.evaluate(
    ([want, cap, wallMs]) =>
      new Promise((resolve, reject) => {
        const until = performance.now() + wallMs;
        let last = null;
        let sum = 0;
        const step = (t) => {
          if (last !== null) sum += Math.min((t - last) / 1000, cap);
          last = t;
          if (sum >= want) resolve();
          else if (t > until) reject(new Error(`the page drew too few frames for ${want} s of the game's time`));
          else requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
    [seconds, kMaxFrameSeconds, kStepMs * 4],
  );
}

// A finger's tap as a player makes it: down, a moment, up. The finger stays down for at least one of
// the game's frames as well: a frame that sees it come and go at once sees no tap.
const kTapMs = 80;
async function tap(page, [x, y]) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
  await Promise.all([page.waitForTimeout(kTapMs), frames(page, 2)]);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// The page's stored progress, as the game's store file in its IndexedDB-backed data folder: one
// value, read with sqlite3 from a copy of the file.
async function storedQuery(page, sql) {
  const bytes = await page.evaluate(() => Array.from(FS.readFile('/data/snowline.db')));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'snowline-store-'));
  try {
    const copy = path.join(dir, 'snowline.db');
    fs.writeFileSync(copy, Buffer.from(bytes));
    return execFileSync('sqlite3', ['-readonly', copy, sql], { encoding: 'utf8' }).trim();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function storedPref(page, key) {
  return storedQuery(page, `SELECT value FROM prefs WHERE key = '${key.replace(/'/g, "''")}'`);
}

// Every commit so far copied to IndexedDB, so a reload finds it.
async function storeSaved(page) {
  await page.waitForFunction(() => window.Module && Module.storeIdle && Module.storeIdle() && Module.storeSaves() > 0,
    null, { timeout: kStepMs });
}

// What scripts/serve-web sends: only the site's own files, over HTTP/1.1, in the compressed form asked
// for, the hashed ones cached for good and the page revalidated.
async function checkServer(base, siteDir) {
  const names = fs.readdirSync(siteDir);
  const wasmName = names.find((n) => /^snowline\.[0-9a-f]{12}\.wasm$/.test(n));
  const raw = (pathName, headers = {}) =>
    new Promise((resolve, reject) => {
      const req = http.request(new URL(pathName, base), { method: 'GET', headers }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ res, body: Buffer.concat(chunks) }));
      });
      req.on('error', reject);
      req.end();
    });
  const want = fs.readFileSync(path.join(siteDir, wasmName));
  const cases = [
    { encoding: 'br, gzip', sent: 'br', decode: (b) => zlib.brotliDecompressSync(b) },
    { encoding: 'gzip', sent: 'gzip', decode: (b) => zlib.gunzipSync(b) },
    { encoding: 'identity', sent: undefined, decode: (b) => b },
    { encoding: 'br;q=0, gzip', sent: 'gzip', decode: (b) => zlib.gunzipSync(b) },
  ];
  for (const c of cases) {
    const { res, body } = await raw('/' + wasmName, { 'Accept-Encoding': c.encoding });
    const h = res.headers;
    check(res.httpVersion === '1.1' && h['content-type'] === 'application/wasm' && h['content-encoding'] === c.sent &&
      /max-age=31536000/.test(h['cache-control'] || '') && /immutable/.test(h['cache-control']) &&
      Number(h['content-length']) === body.length && c.decode(body).equals(want),
      `the wasm asked for with "${c.encoding}" comes ${c.sent || 'as it is'} (HTTP/${res.httpVersion}, ${h['content-type']}, ${h['cache-control']}, ${body.length} bytes of ${want.length})`);
  }
  const page = await raw('/', { 'Accept-Encoding': 'gzip' });
  check(page.res.statusCode === 200 && page.res.headers['cache-control'] === 'no-cache',
    `the page itself is revalidated (${page.res.statusCode}, ${page.res.headers['cache-control']})`);
  // Nothing but the site's files: no build leftovers, folders or listings, nothing outside it.
  for (const p of ['/cmake/CMakeCache.txt', '/icons/', '/../site/index.html', '/%2e%2e/README.md', '/.lock', '/font/'])
    check((await raw(p)).res.statusCode === 404, `the server does not send ${p}`);
}

// Closes a tab as the player does (its pagehide runs), and waits until it is gone.
async function closeTab(page) {
  const closed = new Promise((resolve) => page.once('close', resolve));
  await page.close({ runBeforeUnload: true });
  await closed;
}

// A page of the context with its trace and its script errors collected.
async function openPage(context, url, errors) {
  const page = await context.newPage();
  const trace = new Trace();
  page.on('console', (m) => trace.take(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  if (url) await page.goto(url);
  return { page, trace };
}

async function loaded(page, trace, from = 0) {
  await trace.waitFor(from, isState('Intro'), 'the intro', kLoadMs);
  await page.waitForSelector('#loading.done', { state: 'attached', timeout: kStepMs });
}

const loadingText = (page) => page.evaluate(() => document.getElementById('loading-text').textContent);

// One game per browser: a second tab waits while the first one plays and starts with all of its
// progress once it closes; closing a tab mid-run keeps the gems the run has picked up.
async function tabsAndClosing(context, first, url, gems, errors) {
  const b = await openPage(context, `${url}&autopilot`, errors);
  await b.page.waitForFunction(() => /open in another tab/.test(document.getElementById('loading-text').textContent), null, { timeout: kStepMs });
  await b.page.waitForTimeout(1500);
  check(!b.trace.find(0, isState('Intro')), `a second tab waits while the game runs in the first ("${await loadingText(b.page)}")`);
  await closeTab(first);
  await loaded(b.page, b.trace);
  const isGems = (e) => e.ev === 'text' && e.object === 'inGameCurrency';
  const shown = (await b.trace.waitOrNull(0, (e) => isGems(e) && e.text === String(gems))) || b.trace.events.filter(isGems).pop();
  check(!!shown && shown.text === String(gems), `the second tab starts once the first closes, with its ${gems} gems (${shown ? shown.text : 'no count'} shown)`);

  // The bot plays; once it has picked up a gem in a run that goes on, the tab is closed.
  const isOver = (e) => e.ev === 'gameover';
  let pickup = null;
  const until = Date.now() + 90000;
  while (!pickup && Date.now() < until) {
    const start = await b.trace.waitFor(b.trace.mark(), isState('levelPlay'), 'a run of the bot', 60000);
    const at = b.trace.events.indexOf(start);
    const got = await b.trace.waitOrNull(at, (e) => isGems(e) && Number(e.text) > gems || isOver(e), 30000);
    if (got && !isOver(got) && !b.trace.find(at, isOver)) pickup = got;
  }
  if (!pickup) throw new Error('the bot picked up no gem in a run');
  const last = b.trace.events.filter(isGems).pop().text;
  await closeTab(b.page);
  const c = await openPage(context, url, errors);
  await loaded(c.page, c.trace);
  const stored = await storedPref(c.page, 'inGameCurrency');
  check(stored === last, `closing the tab mid-run keeps the run's gems (${last} shown when it closed, ${stored} stored; ${gems} before the run)`);
  await closeTab(c.page);
}

// Full screen through the browser: asked for as the game's setting does, the setting follows the
// page's real state both ways, and the picture is drawn in full screen.
async function fullscreen(context, url, errors) {
  const f = await openPage(context, url, errors);
  await loaded(f.page, f.trace);
  await gameSeconds(f.page, 0.5);
  const isSetting = (v) => (e) => isPref('settingsFullscreen')(e) && e.value === v;
  const before = await f.page.evaluate(() => [canvas.width, canvas.height].join('x'));
  let from = f.trace.mark();
  await f.page.evaluate(() => Module.setFullscreen(true)); // with the player's gesture, as a tap gives
  await f.page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: kStepMs });
  await f.trace.waitFor(from, isSetting(1), 'the setting to follow full screen');
  await gameSeconds(f.page, 0.5);
  const size = await f.page.evaluate(() => [canvas.width, canvas.height].join('x'));
  const colours = await shot(f.page, 'fullscreen');
  check(colours >= kMinColours, `full screen: the setting follows, and the picture is drawn (${colours} colours, canvas ${before} then ${size})`);
  from = f.trace.mark();
  await f.page.evaluate(() => document.exitFullscreen()); // as the browser's own Escape does
  await f.trace.waitFor(from, isSetting(0), 'the setting to follow leaving full screen');
  check(true, 'leaving full screen by the browser turns the setting off');
  await closeTab(f.page);
}

// Installable (a manifest and a service worker) and played offline once loaded.
async function installedAndOffline(context, base, url, errors) {
  const p = await openPage(context, url, errors);
  await loaded(p.page, p.trace);
  const manifest = await p.page.evaluate(async () => {
    const link = document.querySelector('link[rel=manifest]');
    return link ? (await fetch(link.href)).json() : null;
  });
  const sizes = manifest ? manifest.icons.map((i) => i.sizes).join(',') : '';
  check(!!manifest && manifest.name === 'Snowline' && manifest.display === 'fullscreen' && manifest.orientation === 'portrait' &&
    sizes === '192x192,512x512', `the page has a web app manifest (${manifest ? `${manifest.display}, ${manifest.orientation}, icons ${sizes}` : 'none'})`);
  for (const icon of manifest ? manifest.icons : []) {
    const r = await fetch(new URL(icon.src, base));
    check(r.ok && r.headers.get('content-type') === 'image/png', `the icon ${icon.src} is there`);
  }
  const worker = await p.page.evaluate(() =>
    navigator.serviceWorker.ready.then((r) => (r.active ? r.active.scriptURL : '')));
  check(/\/sw\.js$/.test(worker), `a service worker keeps the game's files (${worker || 'none'})`);
  // Its files are all in its cache before the network goes.
  await p.page.waitForFunction(async () => {
    const names = await caches.keys();
    const c = names.length ? await caches.open(names[0]) : null;
    return c && (await c.keys()).length >= 8;
  }, null, { timeout: kStepMs });
  await closeTab(p.page);

  await context.setOffline(true);
  try {
    const o = await openPage(context, url, errors);
    await loaded(o.page, o.trace);
    await gameSeconds(o.page, 0.5);
    let from = o.trace.mark();
    await tap(o.page, kAt.start);
    await o.trace.waitFor(from, isUi('StartStartArea'), 'the start screen offline');
    from = o.trace.mark();
    await tap(o.page, kAt.field);
    await o.trace.waitFor(from, isState('levelPlay'), 'a run offline');
    await gameSeconds(o.page, 0.8);
    const colours = await shot(o.page, 'offline');
    check(colours >= kMinColours, `with the network cut, the page opens from its service worker and a run plays (${colours} colours)`);
    await closeTab(o.page);
  } finally {
    await context.setOffline(false);
  }
}

// The site that ships: the test options in its address do nothing, and a leaderboard address on
// another server is never used: nothing reaches that server, the device's secret least of all.
async function shippedPage(browser, shipped, recorderPort, recorded) {
  const ctx = await browser.newContext({ viewport: { width: kWidth, height: kHeight }, hasTouch: true });
  try {
    const page = await ctx.newPage();
    const trace = new Trace();
    page.on('console', (m) => trace.take(m.text()));
    await page.goto(`${shipped}?autopilot&trace&seed=3&leaderboard=http://127.0.0.1:${recorderPort}/`);
    await page.waitForSelector('#loading.done', { state: 'attached', timeout: kLoadMs });
    await page.waitForTimeout(4000);
    const args = await page.evaluate(() => Module.arguments.join(' '));
    check(!/--autopilot|--trace|--seed|--leaderboard/.test(args) && trace.events.length === 0,
      `the page that ships takes no test options and no other server from its address (arguments "${args}", ${trace.events.length} trace lines)`);
    check(recorded.length === 0, `a leaderboard on another server gets nothing from the page (${recorded.length ? recorded.join('; ') : 'no request'})`);
  } finally {
    await ctx.close();
  }
}

// A failed download of the wasm says so plainly, and its retry button loads the game.
async function failedDownload(browser, url) {
  const ctx = await browser.newContext({ viewport: { width: kWidth, height: kHeight }, hasTouch: true, serviceWorkers: 'block' });
  try {
    const page = await ctx.newPage();
    const trace = new Trace();
    page.on('console', (m) => trace.take(m.text()));
    let failed = 0;
    await page.route(/snowline\.[0-9a-f]{12}\.wasm$/, (r) => (failed++ === 0 ? r.abort('connectionreset') : r.continue()));
    await page.goto(url);
    await page.waitForSelector('#loading-retry:not([hidden])', { timeout: kLoadMs });
    const said = await loadingText(page);
    check(/could not be downloaded/.test(said), `a failed download says so ("${said}")`);
    await page.click('#loading-retry');
    await loaded(page, trace);
    check(failed === 2, 'the retry downloads the game again and it starts');
  } finally {
    await ctx.close();
  }
}

async function main() {
  for (const site of ['site', 'site-test'])
    if (!fs.existsSync(path.join(buildDir, site, 'index.html')))
      throw new Error(`${buildDir}/${site}/index.html is missing; run scripts/build-web --test`);
  const executablePath = findOnPath('chromium');
  if (!executablePath) throw new Error('chromium is not on PATH (scripts/install-deps installs it)');
  if (shotsDir) fs.mkdirSync(shotsDir, { recursive: true });

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'snowline-web-'));
  let board = null;
  let boardUrl = '';
  if (boardServer) {
    const boardPort = await freePort();
    boardUrl = `http://127.0.0.1:${boardPort}`;
    board = spawn(boardServer, ['--listen', `127.0.0.1:${boardPort}`, '--db', path.join(profile, 'board.db')], {
      stdio: 'ignore',
    });
  }
  // The test site (with its test options) and the site that ships, each on its own port (origin).
  const port = await freePort();
  const serveArgs = [String(port), '127.0.0.1', '--root', path.join(buildDir, 'site-test'),
    ...(boardUrl ? ['--leaderboard', boardUrl] : [])];
  const server = spawn(path.join(root, 'scripts', 'serve-web'), serveArgs, { stdio: 'ignore' });
  const shippedPort = await freePort();
  const shippedServer = spawn(path.join(root, 'scripts', 'serve-web'),
    [String(shippedPort), '127.0.0.1', '--root', path.join(buildDir, 'site')], { stdio: 'ignore' });
  // A server on another origin that records what reaches it: a leaderboard address a link asks for.
  const recorded = [];
  const recorder = http.createServer((req, res) => {
    recorded.push(`${req.method} ${req.url} ${req.headers.authorization || ''}`);
    res.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': '*' });
    res.end('{}');
  });
  const recorderPort = await freePort();
  await new Promise((r) => recorder.listen(recorderPort, '127.0.0.1', r));
  let context;
  let other;
  try {
    const base = `http://127.0.0.1:${port}/`;
    const shipped = `http://127.0.0.1:${shippedPort}/`;
    if (!(await waitForServer(base, 10000)) || !(await waitForServer(shipped, 10000)))
      throw new Error('scripts/serve-web did not answer');
    await checkServer(base, path.join(buildDir, 'site-test'));

    // A profile of its own, so IndexedDB starts empty and survives the reload.
    context = await chromium.launchPersistentContext(profile, {
      executablePath,
      headless: true,
      args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
      viewport: { width: kWidth, height: kHeight },
      hasTouch: true,
    });
    // A blank tab stays open throughout (the browser would end with its last tab), behind the game's: a
    // tab in the background draws far fewer frames.
    if (!context.pages().length) await context.newPage();
    const page = await context.newPage();
    const trace = new Trace();
    const errors = pageErrors;
    page.on('console', (m) => trace.take(m.text()));
    page.on('pageerror', (e) => errors.push(e.message));
    const url = `${base}?trace&seed=${kSeed}`;

    // Loads: the intro is on screen, and it is a picture, not a blank canvas.
    let from = trace.mark();
    await page.goto(url);
    await trace.waitFor(from, isState('Intro'), 'the intro', kLoadMs);
    await page.waitForSelector('#loading.done', { state: 'attached', timeout: kStepMs });
    console.log(`the first picture ${Math.round(await page.evaluate(() => performance.now()))} ms after the page was asked for (nothing cached, ${kWidth}x${kHeight})`);
    await gameSeconds(page, 1.5); // the intro's first animation
    const introColours = await shot(page, 'start');
    check(introColours >= kMinColours, `the intro is drawn (${introColours} colours)`);
    const webgl = trace.find(0, (e) => e.ev === 'log' && /^window \d+x\d+ pixels/.test(e.text));
    check(!!webgl, `the renderer started: ${webgl ? webgl.text : 'no window line'}`);

    // The sound waits for the player's first touch, as browsers ask; the START tap lets it play.
    const audioState = () =>
      page.evaluate(() => Object.values((window.AL && AL.contexts) || {}).map((c) => c.audioCtx.state).join(','));
    const before = await audioState();
    // A tap on START, then a tap on the slope, starts a run.
    from = trace.mark();
    await tap(page, kAt.start);
    await page.waitForFunction(() => Object.values(AL.contexts).some((c) => c.audioCtx.state === 'running'), null, {
      timeout: kStepMs,
    });
    check(before !== 'running', `the sound starts on the first tap (${before || 'no context'} before, running after)`);
    await trace.waitFor(from, (e) => e.ev === 'scene' && e.name === 'PlayScene', 'the play scene');
    await trace.waitFor(from, isUi('StartStartArea'), 'the start screen');
    from = trace.mark();
    await tap(page, kAt.field);
    await trace.waitFor(from, isState('levelPlay'), 'a run to start after a tap');
    check(true, 'a tap starts a run');
    await gameSeconds(page, 0.8);
    const runColours = await shot(page, 'run');
    check(runColours >= kMinColours, `the run is drawn (${runColours} colours)`);

    // Holding space carves one way until the skier crashes: the run ends on the game-over card.
    from = trace.mark();
    await page.keyboard.down('Space');
    const over = await trace.waitFor(from, (e) => e.ev === 'gameover', 'the run to end while space is held');
    await page.keyboard.up('Space');
    await trace.waitFor(from, isUi('GameOver'), 'the game-over screen');
    await trace.waitFor(from, isUi('StatsReplay'), 'the replay button');
    await gameSeconds(page, kCardSettleSeconds);
    const overColours = await shot(page, 'game-over');
    check(overColours >= kMinColours, `the game-over screen is drawn (${overColours} colours)`);
    const distance = over.distance;
    check(distance > 0, `the run went ${distance} m before it ended`);
    await trace.waitFor(from, isPref('highScore'), 'the best distance to be stored');

    // The name on a phone: a tap on the name box shows the page's own text field over it, focused (a
    // phone's keyboard opens for it); what is typed there goes to the game's field, and Enter takes it.
    from = trace.mark();
    await tap(page, kAt.name);
    await page.waitForSelector('#text-field:not([hidden])', { timeout: kStepMs });
    const focusedId = await page.evaluate(() => document.activeElement && document.activeElement.id);
    await page.keyboard.type('Ana Ski');
    await gameSeconds(page, 0.3);
    if (shotsDir) fs.writeFileSync(path.join(shotsDir, 'name-field.png'), await page.screenshot());
    await page.keyboard.press('Enter');
    const named = await trace.waitFor(from, isPref('PlayerName'), 'the typed name to be taken');
    check(focusedId === 'text-field' && named.value === 'Ana Ski',
      `the name typed in the page's field is the game's (${focusedId} focused, "${named.value}" stored)`);

    // Replay reloads the play scene; a tap starts the new run.
    from = trace.mark();
    await tap(page, kAt.replay);
    await trace.waitFor(from, (e) => e.ev === 'scene' && e.name === 'PlayScene', 'the replay to reload the scene');
    await trace.waitFor(from, isUi('StartStartArea'), 'the start screen after replay');
    from = trace.mark();
    await tap(page, kAt.field);
    await trace.waitFor(from, isState('levelPlay'), 'the second run to start');
    check(true, 'replay starts a new run');

    // The tab going to the background pauses the run, and the page saves. Headless Chromium never
    // hides a tab, so the page is told it is hidden the way a browser tells it, then shown again.
    from = trace.mark();
    const savesBefore = await page.evaluate(() => Module.storeSaves());
    const setHidden = (hidden) =>
      page.evaluate((h) => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
    await setHidden(true);
    const paused = await trace.waitFor(from, (e) => e.ev === 'ui' && /^Pause/.test(e.object) && e.active === true, 'the run to pause when the tab hides');
    check(true, `the run pauses when the tab hides (${paused.object} shown)`);
    await page.waitForFunction((n) => Module.storeSaves() > n, savesBefore, { timeout: kStepMs });
    check(true, 'the page saves to IndexedDB when the tab hides');
    await setHidden(false);
    await gameSeconds(page, 0.5);
    if (shotsDir) fs.writeFileSync(path.join(shotsDir, 'paused.png'), await page.screenshot());
    from = trace.mark();
    await tap(page, kAt.resume);
    await trace.waitFor(from, (e) => e.ev === 'pause' && e.paused === false, 'the run to resume');


    // End this run too, then choose a skier on the skier screen: gems from a rewarded advert, and the
    // fourth skier unlocked by another.
    from = trace.mark();
    await page.keyboard.down('Space');
    await trace.waitFor(from, (e) => e.ev === 'gameover', 'the second run to end');
    await page.keyboard.up('Space');
    await trace.waitFor(from, isUi('StatsReplay'), 'the replay button after the second run');
    await gameSeconds(page, kCardSettleSeconds);
    from = trace.mark();
    await tap(page, kAt.replay);
    await trace.waitFor(from, isUi('StartStartArea'), 'the start screen for choosing a skier');
    await gameSeconds(page, 0.5);
    from = trace.mark();
    await tap(page, kAt.skiers);
    await trace.waitFor(from, isUi('SkinsSelectPanel'), 'the skier screen');
    // Its advert buttons answer once their adverts have loaded.
    await trace.waitUntil(() => trace.adsLoaded(from), "the skier screen's adverts to load", 60000);
    await gameSeconds(page, 0.5);
    await tap(page, kAt.gemsAd);
    const gemsEvent = await trace.waitFor(from, (e) => isPref('inGameCurrency')(e) && e.value > 0, 'gems from the advert', 60000);
    const gems = gemsEvent.value;
    await trace.waitFor(from, isUi('AdvertCard', false), 'the advert to close');
    from = trace.mark();
    await tap(page, kAt.watchAdPlum);
    const chosen = await trace.waitFor(from, (e) => isPref('currentPlayerSelected')(e) && e.value !== 0, 'the fourth skier to be chosen', 60000);
    // A choice starts the play scene again, on the start screen.
    await trace.waitFor(from, (e) => e.ev === 'scene' && e.name === 'PlayScene', 'the play scene after the choice');
    await trace.waitFor(from, isUi('StartStartArea'), 'the start screen after the choice');
    const best = trace.events.filter(isPref('highScore')).pop().value;
    console.log(`stored: best ${best} m, ${gems} gems, skier ${chosen.value}`);
    await storeSaved(page);

    // A reload: the start screen shows what was stored.
    from = trace.mark();
    await page.reload();
    await trace.waitFor(from, isState('Intro'), 'the intro after the reload', kLoadMs);
    await page.waitForSelector('#loading.done', { state: 'attached', timeout: kStepMs });
    console.log(`the first picture ${Math.round(await page.evaluate(() => performance.now()))} ms after a reload (files cached)`);
    await gameSeconds(page, 0.5);
    await tap(page, kAt.start);
    await trace.waitFor(from, isUi('StartStartArea'), 'the start screen after the reload');
    // Each value is waited for, as it may be shown a frame later; on a timeout the last one shown is
    // reported.
    const lastSince = (pred) => trace.events.slice(from).filter(pred).pop();
    const isBest = (e) => e.ev === 'text' && /^Best run: /.test(e.text);
    const bestText = (await trace.waitOrNull(from, (e) => isBest(e) && e.text === `Best run: ${best}m`)) || lastSince(isBest);
    check(!!bestText && bestText.text === `Best run: ${best}m`, `the best distance is kept (${bestText ? bestText.text : 'no best line'})`);
    const isGems = (e) => e.ev === 'text' && e.object === 'inGameCurrency';
    const gemText = (await trace.waitOrNull(from, (e) => isGems(e) && e.text === String(gems))) || lastSince(isGems);
    check(!!gemText && gemText.text === String(gems), `the gems are kept (${gemText ? gemText.text : 'no gem count'})`);
    // The skier: the number in the page's stored progress, and the portrait the game shows for it.
    const stored = await storedPref(page, 'currentPlayerSelected');
    check(stored === String(chosen.value), `the chosen skier is stored (${stored || 'nothing'} in the page's store, ${chosen.value} chosen)`);
    const want = kPortraitOf[Number(stored)] || kPortraitOf[chosen.value];
    const isPortrait = (e) => e.ev === 'picture' && e.object === 'portrait' && e.sprite;
    const portraitAfter = (await trace.waitOrNull(from, (e) => isPortrait(e) && e.sprite === want)) || lastSince(isPortrait);
    check(!!portraitAfter && portraitAfter.sprite === want, `the chosen skier is shown (${portraitAfter ? portraitAfter.sprite : 'no portrait'}; skier ${chosen.value}'s is ${want})`);
    // Writes after the reload would mean the game started from defaults.
    const reset = trace.events.slice(from).find((e) => isPref('currentPlayerSelected')(e) && e.value === 0);
    check(!reset, 'the reloaded game did not start from defaults');

    await tabsAndClosing(context, page, url, gems, errors);

    if (boardUrl) {
      // The project's server over fetch: a session, and the run's score on the server's board.
      if (!(await waitForServer(`${boardUrl}/metrics`, 10000))) throw new Error('the leaderboard server did not start');
      const online = await context.newPage();
      const t = new Trace();
      online.on('console', (m) => t.take(m.text()));
      online.on('pageerror', (e) => errors.push(e.message));
      await online.goto(`${base}?trace&leaderboard=/&seed=${kSeed}`);
      const session = await t.waitFor(0, (e) => e.ev === 'leaderboard' && e.op === 'session', 'a leaderboard session', kLoadMs);
      check(session.ok === true, `the page opens a session on the leaderboard server (${JSON.stringify(session)})`);
      await t.waitFor(0, isState('Intro'), 'the intro with the server');
      await online.waitForSelector('#loading.done', { state: 'attached', timeout: kStepMs });
      await gameSeconds(online, 0.5);
      // On a busy machine the START tap can outlast the scene change and start the run itself: the run
      // is taken from wherever it started, and ended by holding space unless it has ended already.
      let mark = t.mark();
      await tap(online, kAt.start);
      await t.waitFor(mark, isUi('StartStartArea'), 'the start screen with the server');
      if (!t.find(mark, isState('levelPlay'))) await tap(online, kAt.field);
      await t.waitFor(mark, isState('levelPlay'), 'a run with the server');
      if (!t.find(mark, (e) => e.ev === 'gameover')) await online.keyboard.down('Space');
      const ended = await t.waitFor(mark, (e) => e.ev === 'gameover', 'the run with the server to end');
      await online.keyboard.up('Space');
      const submit = await t.waitFor(mark, (e) => e.ev === 'leaderboard' && e.op === 'submit', 'the score to be sent');
      check(submit.ok === true, `the run's score reaches the server (${JSON.stringify(submit)})`);
      const top = await (await fetch(`${boardUrl}/v1/boards/${submit.board}/top?count=15`)).json();
      const scores = (top.entries || []).map((e) => e.score);
      check(scores.includes(ended.distance), `the server's board lists ${ended.distance} (${JSON.stringify(scores)})`);
      // The score waited in the progress store beside the run's gems until the leaderboard's outbox held it.
      const waitingUntil = Date.now() + kStepMs;
      let waiting = '';
      while ((waiting = await storedQuery(online, "SELECT count(*) FROM prefs WHERE key LIKE 'pendingScore.%'")) !== '0' &&
        Date.now() < waitingUntil)
        await online.waitForTimeout(100);
      check(waiting === '0', `the sent score no longer waits in the progress store (${waiting} waiting)`);
      await online.close();
    }

    await fullscreen(context, url, errors);
    await installedAndOffline(context, base, url, errors);

    // A browser of its own for the pages with no service worker: the site that ships, a failed download.
    other = await chromium.launch({ executablePath, headless: true, args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] });
    await shippedPage(other, shipped, recorderPort, recorded);
    await failedDownload(other, url);

    check(errors.length === 0, `no script errors on the pages${errors.length ? ': ' + errors.join('; ') : ''}`);

    if (fpsSeconds > 0) {
      // The bot plays; frames the game stepped per second of wall time, at the test's size and as a
      // phone (390x844 CSS pixels at a device pixel ratio of 3) once its pixel ratio has settled.
      const sizes = [
        { name: `${kWidth}x${kHeight}`, options: { viewport: { width: kWidth, height: kHeight } } },
        { name: 'a phone, 390x844 at DPR 3', options: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true } },
      ];
      for (const size of sizes) {
        const ctx = await other.newContext({ ...size.options, hasTouch: true });
        const bot = await ctx.newPage();
        const t = new Trace();
        bot.on('console', (m) => t.take(m.text()));
        await bot.goto(`${base}?trace&autopilot&seed=${kSeed}`);
        await t.waitFor(0, isState('levelPlay'), 'the bot to start a run', kLoadMs);
        await bot.waitForTimeout(kRatioSettleMs);
        const f0 = await bot.evaluate(() => performance.now());
        const n0 = t.events[t.events.length - 1].f;
        await bot.waitForTimeout(fpsSeconds * 1000);
        const f1 = await bot.evaluate(() => performance.now());
        const n1 = t.events[t.events.length - 1].f;
        const fps = ((n1 - n0) * 1000) / (f1 - f0);
        const canvasSize = await bot.evaluate(() => `${canvas.width}x${canvas.height} at pixel ratio ${snowlineRatio().toFixed(2)}`);
        console.log(`frames per second with the bot playing, ${size.name}: ${fps.toFixed(1)} (canvas ${canvasSize})`);
        if (shotsDir) fs.writeFileSync(path.join(shotsDir, `bot-run-${size.options.deviceScaleFactor || 1}.png`), await bot.screenshot());
        await ctx.close();
      }
    }
  } finally {
    if (context) await context.close();
    if (other) await other.close();
    server.kill('SIGTERM');
    shippedServer.kill('SIGTERM');
    recorder.close();
    if (board) board.kill('SIGTERM');
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().then(
  () => {
    console.log(failures ? `${failures} browser check(s) failed` : 'browser test passed');
    process.exit(failures ? 1 : 0);
  },
  (err) => {
    console.error(`FAIL ${err.message}`);
    if (pageErrors.length) console.error(`script errors on the pages: ${pageErrors.join('; ')}`);
    process.exit(1);
  },
);
