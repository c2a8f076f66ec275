// The rule drawn to be seen: the heading and the bearing in two colours with
// their values, the arc between them with the difference, a key that says
// which is which, an overlay as crisp as the program's pixels at 2x, and a
// plot whose labels no series crosses.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();

// Pixels of the layer near a colour, counted inside a box of layer pixels.
function near(page, id, [r, g, b], box = null) {
  return page.evaluate(
    ([id, r, g, b, box]) => {
      const canvas = document.getElementById(id);
      const [x0, y0, x1, y1] = box ?? [0, 0, canvas.width, canvas.height];
      const data = canvas.getContext("2d").getImageData(x0, y0, x1 - x0, y1 - y0).data;
      let count = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i + 3] > 200 && Math.abs(data[i] - r) < 24 && Math.abs(data[i + 1] - g) < 24 && Math.abs(data[i + 2] - b) < 24) ++count;
      }
      return count;
    },
    [id, r, g, b, box],
  );
}

const heading = [0x3b, 0x9b, 0xff];
const bearing = [0xff, 0xb0, 0x20];

test("tracking in the dead band: two colours, the arc's difference, the key, crisp at 2x", async () => {
  const { context, page, messages } = await h.openPage(shared.browser);
  try {
    await page.setViewportSize({ width: 1400, height: 1200 });
    await page.goto(`${shared.origin}/?program=tracking&rule=1&zoom=2&frame=45`);
    assert.equal(await h.waitForPause(page), 45);
    await page.waitForFunction(() => window.steeringPage.view?.frame === 45);
    const view = await h.view(page);
    const difference = h.turnBetween(view.bearing, view.pursuers[0].heading);
    assert.ok(difference > 0 && difference < 3, `in the dead band: ${difference}`);

    // One layer pixel per screen pixel at 2x, so nothing is scaled up.
    const size = await page.evaluate(() => [document.getElementById("rule").width, document.getElementById("rule").height]);
    assert.deepEqual(size, [1280, 960]);
    assert.ok((await near(page, "rule", heading)) > 200, "the heading line and its label");
    assert.ok((await near(page, "rule", bearing)) > 200, "the bearing line and its label");
    const key = await page.textContent("#rule-key");
    assert.match(key, /solid blue, the pursuer's heading/);
    assert.match(key, /dashed amber, the bearing/);
    // The words name them in the same colours.
    const colours = await page.$$eval("#words span", (spans) => spans.map((s) => [s.textContent, getComputedStyle(s).color]));
    assert.deepEqual(colours.map(([, c]) => c), ["rgb(59, 155, 255)", "rgb(255, 176, 32)"]);
    assert.match(colours[0][0], new RegExp(`heading is ${view.pursuers[0].heading}`));

    assert.match(await page.textContent("#words"), new RegExp(`bearing to the main object ${view.bearing}`));
    // The program's pixels under the overlay stay replay's.
    const { text } = await h.saveKeyScript(page);
    h.assertSamePicture(await h.readCanvas(page), h.replayScriptPicture(text, 45, "rule-2x"), "rule-2x-canvas");
    assert.deepEqual(messages, []);
  } finally {
    await context.close();
  }
});

test("the plots' labels sit in a gutter no series crosses; pursuit's counts stay off the gridlines", async () => {
  for (const query of ["program=tracking&frame=200", "program=pursuit&seed=5&frame=120&keys=120-S"]) {
    const { context, page, messages } = await h.openPage(shared.browser);
    try {
      await page.goto(`${shared.origin}/?${query}`);
      await h.waitForPause(page);
      await page.waitForFunction(() => window.steeringPage.view !== undefined);
      for (const colour of [heading, bearing, [0xe0, 0xe0, 0x00], [0xe0, 0xe0, 0xe0]]) {
        assert.equal(await near(page, "plot", colour, [0, 0, 40, 240]), 0, `${query}: nothing of ${colour} in the gutter`);
      }
      if (query.includes("pursuit")) {
        // Rows that hold gridline grey and no series pixel anywhere along them.
        const rows = await page.evaluate(() => {
          const data = document.getElementById("plot").getContext("2d").getImageData(44, 0, 596, 240).data;
          const rowsWithSeries = [];
          for (let y = 0; y < 240; ++y) {
            let grid = 0;
            let series = 0;
            for (let x = 0; x < 596; ++x) {
              const i = 4 * (y * 596 + x);
              if (data[i] === 0x33 && data[i + 1] === 0x33 && data[i + 2] === 0x33) ++grid;
              else if (data[i + 3] > 0 && data[i] + data[i + 1] + data[i + 2] > 300) ++series;
            }
            if (grid > 300 && series > 100) rowsWithSeries.push(y);
          }
          return rowsWithSeries;
        });
        assert.deepEqual(rows, [], "no series runs along a gridline");
      }
      assert.deepEqual(messages, []);
    } finally {
      await context.close();
    }
  }
});
