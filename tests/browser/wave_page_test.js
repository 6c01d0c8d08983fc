// node wave_page_test.js BUILD_DIR [--screenshots FOLDER] [--generated COUNT]
//
// Opens the pages of gatesim-html in headless Chromium and checks them
// against gatesim itself, for the examples, golden circuits, generated
// circuits (tests/crosscheck/make_circuits.cpp) and hostile names:
//  - the rows are the rows of gatesim's trace with -p2, in order, and the
//    value the page shows at the cursor, for every row and every time unit,
//    is the trace's character there (valueAt agrees);
//  - the glitch marks are at the entries of gatesim's raw history (-p10)
//    that hold several values, and valuesIn lists them ending on the value;
//    the canvas's pixels show them there, and nowhere else in their rows;
//  - no error reaches the console, no dialog opens and no script runs
//    beyond the page's own three;
//  - the schematic has one node per gate (gatesim-dot's count), and a click
//    on a wire highlights its row;
//  - a stopped run shows its message and gatesim-html exits with 1;
//  - a bus of 150,000 bits opens (no spread of its bits into a call);
//  - the timing violations of an imported counter clocked too fast: the
//    page lists what gatesim-html wrote on standard error, and marks them
//    in red in the pixels of the clock and Q rows (none elsewhere in those
//    rows); each flip-flop is one box of the schematic, a click on which
//    marks its wires' rows; a cell whose name is markup stays text; the
//    drawing fits a laptop's screen (1400 x 900 px at the page's zoom).
// With --screenshots, writes the README's pictures into FOLDER. Prints
// "skipped: ..." and exits 0 when playwright-core or Chromium is missing.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync, spawnSync } = require('child_process');
const { findBrowser, launch, skipTest } = require('./browser.js');

const args = process.argv.slice(2);
if (args.length < 1) {
  console.error('usage: node wave_page_test.js BUILD_DIR [--screenshots FOLDER] [--generated COUNT]');
  process.exit(2);
}
const build = path.resolve(args[0]);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const screenshots = option('--screenshots', null);
const generatedCount = Number(option('--generated', '24'));
const root = path.resolve(__dirname, '..', '..');

const found = findBrowser();
if (found.skip) skipTest(found.skip);

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'wave_page.'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

// Runs one of our programs; a crash or an unexpected status is a failure.
function run(program, argv, cwd, allowed = [0]) {
  const result = spawnSync(path.join(build, program), argv, { cwd, encoding: 'latin1' });
  if (result.error) throw new Error(`${program} ${argv.join(' ')}: ${result.error.message}`);
  if (!allowed.includes(result.status)) {
    throw new Error(`${program} ${argv.join(' ')} in ${cwd} exited with ${result.status}: ${result.stderr}`);
  }
  return result;
}

// The trace report's rows: [label, characters] from `gatesim -p2`.
function traceRows(stdout) {
  const rows = [];
  const raw = stdout.indexOf('Raw history data:');
  for (const line of (raw >= 0 ? stdout.slice(0, raw) : stdout).split('\n')) {
    const m = /^ *(\S+): (.*)$/.exec(line);
    if (m && /^[-_x]*$/.test(m[2])) rows.push([m[1], m[2]]);
  }
  return rows;
}

// Raw history entries that hold several values, by wire: "N: t/c, ...".
const GLITCH_CHARS = ',;.w:^~M*Xvm';
function rawGlitches(stdout) {
  const byWire = new Map();
  const start = stdout.indexOf('Raw history data:');
  for (const line of stdout.slice(start).split('\n').slice(1)) {
    const m = /^ *(\d+): (.*)$/.exec(line);
    if (!m || m[2] === 'NULL') continue;
    const times = [];
    for (const entry of m[2].split(', ')) {
      const [t, c] = [entry.slice(0, entry.indexOf('/')), entry.slice(entry.indexOf('/') + 1)];
      if (c.length === 1 && GLITCH_CHARS.includes(c)) times.push(Number(t));
    }
    byWire.set(Number(m[1]), times);
  }
  return byWire;
}

