// The classroom for a learner who cannot see the canvas or whose keys must
// not surprise: the scene in words at a listener's pace, checked against
// replay's trace of the same frames; the screen's text alternative; the key
// help dialog; where the page's shortcuts act; fields that keep their keys;
// Step keeping the focus; a still start for reduced motion; and settings
// kept, or said not to be, whatever the browser's storage does.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();

async function withPage(query, { initScript, ...options }, body) {
  const { context, page, messages } = await h.openPage(shared.browser, options);
  try {
    if (initScript) await context.addInitScript(initScript);
    await h.loadProgram(page, shared.origin, query);
    await body(page, context);
    assert.deepEqual(messages, [], "nothing is printed");
  } finally {
    await context.close();
  }
}

const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
const sceneText = (page) => page.textContent("#scene");

// Waits until the scene region tells of frame `frame`.
async function waitForScene(page, frame) {
  const said = await page.waitForFunction((f) => {
    const text = document.getElementById("scene").textContent;
    return text.startsWith(`Frame ${f}.`) && text;
  }, frame);
  return said.jsonValue();
}

// Every text the scene region is given from now on, with the time of the
// page's animation frame it was given in (the page paces itself by that
// time, so however late a loaded machine runs the frame's scripts, the gaps
// are the page's own).
async function recordScene(page) {
  await page.evaluate(() => {
    window.sceneSaid = [];
    const region = document.getElementById("scene");
    new MutationObserver(() => {
      if (region.textContent !== "") window.sceneSaid.push([document.timeline.currentTime, region.textContent]);
    }).observe(region, { childList: true, characterData: true, subtree: true });
  });
}
const sceneSaid = (page) => page.evaluate(() => window.sceneSaid);

// One Step by its shortcut on the screen, so that keys held there stay held.
async function stepOnScreen(page) {
  const before = await h.framesRun(page);
  await page.keyboard.press("n");
  await page.waitForFunction((n) => window.steering.pausedAt === n + 1, before);
}

// Proves the program ran on: `frames` more frames after now.
async function framesGoOn(page, frames = 5) {
  await h.waitForFrames(page, (await h.framesRun(page)) + frames);
}

// ---- The scene in words -------------------------------------------------------

const pixelsApart = (a, b) => Math.round(Math.hypot(a.x - b.x, a.y - b.y));
const readOut = (line, label) => {
  const text = line.texts.find((t) => t.text.startsWith(label));
  assert.ok(text, `replay drew "${label}" in frame ${line.frame}`);
  return Number(text.text.slice(label.length));
};

// What the scene must say of a frame, from replay's trace of that frame and
// the one before, run from the page's own key script.
const scenes = [
  {
    program: "tracking",
    query: "program=tracking&pause=40",
    expected(before, after) {
      const heading = readOut(after, "Computer controlled object's angle:");
      const bearing = readOut(after, "Angle between objects:");
      assert.equal(heading, after.pursuer.heading);
      const turn = h.turnBetween(before.pursuer.heading, after.pursuer.heading);
      const turned = turn === 0 ? "it did not turn" : `it turned ${Math.abs(turn)}\u00b0 ${turn > 0 ? "clockwise" : "anticlockwise"}`;
      return (
        `Frame ${after.frame}. The pursuer heads ${heading}\u00b0, the main object bears ${bearing}\u00b0 from it; ` +
        `${turned}; ${pixelsApart(after.pursuer, after.main)} pixels apart. You head ${readOut(after, "Main object's angle:")}\u00b0.`
      );
    },
  },
  {
    program: "pursuit",
    query: "program=pursuit&seed=5&pause=40",
    expected(before, after, bearingFrom) {
      const live = after.chasers.map((c, i) => ({ c, i })).filter(({ c }) => c.alive === 1);
      const nearest = live.reduce((a, b) => (Math.hypot(b.c.x - after.main.x, b.c.y - after.main.y) < Math.hypot(a.c.x - after.main.x, a.c.y - after.main.y) ? b : a));
      const shots = after.shots.length;
      return (
        `Frame ${after.frame}. ${live.length} of 20 chasers left, ${shots} ${shots === 1 ? "shot" : "shots"} in flight; ` +
        `the nearest, chaser ${nearest.i + 1}, is ${pixelsApart(nearest.c, after.main)} pixels away, ` +
        `bearing ${bearingFrom(nearest.c)}\u00b0 from you. You head ${readOut(after, "Main object's angle:")}\u00b0.`
      );
    },
  },
];

