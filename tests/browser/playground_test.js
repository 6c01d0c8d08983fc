// The playground page in headless Chromium against the native gatesim:
//   node playground_test.js PAGE_DIR NATIVE_GATESIM MAKE_CASES [COUNT] [SEED]
// PAGE_DIR is what web/build.sh wrote; the page is opened from disk. Every
// case of cases.js runs through window.gatesim.run and must print the
// native program's bytes; the examples also run through the page's own
// controls. Then: messages link to their lines, the share link brings the
// case back and never replaces the case kept in the browser, a stopped
// run's VCD says so, Stop ends a long run, names with markup stay text, a 50 MB case
// leaves the page responsive, and the console stays free of errors. Prints
// "skipped: ..." when playwright-core or Chromium is missing.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const { pathToFileURL } = require('url');
const zlib = require('zlib');
const { findBrowser, launch, skipTest } = require('./browser');
const cases = require('./cases');

let failures = 0;
function check(ok, what) {
  if (!ok) {
    ++failures;
    console.log(`FAIL ${what}`);
  }
}

const b64 = (bytes) => (bytes == null ? null : Buffer.from(bytes).toString('base64'));

// Runs a case in the page through window.gatesim.run; the bytes travel as
// base64.
async function runInPage(page, c) {
  const base = require(path.join(cases.ROOT, 'web', 'engine.js')).baseNameOf(c.args, c.stdin);
  const r = await page.evaluate(async ([circuit, stimulus, args, stdin]) => {
    const bytes = (text) => (text == null ? null : Uint8Array.from(atob(text), (ch) => ch.charCodeAt(0)));
    const toB64 = (u8) => {
      let s = '';
      for (let i = 0; i < u8.length; i += 0x8000) s += String.fromCharCode.apply(null, u8.subarray(i, i + 0x8000));
      return btoa(s);
    };
    const r = await window.gatesim.run(bytes(circuit), bytes(stimulus), args, { stdin: bytes(stdin) });
    return { status: r.status, stdout: toB64(r.stdoutBytes), stderr: toB64(r.stderrBytes),
             textMatches: new TextDecoder().decode(r.stdoutBytes) === r.stdout };
  }, [b64(c.files[base + '.txt']), b64(c.files[base + '_v.txt']), c.args, b64(c.stdin)]);
  check(r.textMatches, `${c.name}: stdout as text is the decoded bytes`);
  return { status: r.status, stdout: Buffer.from(r.stdout, 'base64'), stderr: Buffer.from(r.stderr, 'base64') };
}

const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
const waitForRun = (page) => page.waitForFunction(
  () => !document.getElementById('run').disabled && /exit status|stopped|failed/.test(document.getElementById('status').textContent));

// Puts a case into the page's editors and controls, as a user would.
async function fill(page, base, circuit, stimulus, mode, flags) {
  await page.fill('#name', base);
  await page.fill('#circuit textarea', circuit);
  await page.fill('#stimulus textarea', stimulus);
  await page.selectOption('#mode', String(mode));
  for (const f of [1, 2, 4, 8]) await page.setChecked(`#flag${f}`, (flags & f) !== 0);
}

