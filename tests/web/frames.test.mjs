// The page's frames: paced by the page's own clock whatever the display's
// rate, a seek anywhere in a long run at once and pixel for pixel replay's,
// and a long run-up that says how far it is and gives way at once to Pause,
// Esc and the timeline. Times are taken in the page, from the event that
// asked to the state that answers it.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();

async function withPage(body, options = {}) {
  const { context, page, messages } = await h.openPage(shared.browser, options);
  try {
    await body(page, context);
    assert.deepEqual(messages, [], "no page errors or console messages");
  } finally {
    await context.close();
  }
}

// Keys that change every 97 frames over `frames` frames, as an address
// writes them.
function restlessKeys(frames) {
  const sets = ["UL", "", "UR", "S", "U", "L"];
  const parts = [];
  for (let f = 0, i = 0; f < frames; f += 97, ++i) {
    const set = sets[i % sets.length];
    const count = Math.min(97, frames - f);
    parts.push(set === "" ? String(count) : `${count}-${set}`);
  }
  return parts.join(".");
}

// From the timeline's input event (window, capture phase: before the page's
// handler) to the same event's end (window, bubbling: after it), with the
// frame then held.
async function timeSeeks(page) {
  await page.evaluate(() => {
    window.seekTimes = [];
    let asked = 0;
    window.addEventListener("input", () => (asked = performance.now()), true);
    window.addEventListener("input", () => window.seekTimes.push([performance.now() - asked, window.steering.pausedAt]));
  });
}

// A real click on the timeline at `fraction` of its track.
async function clickTimeline(page, fraction) {
  const box = await page.locator("#frame-slider").boundingBox();
  // The thumb's half width at either end is no part of the track.
  const x = box.x + 8 + fraction * (box.width - 16);
  await page.mouse.click(x, box.y + box.height / 2);
}

test("pursuit: a seek anywhere in a 100,000-frame run is replay's page, within 20 ms", { timeout: 300_000 }, async (t) => {
  await withPage(async (page) => {
    const frames = 100_000;
    await page.goto(`${shared.origin}/?program=pursuit&seed=5&frame=${frames}&keys=${restlessKeys(frames)}`);
    await page.waitForFunction((n) => window.steering?.pausedAt === n, frames, { timeout: 240_000 });
    const { text } = await h.saveKeyScript(page);
    await timeSeeks(page);
    const seen = [];
    for (const fraction of [0.731, 0.02, 0.5, 0.999, 0.25, 0.6, 0.1]) {
      const before = await page.evaluate(() => window.seekTimes.length);
      await clickTimeline(page, fraction);
      await page.waitForFunction((n) => window.seekTimes.length > n, before);
      const [ms, frame] = await page.evaluate(() => window.seekTimes.at(-1));
      assert.equal(await page.evaluate(() => document.body.dataset.state), "paused");
      assert.ok(Math.abs(frame - fraction * frames) < frames / 50, `a click at ${fraction} held frame ${frame}`);
      seen.push({ ms, frame });
    }
    for (const { frame } of [seen[0], seen[3]]) {
      // The canvas of the last seek is compared first; the other one is sought again.
      if (frame !== seen.at(-1).frame) {
        await page.locator("#frame-slider").fill(String(frame));
        await page.waitForFunction((f) => window.steering.pausedAt === f, frame);
      }
      h.assertSamePicture(await h.readCanvas(page), h.replayScriptPicture(text, frame, `seek-${frame}`), `seek-${frame}`);
    }
    const times = seen.map((s) => s.ms).sort((a, b) => a - b);
    const median = times[Math.floor(times.length / 2)];
    t.diagnostic(`seeks: ${times.map((ms) => ms.toFixed(1)).join(", ")} ms`);
    assert.ok(median <= 20, `seeks took ${times.map((t) => t.toFixed(1)).join(", ")} ms`);
  });
});

// In the page: from the event of `type` (capture phase) to the body's state
// becoming `state`.
async function timeAnswer(page, type, state) {
  await page.evaluate(
    ([type, state]) => {
      window.answered = null;
      let asked = null;
      const ask = () => {
        asked = performance.now();
        window.removeEventListener(type, ask, true);
      };
      window.addEventListener(type, ask, true);
      const watch = new MutationObserver(() => {
        if (asked !== null && document.body.dataset.state === state) {
          window.answered = performance.now() - asked;
          watch.disconnect();
        }
      });
      watch.observe(document.body, { attributes: true, attributeFilter: ["data-state"] });
    },
    [type, state],
  );
  return async () => {
    await page.waitForFunction(() => window.answered !== null);
    return page.evaluate(() => window.answered);
  };
}

