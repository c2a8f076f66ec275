// The rule drawn over the program's screen, and beside it the chasers'
// values the overlay has no room for.
import { bearingColour, differenceColour, headingColour } from "./colours.js";
import { programs } from "./programs.js";

const turnBetween = programs.turnBetween;

// Degrees clockwise from up as a canvas angle (from +x, y down).
const canvasAngle = (degreesUp) => ((degreesUp - 90) * Math.PI) / 180;
const along = (p, degreesUp, length) => [
  p.x + length * Math.sin((degreesUp * Math.PI) / 180),
  p.y - length * Math.cos((degreesUp * Math.PI) / 180),
];

// A label's box in page pixels around the point it is placed at, kept on
// the screen; its text starts 2 pixels in and sits on the box's baseline.
function labelBox(context, text, [x, y], size) {
  const width = context.measureText(text).width;
  const left = Math.max(2, Math.min(638 - width, x - width / 2));
  const baseline = Math.max(size + 1, Math.min(478, y + 4));
  return [left - 2, baseline - size, width + 4, size + 3];
}

// On an opaque backing, so that the text's contrast is its colour's
// against black whatever the program drew under it: 7:1 and more for the
// rule's three colours.
const labelBacking = "rgb(0, 0, 0)";
function drawLabel(context, text, box, colour, size) {
  context.font = `${size}px system-ui, sans-serif`;
  context.fillStyle = labelBacking;
  context.fillRect(...box);
  context.fillStyle = colour;
  context.fillText(text, box[0] + 2, box[1] + size);
}

function label(context, text, at, colour) {
  context.font = "11px system-ui, sans-serif";
  drawLabel(context, text, labelBox(context, text, at, 11), colour, 11);
}

const overlapping = (a, b) => a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];

// The first of the candidate points where the label covers no label placed
// before it, or null where every one would.
function freeBox(context, text, candidates, placed) {
  for (const at of candidates) {
    const box = labelBox(context, text, at, chaserLabelSize);
    if (!placed.some((other) => overlapping(other.box, box))) return box;
  }
  return null;
}

const chaserLabelSize = 10;
const signed = (n) => `${n > 0 ? "+" : n < 0 ? "\u2212" : ""}${Math.abs(n)}\u00b0`;
const aside = (point, degreesUp, by) => [
  point[0] + by * Math.cos((degreesUp * Math.PI) / 180),
  point[1] + by * Math.sin((degreesUp * Math.PI) / 180),
];

// Twenty chasers' labels, small, each where it covers no earlier one: the
// chaser `first` (the one pointed at) before the rest, every heading and
// bearing before any difference. What finds no room is left to the list
// beside the screen.
function placeChaserLabels(context, chasers, first) {
  context.font = `${chaserLabelSize}px system-ui, sans-serif`;
  const order = [...chasers].sort((a, b) => (b.chaser === first) - (a.chaser === first));
  const placed = [];
  const tryPlace = (c, kind, text, colour, candidates) => {
    const box = freeBox(context, text, candidates, placed);
    if (box !== null) placed.push({ chaser: c.chaser, kind, text, colour, box });
  };
  for (const c of order) {
    const p = c.at;
    // Beyond the heading line's far end, then off to either side of it.
    tryPlace(c, "heading", `${c.heading}\u00b0`, headingColour, [
      along(p, c.heading, 68),
      along(p, c.heading, 80),
      aside(along(p, c.heading, 52), c.heading, 12),
      aside(along(p, c.heading, 52), c.heading, -12),
      along(p, c.heading, 94),
    ]);
    // Part of the way along the bearing line, off it on the side away
    // from the heading.
    const side = c.difference >= 0 ? -1 : 1;
    tryPlace(c, "bearing", `${c.bearing}\u00b0`, bearingColour, [
      aside(along(p, c.bearing, 32), c.bearing, 9 * side),
      aside(along(p, c.bearing, 46), c.bearing, 9 * side),
      aside(along(p, c.bearing, 32), c.bearing, -9 * side),
      aside(along(p, c.bearing, 60), c.bearing, 9 * side),
      aside(along(p, c.bearing, 20), c.bearing, 12 * side),
    ]);
  }
  for (const c of order) {
    if (c.difference === 0) continue;
    const middle = c.bearing + c.difference / 2;
    tryPlace(c, "difference", signed(c.difference), differenceColour, [
      along(c.at, middle, 27),
      along(c.at, middle, 38),
    ]);
  }
  for (const l of placed) drawLabel(context, l.text, l.box, l.colour, chaserLabelSize);
  return placed;
}

