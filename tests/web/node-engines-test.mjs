// The Node.js version check's reading of npm's engine ranges, against cases with known answers.
//   node node-engines-test.mjs
import { refusing, satisfies } from './node-engines.mjs';

const cases = [
  // [version, range, accepted]
  ['v18.20.4', '>=18', true],
  ['v18.20.4', '>=20', false],
  ['v18.20.4', '>=14.17.0', true],
  ['v18.20.4', '>= 16 < 19', true],
  ['v19.0.0', '>= 16 < 19', false],
  ['v18.1.0', '>18', false], // every 18.x is at most 18
  ['v19.0.0', '>18', true],
  ['v18.9.9', '<=18', true],
  ['v18.0.0', '<18', false],
  ['v20.20.2', '^20.17.0 || >=22.9.0', true],
  ['v20.5.0', '^20.17.0 || >=22.9.0', false],
  ['v21.0.0', '^20.17.0 || >=22.9.0', false],
  ['v22.9.0', '^20.17.0 || >=22.9.0', true],
  ['v0.2.5', '^0.2.3', true],
  ['v0.3.0', '^0.2.3', false],
  ['v0.0.4', '^0.0.3', false],
  ['v18.4.9', '~18.4', true],
  ['v18.5.0', '~18.4', false],
  ['v18.2.0', '18', true],
  ['v19.0.0', '18.x', false],
  ['v16.3.0', '14 - 16', true],
  ['v17.0.0', '14 - 16', false],
  ['v16.9.0', '14 - 16.8', false],
  ['v10.0.0', '*', true],
  ['v10.0.0', '', true],
];

let failed = 0;
for (const [version, range, want] of cases) {
  const got = satisfies(version, range);
  if (got !== want) {
    failed++;
    console.log(`FAIL ${version} against "${range}": ${got ? 'accepted' : 'refused'}, should be ${want ? 'accepted' : 'refused'}`);
  }
}

// Every package of a lockfile counts, nested ones too, and those without a range accept any version.
const lock = {
  name: 'x',
  packages: {
    '': { name: 'x' },
    'node_modules/a': { version: '1.0.0', engines: { node: '>=18' } },
    'node_modules/a/node_modules/b': { version: '2.0.0', engines: { node: '>=20' } },
    'node_modules/c': { version: '3.0.0' },
  },
};
const bad = refusing(lock, 'v18.20.4');
if (bad.length !== 1 || bad[0].name !== 'b' || bad[0].range !== '>=20') {
  failed++;
  console.log(`FAIL the lockfile's refusers on 18.20.4: ${JSON.stringify(bad)}`);
}
if (refusing(lock, 'v20.0.0').length !== 0) {
  failed++;
  console.log('FAIL the lockfile refuses 20.0.0');
}
// A range it cannot read is an error, not a pass.
let threw = false;
try {
  satisfies('v18.0.0', '>=eighteen');
} catch {
  threw = true;
}
if (!threw) {
  failed++;
  console.log('FAIL an unreadable range passed');
}

console.log(failed ? `${failed} version check case(s) failed` : `ok   the version check reads ${cases.length} ranges right`);
process.exit(failed ? 1 : 0);
