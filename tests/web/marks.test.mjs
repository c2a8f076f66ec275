// Marks: M, a click or a tap marks the frame shown; the mark is a tick on
// the timeline and an entry with a small picture beside the canvas; choosing
// it goes to its frame, Remove drops it; the address and the key script keep
// the marks, and a reload gives back the same ones with the same pictures.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();

const withPage = (query, body, options = {}) => h.withAddress(shared, query, body, { hasTouch: true, ...options });

const moveTo = h.moveTimeline;

// The list as the learner sees it: each entry's frame and whether its
// picture has been drawn, and the timeline's ticks.
const listed = (page) =>
  page.evaluate(() => ({
    entries: [...document.querySelectorAll("#mark-list li")].map((li) => [
      li.querySelector(".mark-go").textContent,
      li.querySelector("canvas").dataset.drawn === "1",
    ]),
    ticks: [...document.querySelectorAll("#mark-ticks option")].map((o) => Number(o.value)),
  }));

// The small pictures' pixels, one string each, to compare two pages'.
const pictures = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll("#mark-list canvas")].map((c) =>
      Array.from(c.getContext("2d").getImageData(0, 0, c.width, c.height).data).join(","),
    ),
  );

const keys = "20-U.10-UL.30-U.10-UR.30-U.20-L.30";

test("marks by M, a click and a tap; listed with pictures, on the timeline, in the address, the key script and a reload", async () => {
  await withPage(`program=tracking&frame=150&keys=${keys}`, async (page, context) => {
    await page.waitForFunction(() => window.steering?.pausedAt === 150);
    // M is a page shortcut, which acts where the program's screen has the
    // focus (the setting's default).
    const pressM = async () => {
      await page.focus("#screen");
      await page.keyboard.press("m");
    };
    const ways = [
      [90, pressM],
      [30, async () => page.getByRole("button", { name: "Mark this frame" }).click()],
      [120, async () => page.getByRole("button", { name: "Mark this frame" }).tap()],
    ];
    for (const [frame, mark] of ways) {
      await moveTo(page, frame);
      await mark();
      await page.waitForFunction((f) => [...document.querySelectorAll("#mark-ticks option")].some((o) => o.value === String(f)), frame);
    }
    // M again on a marked frame adds nothing.
    await pressM();
    const marked = [30, 90, 120];
    assert.deepEqual(await listed(page), {
      entries: marked.map((f) => [`Frame ${f}`, true]),
      ticks: marked,
    });
    await page.waitForFunction(() => new URL(location.href).searchParams.get("marks") === "30.90.120");

    // The key script keeps them as comments; replay runs it all the same.
    const { text } = await h.saveKeyScript(page);
    for (const f of marked) assert.match(text, new RegExp(`^# mark: frame ${f}$`, "m"));

    // Choosing one goes there: the frame replay draws.
    await page.getByRole("button", { name: "Frame 90", exact: true }).click();
    await page.waitForFunction(() => window.steering.pausedAt === 90);
    h.assertSamePicture(await h.readCanvas(page), h.replayScriptPicture(text, 90, "mark-90"), "mark-90");
    assert.equal(await page.evaluate(() => document.activeElement.id), "screen", "a click hands the keys back");

    // A reload: the same marks, the same pictures, the same frame.
    const before = await pictures(page);
    const href = page.url();
    const other = await context.newPage();
    await other.goto(href);
    await other.waitForFunction(() => window.steering?.pausedAt === 90);
    await other.waitForFunction(() => [...document.querySelectorAll("#mark-list canvas")].every((c) => c.dataset.drawn === "1"));
    assert.deepEqual(await listed(other), { entries: marked.map((f) => [`Frame ${f}`, true]), ticks: marked });
    assert.deepEqual(await pictures(other), before, "the pictures drawn again from the run's own frames");
    assert.equal(await other.evaluate(() => window.steering.pausedAt), 90, "drawing them left the frame held");
    await other.close();

    // Removed from the keyboard: the focus goes to the next mark.
    await page.focus("#mark-list li:nth-child(2) .mark-remove");
    await page.keyboard.press("Enter");
    assert.deepEqual((await listed(page)).ticks, [30, 120]);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "Frame 120");
    await page.waitForFunction(() => new URL(location.href).searchParams.get("marks") === "30.120");
    // And chosen from the keyboard: the focus stays on the list.
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.steering.pausedAt === 120);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "Frame 120");
    assert.deepEqual(await h.axeViolations(page), []);
  });
});

