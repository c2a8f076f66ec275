// Save animation: a range of the timeline as an animated GIF whose every
// picture is replay's page of its frame, shown for the hundredths replay
// --gif gives it, and the same GIF as replay --gif where replay writes one.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();
// The page's own GIF library, as the web build installed it, reads the GIFs back.
const libraries = process.env.STEER_WEB_LIBRARIES ?? path.join(h.repoRoot, "build/web-libraries");
const { GifReader } = createRequire(path.join(libraries, "package.json"))("omggif");

// Every picture of a GIF as shown, RGBA bytes, with its delay in hundredths:
// each frame drawn over what the one before left (a writer may store only
// what changed), as its disposal says.
function decodeGif(bytes) {
  const reader = new GifReader(new Uint8Array(bytes));
  const pictures = [];
  const shown = new Uint8Array(reader.width * reader.height * 4);
  let restore = null;
  for (let i = 0; i < reader.numFrames(); ++i) {
    const info = reader.frameInfo(i);
    if (restore !== null) {
      for (let y = restore.y; y < restore.y + restore.height; ++y) {
        shown.fill(0, 4 * (y * reader.width + restore.x), 4 * (y * reader.width + restore.x + restore.width));
      }
      restore = null;
    }
    const before = info.disposal === 3 ? shown.slice() : null;
    reader.decodeAndBlitFrameRGBA(i, shown);
    pictures.push({ rgba: shown.slice(), delay: info.delay });
    if (info.disposal === 2) restore = info;
    if (before !== null) shown.set(before);
  }
  return { width: reader.width, height: reader.height, loop: reader.loopCount(), pictures };
}

async function play(page, steps) {
  for (const { keys, frames } of steps) {
    for (const key of keys) await page.keyboard.down(key);
    await h.waitForFrames(page, (await h.framesRun(page)) + frames);
    for (const key of keys) await page.keyboard.up(key);
  }
}

async function saveAnimation(page, from, to, step) {
  await h.openAnimationRange(page);
  await page.locator("#animation-from").fill(String(from));
  await page.locator("#animation-to").fill(String(to));
  await page.locator("#animation-step").selectOption(String(step));
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    page.getByRole("button", { name: "Save animation" }).click(),
  ]);
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
}

const replayWritesGifs = () => execFileSync(h.replayPath, ["--help"], { encoding: "utf8" }).includes("--gif");

const cases = [
  {
    program: "tracking",
    query: "program=tracking",
    steps: [{ keys: ["ArrowUp", "ArrowLeft"], frames: 20 }, { keys: [], frames: 25 }],
    range: [5, 40, 3],
  },
  {
    program: "pursuit",
    query: "program=pursuit&seed=12",
    steps: [{ keys: ["ArrowUp", "Space"], frames: 20 }, { keys: ["ArrowRight"], frames: 10 }],
    range: [10, 25, 1],
  },
];

for (const { program, query, steps, range } of cases) {
  test(`${program}: Save animation writes replay's pages of the range, lossless`, async (t) => {
    const { context, page, messages } = await h.openPage(shared.browser);
    try {
      await h.loadProgram(page, shared.origin, query);
      await page.locator("#screen").focus();
      await play(page, steps);
      const held = await h.pause(page);
      const before = await h.readCanvas(page);
      const { text } = await h.saveKeyScript(page);
      const [from, to, step] = range;
      const { name, bytes } = await saveAnimation(page, from, to, step);
      assert.equal(name, `${program}-frames-${from}-${to}.gif`);
      // The program holds the frame it held before, unchanged.
      await page.waitForFunction((f) => window.steering.pausedAt === f && window.steeringPage.view?.frame === f, held);
      assert.equal(h.differences(await h.readCanvas(page), before).count, 0, "the frame held before");

      const gif = decodeGif(bytes);
      assert.deepEqual([gif.width, gif.height, gif.loop], [640, 480, 0]);
      const frames = [];
      for (let f = from; f <= to; f += step) frames.push(f);
      assert.equal(gif.pictures.length, frames.length);
      const delay = Math.max(2, Math.round(step / 0.6));
      frames.forEach((frame, i) => {
        assert.equal(gif.pictures[i].delay, delay, `frame ${frame}'s delay`);
        h.assertSamePicture(gif.pictures[i].rgba, h.replayScriptPicture(text, frame, `gif-${program}-${frame}`), `gif-${program}-${frame}`);
      });

      if (replayWritesGifs()) {
        const file = path.join(h.artifactDir, `replay-${program}.gif`);
        const script = path.join(h.artifactDir, `gif-${program}.keys`);
        fs.writeFileSync(script, text);
        fs.rmSync(file, { force: true });
        execFileSync(h.replayPath, ["--script", script, "--frames", String(to), "--gif", `${from}-${to}/${step}:${file}`]);
        if (fs.existsSync(file)) {
          const theirs = decodeGif(fs.readFileSync(file));
          assert.equal(theirs.pictures.length, gif.pictures.length);
          theirs.pictures.forEach((picture, i) => {
            assert.equal(picture.delay, gif.pictures[i].delay);
            assert.equal(h.differences(picture.rgba, gif.pictures[i].rgba).count, 0, `picture ${i} as replay --gif's`);
          });
        } else {
          t.diagnostic("this replay takes --gif but wrote no GIF: compared with its PNG pages only");
        }
      }
      assert.deepEqual(messages, []);
    } finally {
      await context.close();
    }
  });
}

test("a range outside the run is refused with a sentence", async () => {
  const { context, page, messages } = await h.openPage(shared.browser);
  try {
    await page.goto(`${shared.origin}/?program=tracking&frame=30`);
    assert.equal(await h.waitForPause(page), 30);
    await h.openAnimationRange(page);
    for (const [from, to] of [[0, 10], [20, 10], [5, 31]]) {
      await page.locator("#animation-from").fill(String(from));
      await page.locator("#animation-to").fill(String(to));
      await page.getByRole("button", { name: "Save animation" }).click();
      assert.match(await page.textContent("#link-line"), /within frames 1 to 30 of this run/);
    }
    assert.deepEqual(messages, []);
  } finally {
    await context.close();
  }
});
