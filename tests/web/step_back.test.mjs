// Back and held Step: a frame back is the run's own frame, pixel for pixel
// replay's page, whether it comes from a checkpoint or from the frames after
// one; Step after Back replays what was recorded; held, either one goes on
// at the chosen speed; faster than real time every frame still runs.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();

const withPage = (query, body, options = {}) => h.withAddress(shared, query, body, { hasTouch: true, ...options });

// Keys that change every 7 frames over `frames` frames, as an address
// writes them: every frame back lands somewhere the keys just did something.
function busyKeys(frames) {
  const sets = ["UL", "", "UR", "U", "1", "L", "2", "R"];
  const parts = [];
  for (let f = 0, i = 0; f < frames; f += 7, ++i) {
    const set = sets[i % sets.length];
    const count = Math.min(7, frames - f);
    parts.push(set === "" ? String(count) : `${count}-${set}`);
  }
  return parts.join(".");
}

const moveTo = h.moveTimeline;

const heldAt = (page) => page.evaluate(() => window.steering.pausedAt);
const covered = (page) => page.evaluate(() => Number(document.getElementById("frame-slider").max));

// A page shortcut, on the program's screen, where the shortcuts act by
// default.
async function pressOnScreen(page, key) {
  await page.focus("#screen");
  await page.keyboard.press(key);
}

// The ways of going one frame back.
const ways = {
  "the key B": (page) => pressOnScreen(page, "b"),
  "the key ,": (page) => pressOnScreen(page, ","),
  "a click on Back": (page) => page.getByRole("button", { name: "Back" }).click(),
  "a tap on Back": (page) => page.getByRole("button", { name: "Back" }).tap(),
  "Enter on Back": async (page) => {
    await page.focus("#back");
    await page.keyboard.press("Enter");
  },
};

const recorded = 200;
// The first checkpoint after frame 0 is at frame 64 (host/run.h).
const backs = [
  { from: 2, way: "the key B" },
  { from: 64, way: "a click on Back" },
  { from: 65, way: "the key ," },
  { from: 66, way: "a tap on Back" },
  { from: 129, way: "Enter on Back" },
  { from: recorded, way: "the key B" },
];

test("Back from frame k holds frame k - 1, replay's page of it, and keeps every frame recorded", async () => {
  await withPage(`program=tracking&frame=${recorded}&keys=${busyKeys(recorded)}`, async (page) => {
    await page.waitForFunction((n) => window.steering?.pausedAt === n, recorded);
    const { text } = await h.saveKeyScript(page);
    for (const { from, way } of backs) {
      await moveTo(page, from);
      await ways[way](page);
      await page.waitForFunction((f) => window.steering.pausedAt === f - 1, from);
      h.assertSamePicture(await h.readCanvas(page), h.replayScriptPicture(text, from - 1, `back-${from}`), `back-from-${from}`);
      assert.equal(await covered(page), recorded, `${way} from ${from}: nothing dropped`);
    }
    // Step after Back is the recorded frame again, not a new one.
    await moveTo(page, 65);
    await pressOnScreen(page, "b");
    await page.waitForFunction(() => window.steering.pausedAt === 64);
    await pressOnScreen(page, "n");
    await page.waitForFunction(() => window.steering.pausedAt === 65);
    h.assertSamePicture(await h.readCanvas(page), h.replayScriptPicture(text, 65, "back-step-65"), "back-step-65");
    assert.equal(await covered(page), recorded);
    assert.deepEqual(await h.axeViolations(page), []);
  });
});

test("Back at frame 0 is unavailable and moves nothing; Back from frame 1 holds frame 0", async () => {
  await withPage(`program=tracking&frame=3&keys=3-U`, async (page) => {
    await page.waitForFunction(() => window.steering?.pausedAt === 3);
    await moveTo(page, 1);
    await pressOnScreen(page, "b");
    await page.waitForFunction(() => window.steering.pausedAt === 0);
    // Unavailable, though it keeps the focus where it has it.
    assert.equal(await page.getAttribute("#back", "aria-disabled"), "true");
    await pressOnScreen(page, ",");
    await h.waitForPageTicks(page, 5);
    assert.equal(await heldAt(page), 0);
    assert.equal(await covered(page), 3);
    // Step from frame 0 is frame 1 as recorded.
    await page.getByRole("button", { name: "Step" }).click();
    await page.waitForFunction(() => window.steering.pausedAt === 1);
    assert.equal(await covered(page), 3);
  });
});

// Held down for as long as it takes to see `frames` frames move (a deadline
// bounds it), then let go; the frames moved a second of page time.
async function holdFor(page, how, by, frames) {
  const start = await heldAt(page);
  const startTime = await page.evaluate(() => performance.now());
  await how.down();
  await page.waitForFunction(
    ([s, by, n]) => (window.steering.framesRun - s) * by >= n,
    [start, by, frames],
    { timeout: 20_000 },
  );
  await how.up();
  const endTime = await page.evaluate(() => performance.now());
  // Let go: nothing moves any more, over frames of the page that ran.
  const stopped = await page.evaluate(() => window.steering.framesRun);
  await h.waitForPageTicks(page, 10);
  assert.equal(await page.evaluate(() => window.steering.framesRun), stopped, "still once let go");
  assert.equal(await heldAt(page), stopped);
  return { moved: (stopped - start) * by, perSecond: (Math.abs(stopped - start) * 1000) / (endTime - startTime) };
}

