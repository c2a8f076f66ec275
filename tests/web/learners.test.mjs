// The classroom for every learner: the keys go to the program only on its
// canvas and the page works from the keyboard everywhere else, the page's
// shortcuts, the key pad by touch on a phone, taps that count at every speed
// and across Step, with the key script still replay's picture.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();

async function withPage(query, options, body) {
  const { context, page, messages } = await h.openPage(shared.browser, options);
  try {
    await h.loadProgram(page, shared.origin, query);
    await body(page);
    assert.deepEqual(messages, [], "nothing is printed");
  } finally {
    await context.close();
  }
}

const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);

// Presses Tab (or Shift+Tab) until the element with this id has the focus.
async function tabTo(page, id, key = "Tab") {
  for (let i = 0; i < 30; ++i) {
    if ((await focused(page)) === id) return;
    await page.keyboard.press(key);
  }
  assert.fail(`${key} never reached #${id}; the focus is on ${await focused(page)}`);
}

async function frameRuns(page, frames = 3) {
  await h.waitForFrames(page, (await h.framesRun(page)) + frames);
}

test("keyboard alone: the canvas drives the program, the controls and the page keep their keys", async () => {
  // Short enough that the page scrolls.
  await withPage("program=tracking", { viewport: { width: 1000, height: 600 } }, async (page) => {
    assert.equal(await focused(page), "screen", "the canvas takes the focus on load");
    const canvas = page.locator("#screen");
    assert.equal(await canvas.getAttribute("role"), "application");
    assert.match(await canvas.getAttribute("aria-label"), /tracking/);
    assert.match(await page.textContent("#drive-hint"), /Keys drive the program here; Tab moves to the controls\./);
    await page.waitForFunction(() => document.getElementById("words").textContent !== "");
    // The scene is told to a screen reader by its own region, at its own
    // pace; the words beside the canvas are for the eye.
    await page.waitForFunction(() => document.getElementById("scene").textContent !== "");
    assert.equal(await page.getAttribute("#scene", "role"), "status");
    assert.equal(await page.getAttribute("#scene", "aria-live"), "polite");
    assert.equal(await page.getAttribute("#words", "aria-live"), null);

    // On the canvas the arrows drive the program and scroll nothing.
    const start = (await h.view(page)).main.heading;
    await page.keyboard.down("ArrowLeft");
    await frameRuns(page, 5);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Space");
    await page.keyboard.up("ArrowLeft");
    await frameRuns(page);
    assert.ok(h.turnBetween(start, (await h.view(page)).main.heading) <= -15, "Left turned it");
    assert.equal(await page.evaluate(() => window.scrollY), 0, "no key scrolled the page");

    // On a control the page keeps every key: the arrows and PageDown scroll,
    // 2 and Left reach no program.
    await tabTo(page, "pause");
    assert.match(await page.textContent("#drive-hint"), /Click here, or move here with Tab/);
    const heading = (await h.view(page)).main.heading;
    for (const key of ["ArrowLeft", "Digit2", "PageDown"]) await page.keyboard.press(key);
    await page.waitForFunction(() => window.scrollY > 0);
    await frameRuns(page, 5);
    const after = await h.view(page);
    assert.deepEqual([after.main.heading, after.aiOn], [heading, true], "the keys stayed on the page");
    await page.keyboard.press("Home");
    await page.waitForFunction(() => window.scrollY === 0);

    // Every control from the keyboard, with the program running.
    await tabTo(page, "speed");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.inputValue("#speed"), "0.5");
    await tabTo(page, "zoom");
    await page.keyboard.press("ArrowDown");
    assert.equal((await page.locator("#stage").boundingBox()).width, 1280, "zoomed to 2x");
    await page.keyboard.press("ArrowUp");
    assert.equal((await page.locator("#stage").boundingBox()).width, 640);
    await tabTo(page, "show-rule");
    await page.keyboard.press("Space");
    assert.equal(await page.isVisible("#rule"), true);
    await tabTo(page, "show-pad");
    await page.keyboard.press("Space");
    assert.equal(await page.isVisible("#pad"), true);
    await page.keyboard.press("Space");
    assert.equal(await page.isVisible("#pad"), false);
    await tabTo(page, "save");
    const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Enter")]);
    assert.equal(download.suggestedFilename(), "tracking-keys.txt");
    assert.equal(await page.evaluate(() => document.body.dataset.state), "running");

    await tabTo(page, "pause", "Shift+Tab");
    await page.keyboard.press("Enter");
    const held = await h.waitForPause(page);
    assert.equal(await focused(page), "pause", "a control used from the keyboard keeps the focus");
    assert.equal(await page.textContent("#pause"), "Resume");
    await tabTo(page, "step");
    await page.keyboard.press("Space");
    await page.waitForFunction((n) => window.steering.pausedAt === n + 1, held);
    await tabTo(page, "pause", "Shift+Tab");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.body.dataset.state === "running");
    await frameRuns(page);

    // Back on the canvas the keys drive the program again; a link goes
    // where it points.
    await tabTo(page, "screen", "Shift+Tab");
    assert.match(await page.textContent("#drive-hint"), /Keys drive the program here/);
    await page.keyboard.down("Digit2");
    await frameRuns(page);
    await page.keyboard.up("Digit2");
    assert.equal((await h.view(page)).aiOn, false, "2 switched the AI off");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "How the turn-toward rule works");
    await Promise.all([page.waitForURL(/steering\.html$/), page.keyboard.press("Enter")]);
  });
});

