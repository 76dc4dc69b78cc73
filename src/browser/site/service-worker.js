// The site kept for offline use: after one visit every file of this release is in a cache
// named by its version, and the page loads and runs from it without a network. A new
// release's worker differs by that version, so the browser installs it at the next visit: it
// fills a cache of its own, takes over, and deletes the old release's.
const CACHE = "plasma-tunnel-@PLASMA_VERSION@";
const CACHE_PREFIX = "plasma-tunnel-";
const FILES = ["./", "manifest.webmanifest", "icons/plasma-tunnel-180.png",
               "icons/plasma-tunnel-192.png", "icons/plasma-tunnel-512.png",
               "icons/plasma-tunnel.svg"];

self.addEventListener("install", (event) => {
  // From the server, not from the browser's HTTP cache, which may hold the release before.
  const requests = FILES.map((file) => new Request(file, { cache: "reload" }));
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(requests))
    .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name.startsWith(CACHE_PREFIX) && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page by either of its addresses, the folder's and its file's, as the cache keeps it
// under the folder's.
function cachedAs(request) {
  const url = new URL(request.url);
  return url.pathname.endsWith("/index.html") ? new URL("./", url).href : request;
}

// The release's own files from the cache, the flags in the address notwithstanding;
// anything else from the network.
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") {
    return;
  }
  event.respondWith(caches.match(cachedAs(event.request), { ignoreSearch: true })
    .then((cached) => cached || fetch(event.request)));
});
