// Put before all of pimko.js. Under node (the headless driver's runs) the
// wasm and the preloaded data are read from beside pimko.js, and the
// machine's folders are mounted at their own paths, the program starting in
// the shell's current folder: --script, --data-dir, dumps and screenshots
// name real files, relative or absolute.
if (typeof process === 'object' && process.versions && process.versions.node) {
  var Module = typeof Module !== 'undefined' ? Module : {};
  (function () {
    var fs = require('fs');
    var path = require('path');
    Module['locateFile'] = function (name) { return path.join(__dirname, name); };
    // Node's own fetch cannot read a file path: hand the wasm over as bytes.
    Module['wasmBinary'] = fs.readFileSync(path.join(__dirname, 'pimko.wasm'));
    Module['preRun'] = [].concat(Module['preRun'] || [], function () {
      // Not the kernel's folders, nor over the preloaded assets.
      var skip = ['dev', 'proc', 'sys', 'assets'];
      fs.readdirSync('/').forEach(function (name) {
        var host = '/' + name;
        if (skip.indexOf(name) >= 0) return;
        try {
          if (!fs.statSync(host).isDirectory()) return;
        } catch (e) {
          return;
        }
        try {
          FS.mkdir(host);
        } catch (e) {}  // /tmp and /home are there already
        FS.mount(NODEFS, { root: host }, host);
      });
      FS.chdir(process.cwd());
    });
  })();
}
