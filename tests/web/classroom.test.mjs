// The page as a classroom: the landing page, pause, step and slow motion
// acting only between frames, the key script that replay runs again to the
// same picture, the rule's words, plot and overlay read from the running
// program, and zoom by whole multiples.
import assert from "node:assert/strict";
import { test } from "node:test";
import { pathToFileURL } from "node:url";
import path from "node:path";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();

// A page with every failed request collected beside the console's messages.
async function withPage(query, body) {
  const { context, page, messages } = await h.openPage(shared.browser);
  page.on("requestfailed", (request) => messages.push(`request failed: ${request.url()}`));
  page.on("response", (response) => {
    if (response.status() >= 400) messages.push(`${response.status()}: ${response.url()}`);
  });
  try {
    if (query !== null) {
      await h.loadProgram(page, shared.origin, query);
    }
    await body(page, messages);
    assert.deepEqual(messages, [], "no page errors, console messages or failed requests");
  } finally {
    await context.close();
  }
}

test("the landing page: tracking first, what to watch for, the guide, the keys", async () => {
  await withPage(null, async (page) => {
    // The test server answers a favicon request quietly; a plain static
    // server would not, so the page must make none.
    const asked = [];
    page.on("request", (request) => asked.push(new URL(request.url()).pathname));
    await page.goto(`${shared.origin}/`);
    assert.equal(await page.evaluate(() => document.body.dataset.state), "choosing");
    const programs = await page.$$eval("nav a[href^='?program=']", (links) =>
      links.map((a) => a.textContent),
    );
    assert.deepEqual(programs, ["tracking", "pursuit"]);
    const intro = await page.textContent("#intro");
    assert.match(intro, /dead band/);
    assert.match(intro, /122/);
    assert.equal(await page.isVisible("#keys"), true);
    // Which input each device uses.
    assert.match(await page.textContent("#inputs"), /keyboard.*key pad/s);
    assert.equal(await page.isVisible("#served-hint"), false);
    assert.equal(await page.isVisible("#screen"), false, "no empty canvas before a choice");
    assert.ok(!asked.includes("/favicon.ico"), `requests: ${asked.join(" ")}`);

    await page.getByRole("link", { name: "How the turn-toward rule works" }).first().click();
    await page.waitForLoadState();
    assert.match(await page.textContent("h2"), /Headings and bearings/);
    assert.match(await page.textContent("body"), /Why there is a dead band/);
    // The plots it shows are beside it.
    const images = await page.$$eval("img", (list) => list.map((img) => img.naturalWidth));
    assert.ok(images.length >= 2 && images.every((w) => w > 0), `plots shown: ${images}`);
  });
});

test("opened from disk, the page says to serve the folder and starts nothing", async () => {
  await withPage(null, async (page, messages) => {
    await page.goto(pathToFileURL(path.join(h.webRoot, "index.html")).href + "?program=tracking");
    assert.equal(await page.isVisible("#served-hint"), true);
    assert.match(await page.textContent("#served-hint"), /http\.server/);
    assert.equal(await page.evaluate(() => window.steering), undefined);
    // Chromium may refuse the stylesheet's file URL in some set-ups; that is not ours.
    messages.splice(0, messages.length, ...messages.filter((m) => !m.includes("file://")));
  });
});

// Frame N held: the canvas is replay's page of frame N with the same keys.
async function assertCanvasIsReplays(page, script, frame, name) {
  assert.equal(await h.framesRun(page), frame);
  h.assertSamePicture(await h.readCanvas(page), h.replayScriptPicture(script, frame, name), `${name}-canvas`);
}

test("Pause holds the frame that ran last; keys held meanwhile count from the next frame", async () => {
  await withPage("program=tracking", async (page) => {
    await h.waitForFrames(page, 20);
    const held = await h.pause(page);
    assert.equal(await page.getByRole("button", { name: "Resume" }).isVisible(), true);
    assert.equal(await page.getByRole("button", { name: "Step" }).isEnabled(), true);
    assert.equal(await h.framesRun(page), held);
    assert.equal((await h.view(page)).frame, held, "the views read the frame the canvas shows");
    const picture = await h.readCanvas(page);

    await page.keyboard.down("ArrowLeft");
    await h.waitForPageTicks(page, 30);
    assert.equal(await h.framesRun(page), held, "no frame ran while paused");
    assert.equal(h.differences(await h.readCanvas(page), picture).count, 0);

    await h.step(page);
    await page.keyboard.up("ArrowLeft");
    assert.equal((await h.view(page)).main.heading, 357, "Left, held while paused, turned it in the next frame");
    const { text } = await h.saveKeyScript(page);
    assert.match(text, new RegExp(`^--hold ${held + 1}-${held + 1}:Left$`, "m"));
    await assertCanvasIsReplays(page, text, held + 1, "pause-left");

    await page.getByRole("button", { name: "Resume" }).click();
    await page.waitForFunction(() => document.body.dataset.state === "running");
    assert.equal(await page.getByRole("button", { name: "Step" }).isEnabled(), false);
    await h.waitForFrames(page, held + 10);
  });
});

