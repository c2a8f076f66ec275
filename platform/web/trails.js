// Trails: where every mover was over its last 120 frames, drawn as a line
// that fades into the past on its own layer over the canvas. The positions
// are the program's own, read from its state after each frame that runs;
// after a seek or a step back they are read again from the recorded frames
// before the one shown, so a trail is the same however the run got there.
export const trailFrames = 120;

// A segment longer than this is a mover put somewhere new (a chaser that
// came back), not one that moved there: it is left out.
const longestStep = 64;
const mainColour = "#ff6a5c";
const pursuerColour = "#5fb4ff";

// `frames`: how many frames each trail holds.
function create(frames = trailFrames) {
  // Per frame, in a ring by frame number: the frame, then x, y and alive of
  // the main object and each pursuer.
  let movers = 0;
  let ring = null;
  let newest = -1; // the frame the trails end at; -1: none read
  let stale = true; // the frames before the newest are to be read again

  function slot(frame) {
    return (frame % frames) * (1 + 3 * movers);
  }

  // The positions after frame `frame`, from the view of it (run.js).
  function put(frame, view) {
    if (ring === null || movers !== 1 + view.pursuers.length) {
      movers = 1 + view.pursuers.length;
      ring = new Float64Array(frames * (1 + 3 * movers));
    }
    const at = slot(frame);
    ring[at] = frame;
    ring.set([view.main.x, view.main.y, 1], at + 1);
    view.pursuers.forEach((p, i) => ring.set([p.x, p.y, p.alive ? 1 : 0], at + 4 + 3 * i));
  }

  const holds = (frame) => ring !== null && frame >= 0 && ring[slot(frame)] === frame;

  return {
    // The frame shown is now `frame`: read on from the one before it, or
    // else everything is to be read again (rebuild).
    shown(frame, view) {
      if (frame === newest) return;
      if (frame === newest + 1 && !stale) {
        put(frame, view);
        newest = frame;
        return;
      }
      newest = frame;
      stale = true;
    },
    // Whether rebuild() is needed before the trails can be drawn.
    stale: () => stale,
    // Reads the frames up to `frame`, the one shown, again: `viewAt(f)`
    // gives the view after frame f, and leaves the run there; the run ends
    // at `frame` again.
    rebuild(viewAt, frame) {
      newest = frame;
      const first = Math.max(0, newest - frames + 1);
      for (let frame = first; frame <= newest; ++frame) put(frame, viewAt(frame));
      stale = false;
    },
    // Forgets every frame: a new run, or the trails switched on.
    clear() {
      newest = -1;
      stale = true;
    },
    // The trail of each mover alive at the newest frame, oldest point
    // first: { main, points: [[x, y]...] }. Only frames that are held
    // count; a dead mover's frames are no part of its trail.
    paths() {
      if (stale || !holds(newest)) return [];
      const paths = [];
      for (let m = 0; m < movers; ++m) {
        if (ring[slot(newest) + 3 + 3 * m] !== 1) continue;
        const points = [];
        for (let frame = Math.max(0, newest - frames + 1); frame <= newest; ++frame) {
          if (!holds(frame)) continue;
          const at = slot(frame) + 1 + 3 * m;
          if (ring[at + 2] === 1) points.push([ring[at], ring[at + 1]]);
        }
        paths.push({ main: m === 0, points });
      }
      return paths;
    },
  };
}

// The paths onto `canvas` (the layer over the screen, `scale` of its pixels
// to a page pixel): each segment fainter the older it is.
function draw(canvas, paths, scale = 1) {
  const context = canvas.getContext("2d");
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.clearRect(0, 0, canvas.width, canvas.height);
  context.setTransform(scale, 0, 0, scale, 0, 0);
  context.lineWidth = 1.5;
  context.lineCap = "round";
  for (const { main, points } of paths) {
    context.strokeStyle = main ? mainColour : pursuerColour;
    for (let i = 1; i < points.length; ++i) {
      const [x0, y0] = points[i - 1];
      const [x1, y1] = points[i];
      if (Math.hypot(x1 - x0, y1 - y0) > longestStep) continue;
      context.globalAlpha = 0.15 + (0.85 * i) / points.length;
      context.beginPath();
      context.moveTo(x0 + 0.5, y0 + 0.5);
      context.lineTo(x1 + 0.5, y1 + 0.5);
      context.stroke();
    }
  }
  context.globalAlpha = 1;
}

export const trails = { create, draw };
