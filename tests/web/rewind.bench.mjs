// How long the timeline takes over a long run: a run of each program (keys
// changing every few frames, Space held in pursuit) is opened from its
// address, timed from the page's start to the frame held; then moved to
// frames across it by clicks on the timeline, and dragged over it, each
// move timed in the page from its input event to the frame shown. A
// measurement, not a test: it prints milliseconds and fails nothing.
//
//   STEER_WEB_DEPS=build/web-test STEER_WEB_ROOT=build/web/site node tests/web/rewind.bench.mjs
import * as h from "./harness.mjs";

// Keys that change every `every` frames, as a restless learner's would
// (every 7), or as a long run's address still holds them (every 97).
function keysOf(program, frames, every) {
  const sets = program === "pursuit" ? ["UL", "S", "UR", "US", ""] : ["UL", "U", "R", "", "L"];
  const parts = [];
  for (let f = 0; f < frames; f += every) {
    const set = sets[(f / every) % sets.length];
    const count = Math.min(every, frames - f);
    parts.push(set === "" ? String(count) : `${count}-${set}`);
  }
  return parts.join(".");
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const most = (values) => Math.max(...values);

const { server, origin } = await h.startServer();
const browser = await h.launchBrowser();
try {
  console.log("opening a run from its address and moving over it (ms)");
  console.log("program    frames   open   seek median  seek most  drag moves  drag most");
  for (const [program, seed, frames] of [["tracking", null, 10_000], ["pursuit", 99, 10_000], ["pursuit", 99, 50_000]]) {
    const { context, page } = await h.openPage(browser);
    const query = `program=${program}${seed === null ? "" : `&seed=${seed}`}&frame=${frames}&keys=${keysOf(program, frames, frames > 10_000 ? 97 : 7)}`;
    await page.goto(`${origin}/?${query}`);
    await page.waitForFunction((n) => window.steering?.pausedAt === n, frames, { timeout: 120_000 });
    const openMs = await page.evaluate(() => performance.now());
    await page.evaluate(() => {
      window.moves = [];
      let asked = 0;
      window.addEventListener("input", () => (asked = performance.now()), true);
      window.addEventListener("input", () => window.moves.push(performance.now() - asked));
    });
    const box = await page.locator("#frame-slider").boundingBox();
    const at = (fraction) => box.x + 8 + fraction * (box.width - 16);
    for (const fraction of [0.5, 0.01, 0.99, 0.25, 0.75, 0.33, 0.66, 0.1, 0.9]) {
      await page.mouse.click(at(fraction), box.y + box.height / 2);
    }
    const seeks = await page.evaluate(() => window.moves.splice(0));
    await page.mouse.move(at(0.05), box.y + box.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 30; ++i) await page.mouse.move(at(0.05 + (0.9 * i) / 30), box.y + box.height / 2);
    await page.mouse.up();
    const drags = await page.evaluate(() => window.moves.splice(0));
    console.log(
      `${program.padEnd(10)} ${String(frames).padStart(6)} ${openMs.toFixed(0).padStart(6)} ` +
        `${median(seeks).toFixed(1).padStart(12)} ${most(seeks).toFixed(1).padStart(10)} ` +
        `${String(drags.length).padStart(11)} ${most(drags).toFixed(1).padStart(10)}`,
    );
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
