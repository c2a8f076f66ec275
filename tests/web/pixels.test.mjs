// The browser build shows exactly the pixels of the desktop build: the canvas,
// held at frame N, against the page that replay draws in frame N with no keys.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();

// Early frames catch a wrong page or colour order; the long runs let the
// steering arithmetic (turns, bearings, rounding to whole degrees) go through
// hundreds of steps, where any difference in the wasm build's long double
// would move a mover by a pixel.
const cases = [
  { program: "pursuit", seed: 7, frame: 5 },
  { program: "pursuit", seed: 4000000000, frame: 400 },
  { program: "tracking", frame: 1 },
  { program: "tracking", frame: 600 },
];

for (const { program, seed, frame } of cases) {
  const label = seed === undefined ? program : `${program} seed ${seed}`;
  test(`${label}: the canvas at frame ${frame} is replay's page of frame ${frame}`, async () => {
    const { context, page, messages } = await h.openPage(shared.browser);
    try {
      const query = `program=${program}${seed === undefined ? "" : `&seed=${seed}`}&pause=${frame}`;
      await page.goto(`${shared.origin}/?${query}`);
      await page.waitForFunction(() => document.body.dataset.state === "paused", null, {
        timeout: 60_000,
      });
      assert.equal(await page.evaluate(() => window.steering.pausedAt), frame);
      assert.equal(await h.framesRun(page), frame);

      const shown = await h.readCanvas(page);
      const expected = h.replayPicture(program, frame, seed);
      assert.equal(expected.width, h.width);
      assert.equal(expected.height, h.height);
      const diff = h.differences(shown, expected.rgba);
      if (diff.count > 0) {
        const file = h.saveArtifact(`canvas-${program}-${seed ?? "none"}-${frame}.png`, shown);
        assert.fail(
          `${diff.count} pixels differ from replay, first at ${diff.first.join(" ")}; canvas saved as ${file}`,
        );
      }
      assert.ok(shown.every((value, i) => i % 4 !== 3 || value === 255), "every pixel is opaque");

      // Not a match of two empty pictures, and not the frame either side.
      assert.ok(h.countPixels(shown, (r, g, b) => r + g + b > 0) > 500, "the scene is drawn");
      for (const other of [frame - 1, frame + 1].filter((f) => f >= 1)) {
        const neighbour = h.replayPicture(program, other, seed);
        assert.ok(
          h.differences(shown, neighbour.rgba).count > 0,
          `frame ${other} looks different from frame ${frame}`,
        );
      }

      // The hold keeps the picture and the frame count while the page stays live.
      await h.waitForPageTicks(page, 15);
      assert.equal(await h.framesRun(page), frame);
      assert.equal(h.differences(await h.readCanvas(page), shown).count, 0);
      assert.deepEqual(messages, [], "nothing is printed");
    } finally {
      await context.close();
    }
  });
}

test("the canvas is 640 x 480 and shown unscaled", async () => {
  const { context, page } = await h.openPage(shared.browser);
  try {
    await h.loadProgram(page, shared.origin, "program=tracking");
    const size = await page.evaluate(() => {
      const canvas = document.getElementById("screen");
      const box = canvas.getBoundingClientRect();
      return [canvas.width, canvas.height, box.width, box.height];
    });
    assert.deepEqual(size, [640, 480, 640, 480]);
  } finally {
    await context.close();
  }
});
