// sw.js: the service worker of the browser build, which keeps this build's
// files in the browser so that the game starts again without a connection
// (a phone's home screen, a train) and "Play again" downloads nothing.
//
// The cache is named after the build's key, a digest of the files' content
// stamped in by cmake/web-stamp.cmake (with the list of the folder's other
// files), never after the version: two development builds of one version
// differ, and a new build's worker fills a cache of its own and drops the
// others. The page asks for the game's three files under that key
// (Quorvex.wasm?v=KEY), so that no worker ever gives one build's file to
// another build's page. The page itself comes from the server whenever it
// answers (a new build shows at once), from the cache when it does not.
'use strict';
const BUILD = 'QUORVEX_BUILD_UNSTAMPED';
const CACHE = 'quorvex-' + BUILD;
const GAME = ['Quorvex.js', 'Quorvex.wasm', 'Quorvex.data'].map((name) => `${name}?v=${BUILD}`);
const OTHERS = [/* QUORVEX_FILES */];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(['./', ...GAME, ...OTHERS])).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('quorvex-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (e) => {
  const request = e.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    e.respondWith(fetch(request).catch(() => caches.open(CACHE).then((cache) => cache.match('./'))
      .then((page) => page || Response.error())));
    return;
  }
  e.respondWith(caches.open(CACHE).then((cache) => cache.match(request)).then((kept) => kept || fetch(request)));
});
