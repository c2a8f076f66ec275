// The page itself: every value of its address checked and a refused one
// named in words, a hidden page pausing the run, axe-core on every page, a
// served folder that holds the site and nothing of the build, and nothing
// below the canvas moving while a program runs.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();

async function withPage(options, body) {
  const { context, page, messages } = await h.openPage(shared.browser, options);
  const dialogs = [];
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    dialog.dismiss();
  });
  try {
    await body(page);
    assert.deepEqual(messages, [], "nothing is printed");
    assert.deepEqual(dialogs, [], "no script ran from the address");
  } finally {
    await context.close();
  }
}

// ---- The address ---------------------------------------------------------------

const refusals = [
  { query: "program=nope", says: "There is no program \u201cnope\u201d here: program may be tracking or pursuit." },
  {
    query: `program=${encodeURIComponent("<script>alert(1)</script>")}`,
    says: "There is no program \u201c<script>alert(1)</script>\u201d here",
  },
  {
    query: `program=${encodeURIComponent("<img src=x onerror=alert(2)>")}`,
    says: "There is no program \u201c<img src=x onerror=alert(2)>\u201d here",
  },
  { query: "program=pursuit&seed=-1", says: "The seed \u201c-1\u201d is not a whole number from 0 to 4294967295." },
  { query: "program=pursuit&seed=99999999999999999999", says: "The seed \u201c99999999999999999999\u201d is not" },
  { query: "program=pursuit&seed=4294967296", says: "The seed \u201c4294967296\u201d is not" },
  { query: "program=pursuit&seed=1e3", says: "The seed \u201c1e3\u201d is not" },
  { query: "program=pursuit&seed=", says: "The seed \u201c\u201d is not" },
  { query: "program=pursuit&seed=5&seed=6", says: "The address gives seed 2 times; give it once." },
  {
    query: "program=tracking&pause=abc",
    says: "The pause \u201cabc\u201d is not a whole number of frames from 1 to 2147483647.",
  },
  { query: "program=tracking&pause=-5", says: "The pause \u201c-5\u201d is not" },
  { query: "program=tracking&pause=2.5", says: "The pause \u201c2.5\u201d is not" },
  { query: "program=tracking&pause=0", says: "The pause \u201c0\u201d is not" },
  { query: "program=tracking&pause=2147483648", says: "The pause \u201c2147483648\u201d is not" },
  { query: `program=${"x".repeat(500)}`, says: `There is no program \u201c${"x".repeat(40)}\u2026\u201d here` },
];

test("each refused value of the address is named on the page, as text, and nothing starts", async () => {
  await withPage({}, async (page) => {
    for (const { query, says } of refusals) {
      await page.goto(`${shared.origin}/?${query}`);
      // The page's modules may still be loading when the document has: wait
      // for the page to have read its address.
      await page.waitForFunction(() => document.body.dataset.state !== "choosing");
      const box = page.locator("#address-problems");
      assert.equal(await box.isVisible(), true, query);
      assert.ok((await box.textContent()).includes(says), `${query}: ${await box.textContent()}`);
      assert.equal(await box.getAttribute("role"), "alert");
      assert.equal(await page.locator("#address-problems *:not(p, a)").count(), 0, `${query}: no markup from the address`);
      assert.equal(await page.evaluate(() => window.steering), undefined, `${query}: no run started`);
      assert.equal(await page.evaluate(() => document.body.dataset.state), "refused");
      assert.equal(await page.isVisible("#screen"), false);
    }
  });
});

test("a refused value offers the same program without it; the values allowed at the ends run", async () => {
  await withPage({}, async (page) => {
    await page.goto(`${shared.origin}/?program=pursuit&seed=-1&pause=7`);
    const without = page.getByRole("link", { name: "Start pursuit without it" });
    // Read before it is followed: once the run goes, the address holds the run.
    assert.match(await without.getAttribute("href"), /^\?program=pursuit&pause=7$/);
    await without.click();
    assert.equal(await h.waitForPause(page), 7);

    for (const [query, seedWords] of [
      ["program=pursuit&seed=4294967295&pause=1", "seed 4294967295"],
      ["program=pursuit&seed=0&pause=1", "seed 0"],
    ]) {
      await page.goto(`${shared.origin}/?${query}`);
      assert.equal(await h.waitForPause(page), 1, query);
      assert.match(await page.textContent("#seed-line"), new RegExp(seedWords));
      assert.equal(await page.isVisible("#address-problems"), false);
    }
    // A seed means nothing to tracking: said, and the run goes on.
    await page.goto(`${shared.origin}/?program=tracking&seed=5&pause=3`);
    assert.equal(await h.waitForPause(page), 3);
    assert.match(await page.textContent("#address-problems"), /tracking places nothing at random, so it takes no seed: \u201c5\u201d is not used\./);
  });
});

