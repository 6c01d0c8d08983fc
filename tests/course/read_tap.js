// Reads a TAP report with tap-parser (npm), as TAP consumers in Node do, and
// fails unless it parses whole: a plan that was met, no parse errors, every
// test line counted, and each YAML block read as a mapping.
//   usage: node read_tap.js REPORT [PASSED FAILED]
'use strict';
const fs = require('fs');
const { Parser } = require('tap-parser');

const [report, passed, failed] = process.argv.slice(2);
const text = fs.readFileSync(report, 'utf8');
const problems = [];
const parser = new Parser({ strict: true }, (results) => {
  if (!results.plan || results.plan.end !== results.count) {
    problems.push(`plan ${JSON.stringify(results.plan)} for ${results.count} tests`);
  }
  if (results.bailout) problems.push('bailed out');
  for (const failure of results.failures) {
    if (failure.tapError) problems.push(`parse error: ${failure.tapError}`);
  }
  if (passed !== undefined && String(results.pass) !== passed) {
    problems.push(`${results.pass} passed, not ${passed}`);
  }
  if (failed !== undefined && String(results.fail) !== failed) {
    problems.push(`${results.fail} failed, not ${failed}`);
  }
});
parser.on('assert', (point) => {
  if (point.diag !== null && (typeof point.diag !== 'object' || Array.isArray(point.diag))) {
    problems.push(`test ${point.id}: its YAML block is no mapping`);
  }
  if (!point.ok && (!point.diag || typeof point.diag.message !== 'string')) {
    problems.push(`test ${point.id} failed without a message`);
  }
});
parser.end(text);
if (problems.length > 0) {
  console.log(`${report}: ${problems.join('; ')}`);
  process.exit(1);
}