test("Step runs exactly one frame, each the program's own", async () => {
  await withPage("program=tracking&pause=30", async (page) => {
    assert.equal(await h.waitForPause(page), 30);
    const script = "tracking\n";
    for (let frame = 31; frame <= 35; ++frame) {
      assert.equal(await h.step(page), frame);
      await assertCanvasIsReplays(page, script, frame, `step-${frame}`);
      assert.equal((await h.view(page)).frame, frame);
    }
  });
});

test("Speed: slow motion runs fewer frames a second, each frame the same", async () => {
  await withPage("program=tracking", async (page) => {
    await h.waitForFrames(page, 3);
    // Over frames that really ran: a tenth of 60 frames a second is at most
    // 6, however slowly the machine runs them.
    const rate = async (frames) => {
      const [f0, t0] = await page.evaluate(() => [window.steering.framesRun, performance.now()]);
      await h.waitForFrames(page, f0 + frames);
      const [f1, t1] = await page.evaluate(() => [window.steering.framesRun, performance.now()]);
      return ((f1 - f0) * 1000) / (t1 - t0);
    };
    for (const [speed, highest, frames] of [
      ["0.1", 6.3, 8],
      ["0.25", 15.5, 15],
      ["1", 62.5, 60],
    ]) {
      await page.getByLabel("Speed", { exact: true }).selectOption(speed);
      await h.waitForFrames(page, (await h.framesRun(page)) + 2);
      const measured = await rate(frames);
      assert.ok(measured <= highest, `speed ${speed}: ${measured.toFixed(2)} frames a second`);
      if (speed !== "1") {
        assert.ok(measured >= Number(speed) * 60 * 0.4, `speed ${speed}: only ${measured.toFixed(2)}`);
      }
    }
    await page.getByLabel("Speed", { exact: true }).selectOption("0.25");
    const held = await h.pause(page);
    await assertCanvasIsReplays(page, "tracking\n", held, "speed");
  });
});

// Holds keys, each for a number of frames that really ran.
async function play(page, steps) {
  for (const { keys, frames } of steps) {
    for (const key of keys) await page.keyboard.down(key);
    await h.waitForFrames(page, (await h.framesRun(page)) + frames);
    for (const key of keys) await page.keyboard.up(key);
  }
}

const scripted = [
  {
    program: "tracking",
    query: "program=tracking",
    steps: [
      { keys: [], frames: 5 },
      { keys: ["ArrowUp", "ArrowLeft"], frames: 25 },
      { keys: ["Numpad8"], frames: 15 },
      { keys: ["Digit2"], frames: 3 },
      { keys: ["ArrowRight"], frames: 20 },
      { keys: ["Digit1"], frames: 3 },
      { keys: [], frames: 10 },
    ],
    heldKeys: ["Up,Left", "Up", "2", "Right", "1"].map((k) => k.split(",").sort().join(",")),
  },
  {
    program: "pursuit",
    // No seed in the address: the page picks one and keeps it.
    query: "program=pursuit",
    steps: [
      { keys: ["ArrowUp"], frames: 20 },
      { keys: ["ArrowUp", "Space"], frames: 25 },
      { keys: ["ArrowLeft", "Space"], frames: 30 },
      { keys: ["Numpad6"], frames: 12 },
      { keys: [], frames: 8 },
    ],
    heldKeys: ["Up", "Space,Up", "Space,Left", "Right"].map((k) => k.split(",").sort().join(",")),
  },
];

