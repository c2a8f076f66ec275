// What the browser tests share: a static server for build/web/site on 127.0.0.1,
// Debian's Chromium driven by playwright-core, reading the canvas, decoding
// replay's pictures, and finding the main object's heading in a picture.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before } from "node:test";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import path from "node:path";
import zlib from "node:zlib";

const here = path.dirname(new URL(import.meta.url).pathname);
export const repoRoot = path.resolve(here, "../..");
export const webRoot = process.env.STEER_WEB_ROOT ?? path.join(repoRoot, "build/web/site");
// The page's files as the build gathered them, before the bundler took
// them into the site.
export const pageSources = path.join(webRoot, "../page");
export const replayPath =
  process.env.STEER_REPLAY ?? path.join(repoRoot, "build/default/replay/replay");
export const artifactDir =
  process.env.STEER_WEB_ARTIFACTS ?? path.join(repoRoot, "build/web-test/artifacts");

// playwright-core is installed outside the source tree (run.sh does that), so
// it is looked up from there.
const depsDir = process.env.STEER_WEB_DEPS ?? path.join(repoRoot, "build/web-test");
const { chromium } = createRequire(path.join(depsDir, "package.json"))("playwright-core");

export const width = 640;
export const height = 480;

const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".gif": "image/gif",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
  ".webmanifest": "application/manifest+json",
};

// Serves the files of build/web/site and nothing else: the page must work from a
// plain static server.
// One server and one browser for a test file: started before its first test,
// closed after its last. Read the fields inside the tests, once they are set.
export function sharedBrowser() {
  const shared = { server: null, origin: null, browser: null };
  before(async () => {
    ({ server: shared.server, origin: shared.origin } = await startServer());
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    shared.server?.close();
  });
  return shared;
}

