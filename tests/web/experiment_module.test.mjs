// Experiments through the module's own functions, as the page's controls use
// them: a change asked for between frames takes effect from the next frame,
// the module names that frame, and replay given the same changes draws the
// same canvas. Frames are stepped, never timed.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();

function replayPage(args, frame, name) {
  fs.mkdirSync(h.artifactDir, { recursive: true });
  const file = path.join(h.artifactDir, `${name}-${frame}.png`);
  execFileSync(h.replayPath, [...args, "--frames", String(frame), "--png", `${frame}:${file}`], {
    stdio: ["ignore", "ignore", "inherit"],
  });
  return h.decodePng(fs.readFileSync(file));
}

async function stepTo(page, frame) {
  while ((await h.framesRun(page)) < frame) await h.step(page);
}

// What the module tells the page of each change: [frame, turn step, speed in halves].
async function listen(page) {
  await page.evaluate(() => {
    window.toldExperiments = [];
    window.steering.onExperiment = (...change) => window.toldExperiments.push(change);
  });
}

test("tracking: changes between frames act from the next frame, as replay draws them", async () => {
  const { context, page, messages } = await h.openPage(shared.browser);
  try {
    await h.loadProgram(page, shared.origin, "program=tracking&pause=20");
    assert.equal(await h.waitForPause(page), 20);
    await listen(page);
    const set = (turnStep, halves) =>
      page.evaluate(([t, s]) => window.steering._steering_set_experiment(t, s), [turnStep, halves]);
    const asked = () =>
      page.evaluate(() => [window.steering._steering_turn_step(), window.steering._steering_speed_halves()]);

    assert.deepEqual(await asked(), [3, 4], "the program's own values");
    for (const [turnStep, halves] of [[0, 4], [91, 4], [3, 0], [3, 21], [-1, 4]]) {
      assert.equal(await set(turnStep, halves), 0, `${turnStep} and ${halves} halves are refused`);
    }
    // The program's own values again change nothing and are not told.
    assert.equal(await set(3, 4), 1);
    await h.step(page);
    assert.equal(await set(6, 5), 1);
    assert.deepEqual(await asked(), [6, 5]);
    await stepTo(page, 50);
    assert.equal(await set(2, 12), 1);
    await stepTo(page, 60);
    assert.deepEqual(await page.evaluate(() => window.toldExperiments), [
      [22, 6, 5],
      [51, 2, 12],
    ]);

    const args = ["tracking", "--turn-step", "22:6", "--speed", "22:2.5", "--turn-step", "51:2",
      "--speed", "51:6"];
    h.assertSamePicture(await h.readCanvas(page), replayPage(args, 60, "experiment"), "experiment-60");
    // Not the run with the program's own values.
    const own = h.replayPicture("tracking", 60);
    assert.ok(h.differences(await h.readCanvas(page), own.rgba).count > 0);
    assert.deepEqual(messages, [], "nothing is printed");
  } finally {
    await context.close();
  }
});

test("pursuit allows no experiment", async () => {
  const { context, page } = await h.openPage(shared.browser);
  try {
    await h.loadProgram(page, shared.origin, "program=pursuit&seed=7&pause=5");
    assert.equal(await h.waitForPause(page), 5);
    await listen(page);
    assert.equal(await page.evaluate(() => window.steering._steering_set_experiment(3, 4)), 0);
    assert.deepEqual(
      await page.evaluate(() => [window.steering._steering_turn_step(), window.steering._steering_speed_halves()]),
      [0, 0],
    );
    await stepTo(page, 8);
    assert.deepEqual(await page.evaluate(() => window.toldExperiments), []);
    h.assertSamePicture(await h.readCanvas(page), h.replayPicture("pursuit", 8, 7), "pursuit-8");
  } finally {
    await context.close();
  }
});
