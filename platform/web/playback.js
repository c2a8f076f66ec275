// Playback: the page's frame loop over a run. One animation-frame callback
// runs one program frame per 1/60 s of page time (fewer in slow motion,
// several faster than real time), whatever the display's rate, each with the
// keyboard's sample taken once, right before it; Pause, Step, Back, Speed,
// holding Step or Back, the timeline's seeks, the run-up to a frame an
// address names and the pictures of an animation are all plain page code
// over that call. Nothing here blocks for long: a run-up
// and an animation go in slices, and a newer seek replaces one still going.
const framePeriodMs = 1000 / 60;
// An animation frame that comes this early for a frame still counts: the
// display's own ticks jitter by a little.
const earlyMs = 1.5;
// The most a slice of a long job takes, so that the page answers within 50 ms.
const sliceMs = 10;
// A job longer than this says how far it is.
const progressAfterMs = 200;
// Holding Step or Back repeats once it is held this long, so that a click or
// a tap is one frame.
const holdDelayMs = 300;
// The speeds the page runs at, as parts of real time: faster than 1, whole
// frames per 1/60 s.
export const slowest = 1 / 32;
export const fastest = 8;
// The frames before a seek's that the plot shows (its width, less its gutter).
const historyShown = 600;

// `run` (run.js), `keyboard` (keyboard.js) and what the page is told:
//   shown(frame)        the canvas shows this frame, and the run holds it
//   paused(frame)       held at this frame (by Pause, Step, a seek, a pause
//                       frame, the end of a run-up)
//   running()           frames run again
//   ended(frame)        Esc ended the run after this frame
//   dropped(from, last) the run goes on from frame `from`: the frames
//                       recorded after it, up to `last`, are about to go
//   working(text)       a job longer than a moment, and how far it is; null
//                       when it is over
//   tick(now)           once per animation frame, after the frame's work
export function createPlayback(run, keyboard, tell) {
  const state = {
    running: false, // a run has started and not ended
    paused: false,
    speed: 1,
    pauseAt: null,
    nextDue: null,
    job: null,
    // The last frame run since the run started or took a record: frames up
    // to it have checkpoints, and a seek among them is quick; one past it
    // runs there in slices.
    reached: 0,
    historyDue: false,
    // Step or Back held: +1 or -1 and when it moves next; null when neither.
    holding: null,
    // No frame has run since the start: the first has nothing sampled before it.
    fresh: true,
  };
  const frames = { run: 0 };

  function shown(frame) {
    frames.run = frame;
    tell.shown(frame);
  }

  function holdAt(frame) {
    state.paused = true;
    tell.paused(frame);
  }

  // Before the run goes on from the frame it shows, which drops what was
  // recorded after it.
  function goingOn() {
    if (frames.run < run.lastFrame()) tell.dropped(frames.run, run.lastFrame());
  }

  function end() {
    state.job = null;
    tell.working(null);
    goingOn();
    run.end();
    state.running = false;
    tell.ended(frames.run);
  }

  // The one place a frame's sample is taken: it answers the Esc poll that
  // follows the last frame, and is the next frame's input.
  function runFrame() {
    const sample = keyboard.take();
    if (state.fresh) {
      // Before a run's first frame nothing has been sampled: it runs with
      // no keys, as on the desktop. (After a seek back to frame 0 the
      // sample is the keyboard's, as after any frame's wait.)
      state.fresh = false;
      sample.fill(0);
    } else if (keyboard.isEscape(sample)) {
      end();
      return;
    }
    // From a frame the run was moved back to, what was recorded after it is
    // dropped: the run goes on from here.
    goingOn();
    const frame = run.step(sample);
    state.reached = frame;
    shown(frame);
    if (state.pauseAt !== null && frame >= state.pauseAt) {
      state.pauseAt = null;
      holdAt(frame);
    }
  }

  // A seek's or a run-up's slice: true when it is done.
  function seekSlice(job, now) {
    if (job.target <= state.reached) {
      run.seek(job.target);
      return true;
    }
    if (run.frame() < state.reached) run.seek(state.reached);
    const started = performance.now();
    // As many frames as fit in the slice: a short round first, then rounds
    // sized by what the frames so far cost.
    let round = 32;
    for (let spent = 0; run.frame() < job.target && spent < sliceMs; spent = performance.now() - started) {
      const before = run.frame();
      const roundStarted = performance.now();
      run.seek(Math.min(job.target, before + round));
      const ran = run.frame() - before;
      if (ran <= 0) break;
      state.reached = Math.max(state.reached, run.frame());
      const perFrame = Math.max(0.0005, (performance.now() - roundStarted) / ran);
      round = Math.max(1, Math.floor((sliceMs - (performance.now() - started)) / perFrame));
    }
    if (run.frame() >= job.target || run.ended()) return true;
    if (now - job.since > progressAfterMs) {
      tell.working(`Running to frame ${job.target.toLocaleString("en")}\u2026 (frame ${run.frame().toLocaleString("en")})`);
    }
    return false;
  }

  function finishSeek() {
    state.job = null;
    // The frame after a seek's is given the keyboard's sample.
    state.fresh = false;
    tell.working(null);
    run.present();
    shown(run.frame());
    state.historyDue = true;
    if (run.ended()) {
      state.running = false;
      tell.ended(run.frame());
    } else {
      holdAt(run.frame());
    }
  }

  // The frames that run in one 1/60 s of page time, and how often that is.
  const framesPerTurn = () => (state.speed > 1 ? Math.round(state.speed) : 1);
  const turnPeriod = () => framePeriodMs / Math.min(state.speed, 1);

  // Frames of a run going on: each the program's own, and the last one shown.
  function runFrames(count) {
    for (let i = 0; i < count && state.running && !state.paused; ++i) runFrame();
    if (state.running) run.present();
  }

  // `count` frames on from a held one: the recorded ones (an address's too)
  // replayed where the run has them, so that stepping after a step
  // back loses nothing; new ones, with the keys held, past them.
  function stepOn(count) {
    if (frames.run < run.lastFrame()) {
      seekTo(Math.min(frames.run + count, run.lastFrame()));
      return;
    }
    for (let i = 0; i < count && state.running; ++i) runFrame();
    if (!state.running) return;
    run.present();
    holdAt(frames.run);
  }

  function stepBack(count) {
    if (frames.run > 0) seekTo(Math.max(0, frames.run - count));
  }

  function moveHeld(by, count) {
    if (by > 0) stepOn(count);
    else stepBack(count);
  }

  // Whether the run is held at a frame with nothing else going on: where
  // Step and Back act.
  const canStep = () => state.running && state.paused && state.job === null;

  function seekTo(frame) {
    const target = Math.max(0, Math.min(frame, run.lastFrame()));
    if (state.job !== null && state.job.kind !== "seek") state.job.cancel();
    state.running = true;
    state.paused = true;
    state.job = { kind: "seek", target, since: performance.now() };
    if (seekSlice(state.job, performance.now())) finishSeek();
  }

  function tick(now) {
    requestAnimationFrame(tick);
    if (state.job !== null) {
      const job = state.job;
      if (job.kind === "seek") {
        if (seekSlice(job, now)) finishSeek();
      } else if (job.slice(now)) {
        state.job = null;
        tell.working(null);
      }
    } else if (state.running && !state.paused) {
      const period = turnPeriod();
      if (state.nextDue === null) state.nextDue = now;
      if (now >= state.nextDue - earlyMs) {
        runFrames(framesPerTurn());
        // A frame late by more than half a period moves the ones after it,
        // so that a page that fell behind never runs frames in a burst.
        state.nextDue = Math.max(state.nextDue + period, now + period / 2);
      }
    } else if (state.holding !== null && canStep()) {
      const holding = state.holding;
      if (now >= holding.nextDue - earlyMs) {
        moveHeld(holding.by, framesPerTurn());
        const period = turnPeriod();
        holding.nextDue = Math.max(holding.nextDue + period, now + period / 2);
      }
    } else if (state.historyDue && state.running) {
      // The frames before a seek's, for the plot, once the timeline is still.
      state.historyDue = false;
      run.fillHistory(historyShown);
      tell.shown(frames.run);
    }
    tell.tick(now);
  }
  requestAnimationFrame(tick);

  return {
    frames,
    // A new run, held at frame 0 until the first animation frame; with
    // `openAt`, the record `script` is taken and the run goes to that frame.
    // The record may go on past `openAt`, to `openTo`.
    start({ seed, experiment, pauseAt = null, openAt = null, openTo = openAt, script = null }) {
      state.job = null;
      tell.working(null);
      keyboard.releaseAll();
      run.start(seed, experiment);
      state.running = true;
      state.paused = false;
      state.pauseAt = pauseAt;
      state.nextDue = null;
      state.reached = 0;
      state.holding = null;
      state.fresh = true;
      run.present();
      shown(0);
      if (openAt !== null && run.load(script.keys, script.experiments, openTo)) this.seek(openAt);
    },
    pause() {
      if (state.job?.kind === "seek") {
        // A run-up stops where it stands, and holds that frame.
        finishSeek();
        return;
      }
      if (!state.running || state.paused) return;
      holdAt(frames.run);
    },
    resume() {
      if (!state.running || !state.paused || state.job !== null) return;
      state.paused = false;
      state.nextDue = null;
      tell.running();
    },
    // One frame on, or back, from the frame held.
    step() {
      if (canStep()) stepOn(1);
    },
    back() {
      if (canStep()) stepBack(1);
    },
    // Step (+1) or Back (-1) held from now: one frame at once, and then
    // frames at the chosen speed until releaseStep().
    holdStep(by) {
      if (!canStep()) return;
      moveHeld(by, 1);
      state.holding = { by, nextDue: performance.now() + holdDelayMs };
    },
    releaseStep() {
      if (state.holding === null) return;
      state.holding = null;
      // Told once more, now that the frame held stays.
      if (canStep()) holdAt(frames.run);
    },
    // Esc from the keyboard or the pad: a run held, or running up, ends
    // now, after the frame it shows; a running one at its next frame.
    escape() {
      if (!state.running) return;
      if (state.paused || state.job !== null) {
        if (state.job?.kind === "seek") finishSeek();
        keyboard.take();
        end();
      }
    },
    setSpeed(speed) {
      state.speed = speed >= slowest && speed <= fastest ? speed : 1;
    },
    // The frames the timeline covers: those recorded or taken from an address.
    framesCovered: () => run.lastFrame(),
    // Holds frame `frame` (within what the timeline covers); a newer seek
    // replaces one still going.
    seek(frame) {
      if (!state.running && !run.ended()) return;
      seekTo(frame);
    },
    // A job of the page's own over the run (an animation's pictures): its
    // slice(now) is called once per animation frame until it says it is done;
    // cancel() when a seek or a new run replaces it.
    work(job) {
      if (!state.running && !run.ended()) return false;
      if (state.job !== null) return false;
      state.paused = true;
      state.job = { kind: "work", ...job };
      return true;
    },
    // After a job of the page's own: the frame the run holds shown again,
    // and frames running again where they were before it.
    hold(running) {
      run.present();
      shown(run.frame());
      if (running) {
        state.paused = false;
        state.nextDue = null;
        tell.running();
      } else {
        holdAt(run.frame());
      }
    },
    // The frame the timeline's label and thumb give: a seek's while it goes.
    shownOrTarget: () => (state.job?.kind === "seek" ? state.job.target : frames.run),
    // Whether the run takes keys now and answers Pause.
    isRunning: () => state.running,
    // Held, and not by a job still going (a run-up, an animation).
    isPaused: () => state.paused && state.job === null,
    isWorking: () => state.job !== null,
    // Step or Back is held down.
    isHolding: () => state.holding !== null,
    // The frames the run dropped when it last went on from an earlier frame,
    // back, and the run held where it was; false when none were dropped.
    undoDrop() {
      if (state.job?.kind === "seek") finishSeek();
      if (state.job !== null) return false;
      if (!run.restoreTail()) return false;
      state.reached = run.frame();
      state.running = true;
      state.holding = null;
      run.present();
      shown(run.frame());
      state.historyDue = true;
      holdAt(run.frame());
      return true;
    },
    // An experiment's change from the frame shown goes on from it too.
    goingOn,
  };
}
