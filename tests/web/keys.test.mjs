// The keyboard, pacing and the end of a program in the browser build: keys by
// physical key into the desktop's scan codes, all keys let go when the page
// loses the focus or is hidden, at most 60 frames a second, and Esc ending
// the program with the page offering a new start.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();

async function withPage(query, body) {
  const { context, page, messages } = await h.openPage(shared.browser);
  try {
    await h.loadProgram(page, shared.origin, query);
    await h.waitForFrames(page, 3);
    await body(page);
    assert.deepEqual(messages, [], "nothing is printed");
  } finally {
    await context.close();
  }
}

async function heading(page) {
  const value = h.mainHeading(await h.readCanvas(page));
  assert.notEqual(value, null, "the main object's heading line is on the canvas");
  return value;
}

// Holds a key for at least `frames` frames; gives the frames that ran between
// the key going down and coming up.
async function holdFor(page, key, frames) {
  await page.keyboard.down(key);
  const down = await h.framesRun(page);
  await h.waitForFrames(page, down + frames);
  const up = await h.framesRun(page);
  await page.keyboard.up(key);
  return up - down;
}

// Left turns anticlockwise by 3 degrees a frame, Right clockwise; the keypad
// keys count as the arrows whatever Num Lock says, since KeyboardEvent.code
// names the key's place.
const turns = [
  { key: "ArrowLeft", direction: -1 },
  { key: "Numpad4", direction: -1 },
  { key: "ArrowRight", direction: +1 },
  { key: "Numpad6", direction: +1 },
];

for (const { key, direction } of turns) {
  test(`holding ${key} turns the main object ${direction < 0 ? "anti" : ""}clockwise`, async () => {
    await withPage("program=tracking", async (page) => {
      const before = await heading(page);
      assert.ok(Math.abs(h.turnBetween(0, before)) < 3, `starts pointing up, not ${before}`);
      // Unheld, nothing turns it.
      await h.waitForFrames(page, (await h.framesRun(page)) + 10);
      assert.equal(await heading(page), before);

      const frames = await holdFor(page, key, 15);
      await h.waitForFrames(page, (await h.framesRun(page)) + 3);
      const turned = h.turnBetween(before, await heading(page));
      assert.ok(direction * turned > 0, `${key} turned the wrong way: ${turned}`);
      // One sample per frame: about 3 degrees for each frame the key was down.
      assert.ok(
        Math.abs(Math.abs(turned) - 3 * frames) <= 10,
        `${key} held for ${frames} frames turned ${turned} degrees`,
      );
    });
  });
}

// In tracking, key 2 stops the pursuer and key 1 starts it again; the keypad's
// 2 and 1 are other keys.
function pursuerRegion(rgba) {
  // Everything blue right of the compass cross and key help and below the
  // read-outs: the pursuer alone.
  const out = [];
  for (let y = 60; y < h.height; ++y) {
    for (let x = 150; x < h.width; ++x) {
      const i = 4 * (y * h.width + x);
      out.push(rgba[i + 2] > 0x80 && rgba[i] < 0x40 ? 1 : 0);
    }
  }
  return out.join("");
}

async function pursuerMoves(page) {
  const first = pursuerRegion(await h.readCanvas(page));
  await h.waitForFrames(page, (await h.framesRun(page)) + 5);
  const second = pursuerRegion(await h.readCanvas(page));
  assert.ok(first.includes("1"), "the pursuer is on the canvas");
  return first !== second;
}

const aiKeys = [
  { off: "Digit2", on: "Digit1", stops: true },
  { off: "Numpad2", on: "Numpad1", stops: false },
];

for (const { off, on, stops } of aiKeys) {
  test(`${off} ${stops ? "switches" : "does not switch"} the AI off`, async () => {
    await withPage("program=tracking", async (page) => {
      assert.equal(await pursuerMoves(page), true, "the AI is on at the start");
      await holdFor(page, off, 3);
      await h.waitForFrames(page, (await h.framesRun(page)) + 2);
      assert.equal(await pursuerMoves(page), !stops);
      await holdFor(page, on, 3);
      await h.waitForFrames(page, (await h.framesRun(page)) + 2);
      assert.equal(await pursuerMoves(page), true);
    });
  });
}