// With `compress`, text and the module go out gzipped to a browser that
// takes it, as most static servers send them.
const compressible = [".html", ".js", ".css", ".svg", ".webmanifest", ".wasm"];
export async function startServer(root = webRoot, { compress = false } = {}) {
  // Room for the longest addresses the page opens (a 50,000-frame run's is
  // some 27,000 characters), past node's 16 KB of request head.
  const server = http.createServer({ maxHeaderSize: 64 * 1024 }, (request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    const name = url.pathname === "/" ? "index.html" : url.pathname.slice(1);
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      // Browsers ask for a favicon; an empty answer keeps that out of the console.
      response.writeHead(name === "favicon.ico" ? 204 : 404);
      response.end();
      return;
    }
    const headers = {
      "content-type": contentTypes[path.extname(file)] ?? "application/octet-stream",
      "cache-control": "no-store",
    };
    if (compress && compressible.includes(path.extname(file)) && /\bgzip\b/.test(request.headers["accept-encoding"] ?? "")) {
      response.writeHead(200, { ...headers, "content-encoding": "gzip", vary: "accept-encoding" });
      response.end(zlib.gzipSync(fs.readFileSync(file)));
      return;
    }
    response.writeHead(200, headers);
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

export function chromiumOnPath() {
  return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumOnPath(),
    args: [
      "--headless",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// A fresh page at a 1:1 pixel ratio, with every console message and page
// error collected: a running program prints nothing.
// `options` are the browser context's (a phone's viewport and touch, say).
export async function openPage(browser, options = {}) {
  const context = await browser.newContext({
    viewport: { width: 1000, height: 800 },
    deviceScaleFactor: 1,
    ...options,
  });
  const page = await context.newPage();
  const messages = [];
  page.on("console", (message) => {
    // Chromium's advice on the tests' own repeated canvas reads.
    if (!message.text().includes("willReadFrequently")) {
      messages.push(`${message.type()}: ${message.text()}`);
    }
  });
  page.on("pageerror", (error) => messages.push(`pageerror: ${error.message}`));
  return { context, page, messages };
}

export async function loadProgram(page, origin, query) {
  await page.goto(`${origin}/?${query}`);
  await page.waitForFunction(() => ["running", "paused"].includes(document.body.dataset.state));
}

export async function framesRun(page) {
  return page.evaluate(() => window.steering.framesRun ?? 0);
}

export async function waitForFrames(page, count) {
  await page.waitForFunction((n) => (window.steering.framesRun ?? 0) >= n, count);
}

// The canvas as RGBA bytes. Page scripts and the program take turns on one
// thread, so this reads one whole picture, never half of two.
export async function readCanvas(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  return new Uint8Array(Buffer.from(base64, "base64"));
}

// A PNG as RGBA bytes: 8-bit greyscale, RGB or RGBA, not interlaced, which is
// what replay writes.
export function decodePng(buffer) {
  const signature = [137, 80, 78, 71, 13, 10, 26, 10];
  if (!signature.every((b, i) => buffer[i] === b)) {
    throw new Error("not a PNG");
  }
  let offset = 8;
  let header = null;
  const chunks = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString("latin1", offset + 4, offset + 8);
    const data = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      header = {
        width: data.readUInt32BE(0),
        height: data.readUInt32BE(4),
        depth: data[8],
        colourType: data[9],
        interlace: data[12],
      };
    } else if (type === "IDAT") {
      chunks.push(data);
    } else if (type === "IEND") {
      break;
    }
    offset += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 6: 4 }[header?.colourType];
  if (!header || header.depth !== 8 || header.interlace !== 0 || channels === undefined) {
    throw new Error(`unsupported PNG ${JSON.stringify(header)}`);
  }
  const raw = zlib.inflateSync(Buffer.concat(chunks));
  const stride = header.width * channels;
  const rows = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? rows[y * stride + x - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const upLeft = y > 0 && x >= channels ? rows[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      } else if (filter !== 0) throw new Error(`bad PNG filter ${filter}`);
      rows[y * stride + x] = value & 0xff;
    }
  }
  const rgba = new Uint8Array(header.width * header.height * 4);
  for (let i = 0; i < header.width * header.height; ++i) {
    const source = rows.subarray(i * channels, (i + 1) * channels);
    rgba[4 * i] = source[0];
    rgba[4 * i + 1] = source[channels >= 3 ? 1 : 0];
    rgba[4 * i + 2] = source[channels >= 3 ? 2 : 0];
    rgba[4 * i + 3] = channels === 4 ? source[3] : 255;
  }
  return { width: header.width, height: header.height, rgba };
}

// The page that replay draws in frame `frame` with no keys held.
export function replayPicture(program, frame, seed) {
  fs.mkdirSync(artifactDir, { recursive: true });
  const file = path.join(artifactDir, `replay-${program}-${seed ?? "none"}-${frame}.png`);
  const args = [program, "--frames", String(frame), "--png", `${frame}:${file}`];
  if (seed !== undefined) {
    args.push("--seed", String(seed));
  }
  execFileSync(replayPath, args, { stdio: ["ignore", "ignore", "inherit"] });
  return decodePng(fs.readFileSync(file));
}

// Pixels whose RGB differ (alpha aside), with the first few for the message.
export function differences(a, b) {
  let count = 0;
  const first = [];
  for (let i = 0; i < width * height; ++i) {
    if (a[4 * i] !== b[4 * i] || a[4 * i + 1] !== b[4 * i + 1] || a[4 * i + 2] !== b[4 * i + 2]) {
      if (first.length < 5) first.push(`(${i % width}, ${Math.floor(i / width)})`);
      ++count;
    }
  }
  return { count, first };
}

export function countPixels(rgba, predicate) {
  let count = 0;
  for (let i = 0; i < width * height; ++i) {
    if (predicate(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], i % width, Math.floor(i / width))) {
      ++count;
    }
  }
  return count;
}

// The heading, in degrees clockwise from up, of the main object drawn at
// (cx, cy): its heading line is the only thing in the main colour 0xC80000
// reaching 20 pixels out, so the farthest such pixel lies at its tip.
export function mainHeading(rgba, cx = 320, cy = 220) {
  let best = null;
  let bestDistance = 0;
  for (let y = cy - 24; y <= cy + 24; ++y) {
    for (let x = cx - 24; x <= cx + 24; ++x) {
      const i = 4 * (y * width + x);
      if (rgba[i] === 0xc8 && rgba[i + 1] === 0 && rgba[i + 2] === 0) {
        const distance = (x - cx) ** 2 + (y - cy) ** 2;
        if (distance > bestDistance) {
          bestDistance = distance;
          best = { x, y };
        }
      }
    }
  }
  if (best === null || bestDistance < 15 * 15) {
    return null;
  }
  const degrees = (Math.atan2(best.x - cx, cy - best.y) * 180) / Math.PI;
  return (degrees + 360) % 360;
}