async function main() {
  const [pageDir, nativeArg, makeCases, count = '300', seed = '5'] = process.argv.slice(2);
  if (!makeCases) {
    console.error('usage: node playground_test.js PAGE_DIR NATIVE_GATESIM MAKE_CASES [COUNT] [SEED]');
    process.exit(2);
  }
  const found = findBrowser();
  if (found.skip) skipTest(found.skip);
  const native = path.resolve(nativeArg);
  const url = pathToFileURL(path.resolve(pageDir, 'index.html')).href;
  const scratch = cases.scratchDir();
  const browser = await launch(found);
  try {
    const context = await browser.newContext({ acceptDownloads: true });
    const consoleErrors = [];
    const requests = [];
    context.on('request', (r) => requests.push(r.url()));
    const open = async (address) => {
      const page = await context.newPage();
      page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
      page.on('pageerror', (e) => consoleErrors.push(e.message));
      const started = Date.now();
      await page.goto(address);
      await page.evaluate(() => window.gatesim.ready);
      return { page, loadMs: Date.now() - started };
    };
    const { page, loadMs } = await open(url);
    console.log(`page loaded from disk, library ready, in ${loadMs} ms`);
    check(/^\d+\.\d+\.\d+$/.test(await page.evaluate(() => window.gatesim.version)), 'gatesim.version');
    await waitForRun(page);

    // Every case through window.gatesim.run.
    const all = [...cases.goldenCases(scratch), ...cases.exampleCases(),
                 ...cases.generatedCases(makeCases, Number(count), Number(seed), scratch)];
    let same = 0;
    for (const c of all) {
      const diff = cases.difference(cases.runNative(native, c), await runInPage(page, c));
      if (diff) check(false, `${c.name} (${c.args.join(' ')}): ${diff}`);
      else ++same;
    }
    console.log(`${all.length} cases through gatesim.run: ${same} the same as the native gatesim`);

    // The examples through the page's controls: the output pane holds
    // gatesim's standard output, the messages pane its standard error.
    for (const c of cases.exampleCases().filter((e) => e.args.every((a) => /^-[fmp]/.test(a)))) {
      const base = c.args[0].slice(2);
      const flags = Number((c.args.find((a) => a.startsWith('-p')) || '-p0').slice(2));
      const mode = Number((c.args.find((a) => a.startsWith('-m')) || '-m0').slice(2));
      await fill(page, base, c.files[base + '.txt'].toString(), c.files[base + '_v.txt'].toString(), mode, flags);
      await page.click('#run');
      await waitForRun(page);
      const want = cases.runNative(native, { ...c, args: [`-f${base}`, `-m${mode}`, `-p${flags}`] });
      check(await text(page, 'output') === want.stdout.toString(), `${c.name}: the output pane`);
      check(await text(page, 'messages') === want.stderr.toString(), `${c.name}: the messages pane`);
      check((await text(page, 'status')).startsWith(`exit status ${want.status} · `), `${c.name}: the status`);
      const names = await page.evaluate(() => window.gatesim.wave().names());
      check(names.length > 0, `${c.name}: the waveform view has rows`);
    }

    // A reader's message links to its line; names with markup stay text.
    const hostile = 'CIRCUIT t\nINPUT <img/src=x/onerror=window.pwned=1> 1\nOUTPUT y 2\nNOT 1 1 -2\n';
    await fill(page, 't', hostile, 'S t\n', 0, 0);
    await page.click('#run');
    await waitForRun(page);
    const hostileDir = path.join(scratch, 'hostile');
    fs.mkdirSync(hostileDir);
    fs.writeFileSync(path.join(hostileDir, 't.txt'), hostile);
    fs.writeFileSync(path.join(hostileDir, 't_v.txt'), 'S t\n');
    const rejected = cases.runNative(native, { dir: hostileDir, args: ['-ft', '-m0', '-p0'], stdin: '' });
    check(rejected.status === 1 && await text(page, 'messages') === rejected.stderr.toString(),
          'the page shows the message of what the native program rejects');
    const link = await page.$('#messages a');
    check(link !== null && /t\.txt:4:/.test(await link.textContent()), 'the message links to its line');
    if (link) {
      await link.click();
      const at = await page.evaluate(() => {
        const area = document.querySelector('#circuit textarea');
        return [area.value.slice(0, area.selectionStart).split('\n').length,
                document.querySelector('#circuit .marked') && document.querySelector('#circuit .marked').textContent];
      });
      check(at[0] === 4 && at[1] === '4', `the link selects line 4 (got ${at})`);
    }
    const stimulusOk = 'S t\nINPUT <img/src=x/onerror=window.pwned=1> 0 1\n';
    await fill(page, 't', hostile.replace('-2', '2'), stimulusOk, 0, 0);
    await page.click('#run');
    await waitForRun(page);
    check((await text(page, 'output')).includes('<img/src=x/onerror=window.pwned=1>: -'), 'a name with markup shows as text');
    check(await page.evaluate(() => document.querySelectorAll('img').length === 0 && window.pwned === undefined),
          'no markup from the case reaches the page');

    // The share link brings the case and the controls back.
    await fill(page, 'share_me', 'CIRCUIT s\nINPUT a 1\nOUTPUT y 2\nNOT 3 1 2\n', 'S s\nINPUT a 5 1\n', 1, 6);
    await page.fill('#until', '75');
    await page.click('#share');
    await page.waitForFunction(() => location.hash.length > 3);
    const shared = await page.evaluate(() => location.href);
    await page.click('#run');
    await waitForRun(page);
    const before = await text(page, 'output');
    const second = await open(shared);
    await waitForRun(second.page);
    check(await second.page.inputValue('#name') === 'share_me' &&
          await second.page.inputValue('#until') === '75' &&
          await second.page.inputValue('#mode') === '1' &&
          await second.page.isChecked('#flag2') && await second.page.isChecked('#flag4') &&
          !(await second.page.isChecked('#flag1')), 'the share link restores the controls');
    check(await text(second.page, 'output') === before && before.includes('Detailed wire traces w/internal'),
          'the share link reproduces the run');
    await second.page.close();

    // The case is kept in the browser's storage: a fresh page opens on it.
    await page.waitForTimeout(600);
    const reopened = await open(url);
    await waitForRun(reopened.page);
    check(await reopened.page.inputValue('#name') === 'share_me' &&
          await reopened.page.inputValue('#circuit textarea') === 'CIRCUIT s\nINPUT a 1\nOUTPUT y 2\nNOT 3 1 2\n',
          'a fresh page opens on the case kept in local storage');
    await reopened.page.close();

    // A link never replaces your case: one without a readable case, or one
    // that unpacks beyond the bound, leaves it on the page and in the
    // storage, and says why; one with a case of its own is kept beside it,
    // and the choice Case switches between the two.
    const yoursKept = await page.evaluate(() => localStorage.getItem('gatesim-playground'));
    const showsYours = async (p) => await p.inputValue('#name') === 'share_me' &&
      await p.inputValue('#circuit textarea') === 'CIRCUIT s\nINPUT a 1\nOUTPUT y 2\nNOT 3 1 2\n';
    const fragment = (kind, bytes) => `#${kind}=` + Buffer.from(bytes).toString('base64url');
    const bomb = zlib.deflateRawSync(Buffer.from('{"c":"' + ' '.repeat(64 << 20) + '"}'), { level: 9 });
    for (const [what, hash, said] of [
      ['an empty case', '#j=e30', /no readable case/],
      ['bytes that do not inflate', '#z=AAAA', /no readable case/],
      ['a number', fragment('j', '1'), /no readable case/],
      ['a case of 64 MB unpacked', fragment('z', bomb), /unpacks to more than 16 MB/],
    ]) {
      const opened = await open(url + hash);
      await waitForRun(opened.page);
      const said_ = await text(opened.page, 'notice');
      check(await showsYours(opened.page) && said.test(said_) && /your case is as you left it/.test(said_),
            `a link of ${what} leaves your case on the page and says why (${said_})`);
      await opened.page.waitForTimeout(600);
      const now = await opened.page.evaluate(() => localStorage.getItem('gatesim-playground'));
      check(now === yoursKept && await opened.page.isHidden('#which-box'),
            `a link of ${what} leaves your case in the storage (${now} / ${yoursKept})`);
      await opened.page.close();
    }
    const theirs = { n: 'theirs', c: 'CIRCUIT t\nINPUT b 1\nOUTPUT z 2\nNOT 1 1 2\n', s: 'S t\nINPUT b 0 1\n',
                     m: 0, p: 0, u: 60 };
    const linked = await open(url + fragment('j', JSON.stringify(theirs)));
    await waitForRun(linked.page);
    check(await linked.page.inputValue('#name') === 'theirs' && await linked.page.isVisible('#which-box') &&
          await linked.page.inputValue('#which') === 'link', 'a link with a case of its own shows it and the choice');
    await linked.page.fill('#name', 'theirs_edited');
    await linked.page.waitForTimeout(600);
    const kept = await linked.page.evaluate(() => [localStorage.getItem('gatesim-playground'),
                                                   JSON.parse(localStorage.getItem('gatesim-playground-link')).n]);
    check(kept[0] === yoursKept && kept[1] === 'theirs_edited', `edits of the link's case are kept as its own (${kept[1]})`);
    await linked.page.selectOption('#which', 'yours');
    check(await showsYours(linked.page), 'the choice brings your case back');
    await linked.page.selectOption('#which', 'link');
    check(await linked.page.inputValue('#name') === 'theirs_edited', "the choice brings the link's case back");
    await linked.page.close();
    const again = await open(url);
    await waitForRun(again.page);
    check(await again.page.inputValue('#name') === 'theirs_edited' && await again.page.inputValue('#which') === 'link',
          'a fresh page opens on the case shown last');
    await again.page.selectOption('#which', 'yours');
    await again.page.close();

    // The downloads: the files as edited, and the VCD that gatesim-vcd
    // writes (its $date aside).
    const halfAdder = cases.exampleCases().find((c) => c.name === 'examples/half_adder');
    await fill(page, 'half_adder', halfAdder.files['half_adder.txt'].toString(),
               halfAdder.files['half_adder_v.txt'].toString(), 0, 0);
    await page.fill('#until', '60');
    const saved = async (button) => {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
      return [download.suggestedFilename(), fs.readFileSync(await download.path())];
    };
    const [circuitName, circuitBytes] = await saved('#save-circuit');
    check(circuitName === 'half_adder.txt' && circuitBytes.equals(halfAdder.files['half_adder.txt']),
          'Download saves the circuit as edited');
    const [vcdName, vcdBytes] = await saved('#save-vcd');
    const withoutDate = (vcd) => vcd.toString().replace(/\$date[\s\S]*?\$end/, '$date $end');
    const nativeVcd = cases.runNative(path.join(path.dirname(native), 'gatesim-vcd'),
                                      { dir: halfAdder.dir, args: ['-o', '-', 'half_adder'], stdin: '' });
    check(vcdName === 'half_adder.vcd' && withoutDate(vcdBytes) === withoutDate(nativeVcd.stdout),
          'Download VCD saves what gatesim-vcd writes');
    // The VCD of a run that gatesim stops (a zero-delay loop) holds what was
    // simulated, and the page says that the run was stopped.
    const ring0 = path.join(cases.ROOT, 'tests', 'golden', 'sim_zero_delay_ring');
    await fill(page, 't', fs.readFileSync(path.join(ring0, 't.txt'), 'utf8'),
               fs.readFileSync(path.join(ring0, 't_v.txt'), 'utf8'), 0, 0);
    const [, stoppedVcd] = await saved('#save-vcd');
    const nativeStopped = cases.runNative(path.join(path.dirname(native), 'gatesim-vcd'),
                                          { dir: ring0, args: ['-o', '-', '--no-save', 't'], stdin: '' });
    check(nativeStopped.status === 1 && withoutDate(stoppedVcd) === withoutDate(nativeStopped.stdout),
          'Download VCD of a stopped run saves what gatesim-vcd writes');
    check(/t\.vcd written \(the run was stopped; the file holds what was simulated\)/.test(await text(page, 'notice')),
          `Download VCD of a stopped run says it was stopped (${await text(page, 'notice')})`);

    // Stop ends a long run (a ring oscillator over a hundred million time
    // units) and the page runs again afterwards.
    const ring = cases.exampleCases().find((c) => c.name === 'examples/ring_oscillator');
    await fill(page, 'ring_oscillator', ring.files['ring_oscillator.txt'].toString(),
               ring.files['ring_oscillator_v.txt'].toString(), 0, 0);
    await page.fill('#until', '100000000');
    await page.click('#run');
    await page.waitForTimeout(300);
    check(await page.evaluate(() => !document.getElementById('stop').disabled), 'Stop is offered during a run');
    await page.click('#stop');
    await waitForRun(page);
    check(/^stopped after/.test(await text(page, 'status')), `Stop ends the run (${await text(page, 'status')})`);
    await page.fill('#until', '60');
    await page.click('#run');
    await waitForRun(page);
    check(/^exit status 0/.test(await text(page, 'status')), 'the page runs again after Stop');
    const stopped = await page.evaluate(async ([c, v]) => {
      const run = window.gatesim.run(c, v, ['-fring_oscillator'], { until: 100000000 });
      setTimeout(() => window.gatesim.stop(), 200);
      return run.then(() => 'finished', (e) => e.message);
    }, [ring.files['ring_oscillator.txt'].toString(), ring.files['ring_oscillator_v.txt'].toString()]);
    check(stopped === 'stopped', `gatesim.stop() ends a run of gatesim.run (${stopped})`);

    // A 50 MB circuit, loaded as a file: the page answers while it runs and
    // ends with a run or a message.
    const gates = 2000000;
    const lines = ['CIRCUIT big', 'INPUT a 1', `OUTPUT y ${gates + 1}`];
    for (let w = 1; w <= gates; ++w) lines.push(`NOT 1 ${w} ${w + 1}`);
    const big = Buffer.from(lines.join('\n') + '\n');
    check(big.length > 40e6, 'the big case is big');
    await page.setInputFiles('#load-files', [
      { name: 'big.txt', mimeType: 'text/plain', buffer: big },
      { name: 'big_v.txt', mimeType: 'text/plain', buffer: Buffer.from('S big\nINPUT a 0 1\nINPUT a 30 0\n') },
    ]);
    await page.waitForFunction(() => document.getElementById('name').value === 'big');
    await page.click('#run');
    const pingStart = Date.now();
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 10)));
    const pingMs = Date.now() - pingStart;
    check(pingMs < 1000, `the page answers during a 50 MB run (${pingMs} ms)`);
    await page.waitForFunction(() => !document.getElementById('run').disabled, null, { timeout: 120000 });
    const bigStatus = await text(page, 'status');
    check(/^exit status [01]/.test(bigStatus), `the 50 MB case ends in a run (${bigStatus})`);
    console.log(`50 MB case: ${bigStatus}`);

    // A text too big for an editor, pasted: kept aside and run as it is.
    const pasted = 'CIRCUIT p\nINPUT a 1\nOUTPUT y 2\n' + 'NOT 1 1 2\n'.repeat(500000);
    await fill(page, 'p', '', 'S p\nINPUT a 0 1\n', 0, 0);
    await page.evaluate((count) => {
      const data = new DataTransfer();
      data.setData('text/plain', 'CIRCUIT p\nINPUT a 1\nOUTPUT y 2\n' + 'NOT 1 1 2\n'.repeat(count));
      document.querySelector('#circuit textarea').dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, 500000);
    check(await page.evaluate(() => document.getElementById('circuit').classList.contains('detached')),
          'a pasted text of 5 MB is kept aside');
    await page.click('#run');
    await waitForRun(page);
    const pastedDir = path.join(scratch, 'pasted');
    fs.mkdirSync(pastedDir);
    fs.writeFileSync(path.join(pastedDir, 'p.txt'), pasted);
    fs.writeFileSync(path.join(pastedDir, 'p_v.txt'), 'S p\nINPUT a 0 1\n');
    const pastedWant = cases.runNative(native, { dir: pastedDir, args: ['-fp', '-m0', '-p0'], stdin: '' });
    check(await text(page, 'output') === pastedWant.stdout.toString() &&
          (await text(page, 'status')).startsWith(`exit status ${pastedWant.status} `),
          `the pasted text runs as gatesim runs it (${await text(page, 'status')}, ${pastedWant.status}, ` +
          `${(await text(page, 'output')).length} / ${pastedWant.stdout.length} characters)`);

    // From a static host, the same page; and no request ever leaves the
    // page's own folder.
    const server = http.createServer((request, response) => {
      const name = path.basename(decodeURIComponent(new URL(request.url, 'http://host').pathname));
      const file = path.join(pageDir, name);
      if (!name || !fs.existsSync(file)) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': name.endsWith('.html') ? 'text/html' :
                                 name.endsWith('.css') ? 'text/css' : 'text/javascript' });
      response.end(fs.readFileSync(file));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const origin = `http://127.0.0.1:${server.address().port}`;
    try {
      const context2 = await browser.newContext();
      context2.on('request', (r) => requests.push(r.url()));
      const served = await context2.newPage();
      served.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
      served.on('pageerror', (e) => consoleErrors.push(e.message));
      await served.goto(`${origin}/index.html`);
      await waitForRun(served);
      check(await text(served, 'output') === cases.runNative(native, halfAdder).stdout.toString(),
            'the page served over HTTP runs the half adder');
      await context2.close();
    } finally {
      server.close();
    }
    const outside = requests.filter((u) => !u.startsWith(url.replace(/index\.html$/, '')) &&
                                           !u.startsWith(origin + '/') && !/^(blob|data):/.test(u));
    check(outside.length === 0, `no request leaves the page (${outside.join(' ')})`);

    check(consoleErrors.length === 0, `no console errors (${consoleErrors.join(' | ')})`);
  } finally {
    await browser.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  console.log(failures === 0 ? 'all page checks passed' : `${failures} page checks failed`);
  process.exitCode = failures === 0 ? 0 : 1;
}

main().catch((e) => { console.error(e); process.exit(1); });
