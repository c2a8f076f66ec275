// The module that runs the programs, as the page's other modules see it: a
// run started from a seed, stepped one frame at a time with the keyboard's
// sample, taken to any frame it recorded, and what it shows and recorded.
// Only this module calls the module's exports or reads its memory.
import { programFacts } from "./program_facts.js";
import createSteering from "./steering.js";

const layout = programFacts.view;

// The programs' module, loaded once; `canvas` shows the frames.
export async function loadRun(canvas, program) {
  const module = await createSteering();
  const context = canvas.getContext("2d", { alpha: false });
  let picture = null;
  const handed = () => module._steering_handed() / 4;

  // The view after the frame shown, by the names the build wrote.
  function view() {
    const start = module._steering_view() / 8;
    const v = module.HEAPF64.subarray(start, start + layout.size);
    const f = layout.fields;
    const p = layout.pursuerFields;
    const pursuers = [];
    for (let i = 0; i < v[f.pursuerCount]; ++i) {
      const at = layout.pursuers + layout.perPursuer * i;
      pursuers.push({
        x: v[at + p.x],
        y: v[at + p.y],
        heading: v[at + p.heading],
        headingBefore: v[at + p.headingBefore],
        alive: v[at + p.alive] === 1,
        bearing: v[at + p.bearing],
      });
    }
    return {
      frame: v[f.frame],
      program: program.name,
      aiOn: v[f.aiOn] === 1,
      main: { x: v[f.mainX], y: v[f.mainY], heading: v[f.mainHeading] },
      // Null for a program that reports none (it steers each chaser by its own).
      bearing: v[f.hasBearing] === 1 ? v[f.bearing] : null,
      chasersLeft: v[f.chasersLeft],
      shotsInFlight: v[f.shotsInFlight],
      turnStep: v[f.turnStep],
      speedHalves: v[f.speedHalves],
      pursuers,
    };
  }

  return {
    // A new run: the seed where the program takes one, and the experiment's
    // values it starts with (null: the program's own).
    start(seed, experiment = null) {
      module._steering_start(program.number, seed ?? -1, experiment?.turnStep ?? -1, experiment?.speedHalves ?? -1);
    },
    // One frame with the keyboard's sample (four words of held scan codes);
    // the frame reached, the same one when none ran.
    step: (sample) => module._steering_frame(sample[0], sample[1], sample[2], sample[3]),
    // The frame the run stands at.
    frame: () => module._steering_current_frame(),
    // Esc after the frame shown: true when the run ended with it.
    end: () => module._steering_end() === 1,
    ended: () => module._steering_ended() === 1,
    seek: (frame) => module._steering_seek(frame),
    lastFrame: () => module._steering_last_frame(),
    // The frame's page onto the canvas: converted in the module where it
    // changed, and handed over as it lies in the module's memory.
    present() {
      const pixels = module._steering_present();
      if (picture === null) {
        // The memory never grows, so this view of it stays good.
        const bytes = new Uint8ClampedArray(module.HEAPU8.buffer, pixels, canvas.width * canvas.height * 4);
        picture = new ImageData(bytes, canvas.width, canvas.height);
      }
      context.putImageData(picture, 0, 0);
    },
    // The frame's page as 0xAARRGGBB words, valid until the next frame runs.
    page() {
      const start = module._steering_page() / 4;
      return new Uint32Array(module.HEAPU8.buffer, start * 4, canvas.width * canvas.height);
    },
    view,
    // The texts the program drew on the frame shown, as it drew them
    // (drawn_texts.cpp's layout): [{ text, x, y }...].
    texts() {
      const textSize = 76;
      const data = new DataView(module.HEAPU8.buffer, module._steering_drawn_texts(module._steering_current_frame()));
      const texts = [];
      for (let i = 0, count = data.getInt32(0, true); i < count; ++i) {
        const at = 4 + i * textSize;
        const length = data.getInt32(at + 8, true);
        // Code page 437 and Latin-1 agree on the printable ASCII the programs draw.
        const text = String.fromCharCode(...new Uint8Array(data.buffer, data.byteOffset + at + 12, length));
        texts.push({ text, x: data.getFloat32(at, true), y: data.getFloat32(at + 4, true) });
      }
      return texts;
    },
    // The plotted values of frames first..last that the run holds (at most
    // the last historyFrames): [frame, a, b] each.
    history(first, last) {
      const size = layout.historyFrames;
      const slot = layout.historySlot;
      const start = module._steering_history() / 8;
      const h = module.HEAPF64.subarray(start, start + slot * size);
      const out = [];
      for (let f = Math.max(first, last - size + 1); f <= last; ++f) {
        const at = slot * (f % size);
        if (h[at] === f) out.push([f, h[at + 1], h[at + 2]]);
      }
      return out;
    },
    fillHistory: (frames) => module._steering_fill_history(frames),
    bearingByRule: (fromX, fromY, toX, toY) => module._steering_bearing_rule(fromX, fromY, toX, toY),
    setExperiment: (turnStep, speedHalves) => module._steering_set_experiment(turnStep, speedHalves) === 1,
    // A record made elsewhere (an address) in place of the run's own, from
    // the start, up to frame `lastFrame`: [frame, keys] changes and [frame,
    // turn step, speed halves] experiment changes. Seeks then run its frames.
    // False when the module refuses it.
    // The frames dropped by the last going on from an earlier frame, back.
    restoreTail: () => module._steering_restore_tail() === 1,
    load(changes, experiments, lastFrame) {
      if (changes.length > programFacts.mostKeyChanges || experiments.length > programFacts.mostKeyChanges) {
        return false;
      }
      const room = module.HEAP32.subarray(handed(), handed() + 2 * changes.length + 3 * experiments.length);
      changes.forEach(([frame, keys], i) => room.set([frame, keys], 2 * i));
      experiments.forEach((change, i) => room.set(change, 2 * changes.length + 3 * i));
      return module._steering_load(changes.length, experiments.length, lastFrame) === 1;
    },
    // What the run recorded: { keys: [[frame, keys]...], experiments: [[frame, turn step, speed halves]...] }.
    recorded() {
      const pairs = module._steering_recorded_keys();
      const triples = module._steering_recorded_experiments();
      const room = module.HEAP32.subarray(handed(), handed() + 2 * pairs + 3 * triples);
      const keys = [];
      for (let i = 0; i < pairs; ++i) keys.push([room[2 * i], room[2 * i + 1]]);
      const experiments = [];
      for (let i = 0; i < triples; ++i) experiments.push([...room.subarray(2 * pairs + 3 * i, 2 * pairs + 3 * i + 3)]);
      return { keys, experiments };
    },
  };
}
