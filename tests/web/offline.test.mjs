// The classroom offline and installed: the site, loaded once, comes back
// with the network cut and runs, shares and saves as it did online; a new
// build replaces the old at the next visit, and no page ever mixes the files
// of two; a service worker that cannot install leaves the page working
// online; and Chromium finds the page installable, with icons it can mask.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();
const deadline = { timeout: 60_000 };

// A site of the test's own, served from a copy of the built one that the test
// may change, by a server the test may cut.
async function ownSite(t) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "steering-site-"));
  fs.cpSync(h.webRoot, root, { recursive: true });
  const { server, origin } = await h.startServer(root);
  const cut = () => {
    server.close();
    server.closeAllConnections();
  };
  t.after(() => {
    cut();
    fs.rmSync(root, { recursive: true, force: true });
  });
  return { root, origin, cut };
}

// The files and digests the built worker lists.
function listedFiles(root) {
  const worker = fs.readFileSync(path.join(root, "service_worker.js"), "utf8");
  return [...worker.matchAll(/^ {2}\["([^"]+)", "([0-9a-f]{64})"\],$/gm)].map((m) => m[1]);
}

// A new build of the site, as the build writes one: `change` alters its
// files, and the worker is written again over them by the build's own script.
function publish(root, change) {
  const names = listedFiles(root);
  const worker = path.join(root, "service_worker.js");
  const before = fs.readFileSync(worker, "utf8");
  change(root);
  execFileSync("cmake", [
    `-DSITE=${root}`,
    `-DNAMES=${names.join(";")}`,
    `-DWORKER=${path.join(h.repoRoot, "platform/web/service_worker.js")}`,
    `-DOUT=${path.join(root, "service_worker.js")}`,
    "-P",
    path.join(h.repoRoot, "platform/web/write_service_worker.cmake"),
  ]);
  assert.notEqual(fs.readFileSync(worker, "utf8"), before, "a new build is a new worker");
}

// A new build that differs from the old in the page and the guide.
function secondBuild(root) {
  const index = path.join(root, "index.html");
  fs.writeFileSync(index, fs.readFileSync(index, "utf8").replace("<head>", '<head>\n<meta name="build" content="second">'));
  fs.appendFileSync(path.join(root, "steering.html"), "<!-- the second build -->\n");
}
const guideText = (page) => page.evaluate(async () => (await fetch("steering.html")).text());

// The page's worker once it has settled: "activated", or "redundant" when it
// could not install.
async function workerSettled(page) {
  return page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    const worker = registration?.installing ?? registration?.waiting ?? registration?.active;
    if (!worker) return "none";
    const settled = () => ["activated", "redundant"].includes(worker.state);
    if (!settled()) {
      await new Promise((resolve) =>
        worker.addEventListener("statechange", () => settled() && resolve()),
      );
    }
    return worker.state;
  });
}

// The page's registration, made once the page has loaded.
async function registered(page) {
  await page.waitForFunction(async () => (await navigator.serviceWorker.getRegistration()) !== undefined, null, deadline);
}

const siteCaches = (page) =>
  page.evaluate(async () => (await caches.keys()).filter((name) => name.startsWith("steering-site-")));

async function download(page, button) {
  const [saved] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: button }).click()]);
  return { name: saved.suggestedFilename(), bytes: fs.readFileSync(await saved.path()) };
}

const programs = [
  { program: "tracking", query: "program=tracking", frame: 40 },
  { program: "pursuit", query: "program=pursuit&seed=11", seed: 11, frame: 40 },
];

for (const { program, query, seed, frame } of programs) {
  test(`${program}: loaded once, the site reloads with the network cut and runs, shares and saves`, async (t) => {
    const site = await ownSite(t);
    const { context, page, messages } = await h.openPage(shared.browser);
    t.after(() => context.close());
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: site.origin });
    await h.loadProgram(page, site.origin, query);
    await registered(page);
    assert.equal(await workerSettled(page), "activated");

    site.cut();
    await context.setOffline(true);
    await page.goto(`${site.origin}/?${query}&pause=${frame}`);
    await page.waitForFunction(() => document.body.dataset.state === "paused", null, deadline);
    assert.equal(await page.evaluate(() => window.steering.pausedAt), frame);
    h.assertSamePicture(await h.readCanvas(page), h.replayPicture(program, frame, seed), `offline-${program}-${frame}`);

    // Shares: the link to the frame held, which opens the same run.
    await page.getByRole("button", { name: "Copy link" }).click();
    await page.waitForFunction(() => document.getElementById("link-line").dataset.kind === "copied", null, deadline);
    const link = new URL(await page.evaluate(() => navigator.clipboard.readText()));
    assert.equal(link.searchParams.get("program"), program);
    assert.equal(link.searchParams.get("frame"), String(frame));

    // Saves: the key script and an animation, whose encoder came from the cache.
    const script = await download(page, "Save key script");
    assert.equal(script.name, `${program}-keys.txt`);
    assert.ok(script.bytes.toString().includes(program));
    await h.openAnimationRange(page);
    await page.locator("#animation-to").fill("12");
    const gif = await download(page, "Save animation");
    assert.equal(gif.name, `${program}-frames-1-12.gif`);
    assert.equal(gif.bytes.subarray(0, 6).toString("latin1"), "GIF89a");

    // And runs on from there.
    await page.getByRole("button", { name: "Resume" }).click();
    await h.waitForFrames(page, frame + 30);
    assert.deepEqual(messages, [], "no page errors or console messages");
  });
}

