// Starts the system's Chromium headless for the page tests, through
// playwright-core. The browser is found on PATH (chromium, chromium-browser,
// google-chrome) or named by GATESIM_CHROMIUM. When playwright-core is not
// installed or no browser is found, findBrowser() returns null with a reason,
// so that a test can report itself skipped; every other failure is an error.
'use strict';
const fs = require('fs');
const path = require('path');

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch (_) {}
  }
  return null;
}

// { executable, playwright } or { skip: "reason" }.
function findBrowser() {
  let playwright;
  try {
    playwright = require('playwright-core');
  } catch (_) {
    return { skip: 'playwright-core is not installed (npm ci in tests/browser)' };
  }
  const named = process.env.GATESIM_CHROMIUM;
  const executable = named || ['chromium', 'chromium-browser', 'google-chrome']
    .map(onPath).find(Boolean);
  if (!executable) return { skip: 'no chromium on PATH (set GATESIM_CHROMIUM)' };
  return { executable, playwright };
}

// Launches the browser; Playwright passes --no-sandbox itself. The flags
// keep Chromium from reaching out to the network on its own.
async function launch(found) {
  return found.playwright.chromium.launch({
    executablePath: found.executable,
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// Ends a test that cannot run here: "skipped: REASON" and status 0, or under
// continuous integration (CI=true), where everything is installed, a
// failure with status 1.
function skipTest(reason) {
  if (process.env.CI === 'true') {
    console.log('FAILED: would be skipped, but CI=true: ' + reason);
    process.exit(1);
  }
  console.log('skipped: ' + reason);
  process.exit(0);
}

module.exports = { findBrowser, launch, skipTest };
