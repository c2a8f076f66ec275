// Takes the README's picture of the page in headless Chromium: tracking held
// in the dead band (heading 122, bearing 120) with the rule drawn over the
// canvas, the plot and the words beside it.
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
  await page.setViewportSize({ width: 700, height: 900 });
  await h.loadProgram(page, origin, "program=tracking&pause=54");
  await h.waitForPause(page);
  await page.getByLabel("Speed", { exact: true }).selectOption("0.1");
  await page.getByLabel("Show the rule").check();
  await page.waitForFunction(() => window.steeringPage.view?.frame === 54);
  await page.screenshot({ path: file, fullPage: true });
  console.log(`screenshot: ${file}`);
} finally {
  await browser.close();
  server.close();
}