for (const { program, query, expected } of scenes) {
  test(`${program}: the scene after each step and move is replay's frame in words`, async () => {
    await withPage(query, {}, async (page) => {
      assert.equal(await h.waitForPause(page), 40);
      const region = page.locator("#scene");
      assert.equal(await region.getAttribute("role"), "status");
      assert.equal(await region.getAttribute("aria-live"), "polite");
      assert.equal(await page.getAttribute("#words", "aria-live"), null, "the words the eye reads are not read out as well");
      // Turned and fired on the way, so that the words have turns, shots and
      // fewer chasers to tell of.
      await page.keyboard.down("ArrowLeft");
      await page.keyboard.down("Space");
      assert.equal(await focused(page), "screen");
      for (let i = 0; i < 4; ++i) await stepOnScreen(page);
      await page.keyboard.up("ArrowLeft");
      await page.keyboard.up("Space");
      const bearings = async (main, chaser) =>
        page.evaluate(([m, c]) => window.steeringPage.bearingByRule(m.x, m.y, c.x, c.y), [main, chaser]);
      const check = async (frame, what) => {
        const said = await waitForScene(page, frame);
        const { text } = await h.saveKeyScript(page);
        const before = h.replayScriptTrace(text, frame - 1, `scene-${program}-${frame}`);
        const after = h.replayScriptTrace(text, frame, `scene-${program}-${frame}`);
        const bearingFrom = program === "pursuit" ? await bearingsFrom(after) : null;
        assert.equal(said, expected(before, after, bearingFrom), `${what}, frame ${frame}`);
      };
      const bearingsFrom = async (after) => {
        const table = new Map();
        for (const c of after.chasers) table.set(c, await bearings(after.main, c));
        return (c) => table.get(c);
      };
      await check(44, "after a step");
      await stepOnScreen(page);
      await check(45, "after the next step");
      // Back one frame on the timeline, from the keyboard.
      await page.focus("#frame-slider");
      await page.keyboard.press("ArrowLeft");
      await page.waitForFunction(() => window.steering.pausedAt === 44);
      await check(44, "after a move back");
      // A key pressed on the screen while held says it again.
      await recordScene(page);
      await page.focus("#screen");
      await page.keyboard.press("ArrowUp");
      await page.waitForFunction(() => window.sceneSaid.length >= 1);
      assert.match((await sceneSaid(page))[0][1], /^Frame 44\./);
      assert.deepEqual(await h.axeViolations(page), []);
    });
  });
}

test("running, the scene is told at most once every 3 seconds, each time of a later frame", async () => {
  await withPage("program=tracking", {}, async (page) => {
    await recordScene(page);
    const started = await h.framesRun(page);
    // Three tellings take over 6 seconds, however slowly frames run.
    await page.waitForFunction(() => window.sceneSaid.length >= 3, null, { timeout: 30_000 });
    const said = await sceneSaid(page);
    const frames = said.map(([, text]) => Number(text.match(/^Frame (\d+)\./)[1]));
    for (let i = 1; i < said.length; ++i) {
      const gap = said[i][0] - said[i - 1][0];
      assert.ok(gap >= 2999, `told again after ${Math.round(gap)} ms: ${said.map(([, t]) => t).join(" | ")}`);
      assert.ok(frames[i] > frames[i - 1], `a later frame each time: ${frames}`);
    }
    assert.ok((await h.framesRun(page)) - started > said.length * 10, "many frames ran between tellings");
    // A pause is told at once, whenever the last telling was.
    const count = said.length;
    const held = await h.pause(page);
    await page.waitForFunction((n) => window.sceneSaid.length > n, count);
    assert.match((await sceneSaid(page)).at(-1)[1], new RegExp(`^Frame ${held}\\.`));
  });
});

test("switched off, the scene says nothing, and stays off after a reload", async () => {
  await withPage("program=tracking&pause=20", {}, async (page) => {
    await waitForScene(page, 20);
    await page.getByLabel("Describe the scene in words").uncheck();
    assert.equal(await sceneText(page), "");
    await recordScene(page);
    await h.step(page);
    await h.step(page);
    await page.focus("#screen");
    await page.keyboard.press("ArrowLeft");
    await h.waitForPageTicks(page, 10);
    assert.deepEqual(await sceneSaid(page), []);
    assert.equal(await sceneText(page), "");

    // The address now holds the run, which a reload opens held.
    await page.reload();
    const held = await h.waitForPause(page);
    await h.waitForPageTicks(page, 10);
    assert.equal(await page.isChecked("#describe-scene"), false);
    assert.equal(await sceneText(page), "");
    // On again, it tells the frame held.
    await page.getByLabel("Describe the scene in words").check();
    await waitForScene(page, held);
  });
});

// ---- The screen's text alternative and the key help ---------------------------

