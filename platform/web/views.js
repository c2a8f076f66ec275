// The rule's work in words beside the canvas, in each program's own words,
// and the plot's legend.
import { bearingColour, differenceColour, headingColour } from "./colours.js";
import { programs } from "./programs.js";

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

export const views = { describe, showWords, wordSamples, legend };