// Copies a case into a folder of its own and makes its page.
function prepare(name, dir, base, extra = {}) {
  const caseDir = path.join(work, name.replace(/[^A-Za-z0-9_.-]/g, '_'));
  fs.mkdirSync(caseDir, { recursive: true });
  for (const file of [base + '.txt', base + '_v.txt']) {
    fs.copyFileSync(path.join(dir, file), path.join(caseDir, file));
  }
  const trace = run('gatesim', ['-f' + base, '-p10'], caseDir, [0, 1]);
  const html = run('gatesim-html', ['--internal', base], caseDir, [0, 1]);
  if (html.status !== trace.status) {
    throw new Error(`${name}: gatesim-html exited with ${html.status}, gatesim with ${trace.status}`);
  }
  const dot = run('gatesim-dot', ['-o', '-', base], caseDir);
  const gates = (dot.stdout.match(/^ {2}g\d+ \[/gm) || []).length;
  return { name, caseDir, base, trace: traceRows(trace.stdout), glitches: rawGlitches(trace.stdout),
           stopped: trace.status === 1, gates, ...extra };
}

function cases() {
  const list = [];
  for (const file of fs.readdirSync(path.join(root, 'examples')).sort()) {
    if (file.endsWith('_v.txt')) {
      const base = file.slice(0, -'_v.txt'.length);
      list.push(prepare('example ' + base, path.join(root, 'examples'), base));
    }
  }
  for (const golden of ['circuit_full_adder', 'circuit_nand_latch', 'report_three_values',
                        'report_trace_codes', 'report_wire_gaps', 'sim_zero_delay_ring',
                        'html_glitches_buses_internal', 'vcd_save_file', 'html_script_in_name',
                        'report_no_names', 'report_control_bytes_escaped', 'sim_runaway_delayed_loop',
                        'reader_circuit_empty']) {
    list.push(prepare('golden ' + golden, path.join(root, 'tests', 'golden', golden), 't'));
  }
  // Generated circuits, from the cross-check's generator.
  const generator = path.join(work, 'make_circuits');
  execFileSync('c++', ['-std=c++20', '-O1', '-o', generator,
                       path.join(root, 'tests', 'crosscheck', 'make_circuits.cpp')]);
  const folder = path.join(work, 'generated');
  fs.mkdirSync(folder);
  const made = execFileSync(generator, [folder, String(generatedCount), '7'], { encoding: 'utf8' });
  for (const line of made.trim().split('\n')) {
    const base = line.split(' ')[1];
    list.push(prepare('generated ' + base, folder, base));
  }
  return list;
}

async function check(browser, c) {
  const problems = [];
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console error: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('dialog', (d) => { problems.push('a dialog opened: ' + d.message()); d.dismiss(); });
  page.on('request', (r) => { if (!r.url().startsWith('file:')) problems.push('a request: ' + r.url()); });
  await page.goto('file://' + path.join(c.caseDir, c.base + '.html'));
  await page.waitForFunction(() => window.gatesimWave !== undefined, null, { timeout: 10000 });
  const result = await page.evaluate(() => {
    const view = window.gatesimWave;
    const names = view.names();
    const end = view.end();
    const shown = [];
    for (let t = 0; t <= end; ++t) {
      view.setCursor(t);
      const at = view.shownValues();
      shown.push(names.map((n, i) => {
        const v = view.valueAt(n, t);
        return at[i][1] === v ? v : '?' + at[i][1] + '/' + v;
      }).join(''));
    }
    const data = JSON.parse(document.getElementById('gatesim-data').textContent);
    const glitches = data.rows.map((r) => [r.wire, view.glitches(r.name), r.name]);
    const valuesOk = data.rows.every((r) => view.glitches(r.name).every((t) => {
      const values = view.valuesIn(r.name, t);
      return values.length >= 2 && values[values.length - 1] === view.valueAt(r.name, t);
    }));
    return {
      names, end, shown, glitches, valuesOk,
      scripts: document.scripts.length,
      title: document.title,
      stop: document.querySelector('.gw-stop').textContent,
      gateNodes: document.querySelectorAll('.gw-schematic .gw-gate').length,
      schematicNote: (document.querySelector('.gw-schematic .gw-note') || {}).textContent || '',
      circuit: data.circuit,
    };
  });
  // Rows and values.
  if (result.names.length !== c.trace.length) {
    problems.push(`${result.names.length} rows, the trace has ${c.trace.length}`);
  } else {
    c.trace.forEach(([label, chars], i) => {
      const name = result.names[i];
      if (!name.includes('\\x') && Buffer.from(name, 'utf8').toString('latin1') !== label) {
        problems.push(`row ${i} is ${JSON.stringify(name)}, the trace's is ${JSON.stringify(label)}`);
      }
      if (chars.length !== result.end + 1) problems.push(`the trace of ${label} has ${chars.length} units, the page ${result.end + 1}`);
      for (let t = 0; t < chars.length; ++t) {
        const want = { _: '0', '-': '1', x: 'x' }[chars[t]];
        const got = result.shown[t] === undefined ? '' : result.shown[t][i];
        if (got !== want) {
          problems.push(`${label} at ${t}: the page shows ${got}, the trace ${want}`);
          break;
        }
      }
    });
  }
  // Glitch marks.
  for (const [wire, times, name] of result.glitches) {
    const want = (c.glitches.get(wire) || []).filter((t) => t <= result.end);
    if (JSON.stringify(times) !== JSON.stringify(want)) {
      problems.push(`glitches of ${name}: the page has ${times}, the raw history ${want}`);
    }
  }
  if (!result.valuesOk) problems.push('valuesIn of a glitch does not end on valueAt');
  // The marks as drawn: orange pixels at the top of each glitch's unit (up
  // to five a row, in the rows on screen), none at the top of a unit without.
  const marks = await page.evaluate(async () => {
    const view = window.gatesimWave;
    const canvas = document.querySelector('.gw-canvas');
    const box = canvas.getBoundingClientRect();
    const ratio = canvas.width / box.width;
    const pixels = canvas.getContext('2d');
    // The cursor (drawn over its unit) at 0, and a frame drawn since.
    view.setCursor(0);
    view.fit();
    for (let k = 0; k < 2; ++k) await new Promise((resolve) => requestAnimationFrame(resolve));
    // Orange pixels in the band at the top of unit t of a row.
    const orangeAt = (name, t) => {
      const p = view.pointAt(name, t);
      if (!p || p.y - 11 < box.top + 26 || p.y + 11 > box.bottom) return null;
      const x = Math.round((p.x - box.left - 2) * ratio), y = Math.round((p.y - 10 - box.top) * ratio);
      const data = pixels.getImageData(x, y, Math.round(4 * ratio), Math.round(5 * ratio)).data;
      let count = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] > 180 && data[i + 1] > 90 && data[i + 1] < 160 && data[i + 2] < 80) ++count;
      }
      return count;
    };
    const found = [];
    for (const name of view.names()) {
      const glitches = view.glitches(name);
      for (const t of glitches.slice(0, 5)) {
        const count = orangeAt(name, t);
        if (count !== null) found.push([name, t, true, count]);
      }
      const plain = [...Array(view.end() + 1).keys()].find((t) => !glitches.some((g) => Math.abs(g - t) <= 1));
      if (glitches.length > 0 && plain !== undefined) {
        const count = orangeAt(name, plain);
        if (count !== null) found.push([name, plain, false, count]);
      }
    }
    return found;
  });
  for (const [name, t, glitch, count] of marks) {
    if (glitch && count === 0) problems.push(`no glitch mark drawn on ${name} at ${t}`);
    if (!glitch && count > 0) problems.push(`a glitch mark drawn on ${name} at ${t}, which has none`);
  }
  c.marksSeen = marks.filter((m) => m[2]).length;
  if (result.scripts !== 3) problems.push(`${result.scripts} script elements, not 3`);
  if (result.title !== result.circuit + ': waveforms') problems.push('title: ' + result.title);
  if (c.stopped !== (result.stop !== '')) problems.push(`stopped ${c.stopped}, the page's message: "${result.stop}"`);
  // The schematic: one node per gate, and a click on a wire marks its row.
  if (result.gateNodes !== c.gates) {
    problems.push(`${result.gateNodes} gate nodes in the schematic, ${c.gates} gates (${result.schematicNote})`);
  }
  if (result.gateNodes > 0) {
    await page.locator('.gw-edge').first().dispatchEvent('click');
    const marked = await page.evaluate(() => [window.gatesimWave.highlighted(),
      document.querySelectorAll('.gw-edge.gw-selected').length]);
    if (marked[1] === 0) problems.push('a click on a wire marked no wire');
    // And the reverse: marking a row marks its wire's edges.
    const reverse = await page.evaluate(() => {
      const data = JSON.parse(document.getElementById('gatesim-data').textContent);
      const wired = data.rows.find((r) => data.schematic.edges.some((e) => e.wire === r.wire));
      if (!wired) return true;
      window.gatesimWave.highlight(wired.name);
      const selected = [...document.querySelectorAll('.gw-edge.gw-selected')];
      return selected.length === data.schematic.edges.filter((e) => e.wire === wired.wire).length;
    });
    if (!reverse) problems.push("marking a row did not mark exactly its wire's edges");
  }
  await page.close();
  return problems;
}