const holds = [
  { what: "the key B", by: -1, speed: "1", highest: 62 },
  { what: "the Back button, by the mouse", by: -1, speed: "0.25", highest: 15.5 },
  { what: "the key N", by: +1, speed: "0.5", highest: 31 },
  { what: "the Step button, by a finger", by: +1, speed: "1", highest: 62 },
];

test("Step and Back held go on at the chosen speed, and stop where they are let go", async () => {
  const frames = 400;
  await withPage(`program=tracking&frame=${frames}&keys=${busyKeys(frames)}`, async (page) => {
    await page.waitForFunction((n) => window.steering?.pausedAt === n, frames);
    const { text } = await h.saveKeyScript(page);
    const touch = await h.touchScreen(page);
    const button = async (id) => h.centreOf(page, `#${id}`);
    for (const { what, by, speed, highest } of holds) {
      await page.getByLabel("Speed", { exact: true }).selectOption(speed);
      await moveTo(page, by < 0 ? 300 : 100);
      await page.focus("#screen");
      const how = {
        "the key B": { down: () => page.keyboard.down("b"), up: () => page.keyboard.up("b") },
        "the key N": { down: () => page.keyboard.down("n"), up: () => page.keyboard.up("n") },
        "the Back button, by the mouse": {
          down: async () => {
            const { x, y } = await button("back");
            await page.mouse.move(x, y);
            await page.mouse.down();
          },
          up: () => page.mouse.up(),
        },
        "the Step button, by a finger": {
          down: async () => touch([{ id: 1, ...(await button("step")) }]),
          up: () => touch([]),
        },
      }[what];
      const { moved, perSecond } = await holdFor(page, how, by, 12);
      assert.ok(moved >= 12, `${what}: moved ${moved}`);
      assert.ok(perSecond <= highest, `${what} at ${speed}: ${perSecond.toFixed(1)} frames a second`);
      const at = await heldAt(page);
      h.assertSamePicture(await h.readCanvas(page), h.replayScriptPicture(text, at, `hold-${at}`), `hold-${what}`);
      assert.equal(await covered(page), frames, `${what}: nothing dropped`);
    }
  });
});

// Frames that really ran and animation frames of the page, between two looks.
async function framesPerTick(page, frames) {
  const [f0, t0] = await page.evaluate(() => [window.steering.framesRun, window.steeringPage.viewTicks]);
  await h.waitForFrames(page, f0 + frames);
  const [f1, t1] = await page.evaluate(() => [window.steering.framesRun, window.steeringPage.viewTicks]);
  return (f1 - f0) / (t1 - t0);
}

test("faster than real time: several frames per 1/60 s, each the program's own", async () => {
  await withPage("program=tracking", async (page) => {
    await h.waitForFrames(page, 3);
    await page.keyboard.down("ArrowLeft");
    for (const [speed, fewest, most] of [
      ["8", 4, 8],
      ["2", 1.2, 2],
    ]) {
      await page.getByLabel("Speed", { exact: true }).selectOption(speed);
      await h.waitForFrames(page, (await h.framesRun(page)) + 16);
      const rate = await framesPerTick(page, 160);
      // Never more than the speed's frames in one animation frame; fewer
      // only where animation frames came more often than 60 a second.
      assert.ok(rate <= most + 0.05 && rate >= fewest, `speed ${speed}: ${rate.toFixed(2)} frames an animation frame`);
    }
    await page.keyboard.up("ArrowLeft");
    await page.getByLabel("Speed", { exact: true }).selectOption("4");
    const held = await h.pause(page);
    const { text } = await h.saveKeyScript(page);
    h.assertSamePicture(await h.readCanvas(page), h.replayScriptPicture(text, held, "fast"), "fast");
    // The address keeps the speed, and a link of it opens at that speed.
    assert.equal(new URL(page.url()).searchParams.get("speed"), "4");
  });
});

test("the slowest speed, 1/32, runs at most two frames a second", async () => {
  await withPage("program=tracking&speed=0.03125", async (page) => {
    assert.equal(await page.inputValue("#speed"), "0.03125");
    await h.waitForFrames(page, 2);
    const [f0, t0] = await page.evaluate(() => [window.steering.framesRun, performance.now()]);
    await h.waitForFrames(page, f0 + 3);
    const [f1, t1] = await page.evaluate(() => [window.steering.framesRun, performance.now()]);
    const perSecond = ((f1 - f0) * 1000) / (t1 - t0);
    assert.ok(perSecond <= 60 / 32 + 0.1, `${perSecond.toFixed(2)} frames a second`);
  });
});
