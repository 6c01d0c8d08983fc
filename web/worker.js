// The playground's worker: runs gatesim's library (createGatesimModule from
// gatesim.js, GatesimEngine from engine.js, both put in front of this code)
// away from the page, so that a long run never holds the page up. Messages:
//   {id, kind: "run", args, files, stdin, until}
//     -> {id, status, stdout, stderr, wave} (bytes; wave the JSON text)
//   {id, kind: "vcd", circuit, stimulus, base, mode, until}
//     -> {id, status, stdout, stderr, vcd}
//   {id, kind: "ping"} -> {id}, once the module is ready
//   a failure of the module itself -> {id, failure: "message"}
'use strict';
var engineReady = createGatesimModule().then(function (module) { return GatesimEngine.wrap(module); });

self.onmessage = function (event) {
  var job = event.data;
  engineReady.then(function (engine) {
    var result;
    if (job.kind === 'ping') {
      result = {};
    } else if (job.kind === 'vcd') {
      result = engine.vcd(job.circuit, job.stimulus, job.base, job.mode, job.until);
    } else {
      result = engine.runFiles(job.args, job.files, job.stdin, job.until);
    }
    result.id = job.id;
    var transfer = [];
    ['stdout', 'stderr', 'wave', 'vcd'].forEach(function (key) {
      if (result[key]) transfer.push(result[key].buffer);
    });
    self.postMessage(result, transfer);
  }).catch(function (error) {
    self.postMessage({ id: job.id, failure: String(error && error.message || error) });
  });
};
