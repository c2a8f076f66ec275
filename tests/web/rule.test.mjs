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

// steering_view's numbers, as the page reads them: each live pursuer's
// position and heading, and its bearing to the main object from the two
// positions by the running program's own rule.
async function chasersOfView(page) {
  return page.evaluate(() => {
    const view = window.steeringPage.readView();
    const chasers = [];
    view.pursuers.forEach(({ x, y, heading, alive }, chaser) => {
      if (!alive) return;
      const bearing = window.steeringPage.bearingByRule(x, y, view.main.x, view.main.y);
      chasers.push({ chaser, x, y, heading, bearing });
    });
    return { frame: view.frame, chasers };
  });
}

// The bearing a page script would work out in doubles, rounded to the
// nearest degree: the programs round theirs in single precision.
const bearingInDoubles = (from, to) => Math.round(((Math.atan2(to.x - from.x, from.y - to.y) * 180) / Math.PI + 360) % 360);

// Positions (exact as floats) whose bearing lies within a few millionths of
// a degree of 218.5, where the way of rounding decides the whole degree.
const onTheEdge = { from: { x: 399.342926, y: 167.671738 }, to: { x: 204.319427, y: 412.849731 } };

test("each program's bearing rule is its own arithmetic, not a page script's", async () => {
  const cases = [
    { program: "pursuit", bearing: 218 },
    { program: "tracking", bearing: 219 },
  ];
  assert.equal(bearingInDoubles(onTheEdge.from, onTheEdge.to), 219);
  for (const { program, bearing } of cases) {
    const { context, page, messages } = await h.openPage(shared.browser);
    try {
      await page.goto(`${shared.origin}/?program=${program}&frame=1`);
      assert.equal(await h.waitForPause(page), 1);
      const { from, to } = onTheEdge;
      const got = await page.evaluate(([f, t]) => window.steeringPage.bearingByRule(f.x, f.y, t.x, t.y), [from, to]);
      assert.equal(got, bearing, `${program}'s rule`);
      // Every pursuer's bearing in the view is the rule at the shown positions.
      const view = await h.view(page);
      for (const p of view.pursuers) {
        const byRule = await page.evaluate(([p, m]) => window.steeringPage.bearingByRule(p.x, p.y, m.x, m.y), [p, view.main]);
        assert.equal(p.bearing, byRule, `${program}: a pursuer at ${p.x}, ${p.y}`);
      }
      assert.deepEqual(messages, []);
    } finally {
      await context.close();
    }
  }
});

const overlap = (a, b) => a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];

// The overlay's canvas pixel at the middle of a label's left edge, just
// inside its backing: opaque black, whatever the program drew beneath.
function backingPixels(page, boxes) {
  return page.evaluate((boxes) => {
    const layer = document.getElementById("rule");
    const scale = layer.width / 640;
    const context = layer.getContext("2d");
    return boxes.map(([x, y, , h]) =>
      Array.from(context.getImageData(Math.floor((x + 0.5) * scale), Math.floor((y + h / 2) * scale), 1, 1).data),
    );
  }, boxes);
}

