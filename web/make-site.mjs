// Makes the page's site from the game's build: every file the page loads under a name holding its
// content's hash (so a server can let browsers keep it for good), index.html with the page's
// configuration, the web app manifest, the service worker that keeps the files for offline play, and
// beside each compressible file its brotli and gzip forms for a server to send as they are.
//   node make-site.mjs --game DIR --web DIR --icons DIR --out DIR [--leaderboard PATH] [--test] [--like DIR]
// DIR of --game holds snowline.js, .wasm and .data; --icons the icon as icon-192.png and icon-512.png;
// --like another site made from the same build, whose compressed forms of the same files are taken.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const opts = { leaderboard: '', test: false };
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a === '--test') opts.test = true;
  else if (['--game', '--web', '--icons', '--out', '--leaderboard', '--like'].includes(a)) opts[a.slice(2)] = process.argv[++i];
  else throw new Error(`make-site: unknown option ${a}`);
}
for (const need of ['game', 'web', 'icons', 'out']) if (!opts[need]) throw new Error(`make-site: --${need} is missing`);
// The leaderboard is a path on the page's own server, never another address.
if (opts.leaderboard && !/^\/[A-Za-z0-9_\-/]*$/.test(opts.leaderboard))
  throw new Error(`make-site: --leaderboard takes a path on the page's own server (/ or /board/), not ${opts.leaderboard}`);

const kHashChars = 12;
const kCompressed = /\.(js|wasm|data|css|html|webmanifest|json)$/;
const kMinGain = 0.95; // a compressed form is kept only when it is this much of the file or less

fs.rmSync(opts.out, { recursive: true, force: true });
fs.mkdirSync(opts.out, { recursive: true });

const all = crypto.createHash('sha256');
// Copies a file under NAME.HASH.EXT and returns that name.
function hashed(from, name) {
  const bytes = fs.readFileSync(from);
  const hash = crypto.createHash('sha256').update(bytes).digest('hex').slice(0, kHashChars);
  all.update(name).update(hash);
  const ext = path.extname(name);
  const out = `${path.basename(name, ext)}.${hash}${ext}`;
  fs.writeFileSync(path.join(opts.out, out), bytes);
  return { name: out, size: bytes.length };
}

const game = {
  js: hashed(path.join(opts.game, 'snowline.js'), 'snowline.js'),
  wasm: hashed(path.join(opts.game, 'snowline.wasm'), 'snowline.wasm'),
  data: hashed(path.join(opts.game, 'snowline.data'), 'snowline.data'),
};
const pageJs = hashed(path.join(opts.web, 'page.js'), 'page.js');
const pageCss = hashed(path.join(opts.web, 'page.css'), 'page.css');
const icons = [192, 512].map((px) => ({ px, ...hashed(path.join(opts.icons, `icon-${px}.png`), `icon-${px}.png`) }));
const version = all.digest('hex').slice(0, kHashChars);

const config = {
  files: game,
  leaderboard: opts.leaderboard || '',
  testOptions: opts.test,
  serviceWorker: 'sw.js',
};
const html = fs
  .readFileSync(path.join(opts.web, 'index.html'), 'utf8')
  .replace('@CONFIG@', JSON.stringify(config))
  .replace('@PAGE_JS@', pageJs.name)
  .replace('@PAGE_CSS@', pageCss.name)
  .replaceAll('@ICON@', icons[0].name);
fs.writeFileSync(path.join(opts.out, 'index.html'), html);

const manifest = {
  name: 'Snowline',
  short_name: 'Snowline',
  description: 'A downhill skiing game',
  start_url: './',
  scope: './',
  display: 'fullscreen',
  orientation: 'portrait',
  background_color: '#dfe9f3',
  theme_color: '#dfe9f3',
  icons: icons.map((i) => ({ src: i.name, sizes: `${i.px}x${i.px}`, type: 'image/png', purpose: 'any' })),
};
fs.writeFileSync(path.join(opts.out, 'manifest.webmanifest'), JSON.stringify(manifest, null, 2) + '\n');

// The service worker: the files of this version, kept on install; older versions' caches are
// dropped once it takes over. Hashed files come from the cache; the page itself from the network
// when it answers (a new version), else from the cache.
const kept = ['./', 'manifest.webmanifest', pageJs.name, pageCss.name, ...icons.map((i) => i.name),
  game.js.name, game.wasm.name, game.data.name];
const sw = fs
  .readFileSync(path.join(opts.web, 'sw.js'), 'utf8')
  .replace('@VERSION@', version)
  .replace('@FILES@', JSON.stringify(kept));
fs.writeFileSync(path.join(opts.out, 'sw.js'), sw);

// The compressed forms.
let raw = 0;
let br = 0;
let gz = 0;
for (const name of fs.readdirSync(opts.out)) {
  const file = path.join(opts.out, name);
  const bytes = fs.readFileSync(file);
  raw += bytes.length;
  if (!kCompressed.test(name)) {
    br += bytes.length;
    gz += bytes.length;
    continue;
  }
  // A hashed name holds the same bytes in the other site: its compressed forms are the same too.
  const like = opts.like && /\.[0-9a-f]{12}\./.test(name) ? path.join(opts.like, name) : '';
  const reuse = (suffix, make) => (like && fs.existsSync(like + suffix) ? fs.readFileSync(like + suffix) : make());
  const b = reuse('.br', () =>
    zlib.brotliCompressSync(bytes, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
    }));
  const g = reuse('.gz', () => zlib.gzipSync(bytes, { level: 9 }));
  if (b.length <= bytes.length * kMinGain) fs.writeFileSync(file + '.br', b);
  if (g.length <= bytes.length * kMinGain) fs.writeFileSync(file + '.gz', g);
  br += Math.min(b.length, bytes.length);
  gz += Math.min(g.length, bytes.length);
}
const mb = (n) => (n / 1e6).toFixed(2) + ' MB';
console.log(`== site ${opts.out}: ${mb(raw)}, ${mb(br)} as brotli, ${mb(gz)} as gzip (version ${version})`);
