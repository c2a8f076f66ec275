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

// One pursuer's label, 11 pixels high, at the first of its places that
// covers nothing `taken` holds (the program's texts, the labels before
// it), or none where every one would.
function placeLabel(context, text, candidates, taken) {
  context.font = "11px system-ui, sans-serif";
  for (const at of candidates) {
    const box = labelBox(context, text, at, 11);
    if (!taken.some((other) => overlapping(other, box))) return box;
  }
  return null;
}

const overlapping = (a, b) => a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];

// The first of the candidate points where the label covers nothing placed
// before it, or null where every one would. `own` is the label's chaser and `others` all of them. A label whose
// middle lies nearer another chaser may be read as that one's, so such a
// place is taken only where no other is free; one at the chaser's own
// place (closer than its circle) reads the same either way.
const samePlace = 10;
function freeBox(context, text, candidates, taken, own, others) {
  const free = [];
  for (const at of candidates) {
    const box = labelBox(context, text, at, chaserLabelSize);
    if (taken.some((other) => overlapping(other, box))) continue;
    const [x, y] = [box[0] + box[2] / 2, box[1] + box[3] / 2];
    const mine = Math.hypot(own.x - x, own.y - y);
    const nearer = (p) => p !== own && Math.hypot(p.x - own.x, p.y - own.y) >= samePlace && Math.hypot(p.x - x, p.y - y) <= mine;
    if (!others.some(nearer)) return box;
    free.push(box);
  }
  return free[0] ?? null;
}

const chaserLabelSize = 10;
const signed = (n) => `${n > 0 ? "+" : n < 0 ? "\u2212" : ""}${Math.abs(n)}\u00b0`;
const aside = (point, degreesUp, by) => [
  point[0] + by * Math.cos((degreesUp * Math.PI) / 180),
  point[1] + by * Math.sin((degreesUp * Math.PI) / 180),
];
// Around a point, from straight above clockwise: where a label may sit
// when the ends of the lines are taken.
const around = (p, by) => [0, 45, 90, 135, 180, 225, 270, 315].map((d) => along(p, d, by));

