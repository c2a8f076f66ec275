// Takes the README's pictures of the page in headless Chromium, as a learner
// sees it:
//   web.png        on a 1280 x 800 screen: tracking held in the dead band
//                  (heading 122, bearing 120) with the rule drawn over the
//                  canvas, and beside it the words, the plot and the rule's key
//   web_phone.png  on a 390 x 844 phone: pursuit with its key pad under the
//                  thumbs and the read-out said again under the canvas
//
//   node tests/web/screenshot.mjs [FOLDER]     (default docs)
//
// Needs the web build and playwright-core, as tests/web/run.sh leaves them.
import path from "node:path";

import * as h from "./harness.mjs";

const folder = path.resolve(process.argv[2] ?? path.join(h.repoRoot, "docs"));
const { server, origin } = await h.startServer();
const browser = await h.launchBrowser();
try {
  {
    const { page, context } = await h.openPage(browser, { viewport: { width: 1280, height: 800 } });
    await h.loadProgram(page, origin, "program=tracking&pause=54");
    await h.waitForPause(page);
    await page.getByLabel("Speed", { exact: true }).selectOption("0.1");
    await page.getByLabel("Show the rule").check();
    await page.waitForFunction(() => window.steeringPage.view?.frame === 54 && window.steeringPage.wordsFrame === 54);
    const file = path.join(folder, "web.png");
    await page.screenshot({ path: file });
    console.log(`screenshot: ${file}`);
    await context.close();
  }
  {
    const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
    const { page, context } = await h.openPage(browser, phone);
    await h.loadProgram(page, origin, "program=pursuit&seed=5&frame=90&keys=20.30-U.10-L.30-S");
    await h.waitForPause(page);
    await page.waitForFunction(() => window.steeringPage.view?.frame === 90 && window.steeringPage.wordsFrame === 90);
    await page.locator("#readouts li").first().waitFor();
    const file = path.join(folder, "web_phone.png");
    await page.screenshot({ path: file });
    console.log(`screenshot: ${file}`);
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