// The signed change from one heading to another, -180 to 180, clockwise positive.
export function turnBetween(from, to) {
  return ((to - from + 540) % 360) - 180;
}

// The page's own animation frames, which go on while the program is held or
// has ended: a claim that no frame ran is made only after the page has
// redrawn `count` times, so the page was alive and looking all along.
export async function waitForPageTicks(page, count) {
  const start = await page.evaluate(() => window.steeringPage.viewTicks);
  await page.waitForFunction((n) => window.steeringPage.viewTicks >= n, start + count);
}

// Waits until the program is held; gives the frame it is held at.
// A fresh page in a context of its own on `shared`'s browser, opened at the
// address `query`, handed to `body(page, context)`; no page error or console
// message may come meanwhile.
export async function withAddress(shared, query, body, options = {}) {
  const { context, page, messages } = await openPage(shared.browser, options);
  try {
    await page.goto(`${shared.origin}/?${query}`);
    await body(page, context);
    assert.deepEqual(messages, [], "no page errors or console messages");
  } finally {
    await context.close();
  }
}

// The timeline moved to `frame` as a learner moves it, and the run held there.
export async function moveTimeline(page, frame) {
  await page.locator("#frame-slider").fill(String(frame));
  await page.waitForFunction((f) => window.steering.pausedAt === f && window.steering.framesRun === f, frame);
}

// The animation's range sits in a fold of the sharing controls, opened as a
// learner opens it: a click on its summary, when it is shut.
export async function openAnimationRange(page) {
  if (!(await page.locator("#animation-from").isVisible())) {
    await page.locator("#animation-fold summary").click();
    await page.locator("#animation-from").waitFor({ state: "visible" });
  }
}

export async function waitForPause(page) {
  await page.waitForFunction(
    () => document.body.dataset.state === "paused" && typeof window.steering.pausedAt === "number",
  );
  return page.evaluate(() => window.steering.pausedAt);
}

export async function pause(page) {
  await page.getByRole("button", { name: "Pause" }).click();
  return waitForPause(page);
}

// One Step: exactly one more frame, then held again.
export async function step(page) {
  const before = await framesRun(page);
  await page.getByRole("button", { name: "Step" }).click();
  await page.waitForFunction((n) => window.steering.pausedAt === n + 1, before);
  return before + 1;
}

// The state after the frame the canvas shows, as the page reads it.
export async function view(page) {
  return page.evaluate(() => window.steeringPage.readView());
}

// Waits until the words beside the canvas tell of frame `frame`: they are a
// live region, which changes at most a few times a second.
export async function waitForWords(page, frame) {
  await page.waitForFunction((f) => window.steeringPage.wordsFrame === f, frame);
}

// The key script that Save key script downloads.
export async function saveKeyScript(page) {
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    page.getByRole("button", { name: "Save key script" }).click(),
  ]);
  const file = await download.path();
  return { name: download.suggestedFilename(), text: fs.readFileSync(file, "utf8") };
}

// Whether this replay reads key scripts itself (replay --script FILE).
export function replayReadsScripts() {
  const help = execFileSync(replayPath, ["--help"], { encoding: "utf8" });
  return help.includes("--script");
}

