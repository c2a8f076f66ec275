// The address never loses a run: the frames after the one shown are kept in
// it; an address longer than the page writes stays as it was opened while
// the run is the one it describes; a run grown past what an address holds
// is said once, with the key script offered, and the address keeps the
// longest part of it that fits.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();

const withPage = (query, body) => h.withAddress(shared, query, body);

const moveTo = h.moveTimeline;

const covered = (page) => page.evaluate(() => Number(document.getElementById("frame-slider").max));

// Keys changing every `every` frames over `frames` frames, as an address
// writes them.
function keysEvery(every, frames) {
  const sets = ["UL", "", "UR", "U", "L", "R"];
  const parts = [];
  for (let f = 0, i = 0; f < frames; f += every, ++i) {
    const set = sets[i % sets.length];
    const count = Math.min(every, frames - f);
    parts.push(set === "" ? String(count) : `${count}-${set}`);
  }
  return parts.join(".");
}

test("a frame shown before the run's last keeps the frames after it in the address, and a reload has them", async () => {
  await withPage(`program=tracking&frame=100&keys=${keysEvery(7, 100)}`, async (page, context) => {
    assert.equal(await h.waitForPause(page), 100);
    const { text } = await h.saveKeyScript(page);
    await moveTo(page, 30);
    await page.waitForFunction(() => new URL(location.href).searchParams.get("frame") === "30");
    const address = new URL(page.url()).searchParams;
    assert.equal(address.get("last"), "100");
    const other = await context.newPage();
    await other.goto(page.url());
    assert.equal(await h.waitForPause(other), 30);
    assert.equal(await covered(other), 100);
    for (const frame of [30, 100]) {
      await moveTo(other, frame);
      h.assertSamePicture(await h.readCanvas(other), h.replayScriptPicture(text, frame, `kept-${frame}`), `kept-${frame}`);
    }
    await other.close();
  });
});

test("a 50,000-frame address stays as opened; the run grown past it is said once and the address keeps the longest part", { timeout: 240_000 }, async () => {
  const frames = 50_000;
  const query = `program=tracking&frame=${frames}&keys=${keysEvery(7, frames)}`;
  assert.ok(query.length > 27_000, `${query.length} characters`);
  await withPage(query, async (page, context) => {
    await page.waitForFunction((n) => window.steering?.pausedAt === n, frames, { timeout: 200_000 });
    const opened = `?${query}`;
    assert.equal(await page.evaluate(() => location.search), opened);
    await moveTo(page, 20_000);
    assert.equal(await page.evaluate(() => location.search), opened, "a seek within the run keeps it");
    await moveTo(page, frames);
    // Counted from now: each time the link line is written.
    await page.evaluate(() => {
      window.linkWrites = 0;
      new MutationObserver(() => ++window.linkWrites).observe(document.getElementById("link-line"), {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
    await page.getByRole("button", { name: "Resume" }).click();
    await page.waitForFunction(() => document.getElementById("link-line").dataset.kind === "too-long");
    const sentence = await page.textContent("#link-line");
    assert.match(sentence, /^This run is too long for an address: the address holds frames 0 to (\d+) of its (\d+), shown at frame \1\. The key script holds all of it: Save key script$/);
    // The address is kept once a second while the run goes on: over three
    // seconds of frames, said no more.
    await h.waitForFrames(page, (await h.framesRun(page)) + 180);
    assert.equal(await page.evaluate(() => window.linkWrites), 1, "said once");
    await h.pause(page);
    const href = await page.evaluate(() => location.href);
    // The longest that fits: a part of the keys more would not.
    assert.ok(href.length <= 8000 && href.length > 8000 - 10, `${href.length} characters`);
    const held = Number(new URL(href).searchParams.get("frame"));
    assert.ok(held > 10_000 && held <= frames, `the address holds ${held} frames`);
    // The sentence's button saves the whole run.
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.locator("#link-line button").click(),
    ]);
    const text = (await import("node:fs")).readFileSync(await download.path(), "utf8");
    const other = await context.newPage();
    await other.goto(href);
    await other.waitForFunction((n) => window.steering?.pausedAt === n, held, { timeout: 200_000 });
    h.assertSamePicture(await h.readCanvas(other), h.replayScriptPicture(text, held, "longest"), "longest");
    await other.close();
  });
});

test("a bad last frame in the address is named and starts no run", async () => {
  for (const [query, expected] of [
    ["frame=10&last=5&keys=10-U", /The last frame “5” is not a whole number from the frame 10/],
    ["last=50", /The last frame “50” needs the frame shown \(frame=N\)/],
    ["frame=10&last=20&keys=25-U", /cover more frames than the frame 20/],
  ]) {
    await withPage(`program=tracking&${query}`, async (page) => {
      await page.waitForFunction(() => document.body.dataset.state === "refused");
      assert.match(await page.textContent("#address-problems"), expected, query);
    });
  }
});