async function takeScreenshots(browser, list) {
  const shots = [
    ['example half_adder', 'page_half_adder.png', null],
    ['example glitchy_mux', 'page_glitchy_mux.png', (v) => { v.setCursor(12); v.highlight('y'); }],
    ['example gray_counter', 'page_gray_counter.png', (v) => { v.highlight('gray[1]'); v.setCursor(20); }],
  ];
  for (const [name, file, act] of shots) {
    const c = list.find((x) => x.name === name);
    if (!c) throw new Error('no case ' + name);
    const page = await browser.newPage({ viewport: { width: 1000, height: 620 } });
    await page.goto('file://' + path.join(c.caseDir, c.base + '.html'));
    await page.waitForFunction(() => window.gatesimWave !== undefined);
    if (act) await page.evaluate(`(${act.toString()})(window.gatesimWave)`);
    if (name.includes('glitchy')) {
      // Hover the glitch, so that its values show.
      const point = await page.evaluate(() => window.gatesimWave.pointAt('y', 12));
      await page.mouse.move(point.x, point.y);
    }
    await page.waitForTimeout(200);
    await page.screenshot({ path: path.join(screenshots, file), fullPage: true });
    await page.close();
  }
}

// A page whose one bus has 150,000 bits: q[0] .. q[149999], all low at 0
// and q[7] going high at 5. The page opens without an error and shows the bus.
async function checkDeepBus(browser) {
  const bits = 150000;
  const dir = path.join(work, 'deep_bus');
  fs.mkdirSync(dir);
  const lines = ['CIRCUIT deep'];
  for (let i = 0; i < bits; ++i) lines.push(`INPUT q[${i}] ${i + 1}`);
  lines.push(`OUTPUT y ${bits + 1}`, `NOT 1 1 ${bits + 1}`);
  fs.writeFileSync(path.join(dir, 't.txt'), lines.join('\n') + '\n');
  const stimulus = ['S deep'];
  for (let i = 0; i < bits; ++i) stimulus.push(`INPUT q[${i}] 0 0`);
  stimulus.push('INPUT q[7] 5 1');
  fs.writeFileSync(path.join(dir, 't_v.txt'), stimulus.join('\n') + '\n');
  run('gatesim-html', ['--no-schematic', 't'], dir);
  const problems = [];
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  await page.goto('file://' + path.join(dir, 't.html'));
  await page.waitForFunction(() => window.gatesimWave !== undefined || document.readyState === 'complete',
                             null, { timeout: 60000 });
  const seen = await page.evaluate(() => {
    const view = window.gatesimWave;
    if (!view) return null;
    const bus = view.buses()[0];
    const at = (t) => view.valueAt('q', t);
    return { buses: view.buses().length, width: bus ? bus.bits.length : 0, before: at(4), after: at(5) };
  });
  await page.close();
  if (!seen) return problems.concat('the page made no view');
  const zeros = '0'.repeat(bits / 4);
  if (seen.buses !== 1 || seen.width !== bits) problems.push(`buses ${seen.buses}, width ${seen.width}`);
  if (seen.before !== zeros || seen.after !== zeros.slice(2) + '80') {
    problems.push(`q reads ${seen.before.slice(-4)} / ${seen.after.slice(-4)} at its end`);
  }
  return problems;
}