// A key script's options as a command line: the program first, `#` to the
// end of a line a comment.
export function scriptArguments(text) {
  return text
    .split("\n")
    .map((line) => line.replace(/#.*/, "").trim())
    .filter((line) => line !== "")
    .flatMap((line) => line.split(/\s+/));
}

// The page that replay draws in frame `frame` from a saved key script: given
// to replay --script when it reads scripts, or else spelled out on its
// command line.
export function replayScriptPicture(text, frame, name) {
  fs.mkdirSync(artifactDir, { recursive: true });
  const png = path.join(artifactDir, `${name}-${frame}.png`);
  const scriptFile = path.join(artifactDir, `${name}.keys`);
  fs.writeFileSync(scriptFile, text);
  const output = ["--frames", String(frame), "--png", `${frame}:${png}`];
  const args = replayReadsScripts()
    ? ["--script", scriptFile, ...output]
    : [...scriptArguments(text), ...output];
  execFileSync(replayPath, args, { stdio: ["ignore", "ignore", "inherit"] });
  return decodePng(fs.readFileSync(png));
}

// The trace line of frame `frame` from a saved key script, as above.
export function replayScriptTrace(text, frame, name) {
  fs.mkdirSync(artifactDir, { recursive: true });
  const scriptFile = path.join(artifactDir, `${name}.keys`);
  fs.writeFileSync(scriptFile, text);
  const output = ["--frames", String(frame), "--trace", "-"];
  const args = replayReadsScripts()
    ? ["--script", scriptFile, ...output]
    : [...scriptArguments(text), ...output];
  const lines = execFileSync(replayPath, args, {
    encoding: "utf8",
    maxBuffer: 1 << 28,
    stdio: ["ignore", "pipe", "inherit"],
  }).trim().split("\n");
  return JSON.parse(lines[frame]);
}

// Fails with the canvas kept as an artifact when it is not `expected`.
export function assertSamePicture(shown, expected, name) {
  const diff = differences(shown, expected.rgba);
  if (diff.count > 0) {
    const file = saveArtifact(`${name}.png`, shown);
    throw new Error(
      `${diff.count} pixels differ from replay, first at ${diff.first.join(" ")}; canvas saved as ${file}`,
    );
  }
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// RGBA bytes as an RGB PNG, to keep what a failed comparison saw.
export function encodePng(rgba, w = width, h = height) {
  const raw = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      const source = 4 * (y * w + x);
      const target = y * (w * 3 + 1) + 1 + 3 * x;
      raw[target] = rgba[source];
      raw[target + 1] = rgba[source + 1];
      raw[target + 2] = rgba[source + 2];
    }
  }
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header[8] = 8;
  header[9] = 2;
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

export function saveArtifact(name, rgba) {
  fs.mkdirSync(artifactDir, { recursive: true });
  const file = path.join(artifactDir, name);
  fs.writeFileSync(file, encodePng(rgba));
  return file;
}

// axe-core's violations on the page as it is now: those of serious or
// critical impact, and the moderate ones a learner meets on every page
// (content outside the landmarks, no main landmark, a table header with no
// name).
const axePath = createRequire(path.join(depsDir, "package.json")).resolve("axe-core/axe.min.js");
const moderateRules = ["landmark-one-main", "region", "empty-table-header"];
export async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) {
    await page.addScriptTag({ path: axePath });
  }
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes.map((n) => `${n.target.join(" ")}: ${n.failureSummary}`),
    }));
  });
  return violations.filter((v) => ["serious", "critical"].includes(v.impact) || moderateRules.includes(v.id));
}

// Fingers on a touch screen, by Chromium's own touch input: `points` are the
// fingers down after this event, each { id, x, y } in page pixels; a finger
// left out has been lifted.
export async function touchScreen(page) {
  const cdp = await page.context().newCDPSession(page);
  let down = [];
  return async (points) => {
    const lifted = down.filter((d) => !points.some((p) => p.id === d.id));
    const added = points.filter((p) => !down.some((d) => d.id === p.id));
    if (lifted.length > 0) {
      await cdp.send("Input.dispatchTouchEvent", {
        type: "touchEnd",
        touchPoints: down.filter((d) => !lifted.includes(d)),
      });
      down = down.filter((d) => !lifted.includes(d));
    }
    for (const point of added) {
      down = [...down, point];
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: down });
    }
  };
}

// The centre of an element, in page pixels of the viewport.
export async function centreOf(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Chromium with a profile of its own in `dir` rather than a private window,
// for what Chromium does only there, such as installing the page as an app.
export async function launchProfile(dir, options = {}) {
  return chromium.launchPersistentContext(dir, {
    executablePath: chromiumOnPath(),
    headless: true,
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    viewport: { width: 1000, height: 800 },
    deviceScaleFactor: 1,
    ...options,
  });
}
