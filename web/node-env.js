// The headless game under Node: it sees the variables of the shell that started it, as the desktop game
// does, and reads its wasm from the file beside it (this Emscripten's loader would try Node's fetch).
Module['wasmBinary'] = require('fs').readFileSync(require('path').join(__dirname, 'snowline-headless.wasm'));
Module['preRun'] = (Module['preRun'] || []).concat(function () {
  for (const key of Object.keys(process.env)) ENV[key] = process.env[key];
});
