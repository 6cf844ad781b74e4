// The service worker: keeps the page's own files so the tab installs and opens offline; never touches the
// server's API, Matrix, sign-in or Slack traffic. The build fills in VERSION and SHELL.

const VERSION = "dev";
const SHELL = ["/", "/index.html"];
const CACHE = "kestrune-" + VERSION;
const NEVER = [/^\/v1\//, /^\/_matrix\//, /^\/signin/, /^\/slack\//];

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll(SHELL))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith("kestrune-") && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()),
  );
});

async function fromCache(path) {
  return (await caches.match(path)) ?? null;
}

async function navigation(request) {
  try {
    return await fetch(request);
  } catch (error) {
    const page = (await fromCache("/index.html")) ?? (await fromCache("/"));
    if (page) return page;
    throw error;
  }
}

async function pageFile(request, path, event) {
  const cached = await caches.match(request);
  if (cached) return cached;
  const answer = await fetch(request);
  if (answer.ok && path.startsWith("/assets/")) {
    const copy = answer.clone();
    event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)));
  }
  return answer;
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const path = url.pathname;
  if (NEVER.some((pattern) => pattern.test(path))) return;
  if (request.mode === "navigate") {
    event.respondWith(navigation(request));
    return;
  }
  if (path.startsWith("/assets/") || SHELL.includes(path)) event.respondWith(pageFile(request, path, event));
});