test("tracking: a run-up to the last frame an address takes says how far it is; Pause, the timeline and Esc act at once", async (t) => {
  await withPage(async (page) => {
    const { programFacts } = await import(`data:text/javascript,${encodeURIComponent(fs.readFileSync(path.join(h.webRoot, "program_facts.js"), "utf8"))}`);
    const last = programFacts.mostFrames;
    assert.equal(last, 2147483646);
    await page.goto(`${shared.origin}/?program=tracking&frame=${last}`);
    await page.waitForFunction(() => document.body.dataset.state === "working");
    assert.match(await page.textContent("#status"), /^Running to frame 2,147,483,646\u2026 \(frame [0-9,]+\)$/);
    assert.equal(await page.textContent("#frame-label"), `Frame ${last} of ${last}`, "the label is the thumb's frame");
    // Frames really run meanwhile.
    const progress = () => page.evaluate(() => Number(document.getElementById("status").textContent.match(/\(frame ([0-9,]+)\)/)?.[1].replaceAll(",", "") ?? 0));
    const first = await progress();
    await page.waitForFunction((n) => Number(document.getElementById("status").textContent.match(/\(frame ([0-9,]+)\)/)?.[1].replaceAll(",", "") ?? 0) > n, first);

    const pauseAnswered = await timeAnswer(page, "pointerdown", "paused");
    await page.getByRole("button", { name: "Pause" }).click();
    const pauseMs = await pauseAnswered();
    assert.ok(pauseMs <= 50, `Pause took ${pauseMs.toFixed(1)} ms`);
    const held = await h.waitForPause(page);
    assert.ok(held > first, `held at ${held}`);
    h.assertSamePicture(await h.readCanvas(page), h.replayPicture("tracking", held), `run-up-${held}`);
    assert.match(await page.textContent("#status"), new RegExp(`paused at frame ${held}\\.`));

    // Toward the end again, and then back to the start before it gets far:
    // the newer seek wins.
    await page.locator("#frame-slider").focus();
    await page.keyboard.press("End");
    await page.waitForFunction(() => document.body.dataset.state === "working");
    await page.keyboard.press("Home");
    await page.waitForFunction(() => window.steering.pausedAt === 0);
    await h.waitForPageTicks(page, 10);
    assert.equal(await page.evaluate(() => [document.body.dataset.state, window.steering.pausedAt].join()), "paused,0");

    // Esc on the program's screen ends a run-up where it stands.
    await page.keyboard.press("End");
    await page.waitForFunction(() => document.body.dataset.state === "working");
    await page.locator("#screen").focus();
    const escAnswered = await timeAnswer(page, "keydown", "ended");
    await page.keyboard.press("Escape");
    const escMs = await escAnswered();
    assert.ok(escMs <= 50, `Esc took ${escMs.toFixed(1)} ms`);
    t.diagnostic(`Pause answered in ${pauseMs.toFixed(1)} ms, Esc in ${escMs.toFixed(1)} ms`);
    assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), "0");
  });
});

// An animation-frame callback 144 (or 240) times a second of page time, as
// such a display gives it.
function fastDisplay(rate) {
  const period = 1000 / rate;
  let next = performance.now();
  window.requestAnimationFrame = (callback) => {
    next += period;
    const wait = Math.max(0, next - performance.now());
    return setTimeout(() => callback(performance.now()), wait);
  };
}

for (const rate of [144, 240]) {
  test(`tracking: a ${rate} Hz display still runs 60 frames a second`, async (t) => {
    await withPage(async (page, context) => {
      await context.addInitScript(fastDisplay, rate);
      await h.loadProgram(page, shared.origin, "program=tracking");
      await h.waitForFrames(page, 30);
      const [frames0, ticks0, time0] = await page.evaluate(() => [window.steering.framesRun, window.steeringPage.viewTicks, performance.now()]);
      await page.waitForFunction((t) => performance.now() - t >= 2000, time0, { polling: 100 });
      const [frames1, ticks1, time1] = await page.evaluate(() => [window.steering.framesRun, window.steeringPage.viewTicks, performance.now()]);
      const seconds = (time1 - time0) / 1000;
      const framesPerSecond = (frames1 - frames0) / seconds;
      const ticksPerSecond = (ticks1 - ticks0) / seconds;
      t.diagnostic(`${ticksPerSecond.toFixed(0)} ticks, ${framesPerSecond.toFixed(1)} frames a second`);
      assert.ok(ticksPerSecond > 90, `the display ticked ${ticksPerSecond.toFixed(0)} times a second`);
      assert.ok(framesPerSecond <= 62 && framesPerSecond >= 40, `${framesPerSecond.toFixed(1)} frames a second`);
    });
  });
}
