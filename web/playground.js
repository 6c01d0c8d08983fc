// playground.js: the page that runs gatesim in the browser. The circuit and
// the stimulus are edited in two editors, run by gatesim's own library in a
// Web Worker (worker.js), and the run's standard output, standard error and
// waveforms shown as gatesim writes them. Nothing taken from a case is ever
// inserted as markup: every text reaches the page as a text node.
//
// For scripts and tests, window.gatesim:
//   run(circuitText, stimulusText, args[, {stdin, until}])
//       runs gatesim with the command line `args` (["-fcase", "-m1", "-p15"]);
//       the two texts (strings or Uint8Arrays) are the files NAME.txt and
//       NAME_v.txt of the base name gatesim reads (-fNAME; without it, the
//       first word of `stdin`, which gatesim's prompt reads). A null text is
//       a missing file. Resolves to {stdout, stderr, status} (and the bytes
//       as stdoutBytes, stderrBytes); rejects when stopped.
//   stop()      ends the run in progress (the worker is terminated).
//   version     gatesim's version.
//   ready       a promise, resolved once the library is loaded.
//   wave()      the waveform view of the last run in the page (wave.js).
(function () {
  'use strict';

  const generated = window.GATESIM_GENERATED;
  const BIG_TEXT = 4 << 20;      // characters beyond which an editor keeps a text aside
  const SHOWN_BYTES = 4 << 20;   // the most output a pane shows
  const WAVE_BYTES = 64 << 20;   // the most wave data drawn
  const LINKED_LINES = 2000;     // the most message lines linked to the editors
  const LINE_HEIGHT = 18;        // px, as playground.css sets it
  const STORAGE_KEY = 'gatesim-playground';            // your case
  const LINK_KEY = 'gatesim-playground-link';          // the case of the last link opened
  const SHOWING_KEY = 'gatesim-playground-showing';    // "link" while that one is shown
  const LINK_CHARS = 2 << 20;    // the longest fragment read (Share link makes at most 1 MB)
  const LINK_BYTES = 16 << 20;   // the most a link's case may unpack to
  const decoder = new TextDecoder();
  const $ = (id) => document.getElementById(id);

  // ---- The worker ----
  let worker = null;
  let workerUrl = null;
  let nextId = 1;
  const pending = new Map();

  function startWorker() {
    if (!workerUrl) {
      workerUrl = URL.createObjectURL(new Blob([generated.workerSource], { type: 'text/javascript' }));
    }
    worker = new Worker(workerUrl);
    worker.onmessage = (event) => {
      const job = pending.get(event.data.id);
      if (!job) return;
      pending.delete(event.data.id);
      if (event.data.failure !== undefined) {
        // The module may be left in any state: start a fresh one next time.
        stopWorker(null);
        job.reject(new Error(event.data.failure));
      } else {
        job.resolve(event.data);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      stopWorker(new Error(event.message || 'the worker failed'));
    };
  }

  function post(job) {
    if (!worker) startWorker();
    return new Promise((resolve, reject) => {
      job.id = nextId++;
      pending.set(job.id, { resolve, reject });
      worker.postMessage(job);
    });
  }

  // Terminates the worker; every job waiting on it is rejected with `reason`.
  function stopWorker(reason) {
    if (worker) worker.terminate();
    worker = null;
    const jobs = [...pending.values()];
    pending.clear();
    if (reason) for (const job of jobs) job.reject(reason);
  }

  // Runs a case: {status, stdout, stderr, wave}, as bytes.
  function runCase(circuit, stimulus, args, options) {
    options = options || {};
    const stdin = options.stdin == null ? '' : options.stdin;
    const base = GatesimEngine.baseNameOf(args, stdin);
    const files = {};
    if (circuit != null) files[base + '.txt'] = circuit;
    if (stimulus != null) files[base + '_v.txt'] = stimulus;
    return post({ kind: 'run', args: args.map(String), files, stdin,
                  until: options.until == null ? 60 : options.until });
  }

  // ---- Editors with line numbers ----
  class Editor {
    constructor(element, onChange) {
      this.element = element;
      this.gutter = document.createElement('div');
      this.gutter.className = 'gutter';
      this.numbers = document.createElement('div');
      this.numbers.className = 'gutter-lines';
      this.gutter.appendChild(this.numbers);
      this.area = document.createElement('textarea');
      this.area.wrap = 'off';
      this.area.spellcheck = false;
      this.area.setAttribute('aria-label', element.id);
      element.append(this.gutter, this.area);
      this.detached = null;  // a text too big to edit, kept as loaded
      this.lineCount = 1;
      this.marked = 0;
      this.area.addEventListener('input', () => { this.count(); this.marked = 0; this.render(); onChange(); });
      this.area.addEventListener('scroll', () => this.render());
      this.area.addEventListener('paste', (event) => {
        const text = event.clipboardData && event.clipboardData.getData('text');
        if (text && text.length > BIG_TEXT) {
          event.preventDefault();
          this.setText(text);
          onChange();
        }
      });
      new ResizeObserver(() => this.render()).observe(this.area);
    }

    text() { return this.detached !== null ? this.detached : this.area.value; }

    // Shows `text`; one too big to edit is kept aside and run as it is.
    setText(text) {
      this.marked = 0;
      if (text.length > BIG_TEXT) {
        this.detached = text;
        this.area.value = '';
        this.area.placeholder = `${text.length.toLocaleString('en')} characters: too big to edit ` +
          'here, kept as loaded and run as it is. Type or paste a smaller text to replace it.';
        this.element.classList.add('detached');
      } else {
        this.detached = null;
        this.area.placeholder = '';
        this.element.classList.remove('detached');
        this.area.value = text;
      }
      this.area.scrollTop = 0;
      this.count();
      this.render();
    }

    count() {
      if (this.detached !== null && this.area.value !== '') {
        this.detached = null;  // typed over: the new text counts
        this.area.placeholder = '';
        this.element.classList.remove('detached');
      }
      const text = this.area.value;
      let lines = 1;
      for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) ++lines;
      this.lineCount = lines;
    }

    // Draws the numbers of the lines in view only.
    render() {
      const top = this.area.scrollTop;
      const first = Math.floor(top / LINE_HEIGHT);
      const last = Math.min(this.lineCount, first + Math.ceil(this.area.clientHeight / LINE_HEIGHT) + 1);
      const rows = [];
      for (let n = first + 1; n <= last; ++n) {
        const row = document.createElement('div');
        row.textContent = String(n);
        if (n === this.marked) row.className = 'marked';
        rows.push(row);
      }
      this.numbers.replaceChildren(...rows);
      this.numbers.style.transform = `translateY(${first * LINE_HEIGHT - top}px)`;
    }

    // Selects line `n` (from 1) and scrolls it into view.
    gotoLine(n) {
      const text = this.area.value;
      let start = 0;
      for (let line = 1; line < n && start !== -1; ++line) {
        start = text.indexOf('\n', start);
        if (start !== -1) ++start;
      }
      if (start === -1) start = text.length;
      let end = text.indexOf('\n', start);
      if (end === -1) end = text.length;
      this.area.focus();
      this.area.setSelectionRange(start, end);
      this.area.scrollTop = Math.max(0, (n - 1) * LINE_HEIGHT - this.area.clientHeight / 3);
      this.marked = n;
      this.render();
    }
  }

  // ---- The case on the page ----
  let saveTimer = 0;
  const circuit = new Editor($('circuit'), changed);
  const stimulus = new Editor($('stimulus'), changed);
  let waveView = null;
  let lastRun = null;  // {base, stdout}
  let running = null;  // the run the page started, while it runs

  function baseName() { return $('name').value === '' ? 'case' : $('name').value; }
  function printFlags() {
    return [1, 2, 4, 8].reduce((sum, f) => sum + ($('flag' + f).checked ? f : 0), 0);
  }
  function until() {
    const value = Math.floor(Number($('until').value));
    return Number.isFinite(value) ? Math.min(Math.max(value, 0), 134217727) : 60;
  }
  function args() {
    return ['-f' + baseName(), '-m' + $('mode').value, '-p' + printFlags()];
  }
  function state() {
    return { n: $('name').value, c: circuit.text(), s: stimulus.text(), m: Number($('mode').value),
             p: printFlags(), u: until() };
  }
  function setState(s) {
    $('name').value = String(s.n == null ? '' : s.n);
    circuit.setText(String(s.c == null ? '' : s.c));
    stimulus.setText(String(s.s == null ? '' : s.s));
    $('mode').value = Number(s.m) ? '1' : '0';
    for (const f of [1, 2, 4, 8]) $('flag' + f).checked = ((Number(s.p) | 0) & f) !== 0;
    $('until').value = String(s.u == null ? 60 : Number(s.u) | 0);
    titles();
  }
  function titles() {
    $('circuit-title').textContent = `Circuit: ${baseName()}.txt`;
    $('stimulus-title').textContent = `Stimulus: ${baseName()}_v.txt`;
  }

  function say(text, bad) {
    $('status').textContent = text;
    $('status').classList.toggle('bad', !!bad);
  }
  // A remark beside the status, about the case rather than the run.
  // A notice of the storage is cleared once the case is kept again; any
  // other stays until the next notice.
  let storageNotice = false;
  function notice(text, ofStorage) {
    $('notice').textContent = text;
    storageNotice = !!ofStorage;
  }

  // Keeps the case in the browser's storage, a moment after the last change:
  // your case, or while the case of a link is shown, that one beside it. A
  // link never replaces your case.
  let showing = 'yours';  // or 'link'
  function changed() {
    clearTimeout(saveTimer);
    saveTimer = setTimeout(store, 400);
  }
  function store() {
    clearTimeout(saveTimer);
    const s = state();
    if (s.c.length + s.s.length > BIG_TEXT) {
      notice('The case is too big to keep in the browser’s storage; it is not kept.', true);
      return;
    }
    try {
      localStorage.setItem(showing === 'link' ? LINK_KEY : STORAGE_KEY, JSON.stringify(s));
      if (storageNotice) notice('');
    } catch (_) {
      notice('The browser’s storage refused the case; it is not kept.', true);
    }
  }
  function stored(key) {
    try {
      const text = localStorage.getItem(key || STORAGE_KEY);
      return text ? caseOf(JSON.parse(text)) : null;
    } catch (_) {
      return null;
    }
  }
  function storedText(key) {
    try {
      return localStorage.getItem(key);
    } catch (_) {
      return null;
    }
  }
  function keep(key, value) {
    try {
      if (value === null) localStorage.removeItem(key);
      else localStorage.setItem(key, value);
      return true;
    } catch (_) {
      return false;
    }
  }

  // A case as the page keeps it, from what a link or the storage held: null
  // unless it is an object with a circuit or a stimulus text.
  function caseOf(s) {
    if (s === null || typeof s !== 'object' || Array.isArray(s)) return null;
    if (typeof s.c !== 'string' && typeof s.s !== 'string') return null;
    const text = (v) => (typeof v === 'string' ? v : '');
    return { n: text(s.n), c: text(s.c), s: text(s.s), m: Number(s.m) ? 1 : 0, p: (Number(s.p) | 0) & 15,
             u: s.u == null ? 60 : Math.min(Math.max(Number(s.u) | 0, 0), 134217727) };
  }
  const sameCase = (a, b) => JSON.stringify(caseOf(a)) === JSON.stringify(caseOf(b));

  // The choice between your case and the link's, shown once a link brought
  // a case of its own.
  function showChoice() {
    const hasLink = storedText(LINK_KEY) !== null;
    $('which-box').hidden = !hasLink;
    $('which').value = showing;
  }
  function switchTo(which) {
    if (which === showing) return;
    store();
    const s = stored(which === 'link' ? LINK_KEY : STORAGE_KEY);
    showing = which;
    keep(SHOWING_KEY, which === 'link' ? 'link' : null);
    setState(s || { n: '', c: '', s: '', m: 0, p: 0, u: 60 });
    showChoice();
    notice(which === 'link' ? 'the link’s case; your case is kept'
                            : 'your case; the link’s case is kept');
  }

  // ---- Showing a run ----
  function limited(bytes, note) {
    if (bytes.length <= SHOWN_BYTES) {
      note.hidden = true;
      return decoder.decode(bytes);
    }
    note.hidden = false;
    note.textContent = `The output is ${bytes.length.toLocaleString('en')} bytes; the pane shows the ` +
      `first ${SHOWN_BYTES.toLocaleString('en')}. “Download output” saves all of it.`;
    return decoder.decode(bytes.subarray(0, SHOWN_BYTES));
  }

  // The messages, with each FILE:LINE of the two files a link to that line.
  function showMessages(text, base) {
    const pane = $('messages');
    const nodes = [];
    const files = [[base + '.txt', circuit], [base + '_v.txt', stimulus]];
    let plain = '';
    const lines = text.split(/(?<=\n)/);
    lines.forEach((line, index) => {
      let link = null;
      if (index < LINKED_LINES) {
        for (const [file, editor] of files) {
          for (const kind of ['Error:  ', 'Warning:  ']) {
            const prefix = kind + file + ':';
            const match = line.startsWith(prefix) && /^(\d+):/.exec(line.slice(prefix.length));
            if (match) link = { editor, line: Number(match[1]) };
          }
        }
      }
      if (!link) {
        plain += line;
        return;
      }
      if (plain) nodes.push(document.createTextNode(plain));
      plain = '';
      const a = document.createElement('a');
      a.textContent = line.replace(/\n$/, '');
      a.title = `go to line ${link.line}`;
      a.addEventListener('click', () => link.editor.gotoLine(link.line));
      nodes.push(a, document.createTextNode(line.endsWith('\n') ? '\n' : ''));
    });
    if (plain) nodes.push(document.createTextNode(plain));
    // Appended to a fragment, not spread into a call: no list of unbounded
    // length is ever spread into arguments.
    const fragment = document.createDocumentFragment();
    for (const node of nodes) fragment.appendChild(node);
    pane.replaceChildren(fragment);
  }

  function showWave(bytes) {
    const note = $('wave-note');
    note.hidden = true;
    if (bytes.length === 0) {
      note.hidden = false;
      note.textContent = 'No waveforms: the case was not read.';
      if (waveView) waveView.setData({ end: 0, rows: [] });
      return;
    }
    if (bytes.length > WAVE_BYTES) {
      note.hidden = false;
      note.textContent = 'The waveforms of this run are too big to draw here; download the VCD instead.';
      return;
    }
    const data = JSON.parse(decoder.decode(bytes));
    if (waveView) waveView.setData(data);
    else waveView = GatesimWave.mount($('wave'), data);
  }

  async function runPage() {
    if (running) return;
    const base = baseName();
    const started = performance.now();
    running = runCase(circuit.text(), stimulus.text(), args(), { until: until() });
    $('run').disabled = true;
    $('stop').disabled = false;
    say('running…');
    try {
      const r = await running;
      const ms = Math.round(performance.now() - started);
      lastRun = { base, stdout: r.stdout };
      $('output').textContent = limited(r.stdout, $('output-note'));
      showMessages(decoder.decode(r.stderr.subarray(0, SHOWN_BYTES)), base);
      showWave(r.wave);
      say(`exit status ${r.status} · ${ms} ms`, r.status !== 0);
    } catch (error) {
      const ms = Math.round(performance.now() - started);
      say(error.stopped ? `stopped after ${ms} ms` : `the run failed: ${error.message}`, true);
    } finally {
      running = null;
      $('run').disabled = false;
      $('stop').disabled = true;
    }
  }

  function stop() {
    const reason = new Error('stopped');
    reason.stopped = true;
    stopWorker(reason);
  }

  // ---- Files ----
  function download(name, data) {
    const url = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  async function downloadVcd() {
    const base = baseName();
    notice('writing the VCD…');
    try {
      const r = await post({ kind: 'vcd', circuit: circuit.text(), stimulus: stimulus.text(), base,
                             mode: Number($('mode').value), until: until() });
      if (r.vcd.length > 0) {
        download(base + '.vcd', r.vcd);
        notice(`${base}.vcd written` + (r.status !== 0 ? ' (the run was stopped; the file holds what was simulated)' : ''));
      } else {
        showMessages(decoder.decode(r.stderr), base);
        notice('no VCD: the case was not read');
      }
    } catch (error) {
      notice(error.stopped ? 'stopped' : `the VCD failed: ${error.message}`);
    }
  }

  async function openFiles(list) {
    for (const file of list) {
      const text = await file.text();
      if (file.name.endsWith('_v.txt')) {
        stimulus.setText(text);
      } else {
        if (file.name.endsWith('.txt')) $('name').value = file.name.slice(0, -4);
        circuit.setText(text);
      }
    }
    titles();
    changed();
  }

  // ---- Share links: the case in the URL's fragment ----
  function toBase64Url(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function fromBase64Url(text) {
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }
  async function through(stream, bytes) {
    return new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(stream)).arrayBuffer());
  }
  // Inflates at most LINK_BYTES; null for more, which it stops reading.
  async function inflated(bytes) {
    const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > LINK_BYTES) {
        reader.cancel().catch(() => {});
        return null;
      }
      parts.push(value);
    }
    const all = new Uint8Array(size);
    let at = 0;
    for (const part of parts) { all.set(part, at); at += part.length; }
    return all;
  }

  // "#z=" and the deflated JSON of the case, or "#j=" and the JSON itself
  // where the browser cannot deflate.
  async function shareFragment(s) {
    const json = new TextEncoder().encode(JSON.stringify(s));
    if (typeof CompressionStream === 'function') {
      return 'z=' + toBase64Url(await through(new CompressionStream('deflate-raw'), json));
    }
    return 'j=' + toBase64Url(json);
  }
  // The case of a link: {case} or {problem: "why it is not opened"}; null
  // for a page address without a case.
  async function caseOfFragment(fragment) {
    if (!/^#[zj]=/.test(fragment)) return null;
    const unreadable = { problem: 'the link holds no readable case; it is not opened' };
    if (fragment.length > LINK_CHARS) {
      return { problem: `the link is longer than ${LINK_CHARS.toLocaleString('en')} characters; it is not opened` };
    }
    const match = /^#([zj])=([A-Za-z0-9_-]*)$/.exec(fragment);
    if (!match) return unreadable;
    let bytes;
    try {
      bytes = fromBase64Url(match[2]);
      if (match[1] === 'z') bytes = await inflated(bytes);
      else if (bytes.length > LINK_BYTES) bytes = null;
      if (bytes === null) {
        return { problem: `the link’s case unpacks to more than ${(LINK_BYTES >> 20)} MB; it is not opened` };
      }
      const s = caseOf(JSON.parse(decoder.decode(bytes)));
      return s ? { case: s } : unreadable;
    } catch (_) {
      return unreadable;
    }
  }

  async function share() {
    store();  // the link opened in this browser then finds the same case kept
    const fragment = await shareFragment(state());
    if (fragment.length > 1 << 20) {
      notice('the case is too big for a link; download its files instead');
      return;
    }
    history.replaceState(null, '', '#' + fragment);
    const link = location.href;
    try {
      await navigator.clipboard.writeText(link);
      notice(`share link copied (${link.length.toLocaleString('en')} characters)`);
    } catch (_) {
      notice(`share link in the address bar (${link.length.toLocaleString('en')} characters)`);
    }
  }

  // ---- Start ----
  function showExample(example) {
    setState({ n: example.name, c: example.circuit, s: example.stimulus, m: 0, p: 0, u: 60 });
    $('example').value = example.name;
    changed();
  }

  for (const example of generated.examples) {
    const option = document.createElement('option');
    option.value = example.name;
    option.textContent = example.name;
    $('example').appendChild(option);
  }
  $('example').addEventListener('change', () => {
    const example = generated.examples.find((e) => e.name === $('example').value);
    if (example) {
      showExample(example);
      runPage();
    }
  });
  $('name').addEventListener('input', () => { titles(); changed(); });
  for (const id of ['mode', 'flag1', 'flag2', 'flag4', 'flag8', 'until']) $(id).addEventListener('change', changed);
  $('run').addEventListener('click', runPage);
  $('stop').addEventListener('click', stop);
  $('share').addEventListener('click', () => share().catch((e) => notice(`no link: ${e.message}`)));
  $('save-circuit').addEventListener('click', () => download(baseName() + '.txt', circuit.text()));
  $('save-stimulus').addEventListener('click', () => download(baseName() + '_v.txt', stimulus.text()));
  $('save-output').addEventListener('click', () => {
    if (lastRun) download(lastRun.base + '.out.txt', lastRun.stdout);
  });
  $('save-vcd').addEventListener('click', downloadVcd);
  $('load').addEventListener('click', () => $('load-files').click());
  $('load-files').addEventListener('change', (event) => openFiles([...event.target.files]).catch(
    (e) => notice(`the files could not be read: ${e.message}`)));
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      runPage();
    }
  });
  $('version').textContent = generated.version;

  const ready = post({ kind: 'ping' }).then(() => undefined);
  window.gatesim = {
    version: generated.version,
    ready,
    run(circuitText, stimulusText, argList, options) {
      return runCase(circuitText, stimulusText, Array.from(argList || []), options).then((r) => ({
        stdout: decoder.decode(r.stdout), stderr: decoder.decode(r.stderr), status: r.status,
        stdoutBytes: r.stdout, stderrBytes: r.stderr,
      }));
    },
    stop,
    wave: () => waveView,
  };

  $('which').addEventListener('change', () => switchTo($('which').value));

  // The page opens on the case of its link, else on the case shown last.
  // A link's case never replaces your case: when you have one and the link
  // holds another, the link's case is kept beside it, and the choice above
  // the editors switches between the two.
  (async () => {
    const link = await caseOfFragment(location.hash);
    // From now on the edits count, kept in the storage: a reload must not
    // bring the link's case back over them.
    if (link) history.replaceState(null, '', location.pathname + location.search);
    const yours = stored(STORAGE_KEY);
    if (link && link.case && (!yours || sameCase(yours, link.case))) {
      showing = 'yours';
      keep(SHOWING_KEY, null);
      setState(link.case);
      store();
    } else if (link && link.case) {
      showing = 'link';
      if (!keep(LINK_KEY, JSON.stringify(link.case)) || !keep(SHOWING_KEY, 'link')) {
        notice('the browser’s storage refused the link’s case; it is shown but not kept');
      }
      setState(link.case);
      notice('the link’s case; your case is kept: choose it under Case');
    } else {
      showing = storedText(SHOWING_KEY) === 'link' && stored(LINK_KEY) ? 'link' : 'yours';
      const s = stored(showing === 'link' ? LINK_KEY : STORAGE_KEY);
      if (s) setState(s);
      else if (generated.examples.length > 0) showExample(generated.examples[0]);
      if (link) notice(link.problem + (yours ? '; your case is as you left it' : ''));
    }
    showChoice();
    titles();
    runPage();
  })();
})();