// Twenty chasers' labels, small, none covering another or a text of the
// program's (`keepOff`, its read-outs among them): the chaser `first` (the
// one pointed at) before the rest, then the nearest the main object first.
// A chaser is labelled with both its heading and its bearing or with
// neither, as half of its values would read as all of them; every heading
// and bearing goes before any difference. What finds no room is left to
// the list beside the screen.
function placeChaserLabels(context, chasers, first, main, keepOff) {
  context.font = `${chaserLabelSize}px system-ui, sans-serif`;
  const distance = (c) => Math.hypot(c.at.x - main.x, c.at.y - main.y);
  const order = [...chasers].sort((a, b) => (b.chaser === first) - (a.chaser === first) || distance(a) - distance(b));
  const placed = [];
  // Nor does a label hide a chaser or the main object.
  const body = (p) => [p.x - 6, p.y - 6, 12, 12];
  const bodies = chasers.map((c) => c.at);
  const taken = [...keepOff, body(main), ...chasers.map((c) => body(c.at))];
  const labelled = [];
  for (const c of order) {
    const p = c.at;
    // Beyond the heading line's far end, then off to either side of it,
    // then around the chaser.
    const heading = freeBox(context, `${c.heading}\u00b0`, [
      along(p, c.heading, 68),
      along(p, c.heading, 80),
      aside(along(p, c.heading, 52), c.heading, 12),
      aside(along(p, c.heading, 52), c.heading, -12),
      along(p, c.heading, 94),
      ...around(p, 22),
      ...around(p, 34),
      ...around(p, 46),
    ], taken, p, bodies);
    if (heading === null) continue;
    // Part of the way along the bearing line, off it on the side away
    // from the heading, then around the chaser.
    const side = c.difference >= 0 ? -1 : 1;
    const bearing = freeBox(context, `${c.bearing}\u00b0`, [
      aside(along(p, c.bearing, 32), c.bearing, 9 * side),
      aside(along(p, c.bearing, 46), c.bearing, 9 * side),
      aside(along(p, c.bearing, 32), c.bearing, -9 * side),
      aside(along(p, c.bearing, 60), c.bearing, 9 * side),
      aside(along(p, c.bearing, 20), c.bearing, 12 * side),
      ...around(p, 22),
      ...around(p, 34),
      ...around(p, 46),
    ], [...taken, heading], p, bodies);
    if (bearing === null) continue;
    placed.push({ chaser: c.chaser, kind: "heading", text: `${c.heading}\u00b0`, colour: headingColour, box: heading });
    placed.push({ chaser: c.chaser, kind: "bearing", text: `${c.bearing}\u00b0`, colour: bearingColour, box: bearing });
    taken.push(heading, bearing);
    labelled.push(c);
  }
  for (const c of labelled) {
    if (c.difference === 0) continue;
    const middle = c.bearing + c.difference / 2;
    const text = signed(c.difference);
    const box = freeBox(context, text, [along(c.at, middle, 27), along(c.at, middle, 38)], taken, c.at, bodies);
    if (box === null) continue;
    placed.push({ chaser: c.chaser, kind: "difference", text, colour: differenceColour, box });
    taken.push(box);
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
// labelled first; `keepOff` the boxes of the program's texts, which no
// chaser's label covers. Gives every live pursuer's values, the labels
// drawn with their boxes and how many chasers have none.
function drawRule(canvas, view, scale = 1, pointed = -1, keepOff = []) {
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
      // Where that covers a text of the program's or the other label
      // (two lines near the vertical put them side by side), further
      // along the line or further off it.
      const side = difference >= 0 ? 1 : -1;
      const middle = bearing + difference / 2;
      const taken = [...keepOff];
      const off = (degreesUp, by) => [
        ...[86, 104, 68, 122].flatMap((d) => [aside(along(p, degreesUp, d), degreesUp, by), aside(along(p, degreesUp, d), degreesUp, 3 * by)]),
        ...[40, 60, 80, 100].flatMap((r) => around(p, r)),
      ];
      for (const [kind, text, colour, candidates] of [
        ["heading", `heading ${p.heading}\u00b0`, headingColour, off(p.heading, 16 * side)],
        ["bearing", `bearing ${bearing}\u00b0`, bearingColour, off(bearing, -16 * side)],
        ["difference", signed(difference), differenceColour, [
          ...[14, 26, -14].map((by) => aside(along(p, middle, radius), middle, by * side)),
          ...[30, 50, 70].flatMap((r) => around(p, r)),
        ]],
      ]) {
        const box = placeLabel(context, text, candidates, taken);
        if (box === null) continue;
        taken.push(box);
        labels.push({ chaser: index, kind, text, box });
        drawLabel(context, text, box, colour, 11);
      }
    }
  });
  // Labels go over every chaser's lines, never under a later one's.
  if (!labelled) labels = placeChaserLabels(context, chasers, pointed, view.main, keepOff);
  const withLabels = new Set(labels.map((l) => l.chaser));
  return {
    chasers: chasers.map(({ at, ...values }) => values),
    labels: labels.map(({ chaser, kind, text, box }) => ({ chaser, kind, text, box })),
    unlabelled: labelled ? 0 : chasers.filter((c) => !withLabels.has(c.chaser)).length,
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

// How many chasers the overlay labels, and that the list holds them all.
function labelledSentence(rule) {
  const all = rule.chasers.length;
  if (rule.unlabelled === 0) return all === 1 ? "The chaser is labelled on the screen." : `All ${all} chasers are labelled on the screen.`;
  const shown = all - rule.unlabelled;
  const not = rule.unlabelled === 1 ? "1 is not" : `${rule.unlabelled} are not`;
  return `${shown} of ${all} chasers are labelled on the screen, the one pointed at and those nearest the main object first; ${not}: every value is listed here.`;
}

export const ruleOverlay = { drawRule, showChaserValues, labelledSentence };
