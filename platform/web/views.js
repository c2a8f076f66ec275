// What the page draws beside the program's canvas: the state read from the
// running module, the rule's words, the plot and the rule's overlay.
"use strict";
const SteeringViews = (function () {
  const keyNames = ["Esc", "1", "2", "Space", "Up", "Left", "Right"];

  // The module's state after the frame whose page the canvas shows.
  function readView(module) {
    const start = module._steering_view() / 8;
    const v = module.HEAPF64.subarray(start, start + module._steering_view_size());
    const pursuers = [];
    for (let i = 0; i < v[9]; ++i) {
      const p = v.subarray(10 + 5 * i, 15 + 5 * i);
      pursuers.push({ x: p[0], y: p[1], heading: p[2], headingBefore: p[3], alive: p[4] === 1 });
    }
    return {
      frame: v[0],
      program: v[1] === 1 ? "pursuit" : "tracking",
      aiOn: v[2] === 1,
      main: { x: v[3], y: v[4], heading: v[5] },
      bearing: v[6],
      chasersLeft: v[7],
      shotsInFlight: v[8],
      pursuers,
    };
  }

  // The two plotted values of frames first..last (at most the last 1024).
  function readHistory(module, first, last) {
    const size = module._steering_history_frames();
    const start = module._steering_history() / 8;
    const h = module.HEAPF64.subarray(start, start + 2 * size);
    const out = [];
    for (let f = Math.max(first, last - size + 1); f <= last; ++f) {
      out.push([f, h[2 * (f % size)], h[2 * (f % size) + 1]]);
    }
    return out;
  }

  // Signed, clockwise positive, -180 to 179.
  function turnBetween(from, to) {
    return ((((to - from + 540) % 360) + 360) % 360) - 180;
  }

  function degrees(n) {
    return `${Math.abs(n)}\u00b0`;
  }

  // The rule's work in this frame, in words, from the heading it started
  // with, the bearing it steered by and the heading it left.
  function describeTracking(view) {
    const pursuer = view.pursuers[0];
    const before = pursuer.headingBefore;
    const after = pursuer.heading;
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
  }

  function describePursuit(view) {
    if (view.frame === 0) {
      return "Frame 0: set up, nothing has run yet.";
    }
    return (
      `Frame ${view.frame}: ${view.chasersLeft} of ${view.pursuers.length} chasers left, ` +
      `${view.shotsInFlight} ${view.shotsInFlight === 1 ? "shot" : "shots"} in flight. ` +
      (view.aiOn ? "The chasers' AI is on." : "The chasers' AI is off (key 2): they stand still.")
    );
  }

  function describe(view) {
    return view.program === "tracking" ? describeTracking(view) : describePursuit(view);
  }

  // Every kind of sentence describe gives for a program, with numbers as wide
  // as a long run's: the page keeps room for the tallest of them.
  function wordSamples(program) {
    const frame = 9999999;
    const pursuer = (headingBefore, heading) => ({ x: 0, y: 0, heading, headingBefore, alive: true });
    if (program === "tracking") {
      return [
        { aiOn: false, bearing: 360, pursuers: [pursuer(359, 359)] },
        { aiOn: true, bearing: 360, pursuers: [pursuer(356, 359)] },
        { aiOn: true, bearing: 100, pursuers: [pursuer(103, 100)] },
        { aiOn: true, bearing: 100, pursuers: [pursuer(100, 100)] },
        { aiOn: true, bearing: 358, pursuers: [pursuer(359, 359)] },
        { aiOn: true, bearing: 359, pursuers: [pursuer(357, 357)] },
      ].map((view) => describe({ ...view, frame, program }));
    }
    const chasers = Array.from({ length: 20 }, () => pursuer(0, 0));
    return [true, false].map((aiOn) =>
      describe({ frame, program, aiOn, chasersLeft: 20, shotsInFlight: 88, pursuers: chasers }),
    );
  }

  const plotFrames = 640;  // one pixel each, across the plot
  const series = {
    tracking: [
      { name: "pursuer's heading", colour: "#3b9bff" },
      { name: "bearing to the main object", colour: "#ff5a4a" },
    ],
    pursuit: [
      { name: "chasers left", colour: "#3b9bff" },
      { name: "shots in flight", colour: "#e0e000" },
    ],
  };

  function legend(program) {
    const shown = [...series[program]];
    if (program === "tracking") {
      shown.push({ name: "heading \u2212 bearing (the dead band shaded)", colour: "#e0e0e0" });
    }
    return shown.map((s) => `<span style="background:${s.colour}"></span>${s.name}`).join(" ");
  }

  // One series in a band of the plot, one pixel per frame; a jump of more than half the range (a heading wrapping
  // past 0) breaks the line instead of crossing the band.
  function drawSeries(context, points, first, valueOf, band, colour) {
    context.strokeStyle = colour;
    context.beginPath();
    let previous = null;
    for (const point of points) {
      const value = Math.max(band.low, Math.min(band.high, valueOf(point)));
      const x = point[0] - first + 0.5;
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

  function drawBand(context, band, w, labels) {
    context.strokeStyle = "#333";
    for (const fraction of [0, 0.25, 0.5, 0.75, 1]) {
      const y = Math.round(band.bottom - fraction * band.height) + 0.5;
      context.beginPath();
      context.moveTo(0, y);
      context.lineTo(w, y);
      context.stroke();
    }
    context.fillStyle = "#888";
    context.fillText(labels[0], 4, band.bottom - band.height + 12);
    context.fillText(labels[1], 4, band.bottom - 3);
  }

  function drawPlot(canvas, module, view) {
    const context = canvas.getContext("2d");
    const w = canvas.width;
    const h = canvas.height;
    context.clearRect(0, 0, w, h);
    context.lineWidth = 1;
    context.font = "12px system-ui, sans-serif";
    // From the left until the plot is full, then the newest frame at the right.
    const first = Math.max(1, view.frame - plotFrames + 1);
    const points = readHistory(module, first, view.frame);
    const [a, b] = series[view.program];
    if (view.program === "tracking") {
      const top = { low: 0, high: 360, bottom: 134, height: 128 };
      drawBand(context, top, w, ["360", "0"]);
      drawSeries(context, points, first, (p) => p[1], top, a.colour);
      drawSeries(context, points, first, (p) => p[2], top, b.colour);
      // Below, close up: how far the heading is clockwise of the bearing, with
      // the dead band of a turn step of 3 (0 to 2) shaded.
      const close = { low: -6, high: 6, bottom: h - 4, height: h - 152 };
      context.fillStyle = "rgba(255, 255, 255, 0.08)";
      const yOf = (v) => close.bottom - ((v - close.low) / (close.high - close.low)) * close.height;
      context.fillRect(0, yOf(2.5), w, yOf(-0.5) - yOf(2.5));
      drawBand(context, close, w, ["heading \u2212 bearing +6", "\u22126"]);
      drawSeries(context, points, first, (p) => turnBetween(p[2], p[1]), close, "#e0e0e0");
    } else {
      const band = { low: 0, high: 20, bottom: h - 4, height: h - 10 };
      drawBand(context, band, w, ["20", "0"]);
      drawSeries(context, points, first, (p) => p[1], band, a.colour);
      drawSeries(context, points, first, (p) => p[2], band, b.colour);
    }
    context.fillStyle = "#888";
    context.fillText(`frame ${view.frame}`, w - 90, 14);
  }

  // Each pursuer's line to its target, which is the bearing it steers by,
  // and its heading drawn long: the turn is the angle between the two.
  function drawRule(canvas, view) {
    const context = canvas.getContext("2d");
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.lineWidth = 1;
    for (const p of view.pursuers) {
      if (!p.alive) continue;
      context.strokeStyle = "rgba(255, 255, 255, 0.55)";
      context.setLineDash([4, 3]);
      context.beginPath();
      context.moveTo(p.x, p.y);
      context.lineTo(view.main.x, view.main.y);
      context.stroke();
      context.setLineDash([]);
      const radians = (p.heading * Math.PI) / 180;
      context.strokeStyle = "rgba(80, 255, 120, 0.9)";
      context.beginPath();
      context.moveTo(p.x, p.y);
      context.lineTo(p.x + 60 * Math.sin(radians), p.y - 60 * Math.cos(radians));
      context.stroke();
    }
  }

  // The keys of every frame run, as replay options: one hold per run of
  // frames with the same keys held.
  function keyScript(program, seed, changes, framesRun) {
    const lines = [`# key script saved from the browser page, ${framesRun} frames`];
    lines.push(program === "pursuit" ? `pursuit --seed ${seed}` : program);
    for (let i = 0; i < changes.length; ++i) {
      const [first, keys] = changes[i];
      const last = i + 1 < changes.length ? changes[i + 1][0] - 1 : framesRun;
      if (keys === 0 || first > framesRun || last < first) continue;
      const names = keyNames.filter((_, bit) => keys & (1 << bit));
      lines.push(`--hold ${first}-${last}:${names.join(",")}`);
    }
    return lines.join("\n") + "\n";
  }

  return { readView, readHistory, describe, wordSamples, legend, drawPlot, drawRule, keyScript };
})();