// For each pursuer: the bearing it steers by (dashed, to its target) and
// its heading (solid, drawn long), and the arc between them labelled with
// heading − bearing, the difference the turn-toward rule works on, and the
// two lines labelled with their values. Drawn in page pixels at `scale`
// canvas pixels each, so that it stays as crisp as the program's pixels at
// every zoom. `pointed` is the chaser the learner points at, ringed and
// labelled first. Gives every live pursuer's values and the labels drawn.
function drawRule(canvas, view, scale = 1, pointed = -1) {
  const context = canvas.getContext("2d");
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.clearRect(0, 0, canvas.width, canvas.height);
  context.setTransform(scale, 0, 0, scale, 0, 0);
  context.lineWidth = 1.5;
  // A frame that reports its bearing has one pursuer, labelled in full.
  const labelled = view.bearing !== null;
  const chasers = [];
  let labels = [];
  view.pursuers.forEach((p, index) => {
    if (!p.alive) return;
    const distance = Math.hypot(view.main.x - p.x, view.main.y - p.y);
    // A frame that reports its bearing steered by it; a chaser's is the
    // program's own rule at the positions shown.
    const bearing = labelled ? view.bearing : p.bearing;
    context.strokeStyle = bearingColour;
    context.setLineDash([5, 4]);
    context.beginPath();
    context.moveTo(p.x, p.y);
    // To the target itself (a reported bearing is its direction as the
    // frame began, a chaser's its direction at the positions shown), and
    // on as far as the heading line where the target is near.
    context.lineTo(view.main.x, view.main.y);
    if (labelled && distance < 72) context.lineTo(...along(p, bearing, 72));
    context.stroke();
    context.setLineDash([]);
    context.strokeStyle = headingColour;
    context.beginPath();
    context.moveTo(p.x, p.y);
    context.lineTo(...along(p, p.heading, 60));
    context.stroke();

    const difference = turnBetween(bearing, p.heading);
    const radius = labelled ? 46 : 18;
    context.strokeStyle = differenceColour;
    context.lineWidth = 1;
    context.beginPath();
    context.arc(p.x, p.y, radius, canvasAngle(bearing), canvasAngle(bearing + difference), difference < 0);
    context.stroke();
    if (index === pointed) {
      context.beginPath();
      context.arc(p.x, p.y, 9, 0, 2 * Math.PI);
      context.stroke();
    }
    context.lineWidth = 1.5;
    chasers.push({ chaser: index, heading: p.heading, bearing, difference, at: p });
    if (labelled) {
      // Lines a degree or two apart lie almost on each other: each label
      // stands off its line on its own side, the heading's on the side it
      // is turned to, the bearing's on the other.
      const side = difference >= 0 ? 1 : -1;
      label(context, `heading ${p.heading}\u00b0`, aside(along(p, p.heading, 86), p.heading, 16 * side), headingColour);
      label(context, `bearing ${bearing}\u00b0`, aside(along(p, bearing, 86), bearing, -16 * side), bearingColour);
      const middle = bearing + difference / 2;
      label(context, signed(difference), aside(along(p, middle, radius), middle, 14 * side), differenceColour);
    }
  });
  // Labels go over every chaser's lines, never under a later one's.
  if (!labelled) labels = placeChaserLabels(context, chasers, pointed);
  return {
    chasers: chasers.map(({ at, ...values }) => values),
    labels: labels.map(({ chaser, kind, text, box }) => ({ chaser, kind, text, box })),
  };
}

// Every live chaser's heading, bearing and difference, numbered as the
// program keeps them, in the lines' colours: what the overlay has no room
// for is read here. Built as nodes, never as markup.
function showChaserValues(list, chasers, pointed = -1) {
  list.replaceChildren(
    ...chasers.map((c) => {
      const item = document.createElement("li");
      item.dataset.chaser = String(c.chaser);
      if (c.chaser === pointed) item.className = "pointed";
      const part = (className, text) => {
        const span = document.createElement("span");
        span.className = className;
        span.textContent = text;
        return span;
      };
      item.append(
        part("chaser", `${c.chaser + 1}`),
        part("heading-line", `${c.heading}\u00b0`),
        part("bearing-line", `${c.bearing}\u00b0`),
        part("difference-line", signed(c.difference)),
      );
      return item;
    }),
  );
}

export const ruleOverlay = { drawRule, showChaserValues };
