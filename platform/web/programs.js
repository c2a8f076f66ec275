// The programs as the page knows them: the facts the build wrote from their
// records (program_facts.js: names in the registry's order, seed, Space,
// experiments, a bearing of their own, the key script's keys), and the words
// that truly differ between them. Every other module asks here instead of
// naming a program.
import { programFacts } from "./program_facts.js";

// Signed, clockwise positive, -180 to 179.
function turnBetween(from, to) {
  return ((((to - from + 540) % 360) + 360) % 360) - 180;
}

function degrees(n) {
  return `${Math.abs(n)}\u00b0`;
}

const pursuer = (headingBefore, heading) => ({ x: 0, y: 0, heading, headingBefore, alive: true });

// What the page says of each program, by name: the rule's work in a frame
// in words, every kind of sentence that can say (with numbers as wide as a
// long run's, so that the page keeps room for the tallest), the plot's two
// series, and for a program that takes a seed, what the seed placed.
const words = {
  tracking: {
    // From the heading the pursuer started with, the bearing it steered by
    // and the heading it left.
    describe(view) {
      const p = view.pursuers[0];
      const before = p.headingBefore;
      const after = p.heading;
      const head =
        `Frame ${view.frame}: the pursuer's heading is ${after}, ` +
        `the bearing to the main object ${view.bearing}. `;
      if (view.frame === 0) {
        return "Frame 0: set up, nothing has run yet.";
      }
      if (!view.aiOn) {
        return head + "The AI is off (key 2): the pursuer neither turns nor moves; key 1 starts it.";
      }
      const turn = turnBetween(before, after);
      const off = turnBetween(view.bearing, before);
      if (turn > 0) {
        return head + `This frame the rule turned it ${degrees(turn)} clockwise, from ${before} to ${after}.`;
      }
      if (turn < 0) {
        return head + `This frame the rule turned it ${degrees(turn)} anticlockwise, from ${before} to ${after}.`;
      }
      if (off === 0) {
        return head + "This frame it was on the bearing: no turn.";
      }
      return (
        head +
        `This frame it started ${degrees(off)} ${off > 0 ? "clockwise" : "anticlockwise"} of the ` +
        "bearing, inside the dead band: the first half of the rule turned it past the bearing, " +
        `the second half turned it straight back. It stays at ${after}.`
      );
    },
    samples: () => [
      { aiOn: false, bearing: 360, pursuers: [pursuer(359, 359)] },
      { aiOn: true, bearing: 360, pursuers: [pursuer(356, 359)] },
      { aiOn: true, bearing: 100, pursuers: [pursuer(103, 100)] },
      { aiOn: true, bearing: 100, pursuers: [pursuer(100, 100)] },
      { aiOn: true, bearing: 358, pursuers: [pursuer(359, 359)] },
      { aiOn: true, bearing: 359, pursuers: [pursuer(357, 357)] },
    ],
    // The read-outs in the words shown in the colours of their lines.
    marked: [
      { words: "the pursuer's heading is", line: "heading" },
      { words: "the bearing to the main object", line: "bearing" },
    ],
    series: [
      { name: "pursuer's heading (solid line over the screen)", colour: "#3b9bff" },
      { name: "bearing to the main object (dashed line)", colour: "#ffb020" },
    ],
    placed: null,
  },
  pursuit: {
    describe(view) {
      if (view.frame === 0) {
        return "Frame 0: set up, nothing has run yet.";
      }
      return (
        `Frame ${view.frame}: ${view.chasersLeft} of ${view.pursuers.length} chasers left, ` +
        `${view.shotsInFlight} ${view.shotsInFlight === 1 ? "shot" : "shots"} in flight. ` +
        (view.aiOn ? "The chasers' AI is on." : "The chasers' AI is off (key 2): they stand still.")
      );
    },
    samples: () => {
      const chasers = Array.from({ length: 20 }, () => pursuer(0, 0));
      return [true, false].map((aiOn) => ({ aiOn, chasersLeft: 20, shotsInFlight: 88, pursuers: chasers }));
    },
    series: [
      { name: "chasers left", colour: "#3b9bff" },
      { name: "shots in flight", colour: "#e0e000" },
    ],
    placed: "Chasers placed from seed",
  },
};

const all = programFacts.programs.map((facts, number) => {
  const own = words[facts.name];
  if (own === undefined) throw new Error(`programs.js has no words for the program ${facts.name}`);
  return Object.freeze({ ...facts, ...own, number });
});

// The key script's keys in the order of their bits, each { name, bit, scanCode }.
const keys = Object.freeze(programFacts.keys.map((key) => Object.freeze({ ...key })));

// The program of that name, or null.
function byName(name) {
  return all.find((program) => program.name === name) ?? null;
}

// The program of that place in the registry, or null.
function byNumber(number) {
  return all[number] ?? null;
}

// The names of the programs `which` accepts (every program without it),
// for a sentence: "a", "a or b", "a, b or c".
function namesOf(which = () => true) {
  const names = all.filter(which).map((program) => program.name);
  return names.length < 2 ? names.join("") : `${names.slice(0, -1).join(", ")} or ${names.at(-1)}`;
}

// The bit of the key of this name in a key set.
function keyBit(name) {
  const key = keys.find((k) => k.name === name);
  if (key === undefined) throw new Error(`no script key ${name}`);
  return key.bit;
}

export const programs = { all, keys, byName, byNumber, namesOf, keyBit, turnBetween };
