// Whether the Node.js that runs this accepts every package in the browser test's lockfile: each one's
// engines.node range against process.version. Prints what refuses it and exits with 1, so a machine
// with an unsuitable Node stops with the reason before the long build, not in the middle of the tests.
//   node node-engines.mjs [LOCKFILE]   (default: package-lock.json beside this file)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// One version as numbers; missing parts (and x or *) are null.
function parsePartial(text) {
  const m = /^v?(\d+|[xX*])(?:\.(\d+|[xX*]))?(?:\.(\d+|[xX*]))?(?:-[0-9A-Za-z.-]+)?(?:\+[0-9A-Za-z.-]+)?$/.exec(text);
  if (!m) return null;
  const part = (s) => (s === undefined || /^[xX*]$/.test(s) ? null : Number(s));
  const v = [part(m[1]), part(m[2]), part(m[3])];
  // 1.x.3 means 1.x
  for (let i = 1; i < 3; i++) if (v[i - 1] === null) v[i] = null;
  return v;
}

function compare(a, b) {
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

const fill = (v) => v.map((n) => (n === null ? 0 : n));
// The first version after every one a partial names: 18 -> 19.0.0, 18.2 -> 18.3.0.
function after(v) {
  const n = v.filter((x) => x !== null).length;
  if (n === 0) return null;
  if (n === 3) return [v[0], v[1], v[2] + 1];
  return n === 1 ? [v[0] + 1, 0, 0] : [v[0], v[1] + 1, 0];
}

// One comparator as a list of [op, version] bounds, all of which must hold.
function bounds(token) {
  const m = /^(<=|>=|<|>|=|\^|~>?)?\s*(.*)$/.exec(token);
  const op = m[1] || '';
  const v = parsePartial(m[2]);
  if (!v) throw new Error(`"${token}" is not a version range this check reads`);
  if (v[0] === null) return op === '<' || op === '>' ? [['<', [0, 0, 0]]] : [];
  const next = after(v);
  switch (op) {
    case '':
    case '=':
      return v[2] !== null ? [['=', v]] : [['>=', fill(v)], ['<', next]];
    case '>=':
      return [['>=', fill(v)]];
    case '>':
      return [['>=', next]];
    case '<':
      return [['<', fill(v)]];
    case '<=':
      return v[2] !== null ? [['<=', v]] : [['<', next]];
    case '~':
    case '~>':
      return [['>=', fill(v)], ['<', v[1] === null ? [v[0] + 1, 0, 0] : [v[0], v[1] + 1, 0]]];
    case '^': {
      // Up to the next change of the first part that is not zero.
      let top;
      if (v[0] > 0 || v[1] === null) top = [v[0] + 1, 0, 0];
      else if (v[1] > 0 || v[2] === null) top = [0, v[1] + 1, 0];
      else top = [0, 0, v[2] + 1];
      return [['>=', fill(v)], ['<', top]];
    }
  }
  throw new Error(`"${token}" is not a version range this check reads`);
}

// Whether a version (as process.version gives it) is in an npm range: comparators, x-ranges, ^, ~,
// hyphen ranges and || alternatives.
export function satisfies(version, range) {
  const v = parsePartial(version.trim());
  if (!v || v.includes(null)) throw new Error(`"${version}" is not a version`);
  return range.split('||').some((set) => {
    set = set.trim().replace(/(<=|>=|<|>|=|\^|~>?)\s+/g, '$1');
    let all = [];
    const hyphen = /^(\S+)\s+-\s+(\S+)$/.exec(set);
    if (hyphen) {
      const lo = parsePartial(hyphen[1]);
      const hi = parsePartial(hyphen[2]);
      if (!lo || !hi) throw new Error(`"${set}" is not a version range this check reads`);
      all.push(['>=', fill(lo)]);
      if (hi[0] !== null) all.push(hi[2] !== null ? ['<=', hi] : ['<', after(hi)]);
    } else {
      for (const token of set.split(/\s+/).filter(Boolean)) all = all.concat(bounds(token));
    }
    return all.every(([op, b]) => {
      const c = compare(v, b);
      return { '=': c === 0, '>=': c >= 0, '<': c < 0, '<=': c <= 0 }[op];
    });
  });
}

// The packages of a lockfile (npm's versions 2 and 3) that refuse a version: their names, versions and
// ranges.
export function refusing(lock, version) {
  const out = [];
  for (const [where, p] of Object.entries(lock.packages || {})) {
    const range = p.engines && (typeof p.engines === 'object' ? p.engines.node : null);
    if (!range || satisfies(version, range)) continue;
    out.push({ name: where.replace(/^.*node_modules\//, '') || lock.name, version: p.version || '', range });
  }
  return out;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const file = process.argv[2] || path.join(here, 'package-lock.json');
  const lock = JSON.parse(fs.readFileSync(file, 'utf8'));
  if (!lock.packages) {
    console.error(`node-engines: ${file} has no "packages" (a lockfile from npm 7 or later is needed)`);
    process.exit(2);
  }
  let bad;
  try {
    bad = refusing(lock, process.version);
  } catch (e) {
    console.error(`node-engines: ${file}: ${e.message}`);
    process.exit(2);
  }
  if (bad.length) {
    console.error(`Node.js ${process.version} (${process.execPath}) is refused by the browser test's packages:`);
    for (const b of bad) console.error(`  ${b.name} ${b.version} needs node ${b.range}`);
    console.error(`Install a Node.js they accept, or pin releases that accept this one in ${path.dirname(file)}.`);
    process.exit(1);
  }
  const count = Object.keys(lock.packages).filter((k) => k).length;
  console.log(`Node.js ${process.version} suits the browser test's ${count} package(s)`);
}
