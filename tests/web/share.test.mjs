// Runs you can share and rewind: the address holds the run on screen, so a
// copied address opened anywhere runs to the same frame and holds it there;
// the timeline sets the program up again and runs it to the frame chosen;
// resuming from there records a new run that the key script replays.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();

async function withPage(query, body, { clipboard = false } = {}) {
  const { context, page, messages } = await h.openPage(shared.browser);
  if (clipboard) {
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: shared.origin });
  }
  try {
    if (query !== null) await h.loadProgram(page, shared.origin, query);
    await body(page, messages);
    assert.deepEqual(messages, [], "no page errors or console messages");
  } finally {
    await context.close();
  }
}

// Holds keys, each for a number of frames that really ran.
async function play(page, steps) {
  for (const { keys, frames } of steps) {
    for (const key of keys) await page.keyboard.down(key);
    await h.waitForFrames(page, (await h.framesRun(page)) + frames);
    for (const key of keys) await page.keyboard.up(key);
  }
}

// Opens `href` in a context of its own and waits until it holds its frame.
async function openShared(href, body) {
  const { context, page, messages } = await h.openPage(shared.browser);
  try {
    await page.goto(href);
    const frame = await h.waitForPause(page);
    await body(page, frame);
    assert.deepEqual(messages, [], "no page errors or console messages");
  } finally {
    await context.close();
  }
}

// Moves the timeline to `frame` (the range input's value set as a user's
// drag leaves it) and waits until the program holds that frame.
async function moveTo(page, frame) {
  await page.locator("#frame-slider").fill(String(frame));
  await page.waitForFunction(
    (f) => window.steering.pausedAt === f && window.steering.framesRun === f && window.steeringPage.view?.frame === f,
    frame,
  );
}

async function assertCanvasIsScripts(page, script, frame, name) {
  assert.equal(await h.framesRun(page), frame);
  h.assertSamePicture(await h.readCanvas(page), h.replayScriptPicture(script, frame, name), `${name}-canvas`);
}

const runs = [
  {
    program: "tracking",
    query: "program=tracking",
    steps: [
      { keys: [], frames: 5 },
      { keys: ["ArrowUp", "ArrowLeft"], frames: 20 },
      { keys: ["Digit2"], frames: 3 },
      { keys: ["ArrowRight"], frames: 15 },
      { keys: ["Digit1"], frames: 3 },
      { keys: [], frames: 10 },
    ],
  },
  {
    program: "pursuit",
    query: "program=pursuit",
    steps: [
      { keys: ["ArrowUp"], frames: 15 },
      { keys: ["ArrowUp", "Space"], frames: 20 },
      { keys: ["ArrowLeft", "Space"], frames: 20 },
      { keys: [], frames: 8 },
    ],
  },
];

for (const { program, query, steps } of runs) {
  test(`${program}: the copied address, opened in a fresh browser, holds the same canvas as replay`, async () => {
    await withPage(
      query,
      async (page) => {
        await play(page, steps.slice(0, 2));
        // A speed change on the way: the address keeps it, and the frames
        // stay the program's own.
        await page.getByLabel("Speed", { exact: true }).selectOption("0.5");
        await play(page, steps.slice(2));
        const frame = await h.pause(page);
        const original = await h.readCanvas(page);
        const { text } = await h.saveKeyScript(page);
        await assertCanvasIsScripts(page, text, frame, `share-${program}`);

        await page.getByRole("button", { name: "Copy link" }).click();
        await page.waitForFunction(() => document.getElementById("link-line").dataset.kind === "copied");
        const href = await page.evaluate(() => navigator.clipboard.readText());
        assert.equal(href, await page.evaluate(() => location.href), "the address bar holds the same run");
        const address = new URL(href).searchParams;
        assert.equal(address.get("frame"), String(frame));
        assert.equal(address.get("speed"), "0.5");
        assert.match(address.get("keys"), /^[0-9]+(-[ULRS12]+)?(\.[0-9]+(-[ULRS12]+)?)*$/);

        await openShared(href, async (opened, held) => {
          assert.equal(held, frame);
          assert.equal(await h.framesRun(opened), frame);
          assert.equal(await opened.getByLabel("Speed", { exact: true }).inputValue(), "0.5");
          const diff = h.differences(await h.readCanvas(opened), original);
          assert.equal(diff.count, 0, `the opened canvas differs at ${diff.first.join(" ")}`);
          // Its key script is the original's, hold for hold.
          const again = await h.saveKeyScript(opened);
          assert.equal(again.text, text);
        });

        // A reload does the same.
        await page.reload();
        assert.equal(await h.waitForPause(page), frame);
        assert.equal(h.differences(await h.readCanvas(page), original).count, 0, "reloaded");
      },
      { clipboard: true },
    );
  });
}

