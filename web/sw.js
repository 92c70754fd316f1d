// Keeps the whole game in the browser's cache, so that every visit after the
// first needs no network. web/assemble fills in the version and the files.
'use strict';
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'pimko-' + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

// A new version's cache replaces the old ones.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('pimko-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The cache first, the network for anything it lacks.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(request, { ignoreSearch: true }).then((hit) => {
      if (hit) return hit;
      if (request.mode === 'navigate') return cache.match('./').then((page) => page || fetch(request));
      return fetch(request);
    })));
});
