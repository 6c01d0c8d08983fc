/*
 * wave.js: the waveform viewer of gatesim's waveform page, plain browser
 * JavaScript without a build step or outside library.
 *
 * Data (the JSON object that reports/wave_data.h writes, format
 * "gatesim-wave 1"):
 *   circuit   the circuit's name
 *   end       the last time unit of the traces; the axis runs 0..end
 *   mode      the simulation mode
 *   rows      [{name, wire, kind ("input" | "internal" | "output"),
 *               changes: [time, code, time, code, ...]}], in the order of
 *             gatesim's trace report. A change is a time unit at which
 *             values were stored, with its trace code: 0, 1, 2 for a single
 *             0, 1, x; 3 + e + 4 * f for a unit that ended on f after e
 *             (e = 3: after two or more values). A row's value at the end of
 *             a unit is the final value of its latest change at or before
 *             it, x before the first.
 *   multi     [[row, time, "0x1..."]]: every value of a unit that stored
 *             three or more, in order
 *   buses     [{name, bits: [row index of bit 0, of bit 1, ...]}]
 *   stop      the message of a run that gatesim stopped (absent otherwise)
 *   timing    optional, when the storage cells' timing was checked: {count,
 *             violations: [{kind, cell, text, clock, q, from, to}]}, each
 *             marked in red on the rows of its clock and Q wires (and on a
 *             bus of them) from time unit `from` to `to`, and listed
 *   schematic optional: {width, height, nodes: [{id, kind, label, x, y, w,
 *             h}, a storage cell also with detail and pins: [{name, wire,
 *             output, x, y, w, h}]], edges: [{wire, label, points: [x0, y0, x1, y1, ...]}]}
 *             in points, y downwards, each edge a cubic B-spline path as
 *             Graphviz lays it out, and note: what the drawing leaves out
 *             (wires drawn straight); or {none: "why there is no schematic"}
 *
 * API: GatesimWave.mount(element, data) draws the viewer into `element`
 * and returns a view:
 *   names()              the rows' names, in order
 *   valueAt(name, time)  "0", "1" or "x": the value at the end of that time
 *                        unit; for a bus, its value in hex (a digit is x
 *                        when one of its bits is x)
 *   valuesIn(name, time) every value stored in that unit, in order ([] for
 *                        none); a unit known only by its code lists the
 *                        values it knows, "…" standing for the rest
 *   glitches(name)       the time units that stored several values
 *   timing()             {count, violations}: the timing violations of the data
 *   timingMarks(name)    [[from, to]]: the spans of violations marked on a row
 *   buses()              [{name, bits: [names, bit 0 first]}]
 *   setCursor(time), cursor()
 *   shownValues()        [[name, text]]: what the value column shows at the
 *                        cursor for every row and bus
 *   highlight(name)      marks the row (and its wire in the schematic) and
 *                        scrolls to it; null clears
 *   highlighted()        the marked row's name, or null
 *   highlightedRows()    the names of every marked row: the one above, or the
 *                        rows of a storage cell's wires after a click on it
 *   cells()              [{id, name, wires}]: the storage cells drawn
 *   pointAt(name, time)  {x, y} in the window of that unit of a shown row
 *   setData(data)        shows other data
 *   zoom(factor), pan(units), fit(), end()
 * Nothing taken from the data is ever parsed as markup: names reach the page
 * as text only.
 */
