// The page's kept settings over storages that work, hold strange values,
// are blocked or fill up: each value known is taken, each other falls back
// to its default alone, and a sentence says when nothing is kept. Runs in
// node, on the page's own module, with storages made here.
import assert from "node:assert/strict";
import { test } from "node:test";

import { settings } from "../../platform/web/settings.js";

function storage(kept = {}, { blocked = false, full = false } = {}) {
  const items = new Map(Object.entries(kept));
  return () => {
    if (blocked) throw new Error("SecurityError");
    return {
      getItem: (key) => items.get(key) ?? null,
      setItem: (key, value) => {
        if (full) throw new Error("QuotaExceededError");
        items.set(key, value);
      },
      items,
    };
  };
}

const cases = [
  { what: "nothing kept", kept: {}, describe: "on", shortcuts: "focus", problem: null },
  { what: "both kept", kept: { "steering.describe": "off", "steering.shortcuts": "off" }, describe: "off", shortcuts: "off", problem: null },
  {
    what: "one value unknown",
    kept: { "steering.describe": "off", "steering.shortcuts": "sometimes" },
    describe: "off",
    shortcuts: "focus",
    problem: /shortcuts: \u201csometimes\u201d\) is not one this page knows/,
  },
  { what: "an unknown value as long as a page", kept: { "steering.describe": "x".repeat(5000) }, describe: "on", shortcuts: "focus", problem: /\u201cx{40}\u2026\u201d/ },
  { what: "blocked", kept: { "steering.describe": "off" }, options: { blocked: true }, describe: "on", shortcuts: "focus", problem: /storage is blocked/ },
];

for (const { what, kept, options, describe, shortcuts, problem } of cases) {
  test(`settings, ${what}`, () => {
    const opened = settings.open(storage(kept, options));
    assert.equal(opened.get("describe"), describe);
    assert.equal(opened.get("shortcuts"), shortcuts);
    if (problem === null) assert.equal(opened.problem(), null);
    else assert.match(opened.problem(), problem);
    // A choice holds for the visit whether or not it can be kept.
    assert.equal(opened.set("shortcuts", "everywhere"), !options?.blocked);
    assert.equal(opened.get("shortcuts"), "everywhere");
  });
}

test("settings: a full storage keeps the choice for the visit and says it is not kept", () => {
  const opened = settings.open(storage({}, { full: true }));
  assert.equal(opened.problem(), null);
  assert.equal(opened.set("describe", "off"), false);
  assert.equal(opened.get("describe"), "off");
  assert.match(opened.problem(), /storage is full/);
});

test("settings: a value kept is read back by the next visit", () => {
  const shared = storage();
  settings.open(shared).set("shortcuts", "off");
  assert.equal(settings.open(shared).get("shortcuts"), "off");
  assert.throws(() => settings.open(shared).set("shortcuts", "sometimes"));
});
