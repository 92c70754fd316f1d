// Put before all of pimko.js. Under node (the headless driver's runs) the
// wasm and the preloaded data are read from beside pimko.js, and the
// program works in the shell's current folder, mounted at the same path, so
// that --script, --data-dir, dumps and screenshots name real files.
if (typeof process === 'object' && process.versions && process.versions.node) {
  var Module = typeof Module !== 'undefined' ? Module : {};
  (function () {
    var path = require('path');
    Module['locateFile'] = function (name) { return path.join(__dirname, name); };
    // Node's own fetch cannot read a file path: hand the wasm over as bytes.
    Module['wasmBinary'] = require('fs').readFileSync(path.join(__dirname, 'pimko.wasm'));
    Module['preRun'] = [].concat(Module['preRun'] || [], function () {
      var cwd = process.cwd();
      if (cwd === '/') return;
      FS.mkdirTree(cwd);
      FS.mount(NODEFS, { root: cwd }, cwd);
      FS.chdir(cwd);
    });
  })();
}
