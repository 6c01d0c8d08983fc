// Remakes docs/playground_half_adder.png, the README's picture of the
// playground after a run of the half adder:
//   node docs/make_playground_picture.js PAGE_DIR [OUT.png]
// PAGE_DIR is what web/build.sh wrote. Needs playwright-core (npm ci in
// tests/browser) and Chromium.
'use strict';
const path = require('path');
const { pathToFileURL } = require('url');
const { findBrowser, launch } = require('../tests/browser/browser');

async function main() {
  const [pageDir, out = path.join(__dirname, 'playground_half_adder.png')] = process.argv.slice(2);
  if (!pageDir) {
    console.error('usage: node docs/make_playground_picture.js PAGE_DIR [OUT.png]');
    process.exit(2);
  }
  const found = findBrowser();
  if (found.skip) throw new Error(found.skip);
  const browser = await launch(found);
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
    // A fresh profile opens on the first example, the half adder, and runs it.
    await page.goto(pathToFileURL(path.resolve(pageDir, 'index.html')).href);
    await page.waitForFunction(() => /exit status/.test(document.getElementById('status').textContent));
    await page.evaluate(() => window.gatesim.wave().setCursor(12));
    await page.screenshot({ path: out, fullPage: true });
  } finally {
    await browser.close();
  }
}

main().catch((e) => { console.error(e.message || e); process.exit(1); });