test("tracking: scrub back and forward over a run and get replay's pages; resume records a new run", async () => {
  await withPage("program=tracking", async (page) => {
    await play(page, runs[0].steps);
    const end = await h.pause(page);
    const { text: whole } = await h.saveKeyScript(page);

    // Back, forward, back again: each frame the program's own, run anew.
    for (const frame of [10, end - 3, 1, 0, 30]) {
      await moveTo(page, frame);
      assert.equal(await page.textContent("#frame-label"), `Frame ${frame} of ${end}`);
      if (frame === 0) {
        const black = h.countPixels(await h.readCanvas(page), (r, g, b) => r + g + b > 0);
        assert.equal(black, 0, "frame 0: set up, the cleared screen");
      } else {
        await assertCanvasIsScripts(page, whole, frame, `scrub-${frame}`);
      }
    }
    // The timeline by the keyboard, as a learner steps it: one frame back.
    await page.locator("#frame-slider").focus();
    await page.keyboard.press("ArrowLeft");
    await page.waitForFunction(() => window.steering.pausedAt === 29 && window.steeringPage.view?.frame === 29);
    await assertCanvasIsScripts(page, whole, 29, "scrub-key");
    const address = new URL(await page.evaluate(() => location.href)).searchParams;
    assert.equal(address.get("frame"), "29", "the address follows the frame on screen");

    // Resuming from 29 drops what was recorded after it.
    await page.locator("#screen").focus();
    await page.getByRole("button", { name: "Resume" }).click();
    await page.locator("#screen").focus();
    await play(page, [{ keys: ["ArrowRight"], frames: 12 }, { keys: [], frames: 4 }]);
    const frame = await h.pause(page);
    const { text } = await h.saveKeyScript(page);
    assert.match(text, new RegExp(`^# key script saved from the browser page, ${frame} frames$`, "m"));
    // After frame 29 only the new run's Right: the first run's Right and 1
    // after it are gone.
    const after = [...text.matchAll(/^--hold (\d+)-(\d+):(\S+)$/gm)].filter((m) => Number(m[2]) > 29);
    assert.ok(after.length > 0 && after.every((m) => m[3] === "Right" && Number(m[1]) > 29), text);
    await assertCanvasIsScripts(page, text, frame, "resumed");
    assert.equal(await page.textContent("#frame-label"), `Frame ${frame} of ${frame}`);
  });
});

test("pursuit: a scrubbed frame of a run ended with Esc is replay's page", async () => {
  await withPage("program=pursuit&seed=77", async (page) => {
    await play(page, runs[1].steps);
    await page.keyboard.down("Escape");
    await page.waitForFunction(() => document.body.dataset.state === "ended");
    await page.keyboard.up("Escape");
    const end = await h.framesRun(page);
    const { text } = await h.saveKeyScript(page);
    for (const frame of [end - 10, 20]) {
      await moveTo(page, frame);
      await assertCanvasIsScripts(page, text, frame, `ended-${frame}`);
    }
  });
});

test("a bad frame, keys, setting or experiment in the address is named in a sentence, and starts no run", async () => {
  for (const [query, expected] of [
    ["program=tracking&frame=-3", /The frame “-3” is not a whole number/],
    ["program=tracking&frame=10&keys=20-U", /cover more frames than the frame 10/],
    ["program=tracking&frame=10&keys=3-Q", /“3-Q” is not one part of them/],
    ["program=tracking&keys=3-U", /need the frame they lead to/],
    ["program=tracking&speed=3", /The speed “3” is not one the page offers/],
    ["program=tracking&zoom=<b>3</b>", /The zoom “<b>3<\/b>” is not one the page offers/],
    ["program=tracking&turn-step=11", /turn step “11” is not a whole number of degrees from 1 to 10/],
    ["program=tracking&pursuer-speed=2.25", /pursuer speed “2.25” is not a number of pixels in halves/],
    ["program=tracking&frame=30&turn-step=3_40-6", /turn step “3_40-6” is not/],
  ]) {
    await withPage(null, async (page) => {
      await page.goto(`${shared.origin}/?${query}`);
      await page.waitForFunction(() => document.body.dataset.state === "refused");
      assert.match(await page.textContent("#address-problems"), expected, query);
      assert.equal(await page.evaluate(() => window.steering), undefined, `${query}: no run`);
    });
  }
  // Said but not refused: pursuit's chasers keep their own values.
  await withPage("program=pursuit&seed=4&turn-step=5", async (page) => {
    assert.match(await page.textContent("#address-problems"), /Only tracking takes an experiment/);
  });
});

test("an address past 8,000 characters is refused and the key script offered", async () => {
  // Keys that change in every frame: a part of the address a frame. Opened
  // as it is (a browser takes it), the run it holds is too long to share.
  const keys = Array.from({ length: 2400 }, (_, i) => (i % 2 === 0 ? "1-L" : "1-R")).join(".");
  await withPage(`program=tracking&frame=2400&keys=${keys}`, async (page) => {
    assert.equal(await h.waitForPause(page), 2400);
    await page.getByRole("button", { name: "Copy link" }).click();
    assert.match(await page.textContent("#link-line"), /more than the 8000 a browser keeps safely.*key script/);
    assert.equal(await page.evaluate(() => location.search), `?program=tracking&frame=2400&keys=${keys}`, "the address bar keeps the run as it was opened");
    assert.equal(await page.evaluate(() => document.activeElement.id), "save", "the key script offered");
    const { text } = await h.saveKeyScript(page);
    await assertCanvasIsScripts(page, text, 2400, "too-long");
  });
});