// The imported 4-bit counter at period 8 (the golden case of its timing
// violations), one cell renamed to markup.
async function checkTiming(browser) {
  const dir = path.join(work, 'timing');
  fs.mkdirSync(dir);
  const golden = path.join(root, 'tests', 'golden', 'check_timing_violations');
  for (const file of ['t.txt', 't_v.txt']) fs.copyFileSync(path.join(golden, file), path.join(dir, file));
  const hostile = '<img/src=x/onerror=alert(1)>';
  fs.writeFileSync(path.join(dir, 't.cells'), fs.readFileSync(path.join(golden, 't.cells'), 'utf8')
    .replace(/^q\[3\] /m, hostile + ' '));
  const html = run('gatesim-html', ['t'], dir);
  const lines = html.stderr.split('\n').filter((l) => l.startsWith('t.txt: timing violation: '))
    .map((l) => l.slice('t.txt: timing violation: '.length));
  const total = Number((/t\.txt: (\d+) timing violations, the first 20 shown/.exec(html.stderr) || [])[1]);
  const problems = [];
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('dialog', (d) => { problems.push('a dialog opened: ' + d.message()); d.dismiss(); });
  await page.goto('file://' + path.join(dir, 't.html'));
  await page.waitForFunction(() => window.gatesimWave !== undefined, null, { timeout: 10000 });
  const seen = await page.evaluate(async () => {
    const view = window.gatesimWave;
    view.fit();
    for (let k = 0; k < 2; ++k) await new Promise((resolve) => requestAnimationFrame(resolve));
    const canvas = document.querySelector('.gw-canvas');
    const box = canvas.getBoundingClientRect();
    const ratio = canvas.width / box.width;
    const pixels = canvas.getContext('2d');
    // Red pixels in the band at the bottom of unit t of a row.
    const redAt = (name, t) => {
      const p = view.pointAt(name, t);
      const x = Math.round((p.x - box.left - 1) * ratio), y = Math.round((p.y + 7 - box.top) * ratio);
      const data = pixels.getImageData(x, y, Math.max(1, Math.round(2 * ratio)), Math.round(3 * ratio)).data;
      let count = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] > 180 && data[i + 1] < 60 && data[i + 2] < 70) ++count;
      return count;
    };
    const rows = {};
    for (const name of ['clk', 'q', 'reset']) {
      const marks = view.timingMarks(name);
      const marked = (t) => marks.some(([from, to]) => from - 1 <= t && t <= to + 1);
      const plain = [...Array(view.end() + 1).keys()].filter((t) => !marked(t)).slice(0, 5);
      rows[name] = { marks: marks.length, at: marks.slice(0, 8).map(([, to]) => redAt(name, to)),
                     plain: plain.map((t) => [t, redAt(name, t)]) };
    }
    const cell = view.cells().find((c) => c.name === 'q[0]');
    document.querySelector('.gw-schematic [data-node="' + cell.id + '"]')
      .dispatchEvent(new MouseEvent('click', { bubbles: true }));
    const svgBox = document.querySelector('.gw-svg');
    return {
      timing: view.timing(), rows,
      listed: [...document.querySelectorAll('.gw-timing-item')].map((li) => li.textContent),
      head: document.querySelector('.gw-timing-head').textContent,
      cells: view.cells().map((c) => c.name),
      cellText: [...document.querySelectorAll('.gw-cell .gw-cell-name')].map((t) => t.textContent),
      images: document.querySelectorAll('img').length,
      highlighted: view.highlightedRows(),
      gates: document.querySelectorAll('.gw-schematic .gw-gate').length,
      size: [Number(svgBox.getAttribute('width')), Number(svgBox.getAttribute('height'))],
    };
  });
  await page.close();
  if (seen.timing.count !== total || total !== 26) problems.push(`the page counts ${seen.timing.count}, standard error ${total}`);
  if (JSON.stringify(seen.listed) !== JSON.stringify(lines)) {
    problems.push(`the list is ${JSON.stringify(seen.listed.slice(0, 2))}..., standard error ${JSON.stringify(lines.slice(0, 2))}...`);
  }
  if (!seen.head.startsWith('26 timing violations, the first 20 listed')) problems.push('the list says: ' + seen.head);
  for (const [name, row] of Object.entries(seen.rows)) {
    if (name === 'reset' ? row.marks !== 0 : row.marks === 0) problems.push(`${row.marks} marks on ${name}`);
    row.at.forEach((count, k) => { if (count === 0) problems.push(`no red mark drawn on ${name} at its mark ${k}`); });
    for (const [t, count] of row.plain) if (count > 0) problems.push(`a red mark on ${name} at ${t}, which has none`);
  }
  if (JSON.stringify([...seen.cells].sort()) !== JSON.stringify([hostile, 'q[0]', 'q[1]', 'q[2]'].sort()) ||
      !seen.cellText.includes(hostile) || seen.images !== 0) {
    problems.push(`the cells drawn: ${JSON.stringify(seen.cells)}, ${seen.images} images`);
  }
  if (!seen.highlighted.includes('clk') || !seen.highlighted.includes('q[0]')) {
    problems.push('a click on q[0] marked ' + JSON.stringify(seen.highlighted));
  }
  if (seen.gates !== 11) problems.push(`${seen.gates} gate nodes beside the cells, not the 11 gates outside them`);
  if (seen.size[0] > 1400 || seen.size[1] > 900) problems.push(`the schematic is ${seen.size.join(' x ')} px`);
  console.log(`the counter's schematic: ${seen.size.join(' x ')} px, ${seen.cells.length} cells and ${seen.gates} gates`);
  return problems;
}

