// How the page loads: nothing seen moves as a program's page opens, on a
// desktop or a phone, beyond what settles once the module has loaded, while an address the page refuses still shows the
// start and says why; the page's scripts come as one bundle with the
// module's loader, and the GIF encoder only once an animation is saved.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();
const deadline = { timeout: 60_000 };

// Every layout shift from the first paint on, as the browser scores them.
async function recordShifts(page) {
  await page.addInitScript(() => {
    window.layoutShifts = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (!entry.hadRecentInput) {
          window.layoutShifts.push({
            value: entry.value,
            moved: entry.sources.map((s) => s.node?.id || s.node?.nodeName || "?"),
          });
        }
      }
    }).observe({ type: "layout-shift", buffered: true });
  });
}

const screens = [
  { name: "a desktop", options: { viewport: { width: 1350, height: 940 } } },
  {
    name: "a phone",
    options: { viewport: { width: 412, height: 823 }, deviceScaleFactor: 1.75, isMobile: true, hasTouch: true },
  },
];

for (const { name, options } of screens) {
  for (const query of ["program=tracking", "program=pursuit&seed=3", "program=tracking&pause=5"]) {
    test(`${query} on ${name}: nothing seen moves as the program opens`, async () => {
      const { context, page, messages } = await h.openPage(shared.browser, options);
      try {
        await recordShifts(page);
        // The page's scripts arrive only once the browser has painted what
        // it had, as on a slow network, so what they change is seen.
        await page.route(/\/page-[^/]*\.js$/, async (route) => {
          await page.waitForFunction(
            () => performance.getEntriesByType("paint").some((e) => e.name === "first-contentful-paint"),
            null,
            deadline,
          );
          await route.continue();
        });
        await h.loadProgram(page, shared.origin, query);
        // The views beside the screen are drawn, from frames that ran.
        await page.waitForFunction(() => window.steeringPage.viewsDrawn >= 2, null, deadline);
        await page.waitForFunction(() => window.steeringPage.wordsFrame > 0, null, deadline);
        assert.ok(await page.locator("#program").isVisible());
        assert.equal(await page.locator("#intro").isVisible(), false);
        // A page that shows the start, or the program's section before it is
        // arranged, scores 0.05 to 0.4 here; what the page still settles
        // once the module has loaded (a list filled, pursuit's seed line)
        // stays below a thousandth or two.
        const shifts = await page.evaluate(() => window.layoutShifts);
        const score = shifts.reduce((sum, shift) => sum + shift.value, 0);
        assert.ok(score < 0.005, `layout shifts of ${score.toFixed(4)}: ${JSON.stringify(shifts)}`);
        assert.deepEqual(messages, []);
      } finally {
        await context.close();
      }
    });
  }
}

test("an address the page refuses shows the start and what is wrong, at once", async () => {
  const { context, page } = await h.openPage(shared.browser);
  try {
    await page.goto(`${shared.origin}/?program=nonsense`);
    await page.waitForFunction(() => document.body.dataset.state === "refused", null, deadline);
    assert.ok(await page.locator("#address-problems").isVisible());
    assert.ok(await page.locator("#intro").isVisible());
    assert.equal(await page.locator("#program").isVisible(), false);
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector("main")).visibility), "visible");
  } finally {
    await context.close();
  }
});

test("the page's scripts come as one bundle, the GIF encoder only when an animation is saved", async () => {
  const { context, page, messages } = await h.openPage(shared.browser);
  const scripts = [];
  page.on("request", (request) => {
    if (request.resourceType() === "script") scripts.push(new URL(request.url()).pathname.slice(1));
  });
  try {
    await h.loadProgram(page, shared.origin, "program=tracking&pause=20");
    await h.waitForPause(page);
    await page.waitForFunction(() => document.readyState === "complete");
    // The page's modules and the WebAssembly module's loader, in one.
    const loaded = [...scripts];
    assert.equal(loaded.length, 1, loaded.join(" "));
    assert.match(loaded[0], /^page-[A-Z0-9]+\.js$/);

    await h.openAnimationRange(page);
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("button", { name: "Save animation" }).click(),
    ]);
    assert.match(download.suggestedFilename(), /\.gif$/);
    const more = scripts.slice(loaded.length);
    assert.equal(more.length, 1, more.join(" "));
    assert.match(more[0], /omggif/);

    // A second animation needs nothing more.
    await page.waitForFunction(() => document.getElementById("link-line").dataset.kind === "animation-saved");
    await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Save animation" }).click()]);
    assert.equal(scripts.length, loaded.length + 1, scripts.join(" "));
    assert.deepEqual(messages, []);
  } finally {
    await context.close();
  }
});
