// The run's keys and experiment as a key script that replay runs again.
import { programs } from "./programs.js";

// The keys of every frame run, as replay options: one hold per run of
// frames with the same keys held.
// Tracking's experiment, when there is one, as replay's --turn-step and
// --speed: the values the run starts with, then each change from its frame.
// `notes`: comment lines to end it with (replay skips them).
function write(program, seed, changes, framesRun, experiment = null, notes = []) {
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
    const names = programs.keys.filter((key) => keys & key.bit).map((key) => key.name);
    lines.push(`--hold ${first}-${last}:${names.join(",")}`);
  }
  lines.push(...notes);
  return lines.join("\n") + "\n";
}

export const keyScript = { write };
