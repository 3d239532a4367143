// The page around the game: one game per browser at a time, its downloads with their progress and a
// retry, its options, its progress kept in the browser's IndexedDB (saved whenever the game commits and
// at once when the tab hides or closes), full screen, a real text field for typing on a phone, and the
// pixel ratio the display can keep up with.
'use strict';
(function () {
  // Written into index.html by the build: the game's files (hashed names and sizes), the leaderboard's
  // address on this page's own server (or none: the board kept on the device), whether test options
  // are taken from the address.
  const config = window.SNOWLINE_CONFIG || {};
  const files = config.files || {};
  const kDataDir = '/data'; // the game's data folder, backed by IndexedDB
  const kLockName = 'snowline-game'; // held by the tab whose game runs
  const params = new URLSearchParams(location.search);
  const loading = document.getElementById('loading');
  const fill = document.getElementById('loading-fill');
  const text = document.getElementById('loading-text');
  const retry = document.getElementById('loading-retry');
  const canvas = document.getElementById('canvas');
  const field = document.getElementById('text-field');

  let stopped = false; // a download failed: its message stays, whatever the other one does
  function say(message, canRetry) {
    if (canRetry) stopped = true;
    loading.classList.remove('done');
    text.textContent = message;
    retry.hidden = !canRetry;
  }
  retry.addEventListener('click', () => location.reload());

  // The leaderboard is only ever on this page's own server: the device's secret goes nowhere else. An
  // address in the page's link may pick another path there (?leaderboard=/), never another server.
  function boardAddress() {
    const asked = params.get('leaderboard');
    for (const candidate of [asked, config.leaderboard]) {
      if (!candidate) continue;
      let url;
      try {
        url = new URL(candidate, location.href);
      } catch {
        continue;
      }
      if (url.origin === location.origin && /^https?:$/.test(url.protocol)) return url.origin + url.pathname;
      console.warn('snowline: the leaderboard is taken only from this page\'s own address; ' + url.origin + ' is not used');
    }
    return '';
  }

  const args = ['--data-dir', kDataDir];
  const board = boardAddress();
  if (board) args.push('--leaderboard', board);
  // The test build's options: a seed, the trace as console lines, the built-in bot. The page that ships
  // has none of them.
  if (config.testOptions) {
    if (params.get('seed')) args.push('--seed', params.get('seed'));
    if (params.has('trace')) args.push('--trace', '-');
    if (params.has('autopilot')) args.push('--autopilot');
  }

  // --- the store in IndexedDB ---
  // Copies the data folder to IndexedDB; a request while one runs is done once that one ends.
  let syncing = false;
  let again = false;
  let saves = 0;
  let writingNow = false;
  function save() {
    if (!window.FS || !Module.storeMounted || writingNow) return;
    if (syncing) {
      again = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, (err) => {
      syncing = false;
      if (err) console.warn('snowline: could not save progress to the browser storage: ' + err);
      else saves++;
      if (again) {
        again = false;
        save();
      }
    });
  }
  // The tab hides or closes: the game writes the run's gems and everything pending into its store, and
  // the store's files go to IndexedDB in one transaction made right here, since a closing page runs
  // no later callback. SQLite's side files that are gone are removed there too.
  const kSideFiles = ['-journal', '-wal', '-shm'];
  function saveNow() {
    if (!window.FS || !Module.storeMounted || !Module.running) return;
    writingNow = true;
    try {
      Module._snowline_page_save();
    } finally {
      writingNow = false;
    }
    const db = IDBFS.dbs[kDataDir];
    if (!db) return save();
    try {
      const tx = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
      const store = tx.objectStore(IDBFS.DB_STORE_NAME);
      const names = FS.readdir(kDataDir).filter((n) => n !== '.' && n !== '..');
      for (const name of names) {
        const path = kDataDir + '/' + name;
        const st = FS.stat(path);
        if (FS.isFile(st.mode)) store.put({ timestamp: st.mtime, mode: st.mode, contents: FS.readFile(path) }, path);
        if (/\.db$/.test(name))
          for (const side of kSideFiles) if (!names.includes(name + side)) store.delete(path + side);
      }
      tx.oncomplete = () => saves++;
      if (tx.commit) tx.commit();
    } catch (e) {
      console.warn('snowline: could not save progress to the browser storage: ' + e);
    }
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') saveNow();
  });
  window.addEventListener('pagehide', saveNow);

  // --- full screen, through the browser on the player's tap ---
  function fullscreenNow() {
    return !!(document.fullscreenElement || document.webkitFullscreenElement);
  }
  function tellFullscreen() {
    if (Module.running) Module._snowline_page_fullscreen(fullscreenNow() ? 1 : 0);
  }
  function setFullscreen(on) {
    const root = document.documentElement;
    if (on && !fullscreenNow()) {
      const ask = root.requestFullscreen || root.webkitRequestFullscreen;
      const asked = ask ? ask.call(root) : null;
      if (!asked) return void setTimeout(tellFullscreen);
      asked.catch((e) => {
        console.warn('snowline: full screen was refused: ' + e.message);
        tellFullscreen();
      });
    } else if (!on && fullscreenNow()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    }
  }
  for (const type of ['fullscreenchange', 'webkitfullscreenchange'])
    document.addEventListener(type, () => {
      tellFullscreen();
      window.dispatchEvent(new Event('resize')); // the canvas takes the new size at once
    });

  // --- the text field: a real one over the game's while the game edits a name ---
  let fieldText = null; // what the game's field holds while the page's is shown, else null
  function showField(on, value) {
    if (on) {
      fieldText = value;
      field.value = value;
      field.hidden = false;
      field.focus();
      field.setSelectionRange(value.length, value.length);
    } else if (fieldText !== null) {
      fieldText = null;
      field.hidden = true;
      if (document.activeElement === field) canvas.focus();
    }
  }
  field.addEventListener('input', () => {
    if (fieldText === null) return;
    // The game's field takes the whole new text: as many erases as it holds characters, then the text.
    const typed = '\b'.repeat([...fieldText].length) + field.value;
    fieldText = field.value;
    Module.ccall('snowline_page_type', null, ['string'], [typed]);
  });
  for (const type of ['keydown', 'keyup', 'keypress'])
    field.addEventListener(type, (e) => {
      e.stopPropagation(); // the game reads the field's text, not these keys
      if (type !== 'keydown' || fieldText === null) return;
      if (e.key === 'Enter' || e.key === 'Escape') {
        e.preventDefault();
        Module._snowline_page_key(e.key === 'Enter' ? 1 : 2);
      }
    });
  // Leaving the field (the phone's keyboard closed, a tap elsewhere) takes the name as typed.
  field.addEventListener('blur', () => {
    if (fieldText !== null) Module._snowline_page_key(1);
  });

  // --- the pixel ratio the display keeps up with ---
  // The canvas has the device's pixel ratio until frames come slower than the display's budget; then
  // the ratio is lowered, as far as the measured frame time asks and no further, and never below one
  // canvas pixel a CSS pixel. The first seconds (shaders compiled, files cached) are not measured.
  const kBudgetMs = 1000 / 60;
  const kOverBudget = 1.2; // a typical frame this much slower than the budget lowers the ratio
  const kSampleFrames = 45;
  const kWarmUpMs = 3000;
  const kSettleFrames = 20; // after a change, frames not counted while the new size takes effect
  const kMinRatio = 1;
  const own = Object.getOwnPropertyDescriptor(window, 'devicePixelRatio') ||
    Object.getOwnPropertyDescriptor(Window.prototype, 'devicePixelRatio');
  const deviceRatio = () => (own && own.get ? own.get.call(window) : 1) || 1;
  let ratioCap = Infinity;
  if (own && own.get && own.configurable !== false)
    Object.defineProperty(window, 'devicePixelRatio', { configurable: true, get: () => Math.min(deviceRatio(), ratioCap) });
  function watchFrames() {
    const from = performance.now() + kWarmUpMs;
    const times = [];
    let last = 0;
    let settle = kSettleFrames;
    const step = (t) => {
      const dt = last ? t - last : 0;
      last = t;
      if (t < from || document.visibilityState !== 'visible' || dt <= 0 || dt > 250) {
        // not measured: warming up, hidden, or a pause
      } else if (settle > 0) {
        settle--;
      } else if (times.push(dt) >= kSampleFrames) {
        times.sort((a, b) => a - b);
        const typical = times[times.length >> 1];
        times.length = 0;
        const ratio = Math.min(deviceRatio(), ratioCap);
        if (typical > kBudgetMs * kOverBudget && ratio > kMinRatio) {
          // The pixels drawn follow the square of the ratio; a little more than asked, so one step
          // usually does it.
          ratioCap = Math.max(kMinRatio, ratio * Math.sqrt(kBudgetMs / typical) * 0.95);
          console.log(`snowline: pixel ratio ${ratioCap.toFixed(2)} (the device's ${deviceRatio()}, frames took ${typical.toFixed(1)} ms)`);
          window.dispatchEvent(new Event('resize'));
          settle = kSettleFrames;
        }
      }
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }
  // For tests and measurements: the pixel ratio the canvas has now.
  window.snowlineRatio = () => Math.min(deviceRatio(), ratioCap);

  // --- the game ---
  window.Module = {
    canvas: canvas,
    arguments: args,
    print: (line) => console.log(line),
    printErr: (line) => console.warn(line),
    preRun: [
      function () {
        FS.mkdir(kDataDir);
        FS.mount(IDBFS, {}, kDataDir);
        Module.addRunDependency('store');
        FS.syncfs(true, (err) => {
          if (err) console.warn('snowline: could not read progress from the browser storage: ' + err);
          Module.storeMounted = true;
          Module.removeRunDependency('store');
        });
      },
    ],
    onRuntimeInitialized: function () {
      Module.running = true;
      loading.classList.add('done');
      canvas.focus();
      tellFullscreen();
      watchFrames();
    },
    onAbort: function (what) {
      say('The game stopped: ' + what + '. Reload the page to play again.', true);
    },
    setStatus: function () {}, // the page shows its own progress
    // Called by the game after each commit of its store.
    storeCommitted: save,
    setFullscreen: setFullscreen,
    textField: showField,
    // For tests: whether every commit so far has reached IndexedDB, and how many copies were made.
    storeIdle: () => !syncing && !again,
    storeSaves: () => saves,
  };

  window.addEventListener('error', (e) => {
    if (!Module.running) say('The game could not start: ' + (e.message || 'an error').replace(/^Uncaught /, ''), true);
  });

  // --- the downloads: the wasm and the data file, with one progress bar, then the game's script ---
  const loaded = {};
  function progress() {
    if (stopped) return;
    let have = 0;
    let total = 0;
    for (const key of ['wasm', 'data']) {
      total += (files[key] && files[key].size) || 0;
      have += loaded[key] || 0;
    }
    const part = total ? Math.min(have / total, 1) : 0;
    fill.style.width = (100 * part).toFixed(1) + '%';
    text.textContent = 'Loading… ' + Math.round(100 * part) + '%';
  }
  async function download(key) {
    const file = files[key];
    const r = await fetch(file.name);
    if (!r.ok) throw new Error(`the server answered ${r.status} for ${file.name}`);
    let bytes = new Uint8Array(file.size || 0);
    let at = 0;
    const reader = r.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (at + value.length > bytes.length) {
        const bigger = new Uint8Array(Math.max(bytes.length * 2, at + value.length));
        bigger.set(bytes.subarray(0, at));
        bytes = bigger;
      }
      bytes.set(value, at);
      at += value.length;
      loaded[key] = at;
      progress();
    }
    return bytes.subarray(0, at);
  }
  function startGame() {
    say('Loading… 0%', false);
    Promise.all([download('wasm'), download('data')]).then(
      ([wasm, data]) => {
        Module.wasmBinary = wasm;
        Module.getPreloadedPackage = () => data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength);
        text.textContent = 'Starting…';
        const script = document.createElement('script');
        script.src = files.js.name;
        script.onerror = () => say('The game could not be downloaded. Check the connection and try again.', true);
        document.body.appendChild(script);
      },
      (e) => {
        console.warn('snowline: a download failed: ' + e.message);
        say('The game could not be downloaded. Check the connection and try again.', true);
      },
    );
  }

  // --- one game per browser ---
  // The game runs in one tab at a time: two would each save their own copy of the progress over the
  // other's. A second tab says so and starts by itself once the first one closes.
  const kElsewhere = 'Snowline is open in another tab or window. It starts here when that one is closed.';
  const forever = new Promise(() => {});
  function oneAtATime(start) {
    if (navigator.locks && navigator.locks.request) {
      navigator.locks
        .request(kLockName, { ifAvailable: true }, (lock) => {
          if (!lock) return false;
          start();
          return forever;
        })
        .then(() => {
          say(kElsewhere, false);
          navigator.locks.request(kLockName, () => {
            start();
            return forever;
          });
        });
      return;
    }
    // Without locks (a page on a plain http address): the tabs ask each other over a channel.
    if (!window.BroadcastChannel) return start();
    const channel = new BroadcastChannel(kLockName);
    let mine = false;
    let answered = false;
    channel.onmessage = (m) => {
      if (m.data === 'who' && mine) channel.postMessage('here');
      if (m.data === 'here') answered = true;
    };
    const ask = () => {
      answered = false;
      channel.postMessage('who');
      setTimeout(() => {
        if (answered) {
          say(kElsewhere, false);
          return setTimeout(ask, 1000);
        }
        mine = true;
        start();
      }, 300);
    };
    ask();
  }

  oneAtATime(startGame);

  // The page can be installed and played offline: its service worker keeps the game's files.
  if ('serviceWorker' in navigator && config.serviceWorker)
    navigator.serviceWorker.register(config.serviceWorker).catch((e) => console.warn('snowline: no offline play: ' + e.message));

  // A tap on the page keeps the keyboard on the game, and the first one lets the sound start (browsers
  // keep audio silent until the player has touched the page).
  function wake(e) {
    if (e.target !== field) canvas.focus();
    const al = window.AL;
    if (al && al.contexts)
      for (const c of Object.values(al.contexts)) if (c && c.audioCtx && c.audioCtx.state === 'suspended') c.audioCtx.resume();
  }
  for (const type of ['pointerdown', 'touchstart', 'keydown']) document.addEventListener(type, wake, true);
})();