for (const { program, keys, plotted } of [
  { program: "tracking", keys: ["Left", "Right", "Up", "1", "2", "Esc", "?"], plotted: "pursuer's heading and bearing to the main object" },
  { program: "pursuit", keys: ["Left", "Right", "Up", "Space", "1", "2", "Esc", "?"], plotted: "chasers left and shots in flight" },
]) {
  test(`${program}: the screen is named for the program and says how to drive it; the plot says what it plots`, async () => {
    await withPage(`program=${program}`, {}, async (page) => {
      const screen = page.getByRole("application", { name: new RegExp(`^${program}: the program's screen$`) });
      assert.equal(await screen.count(), 1);
      const described = await page.evaluate(() =>
        document
          .getElementById("screen")
          .getAttribute("aria-describedby")
          .split(" ")
          .map((id) => document.getElementById(id).textContent)
          .join(" "),
      );
      for (const key of keys) assert.ok(described.includes(` ${key} `) || described.includes(`${key} `), `${key} in: ${described}`);
      assert.equal(described.includes("Space"), program === "pursuit", described);
      assert.equal(await page.getAttribute("#plot", "aria-label"), `Plot over the last frames of ${plotted}`);
    });
  });
}

test("the key help opens with ? and its button, keeps Tab inside, and Esc closes it with the program still running", async () => {
  await withPage("program=tracking", {}, async (page) => {
    await framesGoOn(page);
    await page.keyboard.press("?");
    const dialog = page.getByRole("dialog", { name: "Keys" });
    await dialog.waitFor();
    const listed = await dialog.textContent();
    for (const key of ["Left", "Right", "Up", "Space", "Esc", "P", "N", "[", "]", "?"]) assert.ok(listed.includes(key), `${key} listed`);
    assert.match(listed, /Page shortcuts: only when the screen has the focus/);
    assert.deepEqual(await h.axeViolations(page), []);
    // Round and round, never out of it.
    for (const key of ["Tab", "Tab", "Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab"]) {
      await page.keyboard.press(key);
      assert.equal(await page.evaluate(() => document.activeElement.closest("dialog") !== null), true, `after ${key}`);
    }
    // The program runs on beneath it.
    await framesGoOn(page);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    assert.equal(await focused(page), "screen", "the focus is back where it was");
    await framesGoOn(page, 10);
    assert.equal(await page.evaluate(() => document.body.dataset.state), "running");
    assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), undefined);

    // Its button opens it too, from the keyboard, and its Close shuts it.
    await page.focus("#open-key-help");
    await page.keyboard.press("Enter");
    await dialog.waitFor();
    await page.keyboard.press("Enter");
    await dialog.waitFor({ state: "hidden" });
    assert.equal(await focused(page), "open-key-help");
    await framesGoOn(page);
    assert.equal(await page.evaluate(() => document.body.dataset.state), "running");
  });
});

// ---- Where the shortcuts act ------------------------------------------------------

// P pressed with the focus somewhere, under each setting: whether it pauses.
const places = [
  { setting: "off", focus: "screen", pauses: false },
  { setting: "off", focus: "save", pauses: false },
  { setting: "focus", focus: "save", pauses: false },
  { setting: "focus", focus: "pause", pauses: false },
  { setting: "focus", focus: "screen", pauses: true },
  { setting: "everywhere", focus: "save", pauses: true },
  { setting: "everywhere", focus: "screen", pauses: true },
];

for (const { setting, focus, pauses } of places) {
  test(`shortcuts ${setting}: P on #${focus} ${pauses ? "pauses" : "does nothing"}; the Pause button always pauses`, async () => {
    await withPage("program=tracking", {}, async (page) => {
      await page.selectOption("#shortcut-place", setting);
      await page.focus(`#${focus}`);
      await framesGoOn(page);
      await page.keyboard.press("p");
      if (pauses) {
        await h.waitForPause(page);
      } else {
        await framesGoOn(page, 10);
        assert.equal(await page.evaluate(() => document.body.dataset.state), "running");
        assert.equal(await page.textContent("#pause"), "Pause");
      }
      await h.loadProgram(page, shared.origin, "program=tracking");
      await h.waitForFrames(page, 3);
      assert.equal(await page.inputValue("#shortcut-place"), setting, "kept across a reload");
      await page.getByRole("button", { name: "Pause" }).click();
      await h.waitForPause(page);
    });
  });
}

// Keys typed into fields and lists, with the shortcuts on everywhere: the
// field gets them, and the program none of them.
const fields = [
  { field: "animation-from", keys: ["Control+a", "1", ".", "5"], value: "1.5" },
  { field: "animation-to", keys: ["Control+a", "1", "n", "2", "p", "[", "]"], value: "12" },
  { field: "speed", keys: ["]", "[", "p", "n", "."], value: "0.5" },
  { field: "shortcut-place", keys: ["p", "n", "]"], value: "everywhere" },
];

