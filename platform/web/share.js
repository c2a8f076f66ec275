// A run in the page's address, so that the address alone brings it back on
// any machine: the program, its seed, the page's settings, the experiment's
// values, the frame on screen and the keys of every frame up to it, or up
// to `last`, the run's last frame, where it goes on past the frame shown.
//
//   ?program=tracking&speed=0.5&rule=1&frame=120&keys=5.25-UL.15-U.3-2
//   ?program=tracking&frame=20&last=45&keys=5.25-UL.15-U.3-2
//
// `keys` runs from frame 1: each dot-separated part is a number of frames
// and, after a dash, the keys held in all of them (U Up, L Left, R Right,
// S Space, 1 and 2 the AI keys); a part without a dash holds none. Frames
// after the last part, up to `frame`, hold no keys.
import { programFacts } from "./program_facts.js";
import { programs } from "./programs.js";

// The address's letter for each key of the key record, Esc aside: a shared
// run is one that goes on. In this order the letters are written.
const letters = [
  ["Up", "U"],
  ["Left", "L"],
  ["Right", "R"],
  ["Space", "S"],
  ["1", "1"],
  ["2", "2"],
].map(([name, letter]) => [programs.keyBit(name), letter]);
const escBit = programs.keyBit("Esc");
// The last frame a run reaches, as the module records runs.
const largestFrame = programFacts.mostFrames;
// Past this, browsers and the places addresses are pasted into begin to cut
// them short.
const longestAddress = 8000;

// Faster than real time down to a 32nd of it; 0.1 is kept for the links made
// when it was the slowest.
const speeds = ["8", "4", "2", "1", "0.5", "0.25", "0.125", "0.1", "0.0625", "0.03125"];
const zooms = ["1", "2", "fit"];
// The experiment's range the page offers, within a program's own bounds
// (offeredExperiments): enough for any lesson, few enough to choose from.
const offered = { turnStep: { lowest: 1, highest: 10 }, pursuerSpeed: { lowest: 1, highest: 6 } };

function offeredExperiments(program) {
  const { least, most } = program.experiments;
  return {
    turnStep: {
      lowest: Math.max(offered.turnStep.lowest, least.turnStep),
      highest: Math.min(offered.turnStep.highest, most.turnStep),
    },
    pursuerSpeed: {
      lowest: Math.max(offered.pursuerSpeed.lowest, least.speedHalves / 2),
      highest: Math.min(offered.pursuerSpeed.highest, most.speedHalves / 2),
    },
  };
}

// A program's own values, as the page's controls show them; null for a
// program that takes no experiment.
function ownExperiment(program) {
  const own = program?.experiments?.own;
  return own ? { turnStep: own.turnStep, pursuerSpeed: own.speedHalves / 2 } : null;
}

function quoted(text) {
  const shown = text.length > 40 ? `${text.slice(0, 40)}\u2026` : text;
  return `\u201c${shown}\u201d`;
}

function lettersOf(keys) {
  return letters.filter(([bit]) => keys & bit).map(([, letter]) => letter).join("");
}

// [frame, keys] changes (each the keys held from that frame on) as the
// compact form, for frames 1 to `frames`.
function encodeKeys(changes, frames) {
  const parts = [];
  let from = 1;
  let held = 0;
  const close = (until) => {
    if (until < from) return;
    const count = until - from + 1;
    parts.push(held === 0 ? String(count) : `${count}-${lettersOf(held)}`);
    from = until + 1;
  };
  for (const [frame, keys] of changes) {
    if (frame > frames) break;
    const next = keys & ~escBit;
    if (next === held) continue;
    close(frame - 1);
    held = next;
  }
  if (held !== 0) close(frames);
  return parts.join(".");
}

// The compact form back as changes; null with a sentence in `problems`
// when it is not one, or covers more frames than `frames`.
function decodeKeys(text, frames, problems) {
  const changes = [];
  let from = 1;
  let held = 0;
  for (const part of text === "" ? [] : text.split(".")) {
    const match = /^([1-9][0-9]{0,9})(?:-([ULRS12]{1,6}))?$/.exec(part);
    const keys = match ? letters.reduce((k, [bit, l]) => (match[2]?.includes(l) ? k | bit : k), 0) : 0;
    if (!match || (match[2] !== undefined && lettersOf(keys).length !== match[2].length)) {
      problems.push(
        `The keys ${quoted(text)} are not frames and keys held such as 5.25-UL.15-U; ` +
          `${quoted(part)} is not one part of them.`,
      );
      return null;
    }
    if (keys !== held) {
      changes.push([from, keys]);
      held = keys;
    }
    from += Number(match[1]);
    if (from - 1 > frames) {
      problems.push(`The keys ${quoted(text)} cover more frames than the frame ${frames} they lead to.`);
      return null;
    }
  }
  if (held !== 0 && from <= frames) changes.push([from, 0]);
  return changes;
}