// The page's shortcuts act the same on the canvas and, where the setting
// lets them act everywhere, on a control.
for (const { place, setting } of [
  { place: "screen", setting: "focus" },
  { place: "save", setting: "everywhere" },
]) {
  test(`shortcuts ${setting} with the focus on #${place}: P, N and . , B and , , [ and ]`, async () => {
    await withPage("program=tracking", {}, async (page) => {
      await page.selectOption("#shortcut-place", setting);
      await frameRuns(page);
      await page.focus(`#${place}`);
      await page.keyboard.press("p");
      const held = await h.waitForPause(page);
      await page.keyboard.press("n");
      await page.waitForFunction((n) => window.steering.pausedAt === n + 1, held);
      await page.keyboard.press(".");
      await page.waitForFunction((n) => window.steering.pausedAt === n + 2, held);
      await page.keyboard.press("b");
      await page.waitForFunction((n) => window.steering.pausedAt === n + 1, held);
      await page.keyboard.press(",");
      await page.waitForFunction((n) => window.steering.pausedAt === n, held);
      await page.keyboard.press("n");
      await page.waitForFunction((n) => window.steering.pausedAt === n + 1, held);
      await page.keyboard.press("n");
      await page.waitForFunction((n) => window.steering.pausedAt === n + 2, held);
      // No frame runs between the steps: held still, and the steps back
      // lost none of the frames.
      await h.waitForPageTicks(page, 10);
      assert.equal(await h.framesRun(page), held + 2);
      assert.equal(await page.evaluate(() => Number(document.getElementById("frame-slider").max)), held + 2);
      await page.keyboard.press("[");
      await page.keyboard.press("[");
      assert.equal(await page.inputValue("#speed"), "0.25");
      await page.keyboard.press("]");
      assert.equal(await page.inputValue("#speed"), "0.5");
      for (let i = 0; i < 6; ++i) await page.keyboard.press("]");
      assert.equal(await page.inputValue("#speed"), "8", "no faster than 8");
      for (let i = 0; i < 3; ++i) await page.keyboard.press("[");
      assert.equal(await page.inputValue("#speed"), "1");
      await page.keyboard.press("P");
      await page.waitForFunction(() => document.body.dataset.state === "running");
      await frameRuns(page);
      assert.equal(await focused(page), place);
      // Listed on the page.
      const listed = await page.textContent("#shortcuts");
      for (const key of ["P", "N", ".", "B", ",", "[", "]"]) assert.ok(listed.includes(key), `${key} listed`);
    });
  });
}

// ---- Touch on a phone ----------------------------------------------------------

const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };

// Holds pad keys with one finger each for `frames` frames that really ran.
async function holdPad(page, touch, keys, frames) {
  const points = [];
  for (const [i, key] of keys.entries()) {
    points.push({ id: i + 1, ...(await h.centreOf(page, `#pad button:text-is("${key}")`)) });
    await touch(points);
  }
  await frameRuns(page, frames);
  await touch([]);
  await frameRuns(page, 2);
}

test("a phone: the canvas fits, the pad and Pause, Back, Step in reach, nothing cut off", async () => {
  await withPage("program=tracking", phone, async (page) => {
    const canvas = await page.locator("#screen").boundingBox();
    assert.ok(canvas.x >= 0 && canvas.x + canvas.width <= 390, `the canvas within the width: ${JSON.stringify(canvas)}`);
    assert.ok(canvas.width >= 300 && canvas.width < 640, "fitted below 1x");
    assert.ok(Math.abs(canvas.height / canvas.width - 0.75) < 0.01, "the page's shape kept");
    assert.equal(await page.inputValue("#zoom"), "fit");
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390, "nothing wider than the screen");
    assert.equal(await page.isVisible("#pad"), true, "the key pad is shown on a touch screen");
    assert.equal(await page.isVisible("#pad-space"), false, "Space only in pursuit");
    for (const name of ["Left", "Up", "Right", "1", "2", "Esc", "Pause", "Back", "Step"]) {
      const box = await page.getByRole("button", { name, exact: true }).boundingBox();
      assert.ok(box && box.y >= 0 && box.y + box.height <= 844, `${name} in view without scrolling`);
    }
  });
});

test("tracking by touch: Up with Left turns and moves it; the key script is replay's picture", async () => {
  await withPage("program=tracking", phone, async (page) => {
    const touch = await h.touchScreen(page);
    await frameRuns(page);
    const before = await h.view(page);
    await holdPad(page, touch, ["Up", "Left"], 20);
    const after = await h.view(page);
    assert.ok(h.turnBetween(before.main.heading, after.main.heading) <= -45, `turned anticlockwise: ${after.main.heading}`);
    assert.ok(Math.hypot(after.main.x - before.main.x, after.main.y - before.main.y) >= 60, "moved forward");
    await holdPad(page, touch, ["2"], 3);
    assert.equal((await h.view(page)).aiOn, false, "2 switched the AI off");

    await page.getByRole("button", { name: "Pause" }).tap();
    const frame = await h.waitForPause(page);
    const { text } = await h.saveKeyScript(page);
    assert.match(text, /:Up,Left$/m);
    assert.match(text, /:2$/m);
    h.assertSamePicture(await h.readCanvas(page), h.replayScriptPicture(text, frame, "touch-tracking"), "touch-tracking");

    // Esc on the pad ends the program.
    await page.getByRole("button", { name: "Esc", exact: true }).tap();
    await page.waitForFunction(() => document.body.dataset.state === "ended");
  });
});

test("pursuit by touch: the main object turns, moves and fires", async () => {
  await withPage("program=pursuit&seed=9", phone, async (page) => {
    const touch = await h.touchScreen(page);
    assert.equal(await page.isVisible("#pad-space"), true);
    await frameRuns(page);
    const before = await h.view(page);
    await holdPad(page, touch, ["Up", "Space"], 12);
    const after = await h.view(page);
    assert.ok(after.shotsInFlight >= 1, `shots in flight: ${after.shotsInFlight}`);
    assert.ok(Math.hypot(after.main.x - before.main.x, after.main.y - before.main.y) >= 30, "moved forward");
    await holdPad(page, touch, ["Right"], 10);
    const turned = h.turnBetween(after.main.heading, (await h.view(page)).main.heading);
    assert.ok(turned >= 30, `turned clockwise: ${turned}`);
    await page.getByRole("button", { name: "Pause" }).tap();
    const frame = await h.waitForPause(page);
    const { text } = await h.saveKeyScript(page);
    assert.match(text, /:Space,Up$/m);
    assert.match(text, /:Right$/m);
    h.assertSamePicture(await h.readCanvas(page), h.replayScriptPicture(text, frame, "touch-pursuit"), "touch-pursuit");
  });
});