for (const { field, keys, value } of fields) {
  test(`paused, keys typed on #${field} stay there: ${keys.join(" ")}`, async () => {
    await withPage("program=tracking&pause=30", {}, async (page) => {
      await page.selectOption("#shortcut-place", "everywhere");
      if (field === "speed") await page.selectOption("#speed", "0.5");
      await h.waitForPause(page);
      if (field.startsWith("animation-")) await h.openAnimationRange(page);
      await page.focus(`#${field}`);
      for (const key of keys) await page.keyboard.press(key);
      await h.waitForPageTicks(page, 10);
      assert.equal(await page.inputValue(`#${field}`), value);
      assert.equal(await h.framesRun(page), 30, "no frame stepped");
      assert.equal(await page.evaluate(() => document.body.dataset.state), "paused", "nothing resumed");
      // The shortcuts still act off the field.
      await page.focus("#save");
      await page.keyboard.press("n");
      await page.waitForFunction(() => window.steering.pausedAt === 31);
    });
  });
}

// ---- Step keeps the focus ------------------------------------------------------------

test("Enter, Enter on Step steps two frames and Step keeps the focus", async () => {
  await withPage("program=tracking&pause=30", {}, async (page) => {
    await h.waitForPause(page);
    await page.focus("#step");
    // The second Enter comes while the first one's frame may still be running.
    await page.keyboard.press("Enter");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.steering.pausedAt === 32);
    assert.equal(await focused(page), "step");
    await h.waitForPageTicks(page, 10);
    assert.equal(await h.framesRun(page), 32, "two frames, no more");
    await page.keyboard.press("Space");
    await page.waitForFunction(() => window.steering.pausedAt === 33);
    assert.equal(await focused(page), "step");
    // Running, Step says it is unavailable and still holds the focus.
    await page.focus("#screen");
    await page.keyboard.press("p");
    await framesGoOn(page);
    await page.focus("#step");
    assert.equal(await page.getAttribute("#step", "aria-disabled"), "true");
    await page.keyboard.press("Enter");
    await framesGoOn(page);
    assert.equal(await focused(page), "step");
    assert.equal(await page.evaluate(() => document.body.dataset.state), "running");
    assert.deepEqual(await h.axeViolations(page), []);
  });
});

// ---- Reduced motion --------------------------------------------------------------------

test("asked for reduced motion, the page starts held at frame 1, says why, and is replay's frame", async () => {
  await withPage("program=tracking", { reducedMotion: "reduce" }, async (page) => {
    assert.equal(await h.waitForPause(page), 1);
    assert.match(await page.textContent("#status"), /tracking starts paused at frame 1, as your system asks for reduced motion/);
    await h.waitForPageTicks(page, 10);
    assert.equal(await h.framesRun(page), 1);
    h.assertSamePicture(await h.readCanvas(page), h.replayPicture("tracking", 1), "reduced-motion-1");
    const moving = await page.evaluate(() =>
      [...document.querySelectorAll("*")].filter((e) => {
        const style = getComputedStyle(e);
        return style.animationName !== "none" || parseFloat(style.transitionDuration) > 0;
      }).length,
    );
    assert.equal(moving, 0, "nothing of the page animates");
    assert.deepEqual(await h.axeViolations(page), []);
    await page.getByRole("button", { name: "Resume" }).click();
    await h.waitForFrames(page, 20);
  });
});

// ---- Storage the page cannot use ----------------------------------------------------------

const storages = [
  {
    what: "blocked",
    initScript: () => Object.defineProperty(window, "localStorage", { get() { throw new DOMException("denied", "SecurityError"); } }),
    said: /keeps nothing for this page \(its storage is blocked\)/,
  },
  {
    what: "full",
    initScript: () => {
      Storage.prototype.setItem = () => {
        throw new DOMException("full", "QuotaExceededError");
      };
    },
    said: /keeps nothing more for this page \(its storage is full\)/,
    afterChoosing: true,
  },
  {
    what: "holding values the page does not know",
    initScript: () => {
      localStorage.setItem("steering.shortcuts", "sometimes");
      localStorage.setItem("steering.describe", "loud");
    },
    said: /is not one this page knows, so its default is used/,
  },
];

for (const { what, initScript, said, afterChoosing } of storages) {
  test(`storage ${what}: the page runs with its defaults and says so`, async () => {
    await withPage("program=tracking", { initScript }, async (page) => {
      await framesGoOn(page);
      assert.equal(await page.inputValue("#shortcut-place"), "focus");
      assert.equal(await page.isChecked("#describe-scene"), true);
      if (afterChoosing) await page.selectOption("#shortcut-place", "everywhere");
      await page.waitForFunction(() => !document.getElementById("settings-note").hidden);
      assert.match(await page.textContent("#settings-note"), said);
      // A choice made holds for the visit all the same.
      await page.selectOption("#shortcut-place", "everywhere");
      await page.focus("#save");
      await page.keyboard.press("p");
      await h.waitForPause(page);
      await waitForScene(page, await page.evaluate(() => window.steering.pausedAt));
      assert.deepEqual(await h.axeViolations(page), []);
    });
  });
}
