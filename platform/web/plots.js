// The plot under the canvas: the two values each program plots, over the
// last frames, one pixel a frame.
import { differenceColour } from "./colours.js";
import { programs } from "./programs.js";

const turnBetween = programs.turnBetween;

// The band's labels sit in a gutter of their own at the left, where no
// series is drawn; each frame is one pixel across the rest.
const gutter = 44;
const plotFrames = 640 - gutter;

// One series in a band of the plot, one pixel per frame; a jump of more than half the range (a heading wrapping
// past 0) breaks the line instead of crossing the band.
function drawSeries(context, points, first, valueOf, band, colour) {
  context.strokeStyle = colour;
  context.beginPath();
  let previous = null;
  for (const point of points) {
    const value = Math.max(band.low, Math.min(band.high, valueOf(point)));
    const x = gutter + point[0] - first + 0.5;
    const y = band.bottom - ((value - band.low) / (band.high - band.low)) * band.height;
    if (previous === null || Math.abs(value - previous) > (band.high - band.low) / 2) {
      context.moveTo(x, y);
    } else {
      context.lineTo(x, y);
    }
    previous = value;
  }
  context.stroke();
}

// Gridlines at `grid` values of the band (all of its quarters when none are
// given), and its labels in the gutter, each beside the value it names.
function drawBand(context, band, w, labels, grid = null) {
  const yOf = (v) => band.bottom - ((v - band.low) / (band.high - band.low)) * band.height;
  context.strokeStyle = "#333";
  const values = grid ?? [0, 0.25, 0.5, 0.75, 1].map((f) => band.low + f * (band.high - band.low));
  for (const value of values) {
    const y = Math.round(yOf(value)) + 0.5;
    context.beginPath();
    context.moveTo(gutter, y);
    context.lineTo(w, y);
    context.stroke();
  }
  context.fillStyle = "#aaa";
  context.textBaseline = "middle";
  for (const [text, value] of labels) {
    context.fillText(text, 4, Math.max(band.bottom - band.height + 6, Math.min(band.bottom - 6, yOf(value))));
  }
  context.textBaseline = "alphabetic";
}

// `run` gives the plotted values of the frames it holds (run.js).
function drawPlot(canvas, run, view) {
  const context = canvas.getContext("2d");
  const w = canvas.width;
  const h = canvas.height;
  context.clearRect(0, 0, w, h);
  context.lineWidth = 1;
  context.font = "12px system-ui, sans-serif";
  // From the left until the plot is full, then the newest frame at the right.
  const first = Math.max(1, view.frame - plotFrames + 1);
  const points = run.history(first, view.frame);
  const [a, b] = programs.byName(view.program).series;
  // A program that reports its bearing plots the pursuer's heading against
  // it; one that does not, its counts of chasers and shots (view.cpp).
  const byBearing = view.bearing !== null;
  if (byBearing) {
    const top = { low: 0, high: 360, bottom: 134, height: 128 };
    drawBand(context, top, w, [["360", 360], ["0", 0]]);
    drawSeries(context, points, first, (p) => p[1], top, a.colour);
    drawSeries(context, points, first, (p) => p[2], top, b.colour);
    // Below, close up: how far the heading is clockwise of the bearing, with
    // the dead band of the pursuer's turn step (0 to step - 1) shaded.
    const step = view.turnStep;
    const close = { low: -6, high: 6, bottom: h - 4, height: h - 152 };
    context.fillStyle = "rgba(255, 255, 255, 0.08)";
    const yOf = (v) => close.bottom - ((v - close.low) / (close.high - close.low)) * close.height;
    const bandTop = Math.min(6, step - 0.5);
    context.fillRect(0, yOf(bandTop), w, yOf(-0.5) - yOf(bandTop));
    drawBand(context, close, w, [["+6", 6], ["0", 0], ["\u22126", -6]]);
    drawSeries(context, points, first, (p) => turnBetween(p[2], p[1]), close, "#e0e0e0");
  } else {
    // The counts are whole numbers from 0 to 20: a band a little wider and
    // gridlines at the halves between them keep every count off a line.
    const band = { low: -1, high: 21, bottom: h - 4, height: h - 10 };
    drawBand(context, band, w, [["20", 20], ["10", 10], ["0", 0]], [0.5, 5.5, 10.5, 15.5, 19.5]);
    drawSeries(context, points, first, (p) => p[1], band, a.colour);
    drawSeries(context, points, first, (p) => p[2], band, b.colour);
  }
  context.fillStyle = "#aaa";
  if (byBearing) {
    // The close band's name, above it, clear of both bands' lines.
    context.fillText("heading \u2212 bearing, close up", gutter, 146);
  }
  context.fillText(`frame ${view.frame}`, w - 90, 14);
}

export const plots = { drawPlot };