test("a new build replaces the old at the next visit, and no page mixes the two", async (t) => {
  const site = await ownSite(t);
  const { context, page } = await h.openPage(shared.browser);
  t.after(() => context.close());
  const url = `${site.origin}/?program=tracking`;
  await h.loadProgram(page, site.origin, "program=tracking");
  await registered(page);
  assert.equal(await workerSettled(page), "activated");
  const [first] = await siteCaches(page);
  assert.ok(first !== undefined, "the first version's cache");

  publish(site.root, secondBuild);

  // The browser finds the new build and installs it while the old one's
  // page is open; that page, and a second one opened meanwhile, go on with
  // the old build's files alone.
  await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  await page.waitForFunction(async () => (await navigator.serviceWorker.getRegistration()).waiting !== null, null, deadline);
  const other = await context.newPage();
  await other.goto(url);
  await other.waitForFunction(() => ["running", "paused"].includes(document.body.dataset.state), null, deadline);
  for (const p of [page, other]) {
    assert.equal(await p.evaluate(() => document.querySelector('meta[name="build"]')), null, "the old build's page");
    assert.ok(!(await guideText(p)).includes("the second build"), "the old build's guide");
  }
  assert.equal((await siteCaches(page)).length, 2, "both builds are kept while the old one serves");

  // Once none of its pages is open, the new build takes over, and the next
  // visit is wholly the new build's, with the old build's cache gone.
  await other.close();
  await page.close();
  const firstVersion = first.slice("steering-site-".length);
  const poll = async () => {
    for (const worker of context.serviceWorkers()) {
      const [version, state] = await worker
        .evaluate(() => [version, self.serviceWorker?.state])
        .catch(() => [null, null]);
      if (version !== null && version !== firstVersion && state === "activated") return true;
    }
    return false;
  };
  const until = Date.now() + deadline.timeout;
  while (!(await poll())) {
    assert.ok(Date.now() < until, "the new build's worker takes over");
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const next = await context.newPage();
  await next.goto(url);
  assert.equal(await next.evaluate(() => document.querySelector('meta[name="build"]')?.content), "second");
  assert.ok((await guideText(next)).includes("the second build"), "the new build's guide");
  await next.waitForFunction(() => ["running", "paused"].includes(document.body.dataset.state), null, deadline);
  await h.waitForFrames(next, 20);
  const kept = await siteCaches(next);
  assert.equal(kept.length, 1, kept.join(" "));
  assert.notEqual(kept[0], first, "the old build's cache is gone");
});

// What keeps a worker from installing: the site leaves it, or serves a file
// that is not of the worker's build (a server half-way through an update).
// The page runs online all the same, from the network, and nothing is cached;
// a worker that served before goes on serving its own build offline.
const failures = [
  { what: "no worker on the server", change: (root) => fs.rmSync(path.join(root, "service_worker.js")) },
  {
    what: "a file of another build",
    change: (root) => fs.appendFileSync(path.join(root, "pursuit.png"), "another build"),
  },
];

for (const { what, change } of failures) {
  test(`${what}: the page runs online without a worker`, async (t) => {
    const site = await ownSite(t);
    change(site.root);
    const { context, page, messages } = await h.openPage(shared.browser);
    t.after(() => context.close());
    await h.loadProgram(page, site.origin, "program=tracking");
    await page.waitForFunction(() => document.readyState === "complete");
    await page.waitForFunction(
      async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        return registration === undefined || registration.installing === null;
      },
      null,
      deadline,
    );
    assert.equal(await workerSettled(page), "none");
    assert.deepEqual(await siteCaches(page), []);
    await h.waitForFrames(page, 30);
    await page.reload();
    await h.loadProgram(page, site.origin, "program=tracking");
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller), null);
    await h.waitForFrames(page, 30);
    assert.deepEqual(messages.filter((m) => m.startsWith("pageerror")), []);
  });

  test(`${what} in a new build: the old build goes on serving offline`, async (t) => {
    const site = await ownSite(t);
    const { context, page } = await h.openPage(shared.browser);
    t.after(() => context.close());
    await h.loadProgram(page, site.origin, "program=tracking");
    await registered(page);
    assert.equal(await workerSettled(page), "activated");
    const before = await siteCaches(page);

    publish(site.root, secondBuild);
    change(site.root);
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update().catch(() => {}));
    await page.waitForFunction(
      async () => (await navigator.serviceWorker.getRegistration()).installing === null,
      null,
      deadline,
    );
    const registration = await page.evaluate(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      return { waiting: r.waiting !== null, active: r.active?.state };
    });
    assert.deepEqual(registration, { waiting: false, active: "activated" });
    assert.deepEqual(await siteCaches(page), before, "the old build's cache alone, whole");

    site.cut();
    await context.setOffline(true);
    await page.goto(`${site.origin}/?program=tracking&pause=25`);
    await page.waitForFunction(() => document.body.dataset.state === "paused", null, deadline);
    h.assertSamePicture(await h.readCanvas(page), h.replayPicture("tracking", 25), "offline-old-build-25");
  });
}

