// Trails: the positions of every mover's last 120 frames, read from the
// program's own state, drawn on the layer over the canvas; after a seek or a
// step back the same trail as a run that went straight there, and the same
// positions as replay's trace.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();

const withPage = (query, body) => h.withAddress(shared, query, body);

const moveTo = h.moveTimeline;

// The trails as the page holds them and as its layer shows them, once it
// has drawn the frame held.
async function trailsShown(page) {
  await page.waitForFunction(() => window.steeringPage.view?.frame === window.steering.pausedAt);
  await h.waitForPageTicks(page, 2);
  return page.evaluate(() => {
    const layer = document.getElementById("trails");
    const data = layer.getContext("2d").getImageData(0, 0, layer.width, layer.height).data;
    let lit = 0;
    let sum = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] !== 0) ++lit;
      sum = (sum * 31 + data[i] + 7 * data[i + 1] + 13 * data[i + 2] + 17 * data[i + 3]) >>> 0;
    }
    return { paths: window.steeringPage.trails(), lit, sum, hidden: layer.hidden };
  });
}

// Replay's positions of every mover alive at frame `last` over frames
// last - 119 .. last, as the page's paths hold them.
function replayPaths(program, seed, last) {
  const lines = execFileSync(h.replayPath, [program, "--seed", String(seed), "--frames", String(last), "--trace", "-"], {
    encoding: "utf8",
    maxBuffer: 1 << 28,
  }).trim().split("\n").map((line) => JSON.parse(line));
  const frames = lines.slice(Math.max(0, last - 119), last + 1);
  const moversOf = (state) => [{ ...state.main, alive: 1 }, ...(state.chasers ?? state.pursuers ?? [])];
  const end = moversOf(lines[last]);
  const paths = [];
  end.forEach((mover, m) => {
    if (mover.alive === 0) return;
    const points = frames.map(moversOf).filter((ms) => ms[m].alive !== 0).map((ms) => [ms[m].x, ms[m].y]);
    paths.push({ main: m === 0, points });
  });
  return paths;
}

const straight = 300;

test("pursuit: the trail after a seek, a step back and a run-up is the trail of the straight run, and replay's positions", async () => {
  // The straight run, at 1x and at 8x (several frames an animation frame).
  const straightRuns = [];
  for (const speed of ["1", "8"]) {
    await withPage(`program=pursuit&seed=5&pause=${straight}&trails=1&speed=${speed}`, async (page) => {
      assert.equal(await h.waitForPause(page), straight);
      straightRuns.push(await trailsShown(page));
    });
  }
  const [reference] = straightRuns;
  assert.equal(reference.hidden, false);
  assert.ok(reference.lit > 500, `${reference.lit} pixels lit`);
  assert.deepEqual(straightRuns[1], reference, "at 8x every frame is in the trail");
  const expected = replayPaths("pursuit", 5, straight);
  assert.equal(reference.paths.length, expected.length, "the live movers");
  reference.paths.forEach((path, i) => {
    assert.equal(path.main, expected[i].main);
    assert.equal(path.points.length, expected[i].points.length, `mover ${i}`);
    path.points.forEach(([x, y], j) => {
      assert.ok(Math.abs(x - expected[i].points[j][0]) < 1e-3 && Math.abs(y - expected[i].points[j][1]) < 1e-3, `mover ${i} point ${j}`);
    });
  });

  // The same run opened from its address (a run-up), sought about and
  // stepped back to it.
  await withPage(`program=pursuit&seed=5&pause=${straight + 40}&trails=1`, async (page) => {
    assert.equal(await h.waitForPause(page), straight + 40);
    for (const [what, go] of [
      ["a seek back", () => moveTo(page, straight)],
      ["a seek forward", async () => {
        await moveTo(page, 20);
        await moveTo(page, straight);
      }],
      ["a step back", async () => {
        await moveTo(page, straight + 1);
        await page.focus("#screen");
        await page.keyboard.press("b");
        await page.waitForFunction((f) => window.steering.pausedAt === f, straight);
      }],
    ]) {
      await go();
      assert.deepEqual(await trailsShown(page), reference, what);
    }
  });
  // A run-up to it from its address.
  await withPage(`program=pursuit&seed=5&frame=${straight}&trails=1`, async (page) => {
    assert.equal(await h.waitForPause(page), straight);
    assert.deepEqual(await trailsShown(page), reference, "a run-up");
  });
});

test("the trails switch: off draws nothing, on draws at once from the frames recorded, and the address keeps it", async () => {
  await withPage(`program=tracking&pause=200`, async (page) => {
    assert.equal(await h.waitForPause(page), 200);
    assert.equal((await trailsShown(page)).hidden, true);
    await page.getByLabel("Trails").check();
    const on = await trailsShown(page);
    assert.equal(on.hidden, false);
    assert.deepEqual(on.paths.map((p) => p.points.length), [120, 120], "the main object and the pursuer, 120 frames each");
    await page.waitForFunction(() => new URL(location.href).searchParams.get("trails") === "1");
    // From the keyboard too.
    await page.focus("#show-trails");
    await page.keyboard.press("Space");
    assert.equal((await trailsShown(page)).hidden, true);
    await page.waitForFunction(() => !new URL(location.href).searchParams.has("trails"));
    assert.deepEqual(await h.axeViolations(page), []);
  });
});