test("pursuit with the rule on: every live chaser's heading and bearing, on the overlay or beside it", async () => {
  const { context, page, messages } = await h.openPage(shared.browser);
  try {
    await page.setViewportSize({ width: 1400, height: 1400 });
    // Shots fired early, so that some chasers are gone by frame 150.
    await page.goto(`${shared.origin}/?program=pursuit&seed=5&rule=1&zoom=2&frame=150&keys=20.40-S.20.40-LS`);
    assert.equal(await h.waitForPause(page), 150);
    await page.waitForFunction(() => window.steeringPage.rule !== undefined && window.steeringPage.view?.frame === 150);
    const truth = await chasersOfView(page);
    assert.equal(truth.frame, 150);
    const byChaser = new Map(truth.chasers.map((c) => [c.chaser, c]));

    const rule = await page.evaluate(() => window.steeringPage.rule);
    assert.deepEqual(
      rule.chasers.map(({ chaser, heading, bearing }) => ({ chaser, heading, bearing })),
      truth.chasers.map(({ chaser, heading, bearing }) => ({ chaser, heading, bearing })),
      "the overlay's values are the live chasers' own",
    );
    // Each label on the overlay says its chaser's value, none covers another,
    // and each sits on an opaque black backing: its colour's contrast is
    // then 7.3:1 (blue), 11:1 (amber) or 16:1 (grey) whatever is beneath.
    const expected = { heading: (c) => `${c.heading}\u00b0`, bearing: (c) => `${c.bearing}\u00b0` };
    for (const l of rule.labels.filter((l) => l.kind !== "difference")) {
      assert.ok(byChaser.has(l.chaser), `a label only for a live chaser: ${l.chaser}`);
      assert.equal(l.text, expected[l.kind](byChaser.get(l.chaser)), `chaser ${l.chaser}'s ${l.kind}`);
    }
    for (const l of rule.labels.filter((l) => l.kind === "difference")) {
      const c = byChaser.get(l.chaser);
      const d = h.turnBetween(c.bearing, c.heading);
      assert.equal(l.text, `${d > 0 ? "+" : "\u2212"}${Math.abs(d)}\u00b0`);
    }
    rule.labels.forEach((a, i) =>
      rule.labels.slice(i + 1).forEach((b) => assert.ok(!overlap(a.box, b.box), `${JSON.stringify(a)} and ${JSON.stringify(b)}`)),
    );
    for (const pixel of await backingPixels(page, rule.labels.map((l) => l.box))) assert.deepEqual(pixel, [0, 0, 0, 255]);
    const onOverlay = rule.labels.filter((l) => l.kind !== "difference").length;
    assert.ok(onOverlay >= truth.chasers.length, `most values on the overlay: ${onOverlay} of ${2 * truth.chasers.length}`);

    // Beside the screen, all of them, numbered, in the lines' colours.
    assert.equal(await page.isVisible("#rule-values"), true);
    const listed = await page.$$eval("#chaser-values li", (items) =>
      items.map((item) => [...item.children].map((s) => [s.textContent, getComputedStyle(s).color])),
    );
    assert.deepEqual(
      listed.map((row) => row.slice(0, 3).map(([text]) => text)),
      truth.chasers.map((c) => [`${c.chaser + 1}`, `${c.heading}\u00b0`, `${c.bearing}\u00b0`]),
    );
    for (const row of listed) {
      assert.deepEqual(row.slice(1, 3).map(([, colour]) => colour), ["rgb(59, 155, 255)", "rgb(255, 176, 32)"]);
    }

    // Pointed at on the screen, a chaser whose labels found no room, or the
    // last one, is labelled first: both its values are then on the overlay.
    const placedKinds = (labels, chaser) => labels.filter((l) => l.chaser === chaser).map((l) => l.kind);
    const crowded =
      truth.chasers.find((c) => placedKinds(rule.labels, c.chaser).length < 2) ?? truth.chasers[truth.chasers.length - 1];
    const box = await page.locator("#stage").boundingBox();
    await page.mouse.move(box.x + (crowded.x * box.width) / 640, box.y + (crowded.y * box.height) / 480);
    await page.waitForFunction((c) => document.querySelector("#chaser-values li.pointed")?.dataset.chaser === String(c), crowded.chaser);
    const pointed = await page.evaluate(() => window.steeringPage.rule.labels);
    assert.deepEqual(placedKinds(pointed, crowded.chaser).filter((k) => k !== "difference"), ["heading", "bearing"]);

    // Off with the rule, the list goes too.
    await page.getByLabel("Show the rule").uncheck();
    assert.equal(await page.isVisible("#rule-values"), false);
    assert.deepEqual(messages, []);
  } finally {
    await context.close();
  }
});