for (const { program, query, steps, heldKeys } of scripted) {
  test(`${program}: the saved key script replays to the paused canvas, pixel for pixel`, async () => {
    await withPage(query, async (page) => {
      await play(page, steps);
      const frame = await h.pause(page);
      const { name, text } = await h.saveKeyScript(page);
      assert.equal(name, `${program}-keys.txt`);

      const lines = text.trimEnd().split("\n");
      assert.equal(lines[0], `# key script saved from the browser page, ${frame} frames`);
      if (program === "pursuit") {
        const seedLine = await page.textContent("#seed-line");
        const seed = seedLine.match(/seed (\d+)/)[1];
        assert.equal(lines[1], `pursuit --seed ${seed}`);
      } else {
        assert.equal(lines[1], "tracking");
      }
      // One hold per run of frames with the same keys, in order, none
      // overlapping, none past the frames run.
      let lastFrame = 0;
      let lastKeys = null;
      const seen = [];
      for (const line of lines.slice(2)) {
        const match = line.match(/^--hold (\d+)-(\d+):([A-Za-z0-9,]+)$/);
        assert.ok(match, `a hold: ${line}`);
        const [first, last] = [Number(match[1]), Number(match[2])];
        assert.ok(first > lastFrame && last >= first && last <= frame, line);
        const keys = match[3].split(",").sort().join(",");
        assert.ok(keys !== lastKeys || first > lastFrame + 1, `a change of the held keys: ${line}`);
        lastFrame = last;
        lastKeys = keys;
        seen.push(keys);
      }
      // Keys go down and up one event at a time, so a frame may fall between
      // two of them and hold a set of its own; the sets held on purpose come
      // in order all the same.
      let next = 0;
      for (const keys of seen) if (keys === heldKeys[next]) ++next;
      assert.equal(next, heldKeys.length, `the held keys ${heldKeys.join(" ")} in ${seen.join(" ")}`);

      await assertCanvasIsReplays(page, text, frame, `script-${program}`);
      if (program === "pursuit") {
        const trace = h.replayScriptTrace(text, frame, `script-${program}`);
        const chasers = trace.chasers.filter((c) => c.alive === 1).length;
        assert.equal((await h.view(page)).chasersLeft, chasers);
      }
    });
  });
}

test("Esc while paused ends the program after the frame shown; the script says so", async () => {
  await withPage("program=pursuit&seed=21&pause=12", async (page) => {
    assert.equal(await h.waitForPause(page), 12);
    await page.keyboard.down("Escape");
    await page.waitForFunction(() => document.body.dataset.state === "ended");
    await page.keyboard.up("Escape");
    assert.equal(await h.framesRun(page), 12);
    const { text } = await h.saveKeyScript(page);
    assert.match(text, /^--hold 12-12:Esc$/m);
    // replay ends the run after frame 12 as well.
    const trace = h.replayScriptTrace(text, 12, "esc-paused");
    assert.equal(trace.frame, 12);
  });
});

// The rule's read-outs against replay's trace of the same frame, with the
// overlay and the plot drawn and redrawn as frames are stepped.
test("tracking: words, plot and overlay follow the frame shown, read from the program", async () => {
  await withPage("program=tracking&pause=40", async (page) => {
    await h.waitForPause(page);
    await page.getByLabel("Show the rule").check();
    const overlayPixels = () =>
      page.evaluate(() => {
        const data = document.getElementById("rule").getContext("2d").getImageData(0, 0, 640, 480).data;
        const lit = [];
        for (let i = 3; i < data.length; i += 4) if (data[i] > 0) lit.push((i - 3) / 4);
        return lit;
      });
    const plotPixels = (r, g, b) =>
      page.evaluate(
        ([r, g, b]) => {
          const data = document.getElementById("plot").getContext("2d").getImageData(0, 0, 640, 240).data;
          let count = 0;
          for (let i = 0; i < data.length; i += 4) {
            if (Math.abs(data[i] - r) < 40 && Math.abs(data[i + 1] - g) < 40 && Math.abs(data[i + 2] - b) < 40) ++count;
          }
          return count;
        },
        [r, g, b],
      );

    let previousOverlay = null;
    for (let frame = 40; frame <= 43; ++frame) {
      if (frame > 40) await h.step(page);
      await page.waitForFunction((f) => window.steeringPage.view?.frame === f, frame);
      await h.waitForWords(page, frame);
      const view = await h.view(page);
      const trace = h.replayScriptTrace("tracking\n", frame, "rule");
      assert.equal(view.pursuers[0].heading, trace.pursuer.heading);
      assert.equal(view.bearing, trace.bearing);
      assert.ok(Math.abs(view.pursuers[0].x - trace.pursuer.x) < 1e-3);
      const words = await page.textContent("#words");
      assert.match(words, new RegExp(`Frame ${frame}: the pursuer's heading is ${trace.pursuer.heading}, the bearing to the main object ${trace.bearing}\\.`));

      const overlay = await overlayPixels();
      const near = (x, y) => overlay.some((i) => Math.abs((i % 640) - x) <= 2 && Math.abs(Math.floor(i / 640) - y) <= 2);
      const p = view.pursuers[0];
      const radians = (p.heading * Math.PI) / 180;
      assert.ok(near(p.x + 50 * Math.sin(radians), p.y - 50 * Math.cos(radians)), "the heading line, drawn long");
      assert.ok(near((p.x + view.main.x) / 2, (p.y + view.main.y) / 2), "the line to the target");
      assert.notDeepEqual(overlay, previousOverlay, "redrawn for the new frame");
      previousOverlay = overlay;

      assert.ok((await plotPixels(0x3b, 0x9b, 0xff)) > 30, "the heading plotted");
      assert.ok((await plotPixels(0xff, 0xb0, 0x20)) > 30, "the bearing plotted");
      // The overlay is a layer of its own: the program's pixels are untouched.
      await assertCanvasIsReplays(page, "tracking\n", frame, "rule");
    }
    await page.getByLabel("Show the rule").uncheck();
    assert.equal(await page.isVisible("#rule"), false);
  });
});