function wholeNumber(text, smallest, largest) {
  if (!/^[0-9]{1,12}$/.test(text)) return null;
  const value = Number(text);
  return value >= smallest && value <= largest ? value : null;
}

// Whole numbers or halves, written as they are shown: 2, 2.5.
function halves(text, smallest, largest) {
  if (!/^[0-9]{1,3}(\.5)?$/.test(text)) return null;
  const value = Number(text);
  return value >= smallest && value <= largest ? value : null;
}

// The values this file adds to the address: { speed, zoom, rule, frame,
// changes, turnStep, pursuerSpeed } (null where absent or refused) and
// one plain sentence in `problems` for each value refused, whose name is
// in `refused`.
function read(search, programName) {
  const program = programs.byName(programName);
  const own = ownExperiment(program);
  const ranges = own !== null ? offeredExperiments(program) : null;
  const address = new URLSearchParams(search);
  const problems = [];
  const refused = [];
  const refuse = (name, sentence) => {
    problems.push(sentence);
    if (!refused.includes(name)) refused.push(name);
  };
  const one = (name) => {
    const values = address.getAll(name);
    if (values.length > 1) {
      refuse(name, `The address gives ${name} ${values.length} times; give it once.`);
      return null;
    }
    return values.length === 1 ? values[0] : null;
  };
  const out = {
    speed: null, zoom: null, rule: null, frame: null, last: null, changes: null,
    turnStep: null, pursuerSpeed: null, experiments: [],
  };

  const speed = one("speed");
  if (speed !== null) {
    if (speeds.includes(speed)) out.speed = speed;
    else refuse("speed", `The speed ${quoted(speed)} is not one the page offers: ${speeds.slice(0, -1).join(", ")} or ${speeds.at(-1)}.`);
  }
  const zoom = one("zoom");
  if (zoom !== null) {
    if (zooms.includes(zoom)) out.zoom = zoom;
    else refuse("zoom", `The zoom ${quoted(zoom)} is not one the page offers: 1, 2 or fit.`);
  }
  const rule = one("rule");
  if (rule !== null) {
    if (rule === "1" || rule === "0") out.rule = rule === "1";
    else refuse("rule", `The rule ${quoted(rule)} is neither 1 (shown) nor 0 (not shown).`);
  }
  const frame = one("frame");
  if (frame !== null) {
    out.frame = wholeNumber(frame, 0, largestFrame);
    if (out.frame === null) {
      refuse("frame", `The frame ${quoted(frame)} is not a whole number from 0 to ${largestFrame}.`);
    }
  }
  const last = one("last");
  if (last !== null) {
    out.last = out.frame === null ? null : wholeNumber(last, out.frame, largestFrame);
    if (frame === null) {
      refuse("last", `The last frame ${quoted(last)} needs the frame shown (frame=N).`);
    } else if (out.frame !== null && out.last === null) {
      refuse("last", `The last frame ${quoted(last)} is not a whole number from the frame ${out.frame} to ${largestFrame}.`);
      out.frame = null;
    }
  }
  // The frames the address's record covers.
  const covered = out.last ?? out.frame;
  const keys = one("keys");
  if (keys !== null) {
    if (out.frame === null) {
      if (frame === null) refuse("keys", `The keys ${quoted(keys)} need the frame they lead to (frame=N).`);
    } else {
      out.changes = decodeKeys(keys, covered, problems);
      if (out.changes === null) {
        out.frame = null;
        refused.push("keys");
      }
    }
  }
  // turn-step=6 or 6_40-3: the value the run starts with, then from frame
  // 40 on 3; pursuer-speed the same in pixels (2, 2.5).
  const lists = {};
  for (const [name, key, range, parse, what] of [
    ["turn-step", "turnStep", ranges?.turnStep, wholeNumber, "a whole number of degrees"],
    ["pursuer-speed", "pursuerSpeed", ranges?.pursuerSpeed, halves, "a number of pixels in halves"],
  ]) {
    const text = one(name);
    if (text === null) continue;
    if (own === null) {
      // Said, but not refused: nothing of the run depends on it.
      const takers = programs.namesOf((p) => p.experiments !== null);
      problems.push(`Only ${takers} takes an experiment: the ${name} ${quoted(text)} is not used.`);
      continue;
    }
    const parts = text.split("_");
    const list = [];
    let previous = 0;
    for (let i = 0; i < parts.length; ++i) {
      const match = i === 0 ? [null, "0", parts[0]] : /^([1-9][0-9]{0,9})-(.+)$/.exec(parts[i]);
      const frameOf = match ? Number(match[1]) : NaN;
      const value = match ? parse(match[2], range.lowest, range.highest) : null;
      if (value === null || !(i === 0 || (frameOf > previous && (covered === null || frameOf <= covered)))) {
        refuse(
          name,
          `The ${name.replace("-", " ")} ${quoted(text)} is not ${what} from ${range.lowest} to ` +
            `${range.highest}, each later one after an underscore with the frame it starts from (6_40-3).`,
        );
        list.length = 0;
        break;
      }
      list.push([frameOf, value]);
      previous = frameOf;
    }
    if (list.length > 0) {
      out[key] = list[0][1];
      lists[key] = list.slice(1);
    }
  }
  // As the page records them: [frame, turn step, speed in halves], each
  // pair from its frame on.
  out.experiments = [];
  const frames = [...new Set([...(lists.turnStep ?? []), ...(lists.pursuerSpeed ?? [])].map(([f]) => f))];
  let turn = out.turnStep ?? own?.turnStep;
  let pixels = out.pursuerSpeed ?? own?.pursuerSpeed;
  for (const f of frames.sort((a, b) => a - b)) {
    turn = (lists.turnStep ?? []).find(([g]) => g === f)?.[1] ?? turn;
    pixels = (lists.pursuerSpeed ?? []).find(([g]) => g === f)?.[1] ?? pixels;
    out.experiments.push([f, turn, pixels * 2]);
  }
  return { ...out, problems, refused };
}

