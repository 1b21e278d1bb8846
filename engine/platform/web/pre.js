// The page's file glue, run inside the module before the game starts: the
// player's data folder lives in IndexedDB (through emscripten's IDBFS),
// loaded before main() and written back after every save and when the page
// is hidden. Where IndexedDB is missing or refuses, the game still plays
// and every save reports that it could not be kept.
var TD_DATA = '/save';
// The game's event stream goes to the console, one JSON line each; a page
// address may add options (?arg=--stage&arg=60). Under node (a headless run
// of the same build: node trackdraw.js --headless --until idle ...) the
// command line's options follow.
var TD_NODE = typeof process === 'object' && typeof process.versions === 'object' && !!process.versions.node;
if (TD_NODE) {
  // The content is packed at the root of the program's own file system.
  Module['thisProgram'] = '/trackdraw';
  // Node has a fetch that takes no file paths: the program is read from disk.
  Module['instantiateWasm'] = function(imports, done) {
    var bytes = require('fs').readFileSync(require('path').join(__dirname, 'trackdraw.wasm'));
    WebAssembly.instantiate(bytes, imports).then(function(r) { done(r.instance, r.module); });
    return {};
  };
}
Module['arguments'] = ['--data-dir', TD_DATA, '--events', '-'].concat(
    TD_NODE ? process.argv.slice(2) : (Module['tdArgs'] || []));
Module['preRun'] = (Module['preRun'] || []).concat([function() {
  // The page's canvas is the display: SDL's driver for it, chosen on purpose.
  if (!TD_NODE) ENV.SDL_VIDEODRIVER = 'emscripten';
  FS.mkdir(TD_DATA);
  var store = !TD_NODE && Module['tdStorage'] !== 'broken';
  try {
    if (store) FS.mount(IDBFS, {}, TD_DATA);
  } catch (e) {
    store = false;
  }
  Module.tdStoreOk = store;
  if (!store) return;
  addRunDependency('td-load-data');
  FS.syncfs(true, function(err) {
    if (err) {
      console.warn('trackdraw: browser storage could not be read: ' + err);
      Module.tdStoreOk = false;
    }
    removeRunDependency('td-load-data');
  });
}]);

(function() {
  var busy = false, again = false;
  function report(status) {
    if (Module['_td_persist_done']) Module['_td_persist_done'](status);
  }
  function quota(err) {
    var s = String(err && (err.name || err.message || err));
    return /quota/i.test(s) || (err && err.errno === 55);  // ENOSPC
  }
  // One sync at a time; a save during a sync is written by one more after it.
  Module.tdPersist = function() {
    if (!Module.tdStoreOk) {
      report(2);
      return;
    }
    if (busy) {
      again = true;
      return;
    }
    busy = true;
    FS.syncfs(false, function(err) {
      busy = false;
      if (err) console.warn('trackdraw: browser storage refused the save: ' + err);
      report(err ? (quota(err) ? 1 : 2) : 0);
      if (again) {
        again = false;
        Module.tdPersist();
      }
    });
  };
  if (TD_NODE) {
    Module.tdPersist = function() {};  // a run under node keeps nothing
    return;
  }
  var hide = function() {
    if (Module.calledRun && Module.tdStoreOk) Module.tdPersist();
  };
  addEventListener('pagehide', hide);
  document.addEventListener('visibilitychange', function() {
    if (document.visibilityState === 'hidden') hide();
  });
})();
