// The cases that the playground is checked on, each with the native gatesim's
// answer: every golden case that runs gatesim itself (tests/golden, those
// without a `program` file), the shipped examples, and generated cases
// (tests/compare/make_cases). A case is {name, args, stdin, files}: the
// folder's files by name, as bytes.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const ROOT = path.resolve(__dirname, '..', '..');
// The files of a golden case folder that describe the case, not its folder.
const CASE_META = new Set(['args', 'stdin', 'stdout', 'stderr', 'status', 'make.sh', 'files']);

function argsOf(dir) {
  const text = fs.readFileSync(path.join(dir, 'args'), 'latin1');
  const lines = text.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  return lines;
}

function filesOf(dir) {
  const files = {};
  for (const name of fs.readdirSync(dir)) {
    const file = path.join(dir, name);
    if (CASE_META.has(name) || !fs.statSync(file).isFile()) continue;
    files[name] = fs.readFileSync(file);
  }
  return files;
}

// A golden case folder, with its make.sh run in a copy when it has one.
function goldenCase(dir, scratch) {
  let runDir = dir;
  if (fs.existsSync(path.join(dir, 'make.sh'))) {
    runDir = path.join(scratch, path.basename(dir));
    fs.cpSync(dir, runDir, { recursive: true });
    const made = spawnSync('bash', ['make.sh'], { cwd: runDir, stdio: 'inherit' });
    if (made.status !== 0) throw new Error(`${dir}/make.sh failed`);
  }
  const stdinFile = path.join(dir, 'stdin');
  return {
    name: `golden/${path.basename(dir)}`,
    dir: runDir,
    args: argsOf(dir),
    stdin: fs.existsSync(stdinFile) ? fs.readFileSync(stdinFile) : Buffer.alloc(0),
    files: filesOf(runDir),
  };
}

function goldenCases(scratch) {
  const golden = path.join(ROOT, 'tests', 'golden');
  return fs.readdirSync(golden).sort()
    .map((name) => path.join(golden, name))
    .filter((dir) => fs.existsSync(path.join(dir, 'args')) && !fs.existsSync(path.join(dir, 'program')))
    .map((dir) => goldenCase(dir, scratch));
}

// Every example, plain, with print flags and modes, and behind an argument
// whose second byte is not "f" although its second character is.
function exampleCases() {
  const dir = path.join(ROOT, 'examples');
  const cases = [];
  for (const name of fs.readdirSync(dir).sort()) {
    if (!name.endsWith('_v.txt')) continue;
    const base = name.slice(0, -'_v.txt'.length);
    for (const args of [[`-f${base}`], [`-f${base}`, '-p15'], [`-f${base}`, '-m1', '-p7'],
                        [`-f${base}`, '\u00e9fx']]) {
      cases.push({ name: `examples/${base} ${args.slice(1).join(' ')}`.trim(), dir, args,
                   stdin: Buffer.alloc(0), files: filesOf(dir) });
    }
  }
  return cases;
}

// COUNT cases of make_cases with SEED, written under scratch.
function generatedCases(makeCases, count, seed, scratch) {
  const dir = path.join(scratch, 'generated');
  const made = spawnSync(makeCases, [dir, String(count), String(seed)], { stdio: 'inherit' });
  if (made.status !== 0) throw new Error(`${makeCases} failed`);
  return fs.readdirSync(dir).sort().map((name) => {
    const caseDir = path.join(dir, name);
    return { name: `generated/${seed}/${name}`, dir: caseDir, args: argsOf(caseDir),
             stdin: Buffer.alloc(0), files: filesOf(caseDir) };
  });
}

// The native program's answer: {status, stdout, stderr} as bytes, run in
// the case's folder with "gatesim" as its name, as the golden runner does.
function runNative(binary, c) {
  const r = spawnSync(binary, c.args, { cwd: c.dir, input: c.stdin, argv0: 'gatesim',
                                        maxBuffer: 1 << 30 });
  if (r.error) throw r.error;
  if (r.status === null) throw new Error(`${c.name}: native gatesim ended by ${r.signal}`);
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

// The first difference between two results, or null: "stdout differs at
// byte 12 (line 3)".
function difference(want, got) {
  if (want.status !== got.status) return `status ${got.status}, native ${want.status}`;
  for (const stream of ['stdout', 'stderr']) {
    const a = Buffer.from(want[stream]);
    const b = Buffer.from(got[stream]);
    if (a.equals(b)) continue;
    let i = 0;
    while (i < a.length && i < b.length && a[i] === b[i]) ++i;
    const line = a.subarray(0, i).toString('latin1').split('\n').length;
    return `${stream} differs at byte ${i} (line ${line}): native ${JSON.stringify(
      a.subarray(i, i + 40).toString('latin1'))}, page ${JSON.stringify(b.subarray(i, i + 40).toString('latin1'))}`;
  }
  return null;
}

function scratchDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'gatesim-web-'));
}

module.exports = { ROOT, goldenCases, exampleCases, generatedCases, runNative, difference, scratchDir };
