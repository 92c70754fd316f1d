// The page's side of the game, inside the module: the store's folder kept
// in the browser's storage, the back key, the tab hidden, and what the
// page's tests may ask of the running game.
(function () {
  var DIR = '/pimko';  // the store's folder (src/platform/Runner.cpp)
  if (!Module.preRun) Module.preRun = [];
  if (typeof Module.preRun === 'function') Module.preRun = [Module.preRun];

  Module.preRun.push(function () {
    for (var name in Module.pimkoEnv || {}) ENV[name] = Module.pimkoEnv[name];
    FS.mkdir(DIR);
    // Under node (the headless driver) the store stays in memory.
    if (typeof indexedDB === 'undefined') return;
    FS.mount(IDBFS, {}, DIR);
    addRunDependency('pimko-store');
    FS.syncfs(true, function (err) {
      if (err) console.warn('pimko: the saved progress cannot be read (' + err + '); starting without it');
      removeRunDependency('pimko-store');
    });
  });

  // Each record the store writes goes on to IndexedDB at once. IDBFS copies
  // the changed files in one transaction, so a tab closed or a browser
  // killed at any moment keeps the old record or the new one. A write made
  // while a copy runs is copied after it.
  var syncing = false, again = false, waiting = [], lastStamp = 0;
  function sync() {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn('pimko: progress not copied to the browser\'s storage: ' + err);
      if (again) { again = false; sync(); return; }
      var done = waiting; waiting = [];
      done.forEach(function (f) { f(); });
    });
  }
  Module.pimkoStored = function (path) {
    if (typeof indexedDB === 'undefined') return;
    // IDBFS copies a file whose time differs from its copy's: two writes
    // within one millisecond must still differ.
    var stamp = Math.max(Date.now(), lastStamp + 1);
    lastStamp = stamp;
    try { FS.utime(path, stamp, stamp); } catch (e) { /* copied by its own time */ }
    sync();
  };
  // Resolves once every record written so far is in IndexedDB.
  Module.pimkoSaved = function () {
    return new Promise(function (resolve) {
      if (syncing) waiting.push(resolve); else resolve();
    });
  };

  Module.pimkoStarted = function () {
    // Added after SDL's own listener, which queues the event: a hidden tab
    // gets no frames, so one is run now to deactivate the game.
    document.addEventListener('visibilitychange', function () { Module._pimko_frame(); });
    if (Module.onPimkoStarted) Module.onPimkoStarted();
  };
  Module.pimkoEnded = function () {
    if (Module.onPimkoEnded) Module.onPimkoEnded();
  };
  Module.pimkoBack = function () { Module._pimko_back(); };
  // The headless driver's answers: pimkoQuery('dump', 'memory_screen.holder'),
  // pimkoQuery('locate', 'home_screen.centered_buttons.btn_memory').
  Module.pimkoQuery = function (what, path) {
    return JSON.parse(ccall('pimko_query', 'string', ['string', 'string'], [what, path || '']));
  };
})();
