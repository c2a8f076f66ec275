// The classroom's layout on a wide screen, a tablet and a phone: the words
// and the plot beside the canvas where there is room, the controls in named
// groups that never cover one another, no page wider than its screen, the
// key pad as a cross under the thumbs with the program's read-outs said
// again as text, axe-clean in every state; and pursuit's rule labels, which
// cover neither each other nor any text of the program's.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as h from "./harness.mjs";

const shared = h.sharedBrowser();

const screens = [
  { name: "1280 x 800", options: { viewport: { width: 1280, height: 800 } }, beside: true },
  { name: "768 x 1024", options: { viewport: { width: 768, height: 1024 }, hasTouch: true } },
  { name: "390 x 844 by touch", options: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true }, phone: true },
];

const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

// Every control a learner can reach on the program's part of the page, as
// laid out now, with the page's width and what sits beside the canvas.
function layoutOf(page) {
  return page.evaluate(() => {
    // In the page's own coordinates, wherever a click has scrolled it to.
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { x: r.left + scrollX, y: r.top + scrollY, width: r.width, height: r.height };
    };
    // A closed fold's contents keep their boxes, unseen.
    const shown = (element) => element.checkVisibility({ visibilityProperty: true });
    const controls = [...document.querySelectorAll("#program :is(button, select, input, summary, a, canvas[tabindex])")]
      .filter(shown)
      .map((element) => ({ name: element.id || element.textContent.trim(), ...box(element) }));
    const byId = (id) => {
      const element = document.getElementById(id);
      return element && shown(element) ? box(element) : null;
    };
    return {
      width: document.documentElement.clientWidth,
      scrollWidth: document.documentElement.scrollWidth,
      height: innerHeight,
      controls,
      stage: byId("stage"),
      drive: byId("drive"),
      words: byId("words-box"),
      plot: byId("plot"),
      chasers: byId("chaser-values"),
      pad: byId("pad"),
      playback: byId("playback"),
    };
  });
}

function assertAxeClean(violations, where) {
  assert.deepEqual(violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.join("; ")}`), [], `axe-core: ${where}`);
}

// What holds in every state on every screen.
async function assertLaidOut(page, screen, where) {
  const layout = await layoutOf(page);
  const at = `${screen.name}, ${where}`;
  assert.ok(layout.scrollWidth <= layout.width, `${at}: the page is ${layout.scrollWidth} wide in ${layout.width}`);
  for (const c of layout.controls) {
    assert.ok(c.x >= 0 && c.x + c.width <= layout.scrollWidth, `${at}: ${c.name} within the width: ${JSON.stringify(c)}`);
  }
  layout.controls.forEach((a, i) =>
    layout.controls.slice(i + 1).forEach((b) =>
      assert.ok(!overlap(a, b), `${at}: ${a.name} ${JSON.stringify(a)} covers ${b.name} ${JSON.stringify(b)}`),
    ),
  );
  // Playback comes first under the canvas (under the pad where it is shown).
  const under = layout.pad ?? layout.drive;
  assert.ok(layout.playback.y >= under.y + under.height, `${at}: playback under the ${layout.pad ? "pad" : "canvas"}`);
  if (screen.beside) {
    // Beside the canvas and in view with it, without scrolling.
    const right = layout.drive.x + layout.drive.width;
    for (const [name, b] of [["the words", layout.words], ["the plot", layout.plot], ["the chasers' list", layout.chasers]]) {
      if (b === null) continue;
      assert.ok(b.x >= right, `${at}: ${name} beside the canvas: ${JSON.stringify(b)}`);
      assert.ok(b.y >= 0 && b.y + b.height <= layout.height, `${at}: ${name} in view: ${JSON.stringify(b)}`);
    }
  } else {
    assert.ok(layout.words.y >= layout.drive.y + layout.drive.height, `${at}: the words under the canvas`);
  }
  assertAxeClean(await h.axeViolations(page), at);
  return layout;
}

// The phone's pad: the cross for the left thumb, Space (pursuit) right of
// it, 1, 2 and Esc below it and smaller; the read-outs as text.
async function assertPhone(page, screen, program, frame) {
  const key = async (name) => page.getByRole("button", { name, exact: true }).boundingBox();
  const [up, left, right] = [await key("Up"), await key("Left"), await key("Right")];
  assert.ok(up.y + up.height <= left.y && up.y + up.height <= right.y, "Up above Left and Right");
  assert.ok(left.x + left.width <= up.x + up.width / 2 && right.x >= up.x + up.width / 2, "Left and Right either side of Up");
  for (const name of ["1", "2", "Esc"]) {
    const small = await key(name);
    assert.ok(small.y >= left.y + left.height, `${name} below the cross`);
    assert.ok(small.width * small.height < up.width * up.height, `${name} smaller than Up`);
  }
  const esc = await key("Esc");
  assert.ok(esc.x >= (await key("2")).x + 44, "Esc apart from 1 and 2");
  if (program === "pursuit") {
    const space = await key("Space");
    assert.ok(space.x >= right.x + right.width, "Space right of the cross, under the right thumb");
  }

  // The read-outs are the program's own texts of the frame shown, as
  // replay's trace of the same run has them, at a size to read.
  const shown = await page.$$eval("#readouts li", (items) =>
    items.map((item) => ({ text: item.textContent, size: parseFloat(getComputedStyle(item).fontSize), visible: item.getClientRects().length > 0 })),
  );
  const { text } = await h.saveKeyScript(page);
  const trace = h.replayScriptTrace(text, frame, `layout-${program}-readouts`);
  const expected = trace.texts.map((t) => t.text.match(/^(.*:)\s*(-?\d+)$/)).filter((m) => m !== null).map((m) => `${m[1]} ${m[2]}`);
  assert.ok(expected.length >= 1, `the trace's read-outs: ${JSON.stringify(trace.texts)}`);
  assert.deepEqual(shown.map((s) => s.text), expected, `${screen.name}: the read-outs as text`);
  for (const s of shown) {
    assert.ok(s.visible && s.size >= 12, `${s.text}: shown at ${s.size} CSS pixels`);
  }
}

