// Takes the README's picture of the page in headless Chromium: pursuit,
// turned, driven and firing.
//
//   node tests/web/screenshot.mjs [FILE]     (default docs/web.png)
//
// Needs the web build and playwright-core, as tests/web/run.sh leaves them.
import path from "node:path";

import * as h from "./harness.mjs";

const file = path.resolve(process.argv[2] ?? path.join(h.repoRoot, "docs/web.png"));
const { server, origin } = await h.startServer();
const browser = await h.launchBrowser();
try {
  const { page } = await h.openPage(browser);
  await page.setViewportSize({ width: 680, height: 760 });
  await h.loadProgram(page, origin, "program=pursuit&seed=1987");
  await h.waitForFrames(page, 20);
  await page.keyboard.down("ArrowRight");
  await h.waitForFrames(page, 45);
  await page.keyboard.up("ArrowRight");
  await page.keyboard.down("ArrowUp");
  await h.waitForFrames(page, 60);
  await page.keyboard.up("ArrowUp");
  await page.keyboard.down("Space");
  await h.waitForFrames(page, 92);
  await page.keyboard.up("Space");
  await page.screenshot({ path: file, fullPage: true });
  console.log(`screenshot: ${file}`);
} finally {
  await browser.close();
  server.close();
}
