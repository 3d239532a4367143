// Runs replay across builds: the same seeds and input scripts through the desktop build and through
// the browser build's headless game under Node, whose traces must be byte-identical. Prints the first
// difference when they are not.
//   node trace-identity.mjs DESKTOP_SNOWLINE [BUILD_DIR]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const desktop = process.argv[2];
const buildDir = path.resolve(process.argv[3] || path.join(root, 'build-web'));
const web = path.join(buildDir, 'snowline-headless.js');
if (!desktop || !fs.existsSync(desktop)) {
  console.error('usage: node trace-identity.mjs DESKTOP_SNOWLINE [BUILD_DIR]');
  process.exit(2);
}
if (!fs.existsSync(web)) {
  console.error(`${web} is missing; run scripts/build-web --headless`);
  process.exit(2);
}

// Each case: a seed, and the options of the run (a bot that crashes and replays, a scripted player).
// A skier tumbling after a crash is a free body whose rotation the physics library integrates with
// sinf/cosf; the desktop build brings the browser's C library's own trig so both round alike, and seed
// 7's bot tumbles from frame 3326 on, where a last-bit difference in those functions shows in the pose.
const cases = [
  { name: 'bot, poses', args: ['--seed', '11', '--autopilot', '--seconds', '150', '--trace-pose'] },
  { name: 'scripted player', args: ['--seed', '3', '--input', path.join(here, 'runs', 'carve.input'), '--seconds', '32', '--trace-pose'] },
  { name: 'bot, tumbling', args: ['--seed', '7', '--autopilot', '--seconds', '300', '--trace-pose'] },
];

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'snowline-trace-'));
let failed = 0;
try {
  for (const [i, c] of cases.entries()) {
    const traces = {};
    for (const [who, cmd, pre] of [
      ['desktop', desktop, []],
      ['browser', process.execPath, [web]],
    ]) {
      const dir = path.join(work, `${i}-${who}`);
      const trace = path.join(work, `${i}-${who}.jsonl`);
      // Both read the same data folder: the repository's assets.
      execFileSync(cmd, [...pre, '--headless', ...c.args, '--data-dir', dir, '--trace', trace], {
        stdio: ['ignore', 'ignore', 'inherit'],
        env: { ...process.env, SNOWLINE_ASSETS: path.join(root, 'assets') },
      });
      traces[who] = fs.readFileSync(trace, 'utf8').split('\n');
    }
    const a = traces.desktop;
    const b = traces.browser;
    let n = 0;
    while (n < a.length && n < b.length && a[n] === b[n]) n++;
    if (n === a.length && n === b.length) {
      console.log(`ok   ${c.name}: ${a.length - 1} trace lines identical`);
    } else {
      failed++;
      console.log(`FAIL ${c.name}: the traces part at line ${n + 1}\n  desktop: ${a[n]}\n  browser: ${b[n]}`);
    }
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