for (const program of ["tracking", "pursuit"]) {
  for (const screen of screens) {
    test(`${program} at ${screen.name}: running, paused with the rule, the range open, ended`, async () => {
      const { context, page, messages } = await h.openPage(shared.browser, screen.options);
      const press = (locator) => (screen.options.hasTouch ? locator.tap() : locator.click());
      try {
        await h.loadProgram(page, shared.origin, `program=${program}&seed=4`);
        await h.waitForFrames(page, 30);
        await assertLaidOut(page, screen, "running");

        await press(page.getByRole("button", { name: "Pause" }));
        const frame = await h.waitForPause(page);
        await press(page.getByLabel("Show the rule"));
        await page.waitForFunction(() => window.steeringPage.rule !== undefined);
        await h.waitForWords(page, frame);
        if (program === "pursuit") await page.locator("#chaser-values li").first().waitFor();
        await assertLaidOut(page, screen, "paused with the rule shown");
        if (screen.phone) await assertPhone(page, screen, program, frame);

        await press(page.locator("#animation-fold summary"));
        await page.locator("#animation-from").waitFor({ state: "visible" });
        await assertLaidOut(page, screen, "the animation's range open");

        // Ended from the program's own key: on the pad where it is shown.
        await page.locator("#screen").focus();
        if (await page.isVisible("#pad")) await press(page.getByRole("button", { name: "Esc", exact: true }));
        else await page.keyboard.press("Escape");
        await page.waitForFunction(() => document.body.dataset.state === "ended");
        assert.equal(await page.isVisible("#again"), true);
        await assertLaidOut(page, screen, "ended");
        assert.deepEqual(messages, []);
      } finally {
        await context.close();
      }
    });
  }
}