test("tracking: an experiment changed during the run is kept in the key script and the address, and scrubbed over", async () => {
  await withPage(
    "program=tracking",
    async (page) => {
      await play(page, [{ keys: ["ArrowUp"], frames: 10 }]);
      await page.getByLabel("Turn step").selectOption("6");
      await page.getByLabel("Pursuer speed").selectOption("3.5");
      await page.locator("#screen").focus();
      await play(page, [{ keys: ["ArrowLeft"], frames: 30 }, { keys: [], frames: 20 }]);
      const frame = await h.pause(page);
      assert.equal(await page.textContent("#experiment-line"), "turn step 6\u00b0, speed 3.5: not the program's own");
      const { text } = await h.saveKeyScript(page);
      // Each select changes in a frame of its own, or both in one.
      assert.match(text, /^(--speed \d+:3\.5 )?--turn-step \d+:6( --speed \d+:3\.5)?$/m);
      assert.match(text, /--speed \d+:3\.5/);
      await assertCanvasIsScripts(page, text, frame, "experiment");
      const original = await h.readCanvas(page);

      const href = await page.evaluate(() => location.href);
      assert.match(new URL(href).searchParams.get("turn-step"), /^3_\d+-6$/);
      await openShared(href, async (opened, held) => {
        assert.equal(held, frame);
        assert.equal(h.differences(await h.readCanvas(opened), original).count, 0, "the opened experiment");
        assert.equal(await opened.getByLabel("Turn step").inputValue(), "6");
        assert.equal((await h.saveKeyScript(opened)).text, text);
      });

      // Back before the change: the program's own values again, on screen and in the words.
      await moveTo(page, 5);
      assert.equal(await page.textContent("#experiment-line"), "");
      assert.equal(await page.getByLabel("Turn step").inputValue(), "3");
      await assertCanvasIsScripts(page, text, 5, "experiment-5");
      await moveTo(page, frame - 1);
      await assertCanvasIsScripts(page, text, frame - 1, "experiment-back");
    },
  );
});

test("tracking: an experiment chosen in the address runs from the set-up, as replay's --turn-step and --speed", async () => {
  await withPage("program=tracking&turn-step=8&pursuer-speed=1.5&pause=90", async (page) => {
    assert.equal(await h.waitForPause(page), 90);
    const { text } = await h.saveKeyScript(page);
    assert.match(text, /^tracking\n--turn-step 8\n--speed 1\.5\n/m);
    await assertCanvasIsScripts(page, text, 90, "experiment-start");
    assert.equal(await page.textContent("#experiment-line"), "turn step 8\u00b0, speed 1.5: not the program's own");
  });
});

test("back and forward move between runs, each opened at the frame it was left at", async () => {
  await withPage("program=pursuit&seed=31", async (page) => {
    await page.locator("#screen").focus();
    await play(page, [{ keys: ["ArrowLeft"], frames: 12 }, { keys: [], frames: 5 }]);
    await page.keyboard.down("Escape");
    await page.waitForFunction(() => document.body.dataset.state === "ended");
    await page.keyboard.up("Escape");
    const first = await h.framesRun(page);
    // An ended program's canvas keeps the page it showed, the one before its
    // last frame's; the run reopened holds its last frame's page.
    const { text: firstScript } = await h.saveKeyScript(page);
    const firstPicture = h.replayScriptPicture(firstScript, first, "back-first").rgba;
    const firstAddress = await page.evaluate(() => location.href);
    assert.equal(new URL(firstAddress).searchParams.get("frame"), String(first));

    await page.getByRole("button", { name: "Start again" }).click();
    await page.waitForFunction(() => document.body.dataset.state === "running");
    await h.waitForFrames(page, 30);
    const second = await h.pause(page);
    const secondAddress = await page.evaluate(() => location.href);
    assert.notEqual(secondAddress, firstAddress);
    assert.equal(new URL(secondAddress).searchParams.get("frame"), String(second));

    // Each move is a new load of the page: a mark left on the old one tells them apart.
    const reopened = async (move) => {
      await page.evaluate(() => (window.leftBehind = true));
      await move();
      await page.waitForFunction(() => window.leftBehind === undefined && document.body.dataset.state === "paused");
      return h.waitForPause(page);
    };
    assert.equal(await reopened(() => page.goBack()), first);
    assert.equal(await page.evaluate(() => location.href), firstAddress);
    assert.equal(h.differences(await h.readCanvas(page), firstPicture).count, 0, "the first run, as it was left");
    assert.equal(await reopened(() => page.goForward()), second);
    assert.equal(await page.evaluate(() => location.href), secondAddress);
  });
});