// A key let go while the page has no focus sends no key-up to it, so losing
// the focus or being hidden lets go of every key; the key counts again when
// it next goes down.
// A hidden page also pauses the run; the learner resumes it on coming back.
const focusLosses = [
  { event: "blur", dispatch: () => window.dispatchEvent(new FocusEvent("blur")), back: async () => {} },
  { event: "the focus leaving the canvas", dispatch: () => document.getElementById("save").focus(), back: async (page) => page.focus("#screen") },
  {
    event: "visibilitychange",
    dispatch: () => {
      Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
      Object.defineProperty(document, "hidden", { value: true, configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    },
    back: async (page) => {
      await h.waitForPause(page);
      await page.evaluate(() => {
        Object.defineProperty(document, "visibilityState", { value: "visible", configurable: true });
        Object.defineProperty(document, "hidden", { value: false, configurable: true });
        document.dispatchEvent(new Event("visibilitychange"));
      });
      await page.getByRole("button", { name: "Resume" }).click();
    },
  },
];

for (const { event, dispatch, back } of focusLosses) {
  test(`${event} lets go of a held key`, async () => {
    await withPage("program=tracking", async (page) => {
      const start = await heading(page);
      await page.keyboard.down("ArrowLeft");
      await h.waitForFrames(page, (await h.framesRun(page)) + 8);
      await page.evaluate(dispatch);
      await back(page);
      await h.waitForFrames(page, (await h.framesRun(page)) + 2);
      const released = await heading(page);
      assert.ok(h.turnBetween(start, released) < -10, "Left turned it before");
      await h.waitForFrames(page, (await h.framesRun(page)) + 12);
      assert.equal(await heading(page), released, "still held by the user, but let go");

      // The next key-down (a key repeat, say) holds it again.
      await page.keyboard.down("ArrowLeft");
      await h.waitForFrames(page, (await h.framesRun(page)) + 8);
      assert.ok(h.turnBetween(released, await heading(page)) < -10, "held again");
      await page.keyboard.up("ArrowLeft");
    });
  });
}

test("pacing: at most 60 frames a second, with and without keys held", async () => {
  await withPage("program=pursuit&seed=3", async (page) => {
    // Measured over 90 frames that really ran, however long they take.
    const rate = async () => {
      const [frames0, time0] = await page.evaluate(() => [window.steering.framesRun, performance.now()]);
      await h.waitForFrames(page, frames0 + 90);
      const [frames1, time1] = await page.evaluate(() => [window.steering.framesRun, performance.now()]);
      return ((frames1 - frames0) * 1000) / (time1 - time0);
    };
    const idle = await rate();
    await page.keyboard.down("ArrowUp");
    await page.keyboard.down("Space");
    const busy = await rate();
    await page.keyboard.up("Space");
    await page.keyboard.up("ArrowUp");
    for (const [label, value] of [
      ["idle", idle],
      ["keys held", busy],
    ]) {
      // A frame lasts 1/60 s less at most half a millisecond of rounding.
      assert.ok(value <= 62.5, `${label}: ${value.toFixed(1)} frames a second`);
      assert.ok(value >= 30, `${label}: only ${value.toFixed(1)} frames a second`);
    }
  });
});

async function endWithEsc(page) {
  await page.keyboard.down("Escape");
  await page.waitForFunction(() => document.body.dataset.state === "ended");
  await page.keyboard.up("Escape");
}

test("Esc ends the program; the page says so and starts it again", async () => {
  await withPage("program=pursuit&seed=11", async (page) => {
    // Long enough that the new run below, counted from the start, is still
    // short of it when read on a busy machine.
    await h.waitForFrames(page, 60);
    await endWithEsc(page);
    assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), "0");
    assert.match(await page.textContent("#status"), /pursuit has ended/);
    assert.equal(await page.isVisible("#again"), true);

    // Stopped: no frame runs and the picture stays while the page goes on.
    const frames = await h.framesRun(page);
    const picture = await h.readCanvas(page);
    await h.waitForPageTicks(page, 20);
    assert.equal(await h.framesRun(page), frames);
    assert.equal(h.differences(await h.readCanvas(page), picture).count, 0);

    // A new run starts from its own first frame and reads the keys again.
    await page.click("#again");
    await page.waitForFunction(() => document.body.dataset.state === "running");
    assert.equal(await page.isVisible("#again"), false);
    await h.waitForFrames(page, 3);
    assert.ok((await h.framesRun(page)) < frames, "counted from the start again");
    const start = await heading(page);
    await holdFor(page, "ArrowLeft", 10);
    await h.waitForFrames(page, (await h.framesRun(page)) + 2);
    assert.ok(h.turnBetween(start, await heading(page)) < -10, "Left turns it in the new run");
    await endWithEsc(page);
  });
});

test("Esc ends a program held at a frame", async () => {
  const { context, page, messages } = await h.openPage(shared.browser);
  try {
    await page.goto(`${shared.origin}/?program=tracking&pause=4`);
    await page.waitForFunction(() => document.body.dataset.state === "paused");
    await endWithEsc(page);
    assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), "0");
    assert.equal(await h.framesRun(page), 4, "no frame body ran after the hold");
    assert.deepEqual(messages, []);
  } finally {
    await context.close();
  }
});
