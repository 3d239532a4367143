// The page's service worker: keeps this version's files so the game opens and plays with no network
// once it has loaded. The build fills in the version and the file list.
'use strict';
const kVersion = '@VERSION@';
const kCache = 'snowline-' + kVersion;
const kFiles = @FILES@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((c) => c.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith('snowline-') && n !== kCache).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  // The leaderboard's requests and other servers' files are not the page's: they go to the network.
  if (request.method !== 'GET' || url.origin !== self.location.origin || url.pathname.includes('/v1/')) return;
  if (request.mode === 'navigate') {
    // The page: a new version from the network when it answers, else this one.
    event.respondWith(
      fetch(request).catch(() => caches.open(kCache).then((c) => c.match('./')).then((r) => r || Response.error())),
    );
    return;
  }
  event.respondWith(
    caches.open(kCache).then((c) => c.match(request, { ignoreSearch: true }).then((hit) => hit || fetch(request))),
  );
});