test("marks past the frames run are named and dropped; the run goes on with the rest", async () => {
  for (const [query, sentence, kept] of [
    ["frame=100&keys=100-U&marks=20.500.60", /The mark at frame 500 is beyond the 100 frames the address runs, and dropped\./, [20, 60]],
    ["frame=50&keys=50-U&marks=51.99.10", /The marks at frames 51, 99 are beyond the 50 frames/, [10]],
    ["marks=3", /The mark at frame 3 is beyond the 0 frames/, []],
    ["frame=40&keys=40-U&marks=1x.5", /The mark “1x” is not a frame number; it is dropped\./, [5]],
  ]) {
    await withPage(`program=tracking&${query}`, async (page) => {
      await page.waitForFunction(() => ["running", "paused"].includes(document.body.dataset.state));
      assert.match(await page.textContent("#address-problems"), sentence, query);
      await page.waitForFunction((n) => document.querySelectorAll("#mark-ticks option").length === n, kept.length);
      assert.deepEqual((await listed(page)).ticks, kept, query);
      await h.waitForFrames(page, 1);
    });
  }
});

test("going on from an earlier frame drops the frames after it and their marks with a sentence; Undo brings them back", async () => {
  await withPage(`program=tracking&frame=100&keys=100-U&marks=30.80`, async (page) => {
    await page.waitForFunction(() => window.steering?.pausedAt === 100);
    const { text } = await h.saveKeyScript(page);
    await moveTo(page, 50);
    await page.getByRole("button", { name: "Resume" }).click();
    await page.waitForFunction(() => document.getElementById("link-line").dataset.kind === "dropped");
    assert.match(await page.textContent("#link-line"), /^Going on from frame 50 dropped frames 51 to 100 and its mark\. Undo$/);
    assert.deepEqual((await listed(page)).ticks, [30]);
    await h.waitForFrames(page, 60);
    await page.getByRole("button", { name: "Undo" }).click();
    await page.waitForFunction(() => document.getElementById("link-line").dataset.kind === "undone");
    const held = await h.waitForPause(page);
    assert.equal(Number(await page.evaluate(() => document.getElementById("frame-slider").max)), 100);
    await page.waitForFunction(() => [...document.querySelectorAll("#mark-list canvas")].every((c) => c.dataset.drawn === "1"));
    assert.deepEqual((await listed(page)).ticks, [30, 80]);
    // The frames back are the first run's own.
    h.assertSamePicture(await h.readCanvas(page), h.replayScriptPicture(text, held, "undone"), "undone");
    await moveTo(page, 100);
    h.assertSamePicture(await h.readCanvas(page), h.replayScriptPicture(text, 100, "undone-100"), "undone-100");
    const address = new URL(page.url()).searchParams;
    assert.deepEqual([address.get("frame"), address.get("marks")], ["100", "30.80"]);
  });
});

test("on a phone: Back, Mark and the list of marks by touch, all within the screen's width, axe-clean", async () => {
  await withPage("program=tracking", async (page) => {
    await h.waitForFrames(page, 30);
    await page.getByRole("button", { name: "Pause" }).tap();
    const held = await h.waitForPause(page);
    await page.getByRole("button", { name: "Back" }).tap();
    await page.waitForFunction((f) => window.steering.pausedAt === f - 1, held);
    for (let i = 0; i < 3; ++i) {
      await page.getByRole("button", { name: "Mark this frame" }).tap();
      await page.waitForFunction((n) => document.querySelectorAll("#mark-list li").length === n, i + 1);
      await page.getByRole("button", { name: "Back" }).tap();
      await page.waitForFunction((f) => window.steering.pausedAt === f, held - 2 - i);
    }
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390, "nothing wider than the screen");
    for (const box of await Promise.all((await page.locator("#mark-list button").all()).map((b) => b.boundingBox()))) {
      assert.ok(box.x >= 0 && box.x + box.width <= 390 && box.height >= 44, `a mark's button fits and is big enough: ${JSON.stringify(box)}`);
    }
    await page.getByRole("button", { name: `Frame ${held - 1}`, exact: true }).tap();
    await page.waitForFunction((f) => window.steering.pausedAt === f, held - 1);
    assert.deepEqual(await h.axeViolations(page), []);
  }, { viewport: { width: 390, height: 844 }, isMobile: true });
});
