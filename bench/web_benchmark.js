// The playground's run against the native gatesim, side by side:
//   node bench/web_benchmark.js BUILD PAGE_DIR [RUNS]
// makes the 10,000-gate DAG and the 64x64 multiplier with
// BUILD/bench/make_workload, then times the native BUILD/gatesim (the whole
// program: reading, simulating, printing), the WebAssembly build in Node
// (the library call) and the page opened from PAGE_DIR/index.html in
// headless Chromium (window.gatesim.run, worker messages included), the
// median of RUNS runs each (5 by default), and checks that all three print
// the same bytes. Needs playwright-core (npm ci in tests/browser) and Chromium.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { pathToFileURL } = require('url');
const { findBrowser, launch } = require('../tests/browser/browser');
const GatesimEngine = require('../web/engine.js');

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

async function main() {
  const [buildArg, pageArg, runsArg = '5'] = process.argv.slice(2);
  if (!pageArg) {
    console.error('usage: node bench/web_benchmark.js BUILD PAGE_DIR [RUNS]');
    process.exit(2);
  }
  const build = path.resolve(buildArg);
  const runs = Number(runsArg);
  const found = findBrowser();
  if (found.skip) throw new Error(found.skip);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gatesim-web-bench-'));
  const workloads = [['dag10k', ['dag', 10000, 0, 1]], ['mul64', ['multiplier', 64, 1]]];
  const engine = GatesimEngine.wrap(await require(path.join(build, 'wasm', 'gatesim.js'))());
  const browser = await launch(found);
  const page = await browser.newPage();
  await page.goto(pathToFileURL(path.resolve(pageArg, 'index.html')).href);
  await page.evaluate(() => window.gatesim.ready);
  console.log('| workload | gates | native s | WebAssembly in Node s | page s | page / native | same output |');
  console.log('|---|---:|---:|---:|---:|---:|---|');
  try {
    for (const [name, [family, ...params]] of workloads) {
      const base = path.join(work, name);
      const made = spawnSync(path.join(build, 'bench', 'make_workload'), [family, base, ...params.map(String)]);
      if (made.status !== 0) throw new Error(`make_workload failed for ${name}`);
      const circuit = fs.readFileSync(base + '.txt');
      const stimulus = fs.readFileSync(base + '_v.txt');
      const gates = circuit.toString().split('\n').filter((l) => /^(AND|OR|XOR|NAND|NOR|XNOR|NOT)\b/.test(l)).length;
      const args = [`-f${name}`];
      const nativeTimes = [];
      const nodeTimes = [];
      const pageTimes = [];
      let nativeOut = null;
      let nodeOut = null;
      let pageOut = null;
      for (let r = 0; r < runs; ++r) {
        let t = process.hrtime.bigint();
        const n = spawnSync(path.join(build, 'gatesim'), args, { cwd: work, maxBuffer: 1 << 30 });
        nativeTimes.push(Number(process.hrtime.bigint() - t) / 1e9);
        nativeOut = n.stdout;
        t = process.hrtime.bigint();
        nodeOut = Buffer.from(engine.run(circuit, stimulus, args).stdout);
        nodeTimes.push(Number(process.hrtime.bigint() - t) / 1e9);
        const p = await page.evaluate(async ([c, s, a]) => {
          const bytes = (text) => Uint8Array.from(atob(text), (ch) => ch.charCodeAt(0));
          const circuitBytes = bytes(c);
          const stimulusBytes = bytes(s);
          const start = performance.now();
          const result = await window.gatesim.run(circuitBytes, stimulusBytes, a);
          return { seconds: (performance.now() - start) / 1000, stdout: result.stdout };
        }, [circuit.toString('base64'), stimulus.toString('base64'), args]);
        pageTimes.push(p.seconds);
        pageOut = p.stdout;
      }
      const same = nativeOut.equals(nodeOut) && nativeOut.toString() === pageOut;
      const [a, b, c] = [median(nativeTimes), median(nodeTimes), median(pageTimes)];
      console.log(`| ${name} | ${gates} | ${a.toFixed(3)} | ${b.toFixed(3)} | ${c.toFixed(3)} | ` +
                  `${(c / a).toFixed(2)}x | ${same ? 'yes' : 'NO'} |`);
    }
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e.message || e); process.exit(1); });