test("each control group is named for assistive technology", async () => {
  const { context, page, messages } = await h.openPage(shared.browser, { viewport: { width: 1280, height: 800 } });
  try {
    await h.loadProgram(page, shared.origin, "program=tracking");
    const groups = [
      ["Playback", ["Pause", "Step", "Speed"]],
      ["View", ["Zoom", "Show the rule", "Key pad"]],
      ["Experiment", ["Turn step", "Pursuer speed"]],
      ["Sharing", ["Save key script", "Copy link"]],
    ];
    for (const [name, members] of groups) {
      const group = page.getByRole("group", { name, exact: true });
      assert.equal(await group.count(), 1, name);
      for (const member of members) assert.equal(await group.getByLabel(member).or(group.getByRole("button", { name: member })).count() >= 1, true, `${member} in ${name}`);
    }
    // The timeline is playback's, the animation's range sharing's.
    assert.equal(await page.getByRole("group", { name: "Playback" }).getByRole("slider").count(), 1);
    assert.equal(await page.getByRole("group", { name: "Sharing" }).locator("#animation-from").count(), 1);
    assert.deepEqual(messages, []);
  } finally {
    await context.close();
  }
});

// ---- Pursuit's rule labels ------------------------------------------------

// The boxes the program's texts cover, 8 x 8 pixels a character from their
// positions as replay traces them.
const textBoxes = (trace) =>
  trace.texts.map((t) => ({ text: t.text, box: [Math.round(t.x), Math.round(t.y), 8 * t.text.length, 8] }));
const overlaps = (a, b) => a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];

const ruleStates = [
  { name: "the chasers closing in, two of them shot", query: "seed=5&frame=150&keys=20.40-S.20.40-LS", zoom: "2" },
  { name: "round the main object, too many to label", query: "seed=5&frame=600", zoom: "1", crowded: true },
  { name: "a crowd, one left unlabelled pointed at", query: "seed=2&frame=300", zoom: "1", crowded: true, point: true },
  { name: "chased up under the read-out", query: "seed=5&frame=200&keys=40-U", zoom: "1" },
  { name: "chased toward the compass and the key help", query: "seed=9&frame=200&keys=18-L.30-U", zoom: "1" },
  { name: "the main object driven into the crowd", query: "seed=1&frame=250&keys=30.20-U.10.15-RU", zoom: "1", crowded: true },
];

async function assertLabels(page, trace, where) {
  const rule = await page.evaluate(() => window.steeringPage.rule);
  const live = trace.chasers.map((c, i) => ({ ...c, chaser: i })).filter((c) => c.alive === 1);
  assert.equal(rule.chasers.length, live.length, `${where}: every live chaser's values`);
  rule.labels.forEach((a, i) => {
    assert.ok(a.box[0] >= 0 && a.box[1] >= 0 && a.box[0] + a.box[2] <= 640 && a.box[1] + a.box[3] <= 480, `${where}: on the screen: ${JSON.stringify(a)}`);
    for (const b of rule.labels.slice(i + 1)) assert.ok(!overlaps(a.box, b.box), `${where}: ${JSON.stringify(a)} covers ${JSON.stringify(b)}`);
    for (const t of textBoxes(trace)) assert.ok(!overlaps(a.box, t.box), `${where}: ${JSON.stringify(a)} covers the program's "${t.text}"`);
  });
  // A chaser has its heading and its bearing labelled, or neither; the
  // page counts the ones with neither and says so.
  const kinds = new Map();
  for (const l of rule.labels) kinds.set(l.chaser, [...(kinds.get(l.chaser) ?? []), l.kind]);
  for (const [chaser, list] of kinds) {
    assert.deepEqual(list.filter((k) => k !== "difference").sort(), ["bearing", "heading"], `${where}: chaser ${chaser}`);
  }
  const unlabelled = live.filter((c) => !kinds.has(c.chaser)).length;
  assert.equal(rule.unlabelled, unlabelled, where);
  await page.waitForFunction((n) => {
    const said = document.getElementById("rule-unlabelled").textContent;
    return n === 0 ? /^All \d+ chasers are labelled/.test(said) : said.includes(n === 1 ? "1 is not" : `${n} are not`);
  }, unlabelled);
  assert.equal(await page.locator("#chaser-values li").count(), live.length, `${where}: the list gives every chaser`);
  return { rule, live, kinds };
}