// What the browser needs to install the page as an app, as Chromium itself
// judges it, and icons that a launcher can cut to any shape.
test("Chromium finds the page installable, its icons of the sizes the manifest says, the maskable one whole within any mask", async (t) => {
  const site = await ownSite(t);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "steering-profile-"));
  const context = await h.launchProfile(profile);
  t.after(async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  });
  const page = await context.newPage();
  await h.loadProgram(page, site.origin, "program=pursuit");
  await registered(page);
  assert.equal(await workerSettled(page), "activated");
  const cdp = await context.newCDPSession(page);
  assert.deepEqual((await cdp.send("Page.getInstallabilityErrors")).installabilityErrors, []);

  const { url, errors, data } = await cdp.send("Page.getAppManifest");
  assert.deepEqual(errors, []);
  const manifest = JSON.parse(data);
  assert.equal(manifest.display, "standalone");
  assert.equal(new URL(manifest.start_url, url).href, `${site.origin}/`);
  assert.ok(manifest.name.length > 0 && manifest.short_name.length <= 12, manifest.short_name);
  const themeColour = await page.evaluate(() => document.querySelector('meta[name="theme-color"]').content);
  assert.equal(manifest.theme_color, themeColour);

  const icons = manifest.icons.map((icon) => ({ ...icon, purpose: icon.purpose ?? "any" }));
  for (const [purpose, size] of [["any", 192], ["any", 512], ["maskable", 512]]) {
    assert.ok(icons.some((i) => i.purpose.split(" ").includes(purpose) && i.sizes === `${size}x${size}`), `${purpose} ${size}`);
  }
  for (const icon of icons) {
    const picture = h.decodePng(fs.readFileSync(path.join(site.root, icon.src)));
    assert.equal(`${picture.width}x${picture.height}`, icon.sizes, icon.src);
    if (!icon.purpose.split(" ").includes("maskable")) continue;
    // Outside the middle circle of 40% of the size only the background,
    // opaque to every edge; the picture itself inside it.
    const { width, rgba } = picture;
    const safe = 0.4 * width;
    let drawn = 0;
    for (let i = 0; i < width * width; ++i) {
      const [x, y] = [(i % width) + 0.5 - width / 2, Math.floor(i / width) + 0.5 - width / 2];
      const background = rgba[4 * i] === 0 && rgba[4 * i + 1] === 0 && rgba[4 * i + 2] === 0;
      assert.equal(rgba[4 * i + 3], 255, `${icon.src}: opaque at ${i % width}, ${Math.floor(i / width)}`);
      if (Math.hypot(x, y) > safe) {
        assert.ok(background, `${icon.src}: drawn outside the safe circle at ${i % width}, ${Math.floor(i / width)}`);
      } else if (!background) {
        ++drawn;
      }
    }
    assert.ok(drawn > width * width * 0.02, `${icon.src}: ${drawn} pixels drawn`);
  }

  // The favicon is the same picture, drawn to any size.
  const favicon = await page.evaluate(async () => {
    const response = await fetch(document.querySelector('link[rel="icon"]').href);
    return { type: response.headers.get("content-type"), text: await response.text() };
  });
  assert.equal(favicon.type, "image/svg+xml");
  assert.ok(favicon.text.startsWith("<svg"), favicon.text.slice(0, 40));
});