// ---- A hidden page ---------------------------------------------------------------

// Headless Chromium has no tab to leave, so the page is told it is hidden
// as the browser tells it: visibilityState and a visibilitychange event.
function setVisibility(state) {
  Object.defineProperty(document, "visibilityState", { value: state, configurable: true });
  Object.defineProperty(document, "hidden", { value: state === "hidden", configurable: true });
  document.dispatchEvent(new Event("visibilitychange"));
}

test("a hidden page pauses the run and says so; it resumes only when asked", async () => {
  await withPage({}, async (page) => {
    await h.loadProgram(page, shared.origin, "program=tracking");
    await h.waitForFrames(page, 10);
    await page.evaluate(setVisibility, "hidden");
    const held = await h.waitForPause(page);
    assert.match(await page.textContent("#status"), new RegExp(`paused at frame ${held} when the page was hidden`));
    assert.equal(await page.evaluate(() => document.body.dataset.pausedBy), "hidden");

    // Shown again, it stays paused until the learner resumes it.
    await page.evaluate(setVisibility, "visible");
    await h.waitForPageTicks(page, 30);
    assert.equal(await h.framesRun(page), held);
    assert.equal(await page.evaluate(() => document.body.dataset.state), "paused");
    await page.getByRole("button", { name: "Resume" }).click();
    await h.waitForFrames(page, held + 5);
    assert.match(await page.textContent("#status"), /is running/);

    // Hidden while already paused: nothing changes, and no second pause.
    const again = await h.pause(page);
    await page.evaluate(setVisibility, "hidden");
    await page.evaluate(setVisibility, "visible");
    await h.waitForPageTicks(page, 10);
    assert.equal(await h.framesRun(page), again);
    assert.match(await page.textContent("#status"), new RegExp(`is paused at frame ${again}\\.`));
  });
});

// ---- Accessibility --------------------------------------------------------------

function assertNoViolations(violations, where) {
  assert.deepEqual(
    violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.join("; ")}`),
    [],
    `axe-core on ${where}`,
  );
}

test("axe-core: the landing page, the guide and a refused address", async () => {
  await withPage({}, async (page) => {
    for (const where of ["/", "/steering.html", "/?program=nope"]) {
      await page.goto(`${shared.origin}${where}`);
      await page.waitForLoadState("load");
      assertNoViolations(await h.axeViolations(page), where);
    }
  });
});

for (const program of ["tracking", "pursuit"]) {
  for (const options of [{}, { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true }]) {
    const label = options.hasTouch ? "on a phone" : "on a desktop";
    test(`axe-core: ${program} running, and paused with the rule shown, ${label}`, async () => {
      await withPage(options, async (page) => {
        await h.loadProgram(page, shared.origin, `program=${program}&seed=4`);
        await h.waitForFrames(page, 30);
        assertNoViolations(await h.axeViolations(page), `${program} running`);
        await page.getByRole("button", { name: "Pause" }).click();
        await h.waitForPause(page);
        await page.getByLabel("Show the rule").check();
        await h.waitForWords(page, await h.framesRun(page));
        assertNoViolations(await h.axeViolations(page), `${program} paused with the rule shown`);
      });
    });
  }
}

// The plot is drawn text too: its labels against its background.
test("the plot's labels have a contrast of at least 4.5:1", async () => {
  const luminance = (hex) => {
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
    const linear = (c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  // The sources as the build gathered them, before the bundler minified them.
  const source = fs.readFileSync(path.join(h.pageSources, "plots.js"), "utf8");
  const labels = [...source.matchAll(/fillStyle = "(#[0-9a-f]{3,6})"/g)].map((m) => m[1]);
  assert.ok(labels.length > 0);
  const css = fs.readFileSync(path.join(h.pageSources, "page.css"), "utf8");
  const background = css.match(/#plot \{[^}]*background: (#[0-9a-f]{6})/)[1];
  for (const label of labels) {
    const full = label.length === 4 ? `#${[...label.slice(1)].map((c) => c + c).join("")}` : label;
    const [a, b] = [luminance(full), luminance(background)].sort((x, y) => y - x);
    const ratio = (a + 0.05) / (b + 0.05);
    assert.ok(ratio >= 4.5, `${full} on ${background}: ${ratio.toFixed(2)}:1`);
  }
});

// ---- What is served -----------------------------------------------------------