test("the mouse holds a pad key too, and leaves the focus on the canvas", async () => {
  await withPage("program=tracking", {}, async (page) => {
    await page.getByRole("checkbox", { name: "Key pad" }).check();
    await frameRuns(page);
    const before = (await h.view(page)).main.heading;
    const right = page.getByRole("button", { name: "Right", exact: true });
    const box = await right.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await frameRuns(page, 10);
    await page.mouse.up();
    await frameRuns(page);
    const turned = h.turnBetween(before, (await h.view(page)).main.heading);
    assert.ok(turned >= 30, `Right on the pad turned it clockwise: ${turned}`);
    assert.equal(await focused(page), "screen");
    // Let go: it stays.
    const still = (await h.view(page)).main.heading;
    await frameRuns(page, 10);
    assert.equal((await h.view(page)).main.heading, still);

    // From the keyboard a pad button taps its key: one frame's turn.
    await page.keyboard.press("p");
    const held = await h.waitForPause(page);
    const paused = (await h.view(page)).main.heading;
    await page.focus('#pad button:text-is("Left")');
    await page.keyboard.press("Enter");
    // The shortcuts act on the screen alone unless set otherwise.
    await page.focus("#screen");
    await page.keyboard.press("n");
    await page.waitForFunction((n) => window.steering.pausedAt === n + 1, held);
    assert.equal(h.turnBetween(paused, (await h.view(page)).main.heading), -3);
  });
});

// ---- Taps that count ---------------------------------------------------------

// A tap is down and up again, as quick as the learner's finger; the next one
// comes after a frame has run, so each falls between other frames.
async function tapKeys(page, count, holdMs) {
  for (let i = 0; i < count; ++i) {
    const frames = await h.framesRun(page);
    await page.keyboard.press("ArrowLeft", { delay: holdMs });
    await h.waitForFrames(page, frames + 1);
  }
}

for (const holdMs of [0, 80]) {
  test(`at Speed 0.1 ten ${holdMs} ms taps of Left turn it ten times, as the key script replays`, async () => {
    await withPage("program=tracking", {}, async (page) => {
      await page.getByLabel("Speed", { exact: true }).selectOption("0.1");
      await page.focus("#screen");
      await frameRuns(page, 2);
      const before = (await h.view(page)).main.heading;
      await tapKeys(page, 10, holdMs);
      await frameRuns(page, 1);
      const frame = await h.pause(page);
      const { text } = await h.saveKeyScript(page);
      assert.equal(h.turnBetween(before, (await h.view(page)).main.heading), -30, `3 degrees for each tap: ${text}`);
      // Taps in frames one after the other make one hold.
      let held = 0;
      for (const [, first, last] of text.matchAll(/^--hold (\d+)-(\d+):Left$/gm)) held += last - first + 1;
      assert.equal(held, 10, `each tap held in one frame: ${text}`);
      h.assertSamePicture(await h.readCanvas(page), h.replayScriptPicture(text, frame, `taps-${holdMs}`), `taps-${holdMs}`);
    });
  });
}

test("paused: a tap of Left, then Step, turns it once; the next Step does not", async () => {
  await withPage("program=tracking&pause=20", {}, async (page) => {
    assert.equal(await h.waitForPause(page), 20);
    const before = (await h.view(page)).main.heading;
    await page.keyboard.press("ArrowLeft");
    await h.waitForPageTicks(page, 10);
    assert.equal(await h.framesRun(page), 20, "no frame ran for the tap");
    // Stepped from the keyboard too, with the shortcut.
    await page.keyboard.press("n");
    await page.waitForFunction(() => window.steering.pausedAt === 21);
    assert.equal(h.turnBetween(before, (await h.view(page)).main.heading), -3);
    await page.keyboard.press(".");
    await page.waitForFunction(() => window.steering.pausedAt === 22);
    assert.equal(h.turnBetween(before, (await h.view(page)).main.heading), -3, "a tap counts once");
    const { text } = await h.saveKeyScript(page);
    assert.match(text, /^--hold 21-21:Left$/m);
    h.assertSamePicture(await h.readCanvas(page), h.replayScriptPicture(text, 22, "tap-step"), "tap-step");
  });
});
