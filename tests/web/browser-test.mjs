// The browser build played in headless Chromium on the CPU (WebGL 2 through SwiftShader): the page
// loads, a tap starts a run, the picture shows the game, holding space ends the run on the game-over
// screen, replay starts a new run, and a reload keeps the best distance, the gems and the chosen skier.
// The game's trace comes out on the console (the page's ?trace), one JSON event a line.
//   node browser-test.mjs [BUILD_DIR]   (default: build-web at the repository's root)
// SNOWLINE_LEADERBOARD_SERVER=PROGRAM also plays against the project's leaderboard server, started on a
// free port with a store in a temporary folder, reached through the page's own server with fetch.
// SNOWLINE_WEB_SHOTS=DIR keeps the screenshots; SNOWLINE_WEB_FPS_SECONDS=S measures frames per second
// while the built-in bot plays for S seconds (printed, never asserted); SNOWLINE_WEB_TRACE=FILE keeps
// every console line of the pages.
import { chromium } from 'playwright-core';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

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
};

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
  return ok;
}

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const p = path.join(dir, name);
    try {
      fs.accessSync(p, fs.constants.X_OK);
      return p;
    } catch {}
  }
  return '';
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function waitForServer(url, ms) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    try {
      const r = await fetch(url);
      if (r.ok) return true;
    } catch {}
    await new Promise((r) => setTimeout(r, 100));
  }
  return false;
}

// Decodes an 8-bit RGB(A) PNG, as Chromium writes screenshots, and counts its distinct colours.
function distinctColours(png) {
  let pos = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  while (pos < png.length) {
    const len = png.readUInt32BE(pos);
    const type = png.toString('latin1', pos + 4, pos + 8);
    const data = png.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8) throw new Error('screenshot is not 8 bits a channel');
      channels = { 2: 3, 6: 4 }[data[9]];
      if (!channels || data[12] !== 0) throw new Error('screenshot is not plain RGB or RGBA');
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const prev = Buffer.alloc(stride);
  const line = Buffer.alloc(stride);
  const seen = new Set();
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let v = src[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = v & 0xff;
    }
    for (let x = 0; x < width; x++) {
      const i = x * channels;
      seen.add((line[i] << 16) | (line[i + 1] << 8) | line[i + 2]);
    }
    line.copy(prev);
  }
  return seen.size;
}

// The game's trace as it arrives on the console, and waits for events in it.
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

async function main() {
  for (const f of ['index.html', 'snowline.js', 'snowline.wasm', 'snowline.data'])
    if (!fs.existsSync(path.join(buildDir, f))) throw new Error(`${buildDir}/${f} is missing; run scripts/build-web`);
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
  const port = await freePort();
  const serveArgs = [String(port), '127.0.0.1', ...(boardUrl ? ['--leaderboard', boardUrl] : [])];
  const server = spawn(path.join(root, 'scripts', 'serve-web'), serveArgs, { stdio: 'ignore' });
  let context;
  try {
    const base = `http://127.0.0.1:${port}/`;
    if (!(await waitForServer(base, 10000))) throw new Error('scripts/serve-web did not answer');
    // Served files must carry the wasm type, or the browser cannot compile the game as it downloads.
    const wasm = await fetch(base + 'snowline.wasm', { method: 'HEAD' });
    check(wasm.headers.get('content-type') === 'application/wasm', `the server sends wasm as application/wasm (${wasm.headers.get('content-type')})`);

    // A profile of its own, so IndexedDB starts empty and survives the reload.
    context = await chromium.launchPersistentContext(profile, {
      executablePath,
      headless: true,
      args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
      viewport: { width: kWidth, height: kHeight },
      hasTouch: true,
    });
    const page = context.pages()[0] || (await context.newPage());
    const trace = new Trace();
    const errors = [];
    page.on('console', (m) => trace.take(m.text()));
    page.on('pageerror', (e) => errors.push(e.message));
    const url = `${base}?trace&seed=${kSeed}`;

    // Loads: the intro is on screen, and it is a picture, not a blank canvas.
    let from = trace.mark();
    await page.goto(url);
    await trace.waitFor(from, isState('Intro'), 'the intro', kLoadMs);
    await page.waitForSelector('#loading.done', { state: 'attached', timeout: kStepMs });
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
      await tap(online, kAt.start);
      await t.waitFor(0, isUi('StartStartArea'), 'the start screen with the server');
      let mark = t.mark();
      await tap(online, kAt.field);
      await t.waitFor(mark, isState('levelPlay'), 'a run with the server');
      mark = t.mark();
      await online.keyboard.down('Space');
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

    check(errors.length === 0, `no script errors on the pages${errors.length ? ': ' + errors.join('; ') : ''}`);

    if (fpsSeconds > 0) {
      // The bot plays; frames the game stepped per second of wall time.
      const bot = await context.newPage();
      const t = new Trace();
      bot.on('console', (m) => t.take(m.text()));
      await bot.goto(`${base}?trace&autopilot&seed=${kSeed}`);
      await t.waitFor(0, isState('levelPlay'), 'the bot to start a run', kLoadMs);
      const f0 = await bot.evaluate(() => performance.now());
      const n0 = t.events.length ? t.events[t.events.length - 1].f : 0;
      await bot.waitForTimeout(fpsSeconds * 1000);
      const f1 = await bot.evaluate(() => performance.now());
      const n1 = t.events[t.events.length - 1].f;
      const fps = ((n1 - n0) * 1000) / (f1 - f0);
      console.log(`frames per second with the bot playing, ${kWidth}x${kHeight}: ${fps.toFixed(1)}`);
      if (shotsDir) fs.writeFileSync(path.join(shotsDir, 'bot-run.png'), await bot.screenshot());
    }
  } finally {
    if (context) await context.close();
    server.kill('SIGTERM');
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
    process.exit(1);
  },
);