(async () => {
  const list = cases();
  const browser = await launch(found);
  let failed = 0;
  try {
    for (const c of list) {
      const problems = await check(browser, c);
      if (problems.length > 0) {
        failed += 1;
        console.log(`FAIL ${c.name}:\n  ${problems.slice(0, 8).join('\n  ')}`);
      }
    }
    const marks = list.reduce((sum, c) => sum + (c.marksSeen || 0), 0);
    console.log(`${marks} glitch units looked at in the pixels of the pages`);
    if (marks === 0) {
      failed += 1;
      console.log('FAIL no glitch mark was on screen to look at');
    }
    const deep = await checkDeepBus(browser);
    if (deep.length > 0) {
      failed += 1;
      console.log(`FAIL a bus of 150,000 bits:\n  ${deep.join('\n  ')}`);
    }
    const timing = await checkTiming(browser);
    if (timing.length > 0) {
      failed += 1;
      console.log(`FAIL the timing violations of a counter:\n  ${timing.slice(0, 10).join('\n  ')}`);
    }
    if (screenshots) await takeScreenshots(browser, list);
  } finally {
    await browser.close();
  }
  console.log(`${list.length + 2} pages checked in Chromium, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
})().catch((e) => {
  console.log('FAIL: ' + (e.stack || e));
  process.exit(1);
});
