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

  const plotFrames = 600;
  const series = {
    tracking: [
      { name: "pursuer's heading", colour: "#3b9bff", top: 360 },
      { name: "bearing to the main object", colour: "#ff5a4a", top: 360 },
    ],
    pursuit: [
      { name: "chasers left", colour: "#3b9bff", top: 20 },
      { name: "shots in flight", colour: "#e0e000", top: 20 },
    ],
  };

  function legend(program) {
    return series[program]
      .map((s) => `<span style="background:${s.colour}"></span>${s.name}`)
      .join(" ");
  }

  // One pixel per frame, the newest frame at the right.
  function drawPlot(canvas, module, view) {
    const context = canvas.getContext("2d");
    const w = canvas.width;
    const h = canvas.height;
    context.clearRect(0, 0, w, h);
    context.strokeStyle = "#333";
    context.lineWidth = 1;
    for (const fraction of [0.25, 0.5, 0.75]) {
      context.beginPath();
      context.moveTo(0, Math.round(fraction * h) + 0.5);
      context.lineTo(w, Math.round(fraction * h) + 0.5);
      context.stroke();
    }
    const points = readHistory(module, Math.max(1, view.frame - plotFrames + 1), view.frame);
    const left = w - plotFrames;
    series[view.program].forEach((s, index) => {
      context.strokeStyle = s.colour;
      context.beginPath();
      let previous = null;
      for (const point of points) {
        const x = left + (point[0] - (view.frame - plotFrames + 1)) + 0.5;
        const y = h - 4 - (point[index + 1] / s.top) * (h - 8);
        // A heading that wraps past 0 is a jump of the plot, not a line across it.
        if (previous === null || Math.abs(point[index + 1] - previous) > s.top / 2) {
          context.moveTo(x, y);
        } else {
          context.lineTo(x, y);
        }
        previous = point[index + 1];
      }
      context.stroke();
    });
    context.fillStyle = "#888";
    context.font = "12px system-ui, sans-serif";
    context.fillText(String(series[view.program][0].top), 4, 14);
    context.fillText("0", 4, h - 6);
    context.fillText(`frame ${view.frame}`, w - 80, 14);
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

  return { readView, readHistory, describe, legend, drawPlot, drawRule, keyScript };
})();
