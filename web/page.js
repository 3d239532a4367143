// The page around the game: passes it its options, shows the download, keeps its progress in the
// browser's IndexedDB, and saves that when the tab goes to the background or the page closes.
'use strict';
(function () {
  const kDataDir = '/data'; // the game's data folder, backed by IndexedDB
  const params = new URLSearchParams(location.search);
  const fill = document.getElementById('loading-fill');
  const text = document.getElementById('loading-text');
  const canvas = document.getElementById('canvas');

  const args = ['--data-dir', kDataDir];
  // A server address for the leaderboard (?leaderboard=https://host:port); else the board stays here.
  const board = params.get('leaderboard') || (window.SNOWLINE_CONFIG && window.SNOWLINE_CONFIG.leaderboard);
  // An address may be relative to the page (?leaderboard=/ when the page's server passes the board on).
  if (board) args.push('--leaderboard', new URL(board, location.href).href);
  if (params.get('seed')) args.push('--seed', params.get('seed'));
  if (params.has('trace')) args.push('--trace', '-'); // the trace as console lines, for tests
  if (params.has('autopilot')) args.push('--autopilot'); // the built-in bot plays (measurements)

  // Copies the data folder to IndexedDB; a request while one runs is done once that one ends.
  let syncing = false;
  let again = false;
  let saves = 0;
  function save() {
    if (!window.FS || !Module.storeMounted) return;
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
      document.getElementById('loading').classList.add('done');
      canvas.focus();
    },
    setStatus: function (status) {
      // "Downloading data... (loaded/total)" while the preloaded data comes in.
      const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(status || '');
      if (m) {
        const part = Number(m[1]) / Math.max(Number(m[2]), 1);
        fill.style.width = (100 * part).toFixed(1) + '%';
        text.textContent = 'Loading… ' + Math.round(100 * part) + '%';
      } else if (status) {
        text.textContent = status.replace(/\.\.\./, '…');
      }
    },
    // Called by the game after each commit of its store.
    storeCommitted: save,
    // For tests: whether every commit so far has reached IndexedDB, and how many copies were made.
    storeIdle: () => !syncing && !again,
    storeSaves: () => saves,
  };

  window.addEventListener('error', (e) => {
    text.textContent = 'The game could not start: ' + e.message;
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') save();
  });
  window.addEventListener('pagehide', save);
  // A tap on the page keeps the keyboard on the game, and the first one lets the sound start (browsers
  // keep audio silent until the player has touched the page).
  function wake() {
    canvas.focus();
    const al = window.AL;
    if (al && al.contexts)
      for (const c of Object.values(al.contexts)) if (c && c.audioCtx && c.audioCtx.state === 'suspended') c.audioCtx.resume();
  }
  for (const type of ['pointerdown', 'touchstart', 'keydown']) document.addEventListener(type, wake, true);
})();