test("pursuit: chasers left and shots in flight over time", async () => {
  await withPage("program=pursuit&seed=5", async (page) => {
    await play(page, [{ keys: ["Space"], frames: 25 }]);
    const frame = await h.pause(page);
    const view = await h.view(page);
    const { text } = await h.saveKeyScript(page);
    const trace = h.replayScriptTrace(text, frame, "pursuit-plot");
    assert.equal(view.frame, frame);
    assert.equal(view.shotsInFlight, trace.shots.filter((s) => s.life > 0).length);
    assert.ok(view.shotsInFlight >= 2, `shots in flight: ${view.shotsInFlight}`);
    assert.equal(view.chasersLeft, trace.chasers.filter((c) => c.alive === 1).length);
    await h.waitForWords(page, frame);
    assert.match(await page.textContent("#words"), new RegExp(`${view.chasersLeft} of 20 chasers left, ${view.shotsInFlight} shots in flight`));
    assert.match(await page.textContent("#legend"), /chasers left.*shots in flight/);

    await page.getByLabel("Show the rule").check();
    await h.step(page);
    await page.waitForFunction((f) => window.steeringPage.view?.frame === f, frame + 1);
    const lit = await page.evaluate(() => {
      const data = document.getElementById("rule").getContext("2d").getImageData(0, 0, 640, 480).data;
      let count = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) ++count;
      return count;
    });
    assert.ok(lit > 20 * 40, `a heading line and a target line for each chaser: ${lit} pixels`);
  });
});

test("Zoom: whole multiples with crisp pixels, the canvas still 640 x 480", async () => {
  await withPage("program=tracking&pause=50", async (page) => {
    await h.waitForPause(page);
    const shown = await h.readCanvas(page);
    for (const [choice, factor] of [["2", 2], ["1", 1]]) {
      await page.getByLabel("Zoom").selectOption(choice);
      const box = await page.locator("#screen").boundingBox();
      assert.deepEqual([box.width, box.height], [640 * factor, 480 * factor]);
      const pagePixels = await page.evaluate(() => {
        const canvas = document.getElementById("screen");
        return [canvas.width, canvas.height];
      });
      assert.deepEqual(pagePixels, [640, 480]);
      const shot = h.decodePng(await page.screenshot({ clip: box }));
      let wrong = 0;
      for (let y = 0; y < shot.height; ++y) {
        for (let x = 0; x < shot.width; ++x) {
          const s = 4 * (y * shot.width + x);
          const c = 4 * (Math.floor(y / factor) * 640 + Math.floor(x / factor));
          if (shot.rgba[s] !== shown[c] || shot.rgba[s + 1] !== shown[c + 1] || shot.rgba[s + 2] !== shown[c + 2]) ++wrong;
        }
      }
      assert.equal(wrong, 0, `at ${factor}x every page pixel is a ${factor} x ${factor} square of its colour`);
    }
    await page.setViewportSize({ width: 1400, height: 1100 });
    await page.getByLabel("Zoom").selectOption("fit");
    const box = await page.locator("#screen").boundingBox();
    assert.deepEqual([box.width, box.height], [1280, 960], "fit: the largest whole multiple");
  });
});

// The walk a learner takes: tracking at a tenth of the speed, held where
// the heading reads 122 and the bearing 120, stepped through the dead band
// with the rule drawn, then the same picture from replay.
test("the dead band, step by step, and the same picture from replay", async () => {
  await withPage(null, async (page) => {
    await page.goto(`${shared.origin}/`);
    await page.getByRole("link", { name: "tracking" }).first().click();
    await page.waitForFunction(() => document.body.dataset.state === "running");
    await page.getByLabel("Speed", { exact: true }).selectOption("0.1");
    await page.getByLabel("Show the rule").check();
    await page.waitForFunction(
      () => {
        const v = window.steeringPage.view;
        return v && v.pursuers[0].heading === 122 && v.bearing === 120;
      },
      null,
      { timeout: 120_000 },
    );
    let frame = await h.pause(page);
    let view = await h.view(page);
    // A click lands within a slow frame or the next; both show 122 and 120.
    assert.deepEqual([view.pursuers[0].heading, view.bearing], [122, 120], `held at frame ${frame}`);
    for (let i = 0; i < 3; ++i) {
      frame = await h.step(page);
      view = await h.view(page);
      assert.equal(view.pursuers[0].heading, 122, "the heading stays in the dead band");
      await h.waitForWords(page, frame);
      assert.match(await page.textContent("#words"), /dead band/);
    }
    const { text } = await h.saveKeyScript(page);
    await assertCanvasIsReplays(page, text, frame, "dead-band");
  });
});