test("the served folder holds the site and nothing of the build", () => {
  const files = fs.readdirSync(h.webRoot, { recursive: true, withFileTypes: true });
  const names = files.filter((f) => f.isFile()).map((f) => path.relative(h.webRoot, path.join(f.parentPath ?? f.path, f.name)));
  assert.ok(names.includes("index.html") && names.includes("steering.wasm") && names.includes("steering.html"), names.join(" "));
  // A bundled script's name ends in its digest, an icon's in its size.
  const stray = names.filter((name) => !/^[a-z_]+(-[A-Za-z0-9]+)?\.(html|css|js|wasm|png|gif|svg|webmanifest)$/.test(name));
  assert.deepEqual(stray, [], "only the page, its scripts, the module, the guide and its pictures and animations, the icons and the manifest");
  for (const build of ["CMakeCache.txt", "build.ninja", "compile_commands.json", "CMakeFiles"]) {
    assert.equal(fs.existsSync(path.join(h.webRoot, build)), false, build);
  }
});

// The build writes what the page knows of the programs from their records;
// replay's help says the same of them in its own words.
test("the page's facts of the programs and the key script's keys are replay's", async () => {
  // As the build wrote it, before the bundler took it into the page's script.
  const source = fs.readFileSync(path.join(h.pageSources, "program_facts.js"), "utf8");
  const { programFacts: facts } = await import(`data:text/javascript,${encodeURIComponent(source)}`);
  const help = execFileSync(h.replayPath, ["--help"], { encoding: "utf8" }).replace(/\s+/g, " ");

  assert.deepEqual(facts.keys.map((key) => key.bit), facts.keys.map((_, i) => 1 << i), "a key set's bits in order");
  const keyNames = facts.keys.map((key) => key.name).join(", ");
  assert.ok(help.includes(`KEYS is a comma list of ${keyNames} (in any case)`), `${keyNames} in: ${help}`);

  const names = facts.programs.map((p) => p.name);
  assert.deepEqual(names.slice(0, 2), ["tracking", "pursuit"], "the page numbers its programs so");
  const runs = help.match(/Runs (.*?) on a screen/)[1].split(/, | or /);
  assert.deepEqual([...runs].sort(), [...names].sort());
  const seeded = help.match(/--seed S (\S+)'s random seed/)[1];
  assert.deepEqual(facts.programs.filter((p) => p.takesSeed).map((p) => p.name), [seeded]);

  const varied = facts.programs.filter((p) => p.experiments !== null);
  assert.deepEqual(varied.map((p) => p.name), [help.match(/--turn-step \[F:\]N (\S+)'s pursuer/)[1]]);
  const { own, least, most } = varied[0].experiments;
  assert.ok(help.includes(`degrees a frame, ${least.turnStep} to ${most.turnStep} (the program's own: ${own.turnStep})`), help);
  assert.ok(
    help.includes(`${least.speedHalves / 2} to ${most.speedHalves / 2} in halves such as 2 or 2.5 (the program's own: ${own.speedHalves / 2})`),
    help,
  );
});

// ---- No jumps ---------------------------------------------------------------------

// Everything from the drive area down, where it sits on each of the page's
// own animation frames, over a run that turns, reaches the dead band, pauses
// and goes on.
for (const options of [{}, { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true }]) {
  test(`nothing below the canvas moves while tracking runs ${options.hasTouch ? "on a phone" : "on a desktop"}`, async () => {
    await withPage(options, async (page) => {
      await h.loadProgram(page, shared.origin, "program=tracking");
      await page.evaluate(() => {
        const watched = ["drive-hint", "pad", "controls", "step", "save", "status-box", "words-box", "plot", "legend", "help"];
        const seen = (window.placesSeen = new Map(watched.map((id) => [id, new Set()])));
        const texts = (window.wordsSeen = new Set());
        const look = () => {
          for (const id of watched) {
            const box = document.getElementById(id).getBoundingClientRect();
            seen.get(id).add(`${box.left + scrollX},${box.top + scrollY},${box.width},${box.height}`);
          }
          texts.add(document.getElementById("words").textContent.replace(/\d+/g, "#"));
          requestAnimationFrame(look);
        };
        look();
      });
      await h.waitForFrames(page, 120);
      const held = await h.pause(page);
      await h.waitForPageTicks(page, 5);
      await page.getByRole("button", { name: "Resume" }).click();
      await h.waitForFrames(page, held + 60);
      const places = await page.evaluate(() => [...window.placesSeen].map(([id, set]) => [id, [...set]]));
      for (const [id, seen] of places) assert.equal(seen.length, 1, `#${id} sat at ${seen.join(" | ")}`);
      const texts = await page.evaluate(() => [...window.wordsSeen].join("\n"));
      assert.match(texts, /the rule turned it/, "the words told of turns");
      assert.match(texts, /dead band/, "and of the dead band");
    });
  });
}
