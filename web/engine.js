// The bridge to gatesim's library in WebAssembly (gatesim.js, built from
// programs/gatesim_wasm.cpp): packs a request into the module's memory,
// calls it and copies the results out as bytes. Works in a page, a Web
// Worker and Node alike.
'use strict';

var GatesimEngine = (function () {
  var encoder = new TextEncoder();

  function bytesOf(value) {
    if (value instanceof Uint8Array) return value;
    return encoder.encode(value == null ? '' : String(value));
  }

  // The base name gatesim reads the case under: the last -f argument's
  // value, or, when that is empty or missing, the first word of standard
  // input (what gatesim's prompt reads), as the native program takes it.
  function baseNameOf(args, stdin) {
    // gatesim looks at the second byte of an argument's UTF-8 form.
    var base = '';
    for (var i = 0; i < args.length; ++i) {
      var a = encoder.encode(String(args[i]));
      if (a.length >= 2 && a[1] === 0x66) base = new TextDecoder().decode(a.subarray(2));
    }
    if (base !== '') return base;
    var word = new TextDecoder().decode(bytesOf(stdin)).match(/[^ \t\n\v\f\r]+/);
    return word ? word[0] : '';
  }

  function wrap(module) {
    // A request: fields of a 32-bit little-endian length and the bytes.
    function call(fn, fields) {
      var list = fields.map(bytesOf);
      var size = 0;
      list.forEach(function (f) { size += 4 + f.length; });
      var pointer = module._malloc(Math.max(size, 1));
      if (!pointer) throw new Error('out of memory');
      var heap = module.HEAPU8;
      var at = pointer;
      list.forEach(function (f) {
        var n = f.length;
        heap[at] = n & 255; heap[at + 1] = (n >>> 8) & 255;
        heap[at + 2] = (n >>> 16) & 255; heap[at + 3] = (n >>> 24) & 255;
        heap.set(f, at + 4);
        at += 4 + n;
      });
      var status;
      try {
        status = fn(pointer, size);
      } finally {
        module._free(pointer);
      }
      function part(i) {
        var start = module._gatesim_part(i);
        return module.HEAPU8.slice(start, start + module._gatesim_part_size(i));
      }
      return { status: status, stdout: part(0), stderr: part(1), file: part(2) };
    }

    return {
      // Runs gatesim with `args` (its command line without the program name)
      // in a folder holding `files` ({name: text or bytes}), with `stdin`
      // as its standard input, simulating up to `until` (60 by default).
      // Returns {status, stdout, stderr, wave}, as bytes: the two streams and
      // the wave data (JSON, reports/wave_data.h; empty when nothing ran).
      runFiles: function (args, files, stdin, until) {
        var fields = [String(args.length + 1), 'gatesim'].concat(args.map(String));
        var names = Object.keys(files);
        fields.push(String(names.length));
        names.forEach(function (name) { fields.push(name, files[name]); });
        fields.push(stdin == null ? '' : stdin, String(until == null ? 60 : until));
        var r = call(module._gatesim_run, fields);
        return { status: r.status, stdout: r.stdout, stderr: r.stderr, wave: r.file };
      },
      // Runs gatesim on a circuit and a stimulus text, which are the files
      // BASE.txt and BASE_v.txt for the base name that gatesim reads them
      // under (baseNameOf).
      run: function (circuit, stimulus, args, options) {
        options = options || {};
        var base = baseNameOf(args, options.stdin);
        var files = {};
        if (circuit != null) files[base + '.txt'] = circuit;
        if (stimulus != null) files[base + '_v.txt'] = stimulus;
        return this.runFiles(args, files, options.stdin, options.until);
      },
      // The case as gatesim-vcd writes it: {status, stdout, stderr, vcd}.
      vcd: function (circuit, stimulus, base, mode, until) {
        var r = call(module._gatesim_vcd, [circuit, stimulus, base, String(mode | 0),
                                           String(until == null ? 60 : until)]);
        return { status: r.status, stdout: r.stdout, stderr: r.stderr, vcd: r.file };
      },
    };
  }

  return { wrap: wrap, baseNameOf: baseNameOf };
})();

if (typeof module !== 'undefined' && module.exports) module.exports = GatesimEngine;