(function (global) {
  'use strict';

  const ROW_H = 22;
  const AXIS_H = 26;
  const VALUE_W = 64;
  const COLORS = {
    line: '#1b6e2a', x: '#b23b3b', glitch: '#e07b00', axis: '#555', grid: '#e6e6e6',
    violation: '#d0021b',
    text: '#222', cursor: '#1f5fbf', highlight: '#fff3b0', bus: '#1d4f91', dim: '#888',
  };

  function finalValue(code) {
    if (code === 0 || (code >= 3 && code <= 6)) return 0;
    if (code === 1 || (code >= 7 && code <= 10)) return 1;
    return 2;
  }
  const CHAR = ['0', '1', 'x'];

  // The last index i with times[i] <= t, or -1.
  function lastAtOrBefore(times, t) {
    let lo = 0, hi = times.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (times[mid] <= t) lo = mid + 1; else hi = mid;
    }
    return lo - 1;
  }
  // The first index i with times[i] >= t.
  function firstAtOrAfter(times, t) {
    let lo = 0, hi = times.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (times[mid] < t) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // ---- The model: rows with typed arrays, buses, lookups. ----
  function Model(data) {
    this.end = Math.max(0, data.end | 0);
    this.circuit = String(data.circuit || '');
    this.stop = data.stop ? String(data.stop) : '';
    this.rows = (data.rows || []).map((r, index) => {
      const c = r.changes || [];
      const n = c.length >> 1;
      const times = new Int32Array(n), codes = new Uint8Array(n);
      for (let i = 0; i < n; ++i) { times[i] = c[2 * i]; codes[i] = c[2 * i + 1]; }
      return { index, name: String(r.name), wire: r.wire, kind: r.kind, times, codes,
               glitchSums: null, multi: null, bus: null, marks: [] };
    });
    const timing = data.timing && typeof data.timing === 'object' ? data.timing : null;
    this.timingCount = timing ? Number(timing.count) || 0 : 0;
    this.timingChecked = timing !== null;
    this.violations = (timing && Array.isArray(timing.violations) ? timing.violations : []).map((v) => ({
      kind: String(v.kind), cell: String(v.cell), text: String(v.text), clock: v.clock | 0,
      q: v.q | 0, from: v.from | 0, to: v.to | 0 }));
    const byWire = new Map();
    for (const row of this.rows) {
      if (!byWire.has(row.wire)) byWire.set(row.wire, []);
      byWire.get(row.wire).push(row);
    }
    for (const v of this.violations) {
      for (const wire of v.clock === v.q ? [v.clock] : [v.clock, v.q]) {
        for (const row of byWire.get(wire) || []) row.marks.push([v.from, v.to]);
      }
    }
    for (const row of this.rows) row.marks.sort((a, b) => a[0] - b[0]);
    for (const m of data.multi || []) {
      const row = this.rows[m[0]];
      if (!row) continue;
      if (!row.multi) row.multi = new Map();
      row.multi.set(m[1], String(m[2]).split(''));
    }
    this.byName = new Map();
    for (const row of this.rows) if (!this.byName.has(row.name)) this.byName.set(row.name, row);
    this.buses = [];
    for (const b of data.buses || []) {
      const bits = b.bits.map((i) => this.rows[i]).filter(Boolean);
      if (bits.length < 1) continue;
      // A loop, not Math.min(...b.bits): a spread of 150,000 arguments throws.
      let first = Infinity;
      for (const i of b.bits) if (i < first) first = i;
      const bus = { name: String(b.name), bits, times: null, first,
                    expanded: false, isBus: true };
      for (const bit of bits) bit.bus = bus;
      this.buses.push(bus);
      if (!this.byName.has(bus.name)) this.byName.set(bus.name, bus);
    }
  }
  Model.prototype.valueCode = function (row, t) {
    const i = lastAtOrBefore(row.times, t);
    return i < 0 ? 2 : finalValue(row.codes[i]);
  };
  Model.prototype.busText = function (bus, t) {
    const bits = bus.bits;
    let text = '';
    for (let top = Math.ceil(bits.length / 4) * 4 - 4; top >= 0; top -= 4) {
      let digit = 0, undefinedBit = false;
      for (let k = Math.min(top + 3, bits.length - 1); k >= top; --k) {
        const v = this.valueCode(bits[k], t);
        if (v === 2) undefinedBit = true;
        digit = digit * 2 + (v === 1 ? 1 : 0);
      }
      text += undefinedBit ? 'x' : digit.toString(16);
    }
    return text;
  };
  Model.prototype.valueText = function (item, t) {
    return item.isBus ? this.busText(item, t) : CHAR[this.valueCode(item, t)];
  };
  // The character of gatesim's detailed trace (-p4) for a unit of a row.
  Model.prototype.traceChar = function (row, t) {
    const i = lastAtOrBefore(row.times, t);
    return i < 0 ? 'x' : '_-x,;.w:^~M*Xvm'[row.codes[i]] || '?';
  };
  Model.prototype.valuesIn = function (row, t) {
    const i = lastAtOrBefore(row.times, t);
    if (i < 0 || row.times[i] !== t) return [];
    const code = row.codes[i];
    if (code <= 2) return [CHAR[code]];
    if (row.multi && row.multi.has(t)) return row.multi.get(t).slice();
    const e = (code - 3) % 4, f = Math.floor((code - 3) / 4);
    return e < 3 ? [CHAR[e], CHAR[f]] : ['…', CHAR[f]];
  };
  // The merged change times of a bus's bits, computed when first needed.
  Model.prototype.busTimes = function (bus) {
    if (bus.times) return bus.times;
    let total = 0;
    for (const b of bus.bits) total += b.times.length;
    const all = new Int32Array(total);
    let k = 0;
    for (const b of bus.bits) { all.set(b.times, k); k += b.times.length; }
    all.sort();
    let n = 0;
    for (let i = 0; i < all.length; ++i) if (i === 0 || all[i] !== all[i - 1]) all[n++] = all[i];
    bus.times = all.slice(0, n);
    return bus.times;
  };
  // Prefix sums of glitch units, so that a stretch of changes drawn in one
  // pixel tells at once whether it holds a glitch.
  function glitchSums(row) {
    if (row.glitchSums) return row.glitchSums;
    const sums = new Int32Array(row.codes.length + 1);
    for (let i = 0; i < row.codes.length; ++i) sums[i + 1] = sums[i] + (row.codes[i] >= 3 ? 1 : 0);
    row.glitchSums = sums;
    return sums;
  }
  Model.prototype.isGlitch = function (item, t) {
    const rows = item.isBus ? item.bits : [item];
    for (const row of rows) {
      const i = lastAtOrBefore(row.times, t);
      if (i >= 0 && row.times[i] === t && row.codes[i] >= 3) return true;
    }
    return false;
  };

  // ---- The view. ----
  function View(root, data) {
    this.root = root;
    root.classList.add('gw-root');
    root.textContent = '';
    this.stopBox = el('div', 'gw-stop');
    this.timingBox = el('div', 'gw-timing');
    const bar = el('div', 'gw-toolbar');
    this.search = el('input', 'gw-search');
    this.search.type = 'search';
    this.search.placeholder = 'Search names';
    this.search.setAttribute('aria-label', 'Search names');
    const button = (label, title, action) => {
      const b = el('button', 'gw-button', label);
      b.type = 'button';
      b.title = title;
      b.addEventListener('click', action);
      bar.appendChild(b);
      return b;
    };
    bar.appendChild(this.search);
    button('−', 'Zoom out', () => this.zoom(0.5));
    button('+', 'Zoom in', () => this.zoom(2));
    button('Fit', 'Show the whole run', () => this.fit());
    button('◀', 'Pan left', () => this.pan(-this.visibleUnits() / 4));
    button('▶', 'Pan right', () => this.pan(this.visibleUnits() / 4));
    this.status = el('span', 'gw-status');
    bar.appendChild(this.status);
    this.body = el('div', 'gw-body');
    this.canvas = el('canvas', 'gw-canvas');
    this.scroller = el('div', 'gw-scroll');
    this.spacer = el('div', 'gw-spacer');
    this.scroller.appendChild(this.spacer);
    this.tip = el('div', 'gw-tip');
    this.body.append(this.canvas, this.scroller, this.tip);
    this.schematicBox = el('div', 'gw-schematic');
    root.append(this.stopBox, this.timingBox, bar, this.body, this.schematicBox);
    this.ctx = this.canvas.getContext('2d');
    this.hatch = null;
    this.nameWidth = 160;
    this.highlighted = null;
    this.query = '';
    this.dragging = null;
    this.frame = 0;

    this.scroller.addEventListener('scroll', () => this.redraw());
    this.search.addEventListener('input', () => { this.query = this.search.value; this.layout(); });
    this.search.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && this.items.length > 0) this.highlight(this.items[0].item.name);
    });
    this.scroller.addEventListener('wheel', (e) => this.onWheel(e), { passive: false });
    this.scroller.addEventListener('mousedown', (e) => this.onDown(e));
    window.addEventListener('mouseup', () => { this.dragging = null; });
    this.scroller.addEventListener('mousemove', (e) => this.onMove(e));
    this.scroller.addEventListener('mouseleave', () => { this.tip.style.display = 'none'; });
    this.scroller.tabIndex = 0;
    this.scroller.addEventListener('keydown', (e) => this.onKey(e));
    if (typeof ResizeObserver !== 'undefined') {
      new ResizeObserver(() => this.redraw()).observe(this.body);
    } else {
      window.addEventListener('resize', () => this.redraw());
    }
    this.setData(data);
  }

  View.prototype.setData = function (data) {
    this.model = new Model(data || {});
    this.cursorTime = 0;
    this.highlighted = null;
    this.stopBox.textContent = this.model.stop;
    this.stopBox.style.display = this.model.stop ? '' : 'none';
    this.listViolations();
    this.ctx.font = '12px monospace';
    let widest = 60;
    const measure = (name) => { widest = Math.max(widest, this.ctx.measureText(name).width); };
    const sample = this.model.rows.length > 2000 ? this.model.rows.slice(0, 2000) : this.model.rows;
    sample.forEach((r) => measure(r.name));
    this.model.buses.forEach((b) => measure(b.name + ' ▸'));
    this.nameWidth = Math.min(320, Math.ceil(widest) + 24);
    this.layout();
    this.fit();
    this.drawSchematic(data && data.schematic);
  };

  // The timing violations above the waveforms: the count, and the first
  // ones, each of which puts the cursor on its edge and marks its cell's Q.
  View.prototype.listViolations = function () {
    const box = this.timingBox, model = this.model;
    box.textContent = '';
    box.style.display = model.timingCount > 0 ? '' : 'none';
    if (model.timingCount === 0) return;
    const shown = model.violations.slice(0, 20);
    box.appendChild(el('div', 'gw-timing-head', model.timingCount +
      (model.timingCount === 1 ? ' timing violation' : ' timing violations') +
      (model.timingCount > shown.length ? ', the first ' + shown.length + ' listed' : '') +
      ' (marked in red on the clock and Q rows)'));
    const list = el('ol', 'gw-timing-list');
    for (const v of shown) {
      const item = el('li', 'gw-timing-item', v.text);
      item.addEventListener('click', () => {
        this.setCursor(v.to);
        const row = model.rows.find((r) => r.wire === v.q);
        if (row) this.highlight(row.name);
      });
      list.appendChild(item);
    }
    box.appendChild(list);
  };

  // The list of shown items: rows in trace order, a bus in the place of its
  // first bit, its bits below it when expanded; filtered by the search box.
  View.prototype.layout = function () {
    const q = this.query.toLowerCase();
    const matches = (name) => q === '' || name.toLowerCase().includes(q);
    const items = [];
    for (const row of this.model.rows) {
      if (!row.bus) {
        if (matches(row.name)) items.push({ item: row, depth: 0 });
        continue;
      }
      const bus = row.bus;
      if (row.index !== bus.first) continue;
      const bitMatch = bus.bits.some((b) => matches(b.name));
      if (!matches(bus.name) && !bitMatch) continue;
      items.push({ item: bus, depth: 0 });
      if (bus.expanded || (q !== '' && bitMatch && !matches(bus.name))) {
        for (let k = bus.bits.length - 1; k >= 0; --k) {
          if (matches(bus.bits[k].name) || matches(bus.name)) items.push({ item: bus.bits[k], depth: 1 });
        }
      }
    }
    this.items = items;
    this.spacer.style.height = (AXIS_H + items.length * ROW_H) + 'px';
    // As tall as the rows need, up to 60 % of the window.
    const wanted = AXIS_H + Math.max(3, items.length) * ROW_H + 4;
    this.body.style.height = Math.min(wanted, Math.max(200, 0.6 * (global.innerHeight || 800))) + 'px';
    this.redraw();
  };

  View.prototype.waveLeft = function () { return this.nameWidth + VALUE_W; };
  View.prototype.waveWidth = function () {
    return Math.max(10, this.scroller.clientWidth - this.waveLeft() - 8);
  };
  View.prototype.visibleUnits = function () { return this.waveWidth() / this.scale; };
  View.prototype.xOf = function (t) { return this.waveLeft() + (t - this.start) * this.scale; };
  View.prototype.timeAt = function (x) { return this.start + (x - this.waveLeft()) / this.scale; };

  View.prototype.fit = function () {
    this.scale = this.waveWidth() / (this.model.end + 1);
    this.start = 0;
    this.redraw();
  };
  View.prototype.clampView = function () {
    const units = this.model.end + 1;
    this.scale = Math.min(Math.max(this.scale, this.waveWidth() / units / 2), 200);
    const visible = this.visibleUnits();
    this.start = Math.min(Math.max(this.start, -visible / 2), units - visible / 2);
  };
  View.prototype.zoom = function (factor, atX) {
    const x = atX === undefined ? this.xOf(this.cursorTime + 0.5) : atX;
    const t = this.timeAt(x);
    this.scale *= factor;
    this.clampView();
    this.start = t - (x - this.waveLeft()) / this.scale;
    this.clampView();
    this.redraw();
  };
  View.prototype.pan = function (units) {
    this.start += units;
    this.clampView();
    this.redraw();
  };

  View.prototype.onWheel = function (e) {
    if (e.ctrlKey || e.metaKey) {
      e.preventDefault();
      this.zoom(e.deltaY < 0 ? 1.25 : 0.8, e.offsetX);
    } else if (e.shiftKey || Math.abs(e.deltaX) > Math.abs(e.deltaY)) {
      e.preventDefault();
      this.pan(((e.shiftKey ? e.deltaY : 0) + e.deltaX) / this.scale);
    }
  };
  View.prototype.itemAt = function (y) {
    const i = Math.floor((y - AXIS_H) / ROW_H);
    return y >= AXIS_H && i >= 0 && i < this.items.length ? this.items[i] : null;
  };
  View.prototype.pointer = function (e) {
    const box = this.scroller.getBoundingClientRect();
    return { x: e.clientX - box.left, y: e.clientY - box.top + this.scroller.scrollTop,
             screenY: e.clientY - box.top };
  };
  View.prototype.onDown = function (e) {
    const p = this.pointer(e);
    if (p.x >= this.scroller.clientWidth) return;  // the scroll bar
    if (p.x < this.waveLeft()) {
      const hit = p.screenY >= AXIS_H ? this.itemAt(p.y) : null;
      if (!hit) return;
      if (hit.item.isBus) { hit.item.expanded = !hit.item.expanded; this.layout(); }
      this.highlight(hit.item.name, false);
      return;
    }
    this.setCursor(Math.floor(this.timeAt(p.x)));
    this.dragging = { x: e.clientX, start: this.start };
  };
  View.prototype.onMove = function (e) {
    const p = this.pointer(e);
    if (this.dragging && (e.buttons & 1)) {
      this.start = this.dragging.start - (e.clientX - this.dragging.x) / this.scale;
      this.clampView();
      this.redraw();
    }
    const hit = p.screenY >= AXIS_H ? this.itemAt(p.y) : null;
    if (!hit || p.x < this.waveLeft()) { this.tip.style.display = 'none'; return; }
    const t = Math.floor(this.timeAt(p.x));
    if (t < 0 || t > this.model.end) { this.tip.style.display = 'none'; return; }
    const item = hit.item;
    let text = item.name + ' at ' + t + ': ' + this.model.valueText(item, t);
    if (!item.isBus) {
      const values = this.model.valuesIn(item, t);
      if (values.length > 1) {
        text += '  (glitch: ' + values.join(' → ') + '; "' + this.model.traceChar(item, t) +
          '" in the detailed trace)';
      }
    } else if (this.model.isGlitch(item, t)) {
      text += '  (a bit glitches)';
    }
    const marks = item.isBus ? this.busMarks(item) : item.marks;
    const hits = marks.filter(([from, to]) => from <= t && t <= to).length;
    if (hits > 0) text += '  (' + hits + (hits === 1 ? ' timing violation' : ' timing violations') + ')';
    this.tip.textContent = text;
    this.tip.style.display = 'block';
    this.tip.style.left = Math.min(p.x + 12, this.scroller.clientWidth - 240) + 'px';
    this.tip.style.top = (p.screenY + 14) + 'px';
  };
  View.prototype.onKey = function (e) {
    if (e.key === 'ArrowLeft') this.setCursor(this.cursorTime - 1);
    else if (e.key === 'ArrowRight') this.setCursor(this.cursorTime + 1);
    else if (e.key === '+' || e.key === '=') this.zoom(2);
    else if (e.key === '-') this.zoom(0.5);
    else return;
    e.preventDefault();
  };

  View.prototype.setCursor = function (t) {
    this.cursorTime = Math.min(Math.max(0, Math.floor(t)), this.model.end);
    this.redraw();
  };

  View.prototype.redraw = function () {
    if (this.frame) return;
    const request = global.requestAnimationFrame || ((f) => setTimeout(f, 0));
    this.frame = request(() => { this.frame = 0; this.draw(); });
  };

  View.prototype.hatchPattern = function () {
    if (this.hatch) return this.hatch;
    const tile = document.createElement('canvas');
    tile.width = tile.height = 6;
    const c = tile.getContext('2d');
    c.strokeStyle = COLORS.x;
    c.lineWidth = 1;
    c.beginPath();
    c.moveTo(0, 6); c.lineTo(6, 0);
    c.moveTo(-1, 1); c.lineTo(1, -1);
    c.moveTo(5, 7); c.lineTo(7, 5);
    c.stroke();
    this.hatch = this.ctx.createPattern(tile, 'repeat');
    return this.hatch;
  };

  // Draws the rows and the part of the time axis that are on screen.
  View.prototype.draw = function () {
    const width = this.scroller.clientWidth, height = this.scroller.clientHeight;
    const ratio = global.devicePixelRatio || 1;
    if (this.canvas.width !== Math.round(width * ratio) || this.canvas.height !== Math.round(height * ratio)) {
      this.canvas.width = Math.round(width * ratio);
      this.canvas.height = Math.round(height * ratio);
      this.canvas.style.width = width + 'px';
      this.canvas.style.height = height + 'px';
    }
    this.clampView();
    const ctx = this.ctx;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, width, height);
    ctx.font = '12px monospace';
    ctx.textBaseline = 'middle';
    const scrollTop = this.scroller.scrollTop;
    const first = Math.max(0, Math.floor(scrollTop / ROW_H) - 1);
    const last = Math.min(this.items.length - 1, Math.ceil((scrollTop + height) / ROW_H));
    const left = this.waveLeft(), right = left + this.waveWidth();
    const t0 = Math.max(0, Math.floor(this.start));
    const t1 = Math.min(this.model.end, Math.ceil(this.timeAt(right)));
    // Rows.
    for (let i = first; i <= last; ++i) {
      const y = AXIS_H + i * ROW_H - scrollTop;
      if (y + ROW_H < AXIS_H || y > height) continue;
      const { item, depth } = this.items[i];
      if (this.highlighted === item || (this.highlightedSet && this.highlightedSet.has(item))) {
        ctx.fillStyle = COLORS.highlight;
        ctx.fillRect(0, y, width, ROW_H);
      }
      ctx.fillStyle = COLORS.text;
      const label = (depth ? '  ' : '') + item.name + (item.isBus ? (item.expanded ? ' ▾' : ' ▸') : '');
      this.clippedText(label, 6, y + ROW_H / 2, this.nameWidth - 10);
      ctx.fillStyle = COLORS.cursor;
      this.clippedText(this.model.valueText(item, this.cursorTime), this.nameWidth, y + ROW_H / 2, VALUE_W - 6);
      ctx.save();
      ctx.beginPath();
      ctx.rect(left, y, right - left, ROW_H);
      ctx.clip();
      if (t1 >= t0) {
        if (item.isBus) this.drawBus(item, y, t0, t1); else this.drawBit(item, y, t0, t1);
      }
      ctx.restore();
      ctx.strokeStyle = COLORS.grid;
      ctx.beginPath();
      ctx.moveTo(0, y + ROW_H - 0.5);
      ctx.lineTo(right, y + ROW_H - 0.5);
      ctx.stroke();
    }
    // The axis, drawn over the rows that scroll beneath it.
    ctx.fillStyle = '#fafafa';
    ctx.fillRect(0, 0, width, AXIS_H);
    ctx.strokeStyle = COLORS.axis;
    ctx.fillStyle = COLORS.axis;
    ctx.beginPath();
    ctx.moveTo(left, AXIS_H - 0.5);
    ctx.lineTo(right, AXIS_H - 0.5);
    ctx.stroke();
    const step = this.tickStep();
    ctx.textAlign = 'center';
    for (let t = Math.ceil(t0 / step) * step; t <= t1 + 1; t += step) {
      const x = Math.round(this.xOf(t)) + 0.5;
      if (x < left || x > right) continue;
      ctx.beginPath();
      ctx.moveTo(x, AXIS_H - 6);
      ctx.lineTo(x, AXIS_H);
      ctx.stroke();
      ctx.fillText(String(t), x, AXIS_H / 2 - 2);
    }
    ctx.textAlign = 'left';
    ctx.fillText('name', 6, AXIS_H / 2 - 2);
    ctx.fillText('@' + this.cursorTime, this.nameWidth, AXIS_H / 2 - 2);
    // The cursor.
    const cx = this.xOf(this.cursorTime);
    if (cx + this.scale >= left && cx <= right) {
      ctx.fillStyle = 'rgba(31, 95, 191, 0.12)';
      ctx.fillRect(Math.max(left, cx), AXIS_H, Math.max(1, this.scale), height - AXIS_H);
      ctx.strokeStyle = COLORS.cursor;
      ctx.beginPath();
      ctx.moveTo(Math.round(Math.max(left, cx)) + 0.5, 0);
      ctx.lineTo(Math.round(Math.max(left, cx)) + 0.5, height);
      ctx.stroke();
    }
    this.status.textContent = this.model.rows.length + ' rows, 0..' + this.model.end +
      ', cursor at ' + this.cursorTime;
  };
  View.prototype.clippedText = function (text, x, y, width) {
    const ctx = this.ctx;
    if (ctx.measureText(text).width <= width) { ctx.fillText(text, x, y); return; }
    let n = text.length;
    while (n > 1 && ctx.measureText(text.slice(0, n) + '…').width > width) n = Math.floor(n * 0.8);
    ctx.fillText(text.slice(0, n) + '…', x, y);
  };
  View.prototype.tickStep = function () {
    const minUnits = 60 / this.scale;
    for (let step = 1; ; step *= 10) {
      if (step >= minUnits) return step;
      if (step * 2 >= minUnits) return step * 2;
      if (step * 5 >= minUnits) return step * 5;
    }
  };

  // One 1-bit row from time unit t0 to t1. Changes closer than a pixel are
  // drawn as one dense stretch, found by binary search, so the work is in
  // proportion to the pixels, not to the changes.
  View.prototype.drawBit = function (row, y, t0, t1) {
    const ctx = this.ctx, times = row.times, codes = row.codes;
    const high = y + 4, low = y + ROW_H - 5;
    const levelY = (v) => (v === 1 ? high : low);
    let i = lastAtOrBefore(times, t0);
    let value = i < 0 ? 2 : finalValue(codes[i]);
    let t = t0;
    const glitches = [];
    ctx.lineWidth = 1.5;
    const segment = (from, to, v) => {
      const xa = this.xOf(from), xb = this.xOf(to);
      if (v === 2) {
        ctx.fillStyle = this.hatchPattern();
        ctx.fillRect(xa, high, xb - xa, low - high);
        ctx.strokeStyle = COLORS.x;
        ctx.strokeRect(xa, high, xb - xa, low - high);
      } else {
        ctx.strokeStyle = COLORS.line;
        ctx.beginPath();
        ctx.moveTo(xa, levelY(v));
        ctx.lineTo(xb, levelY(v));
        ctx.stroke();
      }
    };
    if (i >= 0 && times[i] === t0 && codes[i] >= 3) glitches.push(t0);
    for (;;) {
      const j = i + 1;
      const next = j < times.length ? times[j] : t1 + 1;
      const stop = Math.min(next, t1 + 1);
      if (stop > t) segment(t, stop, value);
      if (next > t1) break;
      // From `next` on: the changes that fall into the pixel of `next`.
      const px = Math.floor(this.xOf(next));
      const pixelEnd = Math.ceil(this.timeAt(px + 1));
      let k = pixelEnd > next + 1 ? firstAtOrAfter(times, Math.min(pixelEnd, t1 + 1)) : j + 1;
      if (k <= j) k = j + 1;
      const before = value;
      value = finalValue(codes[k - 1]);
      if (k - j > 1) {
        // A dense stretch: a full-height bar, glitch-coloured when it holds one.
        const sums = glitchSums(row);
        const dense = sums[k] - sums[j] > 0;
        ctx.fillStyle = dense ? COLORS.glitch : COLORS.line;
        ctx.fillRect(px, high, Math.max(1, this.xOf(times[k - 1] + 1) - px), low - high);
      } else {
        if (before !== value || before === 2 || value === 2) {
          ctx.strokeStyle = value === 2 || before === 2 ? COLORS.x : COLORS.line;
          ctx.beginPath();
          ctx.moveTo(Math.round(this.xOf(next)) + 0.5, high);
          ctx.lineTo(Math.round(this.xOf(next)) + 0.5, low);
          ctx.stroke();
        }
        if (codes[j] >= 3) glitches.push(next);
      }
      i = k - 1;
      t = k - j > 1 ? times[k - 1] + 1 : next;
    }
    this.drawMarks(row.marks, y, t0, t1);
    // Glitch marks: the whole unit in orange, at least 3 pixels wide, with a
    // triangle above, so that a unit of several values shows at a glance.
    for (const g of glitches) {
      const xa = this.xOf(g), w = Math.max(3, this.scale);
      ctx.fillStyle = 'rgba(224, 123, 0, 0.35)';
      ctx.fillRect(xa, y + 1, w, ROW_H - 2);
      ctx.fillStyle = COLORS.glitch;
      ctx.beginPath();
      ctx.moveTo(xa + w / 2 - 4, y + 1);
      ctx.lineTo(xa + w / 2 + 4, y + 1);
      ctx.lineTo(xa + w / 2, y + 7);
      ctx.fill();
    }
  };

  // The timing violations of a row: their units shaded red, with a red bar
  // along the bottom of the row at least 3 pixels wide.
  View.prototype.drawMarks = function (marks, y, t0, t1) {
    const ctx = this.ctx;
    for (const [from, to] of marks) {
      if (from > t1) break;
      if (to < t0) continue;
      const xa = this.xOf(from), w = Math.max(3, this.xOf(to + 1) - xa);
      ctx.fillStyle = 'rgba(208, 2, 27, 0.18)';
      ctx.fillRect(xa, y + 1, w, ROW_H - 2);
      ctx.fillStyle = COLORS.violation;
      ctx.fillRect(xa, y + ROW_H - 4, w, 3);
    }
  };
  View.prototype.busMarks = function (bus) {
    if (!bus.marks) bus.marks = bus.bits.flatMap((b) => b.marks).sort((a, b) => a[0] - b[0]);
    return bus.marks;
  };

  View.prototype.drawBus = function (bus, y, t0, t1) {
    const ctx = this.ctx, model = this.model, times = model.busTimes(bus);
    const top = y + 4, bottom = y + ROW_H - 5, mid = (top + bottom) / 2;
    let i = lastAtOrBefore(times, t0);
    let t = t0;
    ctx.lineWidth = 1.2;
    ctx.textAlign = 'center';
    for (;;) {
      const j = i + 1;
      const next = j < times.length ? times[j] : t1 + 1;
      const stop = Math.min(next, t1 + 1);
      const xa = this.xOf(t), xb = this.xOf(stop);
      const text = model.busText(bus, t);
      if (text.includes('x')) {
        ctx.fillStyle = 'rgba(178, 59, 59, 0.12)';
        ctx.fillRect(xa, top, xb - xa, bottom - top);
      }
      ctx.strokeStyle = COLORS.bus;
      ctx.beginPath();
      ctx.moveTo(xa, mid);
      ctx.lineTo(Math.min(xa + 3, xb), top);
      ctx.lineTo(xb, top);
      ctx.moveTo(xa, mid);
      ctx.lineTo(Math.min(xa + 3, xb), bottom);
      ctx.lineTo(xb, bottom);
      ctx.stroke();
      if (xb - xa > ctx.measureText(text).width + 8) {
        ctx.fillStyle = COLORS.bus;
        ctx.fillText(text, Math.max(xa, this.waveLeft()) / 2 + Math.min(xb, this.waveLeft() + this.waveWidth()) / 2, mid);
      }
      if (model.isGlitch(bus, t) && t >= t0) {
        ctx.fillStyle = COLORS.glitch;
        ctx.fillRect(xa, y + 1, Math.max(3, this.scale), 4);
      }
      if (next > t1) break;
      // Skip the changes that fall into the pixel of `next`.
      const px = Math.floor(this.xOf(next));
      const pixelEnd = Math.ceil(this.timeAt(px + 1));
      let k = pixelEnd > next + 1 ? firstAtOrAfter(times, Math.min(pixelEnd, t1 + 1)) : j + 1;
      if (k <= j) k = j + 1;
      if (k - j > 1) {
        ctx.fillStyle = COLORS.bus;
        ctx.fillRect(px, top, Math.max(1, this.xOf(times[k - 1] + 1) - px), bottom - top);
        t = times[k - 1] + 1;
        i = k - 1;
        if (t > t1) break;
        continue;
      }
      i = j;
      t = next;
    }
    ctx.textAlign = 'left';
    this.drawMarks(this.busMarks(bus), y, t0, t1);
  };

  View.prototype.highlight = function (name, scroll) {
    const item = name === null || name === undefined ? null : this.model.byName.get(String(name)) || null;
    this.highlighted = item;
    this.highlightedSet = null;
    if (item && scroll !== false) {
      if (item.bus && !item.bus.expanded) { item.bus.expanded = true; this.layout(); }
      let index = this.items.findIndex((it) => it.item === item);
      if (index < 0 && this.query) { this.search.value = this.query = ''; this.layout(); }
      index = this.items.findIndex((it) => it.item === item);
      if (index >= 0) {
        const y = index * ROW_H;
        const view = this.scroller.clientHeight - AXIS_H - ROW_H;
        if (y < this.scroller.scrollTop || y > this.scroller.scrollTop + view) {
          this.scroller.scrollTop = Math.max(0, y - view / 2);
        }
      }
    }
    this.markSchematic(item);
    this.redraw();
    return item !== null;
  };

  // The point in the window's coordinates at the middle of time unit `t` of
  // a shown item; null when the item is not shown.
  View.prototype.pointAt = function (item, t) {
    const index = this.items.findIndex((it) => it.item === item);
    if (index < 0) return null;
    const box = this.scroller.getBoundingClientRect();
    return { x: box.left + this.xOf(t + 0.5),
             y: box.top + AXIS_H + index * ROW_H + ROW_H / 2 - this.scroller.scrollTop };
  };

  // ---- The schematic: an SVG drawn from the laid-out nodes and edges. ----
  const SVG = 'http://www.w3.org/2000/svg';
  function svg(tag, attrs) {
    const e = document.createElementNS(SVG, tag);
    for (const k in attrs) e.setAttribute(k, String(attrs[k]));
    return e;
  }
  View.prototype.drawSchematic = function (schematic) {
    const box = this.schematicBox;
    box.textContent = '';
    this.edgeElements = [];
    if (!schematic) { box.style.display = 'none'; return; }
    box.style.display = '';
    if (schematic.none) { box.appendChild(el('p', 'gw-note', String(schematic.none))); return; }
    if (schematic.note) box.appendChild(el('p', 'gw-note gw-layout-note', String(schematic.note)));
    const image = svg('svg', { viewBox: '0 0 ' + schematic.width + ' ' + schematic.height,
                               width: schematic.width, height: schematic.height, class: 'gw-svg' });
    const defs = svg('defs', {});
    const marker = svg('marker', { id: 'gw-arrow', viewBox: '0 0 8 8', refX: 8, refY: 4,
                                   markerWidth: 6, markerHeight: 6, orient: 'auto',
                                   markerUnits: 'userSpaceOnUse' });
    marker.appendChild(svg('path', { d: 'M0,0L8,4L0,8z', class: 'gw-arrow' }));
    defs.appendChild(marker);
    image.appendChild(defs);
    for (const edge of schematic.edges || []) {
      const p = edge.points;
      let d = 'M' + p[0] + ',' + p[1];
      for (let k = 2; k + 5 < p.length + 0; k += 6) {
        d += 'C' + p[k] + ',' + p[k + 1] + ' ' + p[k + 2] + ',' + p[k + 3] + ' ' + p[k + 4] + ',' + p[k + 5];
      }
      const g = svg('g', { class: 'gw-edge' });
      g.appendChild(svg('path', { d, class: 'gw-wire', 'marker-end': 'url(#gw-arrow)' }));
      g.appendChild(svg('path', { d, class: 'gw-hit' }));
      if (edge.label) {
        const m = Math.floor(p.length / 4) * 2;
        const label = svg('text', { x: p[m], y: p[m + 1] - 3, class: 'gw-wire-label' });
        label.textContent = String(edge.label);
        g.appendChild(label);
      }
      const title = svg('title', {});
      title.textContent = 'wire ' + edge.wire + (edge.label ? ' (' + edge.label + ')' : '');
      g.appendChild(title);
      g.addEventListener('click', () => this.selectWire(edge.wire));
      image.appendChild(g);
      this.edgeElements.push({ wire: edge.wire, element: g });
    }
    this.cellNodes = [];
    for (const node of schematic.nodes || []) {
      const kind = ['input', 'output', 'gate', 'wire', 'cell'].includes(node.kind) ? node.kind : 'gate';
      const g = svg('g', { class: 'gw-node gw-' + kind });
      g.setAttribute('data-node', String(node.id));
      g.appendChild(svg('rect', { x: node.x - node.w / 2, y: node.y - node.h / 2, width: node.w,
                                  height: node.h, rx: node.kind === 'gate' || kind === 'cell' ? 2 : 8 }));
      if (kind === 'cell') {
        // A storage cell: its pins in their boxes, its name and kind between.
        const pins = Array.isArray(node.pins) ? node.pins : [];
        for (const pin of pins) {
          if (pin.w === undefined) continue;
          g.appendChild(svg('rect', { x: pin.x - pin.w / 2, y: pin.y - pin.h / 2, width: pin.w,
                                      height: pin.h, class: 'gw-pin' }));
          const text = svg('text', { x: pin.x, y: pin.y + 4 });
          text.textContent = String(pin.name) === 'QN' ? 'Q\u0305' : String(pin.name);
          g.appendChild(text);
        }
        const name = svg('text', { x: node.x, y: node.y - 2, class: 'gw-cell-name' });
        name.textContent = String(node.label);
        const detail = svg('text', { x: node.x, y: node.y + 11, class: 'gw-cell-detail' });
        detail.textContent = String(node.detail || '');
        g.append(name, detail);
        const title = svg('title', {});
        title.textContent = String(node.label) + ' (' + String(node.detail || '') + '): ' +
          pins.map((p) => String(p.name) + ' wire ' + (p.wire | 0)).join(', ');
        g.appendChild(title);
        const cell = { id: String(node.id), name: String(node.label), wires: pins.map((p) => p.wire | 0) };
        this.cellNodes.push(cell);
        g.addEventListener('click', () => this.selectCell(cell));
        image.appendChild(g);
        continue;
      }
      const lines = String(node.label).split('\n');
      lines.forEach((line, k) => {
        const text = svg('text', { x: node.x, y: node.y + (k - (lines.length - 1) / 2) * 13 + 4 });
        text.textContent = line;
        g.appendChild(text);
      });
      if (node.wire !== undefined) g.addEventListener('click', () => this.selectWire(node.wire));
      image.appendChild(g);
    }
    box.appendChild(image);
    this.schematicNote = el('p', 'gw-note');
    box.appendChild(this.schematicNote);
  };
  // A click on a storage cell: the rows of its wires marked, the first
  // scrolled to, its wires marked in the drawing.
  View.prototype.selectCell = function (cell) {
    const wires = new Set(cell.wires);
    const rows = this.model.rows.filter((r) => wires.has(r.wire));
    const marked = new Set(rows);
    for (const r of rows) if (r.bus) marked.add(r.bus);
    if (rows.length > 0) this.highlight(rows[0].name); else this.highlight(null);
    this.highlightedSet = marked;
    this.markSchematic({ wires: cell.wires });
    if (this.schematicNote) {
      this.schematicNote.textContent = rows.length > 0 ? '' :
        cell.name + ': its wires are not traced (internal wires need --internal).';
    }
    this.redraw();
  };
  View.prototype.selectWire = function (wire) {
    const row = this.model.rows.find((r) => r.wire === wire);
    if (row) {
      this.highlight(row.name);
      if (this.schematicNote) this.schematicNote.textContent = '';
    } else {
      this.highlight(null);
      this.markSchematic({ wire });
      if (this.schematicNote) this.schematicNote.textContent = 'Wire ' + wire + ' is not traced (internal wires need --internal).';
    }
  };
  View.prototype.markSchematic = function (item) {
    const wires = new Set(item && item.wires ? item.wires : []);
    if (item && !item.wires) for (const r of item.isBus ? item.bits : [item]) wires.add(r.wire);
    for (const e of this.edgeElements || []) e.element.classList.toggle('gw-selected', wires.has(e.wire));
  };

  // The public view.
  function api(view) {
    const rowOf = (name) => {
      const item = view.model.byName.get(String(name));
      if (!item) throw new Error('no row named ' + JSON.stringify(String(name)));
      return item;
    };
    return {
      names: () => view.model.rows.map((r) => r.name),
      valueAt: (name, time) => view.model.valueText(rowOf(name), Math.floor(time)),
      valuesIn: (name, time) => {
        const item = rowOf(name);
        return item.isBus ? [] : view.model.valuesIn(item, Math.floor(time));
      },
      glitches: (name) => {
        const item = rowOf(name);
        const out = [];
        for (let i = 0; i < item.codes.length; ++i) if (item.codes[i] >= 3) out.push(item.times[i]);
        return out;
      },
      timing: () => ({ count: view.model.timingCount,
                       violations: view.model.violations.map((v) => Object.assign({}, v)) }),
      timingMarks: (name) => {
        const item = rowOf(name);
        return (item.isBus ? view.busMarks(item) : item.marks).map((m) => m.slice());
      },
      buses: () => view.model.buses.map((b) => ({ name: b.name, bits: b.bits.map((r) => r.name) })),
      setCursor: (time) => view.setCursor(time),
      cursor: () => view.cursorTime,
      shownValues: () => {
        const out = view.model.rows.map((r) => [r.name, view.model.valueText(r, view.cursorTime)]);
        for (const b of view.model.buses) out.push([b.name, view.model.valueText(b, view.cursorTime)]);
        return out;
      },
      highlight: (name) => view.highlight(name),
      pointAt: (name, time) => view.pointAt(rowOf(name), time),
      highlighted: () => (view.highlighted ? view.highlighted.name : null),
      highlightedRows: () => {
        if (view.highlightedSet) return [...view.highlightedSet].map((item) => item.name);
        return view.highlighted ? [view.highlighted.name] : [];
      },
      cells: () => (view.cellNodes || []).map((c) => ({ id: c.id, name: c.name, wires: c.wires.slice() })),
      setData: (data) => view.setData(data),
      zoom: (factor) => view.zoom(factor),
      pan: (units) => view.pan(units),
      fit: () => view.fit(),
      end: () => view.model.end,
    };
  }

  global.GatesimWave = {
    mount: (element, data) => api(new View(element, data)),
  };
})(typeof window !== 'undefined' ? window : this);
