// The state read from the running module, and the rule's work in words
// beside the canvas, in each program's own words.
import { bearingColour, differenceColour, headingColour } from "./colours.js";
import { programs } from "./programs.js";

// The module's state after the frame whose page the canvas shows. The
// bearing is null for a program that reports none (it steers each chaser
// by its own).
function readView(module) {
  const start = module._steering_view() / 8;
  const v = module.HEAPF64.subarray(start, start + module._steering_view_size());
  const pursuers = [];
  for (let i = 0; i < v[9]; ++i) {
    const p = v.subarray(11 + 6 * i, 17 + 6 * i);
    // bearing: to the main object, by the program's own rule.
    pursuers.push({ x: p[0], y: p[1], heading: p[2], headingBefore: p[3], alive: p[4] === 1, bearing: p[5] });
  }
  return {
    frame: v[0],
    program: programs.byNumber(v[1]).name,
    aiOn: v[2] === 1,
    main: { x: v[3], y: v[4], heading: v[5] },
    bearing: v[10] === 1 ? v[6] : null,
    chasersLeft: v[7],
    shotsInFlight: v[8],
    pursuers,
  };
}

// The rule's work in this frame, in the program's own words.
function describe(view) {
  return programs.byName(view.program).describe(view);
}

// Every kind of sentence describe gives for a program, with numbers as wide
// as a long run's: the page keeps room for the tallest of them.
function wordSamples(program) {
  return program.samples().map((view) => describe({ ...view, frame: 9999999, program: program.name }));
}

function legend(program) {
  const shown = [...program.series];
  if (program.steersByBearing) {
    shown.push({ name: "heading \u2212 bearing (the arc; the dead band shaded)", colour: differenceColour });
  }
  return shown.map((s) => `<span style="background:${s.colour}"></span>${s.name}`).join(" ");
}

// The words, with the parts the program marks (its heading and bearing
// read-outs, each followed by its number) in their lines' colours. Built as
// nodes, never as markup.
const markColours = { heading: headingColour, bearing: bearingColour };
const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
function showWords(element, text, program) {
  const marks = program.marked ?? [];
  const parts =
    marks.length === 0 ? [text] : text.split(new RegExp(`(${marks.map((m) => `${escaped(m.words)} \\d+`).join("|")})`));
  element.replaceChildren(
    // The split puts each marked part at an odd place.
    ...parts.map((part, at) => {
      const mark = at % 2 === 1 ? marks.find((m) => part.startsWith(m.words)) : undefined;
      if (mark === undefined) return document.createTextNode(part);
      const span = document.createElement("span");
      span.style.color = markColours[mark.line];
      span.textContent = part;
      return span;
    }),
  );
}

export const views = { readView, describe, showWords, wordSamples, legend };
