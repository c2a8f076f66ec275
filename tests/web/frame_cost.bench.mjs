// What a frame costs the page beyond the program's frame in the module: the
// keyboard's sample, and the page handed to the canvas (converted in the
// module where it changed, one putImageData of the module's memory). Each
// program runs the same frames twice in the page, once stepped alone and
// once stepped and shown, and the difference per frame is the cost. A
// benchmark: it prints milliseconds, and exits 1 when the cost passes 0.1 ms.
//
//   STEER_WEB_DEPS=build/web-test STEER_WEB_ROOT=build/web/site node tests/web/frame_cost.bench.mjs
import * as h from "./harness.mjs";

const frames = 3000;
const rounds = 5;
const goalMs = 0.1;

const { server, origin } = await h.startServer();
const browser = await h.launchBrowser();
let failed = false;
try {
  console.log(`a frame's cost in the page, median of ${rounds} rounds of ${frames} frames (ms)`);
  console.log("program    module frame   beyond it");
  for (const [program, seed] of [["tracking", null], ["pursuit", 99]]) {
    const { context, page } = await h.openPage(browser);
    // Held at frame 1, so that the page's own loop runs no frame meanwhile.
    await page.goto(`${origin}/?program=${program}&pause=1${seed === null ? "" : `&seed=${seed}`}`);
    await page.waitForFunction(() => window.steering?.pausedAt === 1);
    const [alone, beyond] = await page.evaluate(
      async ([frames, rounds, seed, name]) => {
        const { loadRun } = await import("./run.js");
        const { attachKeyboard } = await import("./keyboard.js");
        const { programs } = await import("./programs.js");
        const canvas = document.createElement("canvas");
        canvas.width = 640;
        canvas.height = 480;
        const run = await loadRun(canvas, programs.byName(name));
        const keyboard = attachKeyboard(canvas, () => {});
        // Up and Left held: the main object turns and moves, and the page changes.
        keyboard.press(72, true);
        keyboard.press(75, true);
        const timed = (show) => {
          run.start(seed);
          const start = performance.now();
          for (let i = 0; i < frames; ++i) {
            const sample = keyboard.take();
            run.step(sample);
            if (show) run.present();
          }
          return (performance.now() - start) / frames;
        };
        const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
        const plain = [];
        const shown = [];
        for (let r = 0; r < rounds; ++r) {
          plain.push(timed(false));
          shown.push(timed(true));
        }
        return [median(plain), median(shown) - median(plain)];
      },
      [frames, rounds, seed, program],
    );
    console.log(`${program.padEnd(10)} ${alone.toFixed(4).padStart(12)} ${beyond.toFixed(4).padStart(11)}`);
    if (beyond > goalMs) failed = true;
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
if (failed) {
  console.log(`a frame costs the page more than ${goalMs} ms beyond the module's frame`);
  process.exit(1);
}
