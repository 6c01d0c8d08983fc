// node measure_page.js PAGE.html: opens a waveform page in headless
// Chromium and prints how long it takes to open (until the first frame is
// drawn) and to draw after a zoom, a pan, a scroll to the last row and a
// cursor move, in milliseconds. For the README's figures; not a test.
'use strict';
const path = require('path');
const { findBrowser, launch } = require('./browser.js');

(async () => {
  const found = findBrowser();
  if (found.skip) throw new Error(found.skip);
  const browser = await launch(found);
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const start = Date.now();
  await page.goto('file://' + path.resolve(process.argv[2]), { timeout: 120000 });
  await page.waitForFunction(() => window.gatesimWave !== undefined, null, { timeout: 120000 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const open = Date.now() - start;
  const timings = await page.evaluate(async () => {
    const view = window.gatesimWave;
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const time = async (action) => {
      const t0 = performance.now();
      action();
      await frame();
      return Math.round(performance.now() - t0);
    };
    const scroller = document.querySelector('.gw-scroll');
    return {
      rows: view.names().length,
      changes: JSON.parse(document.getElementById('gatesim-data').textContent).rows
        .reduce((n, r) => n + r.changes.length / 2, 0),
      fit: await time(() => view.fit()),
      zoomIn: await time(() => view.zoom(64)),
      pan: await time(() => view.pan(1000)),
      zoomOut: await time(() => view.fit()),
      scrollToEnd: await time(() => { scroller.scrollTop = scroller.scrollHeight; }),
      cursor: await time(() => view.setCursor(Math.floor(view.end() / 2))),
      search: await time(() => {
        const box = document.querySelector('.gw-search');
        box.value = '9';
        box.dispatchEvent(new Event('input'));
      }),
    };
  });
  console.log(JSON.stringify({ openMs: open, ...timings }));
  await browser.close();
})().catch((e) => { console.error(e); process.exit(1); });
