// What the page draws beside the program's canvas: the state read from the
// running module, the rule's words, the plot and the rule's overlay.
"use strict";
const SteeringViews = (function () {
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
      program: SteeringPrograms.byNumber(v[1]).name,
      aiOn: v[2] === 1,
      main: { x: v[3], y: v[4], heading: v[5] },
      bearing: v[10] === 1 ? v[6] : null,
      chasersLeft: v[7],
      shotsInFlight: v[8],
      pursuers,
    };
  }

  // The texts the program drew on the page the canvas shows, where it drew
  // them (drawn_texts.cpp's layout), each with its box in page pixels: 8 by
  // 8 a character from its rounded position.
  function readTexts(module) {
    const data = new DataView(module.HEAPU8.buffer, module._steering_drawn_texts());
    const texts = [];
    const textSize = 76;
    for (let i = 0, count = data.getInt32(0, true); i < count; ++i) {
      const at = 4 + i * textSize;
      const x = data.getFloat32(at, true);
      const y = data.getFloat32(at + 4, true);
      const length = data.getInt32(at + 8, true);
      const bytes = new Uint8Array(data.buffer, data.byteOffset + at + 12, length);
      // Code page 437 and Latin-1 agree on the printable ASCII the programs draw.
      const text = String.fromCharCode(...bytes);
      const [left, top] = [Math.sign(x) * Math.round(Math.abs(x)), Math.sign(y) * Math.round(Math.abs(y))];
      texts.push({ text, box: [left, top, 8 * length, 8] });
    }
    return texts;
  }

  // A read-out is a label ending in a colon and a number after it, as the
  // programs build theirs; the other texts on the screen (a compass's
  // figures, key help) name parts of the picture and mean nothing alone.
  const readoutForm = /^(.*:)\s*(-?\d+)$/;
  function showReadouts(list, texts) {
    const items = [];
    for (const { text } of texts) {
      const match = readoutForm.exec(text);
      if (match === null) continue;
      const item = document.createElement("li");
      const value = document.createElement("span");
      value.className = "value";
      value.textContent = match[2];
      item.append(`${match[1]} `, value);
      items.push(item);
    }
    list.replaceChildren(...items);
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

  const turnBetween = SteeringPrograms.turnBetween;

  // The rule's work in this frame, in the program's own words.
  function describe(view) {
    return SteeringPrograms.byName(view.program).describe(view);
  }

  // The rule's two lines keep their colours everywhere the page shows them:
  // overlay, plot, legend and words.
  const headingColour = "#3b9bff";
  const bearingColour = "#ffb020";
  const differenceColour = "#e0e0e0";

  // The band's labels sit in a gutter of their own at the left, where no
  // series is drawn; each frame is one pixel across the rest.
  const gutter = 44;
  const plotFrames = 640 - gutter;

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
    const [a, b] = SteeringPrograms.byName(view.program).series;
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
      const step = module._steering_turn_step ? module._steering_turn_step() || 3 : 3;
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
  // before it, or null where every one would.
  // `own` is the label's chaser and `others` all of them. A label whose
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

  // The words, with the heading and the bearing in their colours. Built as
  // nodes, never as markup.
  function showWords(element, text) {
    const parts = text.split(/(the pursuer's heading is \d+|the bearing to the main object \d+)/);
    element.replaceChildren(
      ...parts.map((part) => {
        if (/^the pursuer's heading is/.test(part) || /^the bearing to/.test(part)) {
          const span = document.createElement("span");
          span.style.color = part.startsWith("the pursuer") ? headingColour : bearingColour;
          span.textContent = part;
          return span;
        }
        return document.createTextNode(part);
      }),
    );
  }

  // The keys of every frame run, as replay options: one hold per run of
  // frames with the same keys held.
  // Tracking's experiment, when there is one, as replay's --turn-step and
  // --speed: the values the run starts with, then each change from its frame.
  function keyScript(program, seed, changes, framesRun, experiment = null) {
    const lines = [`# key script saved from the browser page, ${framesRun} frames`];
    lines.push(program.takesSeed ? `${program.name} --seed ${seed}` : program.name);
    if (experiment !== null) {
      const own = program.experiments.own;
      let [turn, halves] = [experiment.turnStep, experiment.pursuerSpeed * 2];
      if (turn !== own.turnStep) lines.push(`--turn-step ${turn}`);
      if (halves !== own.speedHalves) lines.push(`--speed ${halves / 2}`);
      for (const [frame, t, sh] of experiment.experiments) {
        if (frame > framesRun) break;
        const options = [];
        if (t !== turn) options.push(`--turn-step ${frame}:${t}`);
        if (sh !== halves) options.push(`--speed ${frame}:${sh / 2}`);
        if (options.length > 0) lines.push(options.join(" "));
        [turn, halves] = [t, sh];
      }
    }
    for (let i = 0; i < changes.length; ++i) {
      const [first, keys] = changes[i];
      const last = i + 1 < changes.length ? changes[i + 1][0] - 1 : framesRun;
      if (keys === 0 || first > framesRun || last < first) continue;
      const names = SteeringPrograms.keys.filter((key) => keys & key.bit).map((key) => key.name);
      lines.push(`--hold ${first}-${last}:${names.join(",")}`);
    }
    return lines.join("\n") + "\n";
  }

  return {
    readView, readTexts, showReadouts, readHistory, describe, showWords, wordSamples, legend, drawPlot, drawRule, showChaserValues, labelledSentence,
    keyScript,
  };
})();
