// The site offline: at install every file of this version is fetched into a
// cache of its own, named by the version, and from then on the pages under
// this worker are answered from that cache alone, so a classroom without a
// connection has the whole site after one visit.
//
// The build writes `version` and `siteFiles` (each file's name and SHA-256)
// above this text. A new build is a new worker: the browser installs it
// beside the old one while pages of the old version are open, and it takes
// over once none is, at the next visit. Each page thus gets every file,
// down to the module it fetches for a new run and the GIF encoder it loads
// on a save, from the version it opened with, never a mix of two.
"use strict";

const cachePrefix = "steering-site-";
const cacheName = cachePrefix + version;

// Each address of this version's files, within the worker's scope, to the
// address its answer is cached under; the folder itself is its index.html.
const scope = new URL(self.registration.scope);
const cachedAs = new Map(siteFiles.map(([name]) => [new URL(name, scope).href, new URL(name, scope).href]));
cachedAs.set(scope.href, new URL("index.html", scope).href);

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, "0")).join("");
}

// Every file checked against the digest the build wrote before any is kept:
// a server that has begun to hand out another build's files, or a proxy
// that changed one, makes the install fail with nothing cached, and the
// version served before (or the network) stays in place.
async function fetchChecked([name, digest]) {
  const address = new URL(name, scope).href;
  const response = await fetch(address, { cache: "no-cache" });
  if (!response.ok) {
    throw new Error(`${name}: ${response.status} ${response.statusText}`);
  }
  const body = await response.clone().arrayBuffer();
  if (hex(await crypto.subtle.digest("SHA-256", body)) !== digest) {
    throw new Error(`${name} is not the file of this version`);
  }
  return [address, response];
}

async function fill() {
  const checked = await Promise.all(siteFiles.map(fetchChecked));
  const cache = await caches.open(cacheName);
  try {
    await Promise.all(checked.map(([address, response]) => cache.put(address, response)));
  } catch (error) {
    // The browser's storage is full, say: no half of a version is kept.
    await caches.delete(cacheName);
    throw error;
  }
}

self.addEventListener("install", (event) => {
  event.waitUntil(fill());
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(
          names
            .filter((name) => name.startsWith(cachePrefix) && name !== cacheName)
            .map((name) => caches.delete(name)),
        ),
      )
      .then(() => self.clients.claim()),
  );
});

// A file of the site from the cache, whatever the address's query says (the
// program and the run live there); anything else, or a cache the browser
// has cleared, from the network as without a worker.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  url.search = "";
  url.hash = "";
  const key = cachedAs.get(url.href);
  if (key === undefined) return;
  event.respondWith(
    caches
      .open(cacheName)
      .then((cache) => cache.match(key))
      .then((cached) => cached ?? fetch(request)),
  );
});
