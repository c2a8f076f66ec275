// Lighthouse on the page: performance, accessibility, best practices and SEO
// of the start page and each program's page, on Lighthouse's mobile and
// desktop presets, in Debian's Chromium, and whether Chromium finds the page
// installable. Prints a table and fails when a score is below 100 or the
// page is not installable. The site is served as most static servers serve
// one, text gzipped (STEER_LIGHTHOUSE_GZIP=0: not). Each figure is of the median of STEER_LIGHTHOUSE_RUNS
// runs (3), as Lighthouse advises: a run's performance measures the
// machine's load as well as the page.
//
//   node tests/web/lighthouse.mjs        (tests/web/lighthouse.sh sets it up)
//
// STEER_LIGHTHOUSE_DEPS is where tests/web/lighthouse/package-lock.json was
// installed; the site and the other test libraries are found as the browser
// tests find them (harness.mjs).
import { createRequire } from "node:module";
import path from "node:path";
import { pathToFileURL } from "node:url";
import * as h from "./harness.mjs";

const depsDir = process.env.STEER_LIGHTHOUSE_DEPS ?? path.join(h.repoRoot, "build/web-lighthouse");
const load = (file) => import(pathToFileURL(path.join(depsDir, "node_modules", file)).href);
const { default: lighthouse } = await load("lighthouse/core/index.js");
const { default: desktopConfig } = await load("lighthouse/core/config/desktop-config.js");
const { computeMedianRun } = await load("lighthouse/core/lib/median-run.js");
const runs = Number(process.env.STEER_LIGHTHOUSE_RUNS ?? 3);
const chromeLauncher = await load("chrome-launcher/dist/index.js");
const webDeps = process.env.STEER_WEB_DEPS ?? path.join(h.repoRoot, "build/web-test");
const { chromium } = createRequire(path.join(webDeps, "package.json"))("playwright-core");

const categories = ["performance", "accessibility", "best-practices", "seo"];
const presets = [
  { name: "mobile", config: undefined },
  { name: "desktop", config: desktopConfig },
];
const pages = [
  { name: "start", query: "" },
  { name: "tracking", query: "?program=tracking" },
  { name: "pursuit", query: "?program=pursuit" },
];

// Chromium's own test of being installable, in a profile of its own (not a
// private window, which installs nothing), once the service worker has
// taken the page.
async function installability(browser, url) {
  const context = browser.contexts()[0];
  const page = await context.newPage();
  try {
    await page.goto(url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
    return installabilityErrors.map((e) => e.errorId);
  } finally {
    await page.close();
  }
}

// STEER_LIGHTHOUSE_GZIP=0 serves it as a server that compresses nothing.
const compress = process.env.STEER_LIGHTHOUSE_GZIP !== "0";
const { server, origin } = await h.startServer(h.webRoot, { compress });
const rows = [];
let failed = false;
try {
  const chrome = await chromeLauncher.launch({
    chromePath: h.chromiumOnPath(),
    // As playwright starts it for the browser tests: no sandbox, which needs
    // privileges a test machine may not give.
    chromeFlags: ["--headless=new", "--no-sandbox", "--no-first-run", "--disable-background-networking", "--disable-sync"],
  });
  try {
    for (const preset of presets) {
      for (const page of pages) {
        const url = `${origin}/${page.query}`;
        const results = [];
        for (let run = 0; run < runs; ++run) {
          const result = await lighthouse(
            url,
            { port: chrome.port, output: "json", logLevel: "error", onlyCategories: categories },
            preset.config,
          );
          if (result.lhr.runtimeError) throw new Error(`${url}: ${result.lhr.runtimeError.message}`);
          results.push(result.lhr);
        }
        const lhr = computeMedianRun(results);
        const scores = categories.map((c) => Math.round(lhr.categories[c].score * 100));
        const cls = lhr.audits["cumulative-layout-shift"].numericValue;
        const lcp = lhr.audits["largest-contentful-paint"].numericValue;
        rows.push({ preset: preset.name, page: page.name, scores, cls, lcp });
        if (scores.some((s) => s < 100)) {
          failed = true;
          for (const c of categories) {
            for (const ref of lhr.categories[c].auditRefs) {
              const audit = lhr.audits[ref.id];
              if (ref.weight > 0 && audit.score !== null && audit.score < 1) {
                console.error(`${preset.name} ${page.name}: ${c}: ${ref.id} ${audit.score} ${audit.displayValue ?? ""}`);
              }
            }
          }
        }
      }
    }
    const browser = await chromium.connectOverCDP(`http://127.0.0.1:${chrome.port}`);
    for (const page of pages) {
      const errors = await installability(browser, `${origin}/${page.query}`);
      for (const row of rows.filter((r) => r.page === page.name)) {
        row.installable = errors.length === 0 ? "yes" : errors.join(", ");
      }
      if (errors.length > 0) failed = true;
    }
  } finally {
    await chrome.kill();
  }
} finally {
  server.close();
}

const { version } = createRequire(path.join(depsDir, "package.json"))("lighthouse/package.json");
console.log(`Lighthouse ${version}, ${h.chromiumOnPath()}, served ${compress ? "gzipped" : "uncompressed"}, the median of ${runs} runs`);
console.log("| preset | page | performance | accessibility | best practices | SEO | CLS | LCP (ms) | installable |");
console.log("|---|---|---|---|---|---|---|---|---|");
for (const r of rows) {
  console.log(`| ${r.preset} | ${r.page} | ${r.scores.join(" | ")} | ${r.cls.toFixed(3)} | ${Math.round(r.lcp)} | ${r.installable} |`);
}
process.exitCode = failed ? 1 : 0;
