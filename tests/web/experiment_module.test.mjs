// Experiments through the page's own controls: a change chosen between
// frames takes effect from the next frame, the key script names that frame,
// and replay given the same changes draws the same canvas. Frames are
// stepped, never timed.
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

// The experiment's lines of the key script the page saves.
async function experimentLines(page) {
  const { text } = await h.saveKeyScript(page);
  return text.split("\n").filter((line) => /^--(turn-step|speed)/.test(line));
}

test("tracking: changes between frames act from the next frame, as replay draws them", async () => {
  const { context, page, messages } = await h.openPage(shared.browser);
  try {
    await h.loadProgram(page, shared.origin, "program=tracking&pause=20");
    assert.equal(await h.waitForPause(page), 20);
    const turnStep = page.getByRole("combobox", { name: "Turn step" });
    const speed = page.getByRole("combobox", { name: "Pursuer speed" });
    assert.deepEqual([await turnStep.inputValue(), await speed.inputValue()], ["3", "2"], "the program's own values");
    // The options are the page's within the program's bounds.
    const offered = await turnStep.locator("option").allTextContents();
    assert.deepEqual(offered, Array.from({ length: 10 }, (_, i) => `${i + 1}\u00b0`));

    // The program's own values again change nothing and are not recorded.
    await turnStep.selectOption("3");
    await h.step(page);
    await turnStep.selectOption("6");
    await speed.selectOption("2.5");
    await stepTo(page, 50);
    await turnStep.selectOption("2");
    await speed.selectOption("6");
    await stepTo(page, 60);
    assert.deepEqual(await experimentLines(page), [
      "--turn-step 22:6 --speed 22:2.5",
      "--turn-step 51:2 --speed 51:6",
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
    assert.equal(await page.isVisible("#experiment-controls"), false);
    await stepTo(page, 8);
    assert.deepEqual(await experimentLines(page), []);
    h.assertSamePicture(await h.readCanvas(page), h.replayPicture("pursuit", 8, 7), "pursuit-8");
  } finally {
    await context.close();
  }
});