// The address of a run: { program, seed, speed, zoom, rule, turnStep,
// pursuerSpeed (the values it starts with), experiments, frame, last (the
// run's last frame, when past the one shown), changes }. Values that are the page's or the
// program's own are left out, so that a plain run keeps a plain address.
function addressOf(run) {
  const program = programs.byName(run.program);
  const own = ownExperiment(program);
  const address = new URLSearchParams();
  const end = Math.max(run.frame, run.last ?? 0);
  address.set("program", run.program);
  if (program.takesSeed) address.set("seed", String(run.seed));
  if (run.speed !== "1") address.set("speed", run.speed);
  if (run.zoom !== "1") address.set("zoom", run.zoom);
  if (run.rule) address.set("rule", "1");
  if (own !== null) {
    const shown = (run.experiments ?? []).filter(([f]) => f <= end);
    for (const [name, start, ownValue, index, scale] of [
      ["turn-step", run.turnStep, own.turnStep, 1, 1],
      ["pursuer-speed", run.pursuerSpeed, own.pursuerSpeed, 2, 0.5],
    ]) {
      const parts = [String(start)];
      let last = start;
      for (const change of shown) {
        const value = change[index] * scale;
        if (value !== last) parts.push(`${change[0]}-${value}`);
        last = value;
      }
      if (parts.length > 1 || start !== ownValue) address.set(name, parts.join("_"));
    }
  }
  if (end > 0) {
    address.set("frame", String(run.frame));
    if (end > run.frame) address.set("last", String(end));
    const keys = encodeKeys(run.changes, end);
    if (keys !== "") address.set("keys", keys);
  }
  return `?${address.toString()}`;
}

// Whether a whole address fits; the sentence that refuses it when not.
function tooLong(href) {
  if (href.length <= longestAddress) return null;
  return (
    `The address of this run would be ${href.length} characters long, more than the ` +
    `${longestAddress} a browser keeps safely, so the page does not make it: ` +
    "save the key script instead, which replays the same run."
  );
}

export const share = { read, addressOf, tooLong, encodeKeys, decodeKeys, ownExperiment, offeredExperiments };
