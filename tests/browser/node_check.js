// The WebAssembly build in Node against the native gatesim, byte for byte:
//   node node_check.js NATIVE_GATESIM GATESIM_JS MAKE_CASES [COUNT] [SEED]
// runs every case of cases.js through both and names each case that differs.
'use strict';
const fs = require('fs');
const path = require('path');
const cases = require('./cases');
const GatesimEngine = require(path.join(cases.ROOT, 'web', 'engine.js'));

async function main() {
  const [nativeArg, moduleFile, makeCases, count = '300', seed = '1'] = process.argv.slice(2);
  const native = path.resolve(nativeArg || '.');
  if (!makeCases) {
    console.error('usage: node node_check.js NATIVE_GATESIM GATESIM_JS MAKE_CASES [COUNT] [SEED]');
    process.exit(2);
  }
  const engine = GatesimEngine.wrap(await require(path.resolve(moduleFile))());
  const scratch = cases.scratchDir();
  try {
    const all = [...cases.goldenCases(scratch), ...cases.exampleCases(),
                 ...cases.generatedCases(makeCases, Number(count), Number(seed), scratch)];
    let failed = 0;
    for (const c of all) {
      const want = cases.runNative(native, c);
      const got = engine.runFiles(c.args, c.files, c.stdin);
      const diff = cases.difference(want, got);
      if (diff) {
        ++failed;
        console.log(`FAIL ${c.name} (${c.args.join(' ')}): ${diff}`);
      }
    }
    console.log(`${all.length} cases: ${all.length - failed} the same as the native gatesim, ${failed} differ`);
    process.exitCode = failed ? 1 : 0;
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
