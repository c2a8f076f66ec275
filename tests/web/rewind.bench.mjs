// How long the timeline takes to move over a long run: a 10,000-frame run of
// each program (keys changing every few frames, Space held in pursuit) is
// opened from its address, then moved to frames across it, each move timed
// in the page from the request to the program holding the frame. A
// measurement, not a test: it prints milliseconds and fails nothing.
//
//   STEER_WEB_DEPS=build/web-test STEER_WEB_ROOT=build/web/site node tests/web/rewind.bench.mjs
import * as h from "./harness.mjs";

const frames = 10_000;
const repeats = 5;

// Keys that change every 7 frames, as a restless learner's would.
function keysOf(program) {
  const sets = program === "pursuit" ? ["UL", "S", "UR", "US", ""] : ["UL", "U", "R", "", "L"];
  const parts = [];
  for (let f = 0; f < frames; f += 7) {
    const set = sets[(f / 7) % sets.length];
    const count = Math.min(7, frames - f);
    parts.push(set === "" ? String(count) : `${count}-${set}`);
  }
  return parts.join(".");
}

async function timedMove(page, frame) {
  return page.evaluate(
    (k) =>
      new Promise((resolve) => {
        const module = window.steering;
        const told = module.onMoved;
        const start = performance.now();
        module.onMoved = (f) => {
          told(f);
          if (f === k) {
            module.onMoved = told;
            resolve(performance.now() - start);
          }
        };
        const slider = document.getElementById("frame-slider");
        slider.value = String(k);
        slider.dispatchEvent(new Event("input"));
      }),
    frame,
  );
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const { server, origin } = await h.startServer();
const browser = await h.launchBrowser();
try {
  console.log(`moving the timeline of a ${frames}-frame run (median of ${repeats}, ms)`);
  console.log("program    open at 10000   to 10000   to 5000   to 1");
  for (const [program, seed] of [["tracking", null], ["pursuit", 99]]) {
    const { context, page } = await h.openPage(browser);
    const query = `program=${program}${seed === null ? "" : `&seed=${seed}`}&frame=${frames}&keys=${keysOf(program)}`;
    const opened = performance.now();
    await page.goto(`${origin}/?${query}`);
    await page.waitForFunction((n) => window.steering?.pausedAt === n, frames, { timeout: 120_000 });
    const openMs = performance.now() - opened;
    const row = [];
    for (const target of [frames, frames / 2, 1]) {
      const times = [];
      for (let i = 0; i < repeats; ++i) {
        if (target === frames) await timedMove(page, 1);
        times.push(await timedMove(page, target));
      }
      row.push(median(times));
    }
    console.log(
      `${program.padEnd(10)} ${openMs.toFixed(0).padStart(13)} ${row.map((ms) => ms.toFixed(1).padStart(10)).join("")}`,
    );
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