for (const state of ruleStates) {
  test(`pursuit's rule labels, ${state.name}: none covers another or the program's texts`, async () => {
    const { context, page, messages } = await h.openPage(shared.browser, { viewport: { width: 1400, height: 1100 } });
    try {
      await page.goto(`${shared.origin}/?program=pursuit&rule=1&zoom=${state.zoom}&${state.query}`);
      const frame = await h.waitForPause(page);
      await page.waitForFunction((f) => window.steeringPage.rule !== undefined && window.steeringPage.view?.frame === f, frame);
      const { text } = await h.saveKeyScript(page);
      const trace = h.replayScriptTrace(text, frame, `labels-${frame}`);
      // The texts the page keeps the labels off are the program's own.
      const texts = await page.evaluate(() => window.steeringPage.texts);
      assert.deepEqual(texts, textBoxes(trace), "the page's record of the program's texts is replay's");

      const { live, kinds } = await assertLabels(page, trace, state.name);
      if (state.crowded) assert.ok(kinds.size < live.length, `${state.name}: a state where not all fit (${kinds.size} of ${live.length})`);
      // The nearest the main object go first.
      const nearest = [...live].sort((a, b) => Math.hypot(a.x - trace.main.x, a.y - trace.main.y) - Math.hypot(b.x - trace.main.x, b.y - trace.main.y))[0];
      assert.ok(kinds.has(nearest.chaser), `${state.name}: the chaser nearest the main object, ${nearest.chaser}, is labelled`);

      if (state.point) {
        // Pointed at with the mouse, a chaser left unlabelled is labelled,
        // and still nothing covers anything.
        const left = live.find((c) => !kinds.has(c.chaser));
        const stage = await page.locator("#stage").boundingBox();
        await page.mouse.move(stage.x + (left.x * stage.width) / 640, stage.y + (left.y * stage.height) / 480);
        await page.waitForFunction((c) => window.steeringPage.rule.labels.some((l) => l.chaser === c), left.chaser);
        const pointed = await assertLabels(page, trace, `${state.name}, pointed at`);
        assert.ok(pointed.kinds.has(left.chaser));
      }
      assert.deepEqual(messages, []);
    } finally {
      await context.close();
    }
  });
}

// Tracking's one pursuer is labelled in full: its heading, its bearing and
// their difference, clear of each other and of the program's read-outs,
// with lines near the vertical (the labels side by side) and the pursuer
// under the read-outs.
const trackingStates = [
  { name: "circling, the lines near the vertical", query: "frame=109" },
  { name: "chasing up toward the read-outs", query: "frame=99&keys=45-U" },
  { name: "under the read-outs, heading straight up", query: "frame=111&keys=45-U" },
  { name: "under the read-outs, at the right", query: "frame=138&keys=10-R.40-U" },
];

for (const state of trackingStates) {
  test(`tracking's rule labels, ${state.name}: all three, none covering another or a read-out`, async () => {
    const { context, page, messages } = await h.openPage(shared.browser, { viewport: { width: 1280, height: 800 } });
    try {
      await page.goto(`${shared.origin}/?program=tracking&rule=1&${state.query}`);
      const frame = await h.waitForPause(page);
      await page.waitForFunction((f) => window.steeringPage.rule !== undefined && window.steeringPage.view?.frame === f, frame);
      const { text } = await h.saveKeyScript(page);
      const trace = h.replayScriptTrace(text, frame, `tracking-labels-${frame}`);
      const { labels } = await page.evaluate(() => window.steeringPage.rule);
      const d = h.turnBetween(trace.bearing, trace.pursuer.heading);
      assert.deepEqual(
        labels.map((l) => [l.kind, l.text]),
        [["heading", `heading ${trace.pursuer.heading}\u00b0`], ["bearing", `bearing ${trace.bearing}\u00b0`], ["difference", `${d > 0 ? "+" : d < 0 ? "\u2212" : ""}${Math.abs(d)}\u00b0`]],
      );
      labels.forEach((a, i) => {
        for (const b of labels.slice(i + 1)) assert.ok(!overlaps(a.box, b.box), `${state.name}: ${JSON.stringify(a)} covers ${JSON.stringify(b)}`);
        for (const t of textBoxes(trace)) assert.ok(!overlaps(a.box, t.box), `${state.name}: ${JSON.stringify(a)} covers the program's "${t.text}"`);
      });
      assert.deepEqual(messages, []);
    } finally {
      await context.close();
    }
  });
}
