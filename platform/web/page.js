// The page around the program: choosing it from the address, the drive area
// that takes the program's keys, the key pad, the playback controls and their
// shortcuts, zoom, the experiment, the key script, the run kept in the
// address, the timeline and the views beside the canvas.
import { address } from "./address.js";
import { animation } from "./animation.js";
import { keyPad as keyPads } from "./key_pad.js";
import { keyScript } from "./key_script.js";
import { plots } from "./plots.js";
import { programs } from "./programs.js";
import { ruleOverlay } from "./rule_overlay.js";
import { share } from "./share.js";
import createSteering from "./steering.js";
import { timeline as timelines } from "./timeline.js";
import { views } from "./views.js";

// Everything hangs off the program the address names, so nothing is wired
// until the address has been read.
function main() {
  const byId = (id) => document.getElementById(id);
  const canvas = byId("screen");
  const ruleLayer = byId("rule");
  const ruleKey = byId("rule-key");
  const ruleValues = byId("rule-values");
  const chaserValues = byId("chaser-values");
  const stage = byId("stage");
  const drive = byId("drive");
  const driveHint = byId("drive-hint-text");
  const statusLine = byId("status");
  const again = byId("again");
  const pauseButton = byId("pause");
  const stepButton = byId("step");
  const speedSelect = byId("speed");
  const zoomSelect = byId("zoom");
  const showRule = byId("show-rule");
  const showPad = byId("show-pad");
  const pad = byId("pad");
  const saveButton = byId("save");
  const words = byId("words");
  const plot = byId("plot");
  const copyLinkButton = byId("copy-link");
  const linkLine = byId("link-line");
  const turnStepSelect = byId("turn-step");
  const pursuerSpeedSelect = byId("pursuer-speed");
  const experimentLine = byId("experiment-line");

  // ---- The address -------------------------------------------------------

  const asked = address.read(location.search);
  // The run's own values: the page's settings, the experiment, the frame
  // and the keys (share.js).
  const shared = share.read(location.search, asked.program);
  asked.problems.push(...shared.problems);
  asked.refused.push(...shared.refused);
  if (asked.problems.length > 0) {
    const box = byId("address-problems");
    for (const sentence of asked.problems) {
      const line = document.createElement("p");
      line.textContent = sentence;
      box.append(line);
    }
    if (asked.program !== null && asked.refused.length > 0) {
      const line = document.createElement("p");
      const link = document.createElement("a");
      link.href = address.without(location.search, asked.refused);
      link.textContent = `Start ${asked.program} without ${asked.refused.length === 1 ? "it" : "them"}`;
      line.append(link, ".");
      box.append(line);
    }
    box.hidden = false;
  }
  if (asked.program === null || asked.refused.length > 0) {
    document.body.dataset.state = asked.problems.length > 0 ? "refused" : "choosing";
    return;
  }
  const program = programs.byName(asked.program);
  const name = program.name;

  document.title = name;
  byId("choose-" + name).setAttribute("aria-current", "page");
  byId("intro").hidden = true;
  byId("program").hidden = false;
  byId("pad-space").hidden = !program.readsSpace;
  canvas.setAttribute("aria-label", `${name}: the program's screen`);
  byId("legend").innerHTML = views.legend(program);
  if (shared.speed !== null) speedSelect.value = shared.speed;
  if (shared.zoom !== null) zoomSelect.value = shared.zoom;
  if (shared.rule !== null) showRule.checked = shared.rule;
  byId("experiment-controls").hidden = program.experiments === null;
  if (shared.turnStep !== null) turnStepSelect.value = String(shared.turnStep);
  if (shared.pursuerSpeed !== null) pursuerSpeedSelect.value = String(shared.pursuerSpeed);

  // ---- Steady words: room for the tallest sentence each text can say -------

  function addSizers(element, samples) {
    for (const sample of samples) {
      const sizer = document.createElement("span");
      sizer.className = "sizer";
      sizer.setAttribute("aria-hidden", "true");
      sizer.textContent = sample;
      element.parentElement.append(sizer);
    }
  }
  addSizers(words, views.wordSamples(program));

  const statusTexts = {
    starting: () => `Starting ${name}\u2026`,
    running: () => `${name} is running. Esc ends it.`,
    paused: (frame) => `${name} is paused at frame ${frame}. Step runs one frame; Esc ends it.`,
    hidden: (frame) =>
      `${name} was paused at frame ${frame} when the page was hidden. ` +
      "Resume goes on; Step runs one frame; Esc ends it.",
    ended: () => `${name} has ended.`,
  };
  addSizers(statusLine, [
    ...Object.values(statusTexts).map((text) => text(9999999)),
    `${name} stopped: the program could not go on (out of memory)`,
  ]);

  function show(state, text) {
    document.body.dataset.state = state;
    statusLine.textContent = text;
  }

  // What the page keeps of one run of the program.
  let run = null;
  const live = () => run !== null && run.live && run.started;

  // ---- The drive area and the focus ----------------------------------------

  // The program's keys are read on its canvas alone; the words under it say
  // where the keys go.
  function sayWhereKeysGo() {
    driveHint.textContent =
      document.activeElement === canvas
        ? "Keys drive the program here; Tab moves to the controls."
        : "Click here, or move here with Tab, for the keys to drive the program.";
  }
  canvas.addEventListener("focus", sayWhereKeysGo);
  canvas.addEventListener("blur", sayWhereKeysGo);

  // A control used with the mouse or a finger hands the focus back to the
  // program, so that the next key drives it; one used from the keyboard
  // keeps it, so that the learner can go on with the controls.
  let lastInput = "pointer";
  document.addEventListener("pointerdown", () => (lastInput = "pointer"), true);
  document.addEventListener("keydown", () => (lastInput = "keyboard"), true);
  function afterControl() {
    if (lastInput === "pointer" && canvas.isConnected) canvas.focus();
  }

  // ---- Playback: the controls and their shortcuts -------------------------

  function setPausedLook(paused) {
    pauseButton.textContent = paused ? "Resume" : "Pause";
    stepButton.disabled = !paused;
  }

  function pauseRun() {
    if (!live() || run.paused) return;
    run.paused = true;
    setPausedLook(true);
    stepButton.disabled = true;  // until the program is held
    run.module._steering_pause();
  }

  function resumeRun() {
    if (!live() || !run.paused) return;
    run.paused = false;
    run.hiddenPause = false;
    setPausedLook(false);
    show("running", statusTexts.running());
    run.module._steering_resume();
  }

  function stepRun() {
    if (live() && run.paused && !stepButton.disabled) {
      stepButton.disabled = true;  // until the stepped frame has run
      run.module._steering_step();
    }
  }

  function setSpeed() {
    if (live()) run.module._steering_set_speed(Number(speedSelect.value));
    keepAddress();
  }

  // One option slower (+1) or faster (-1), as the list runs from 1 to 0.1.
  function moveSpeed(by) {
    const index = Math.max(0, Math.min(speedSelect.options.length - 1, speedSelect.selectedIndex + by));
    if (index !== speedSelect.selectedIndex) {
      speedSelect.selectedIndex = index;
      setSpeed();
    }
  }

  pauseButton.addEventListener("click", () => {
    if (live() && run.paused) resumeRun();
    else pauseRun();
    afterControl();
  });
  stepButton.addEventListener("click", () => {
    stepRun();
    afterControl();
  });
  speedSelect.addEventListener("change", () => {
    setSpeed();
    afterControl();
  });

  // Keys no program reads, the same wherever the focus is; with Ctrl, Alt
  // or Meta they are the browser's, though AltGr, which some layouts need
  // for [ and ], still counts.
  const shortcuts = {
    p: () => (live() && run.paused ? resumeRun() : pauseRun()),
    n: stepRun,
    ".": stepRun,
    "[": () => moveSpeed(+1),
    "]": () => moveSpeed(-1),
  };
  window.addEventListener("keydown", (event) => {
    const modified = event.ctrlKey || event.altKey || event.metaKey;
    if (modified && !event.getModifierState("AltGraph")) return;
    const action = shortcuts[event.key.toLowerCase()];
    if (action === undefined || (event.repeat && event.key.toLowerCase() === "p")) return;
    event.preventDefault();
    action();
  });

  // ---- Zoom ----------------------------------------------------------------

  // Whole multiples, so that every page pixel is the same square; "fit" goes
  // below 1x only where the screen is too small for the page.
  function fitFactor() {
    const frame = 2 * 7;  // the drive area's padding and border
    const room = Math.min(
      (document.documentElement.clientWidth - 32 - frame) / 640,
      (window.innerHeight - 32 - frame) / 480,
    );
    return room >= 1 ? Math.floor(room) : Math.max(0.25, room);
  }
  let ruleScale = 1;
  function applyZoom() {
    const factor = zoomSelect.value === "fit" ? fitFactor() : Number(zoomSelect.value);
    // The overlay has a canvas pixel for every screen pixel it covers, so it
    // is as crisp as the program's pixels.
    const scale = Math.max(1, Math.ceil(factor * (window.devicePixelRatio || 1)));
    if (scale !== ruleScale) {
      ruleScale = scale;
      ruleLayer.width = 640 * scale;
      ruleLayer.height = 480 * scale;
      if (run) run.shownFrame = -1;
    }
    const w = Math.floor(640 * factor);
    const h = Math.floor(480 * factor);
    stage.style.width = `${w}px`;
    stage.style.height = `${h}px`;
    drive.style.width = `${w}px`;
    stage.classList.toggle("smooth", factor < 1);
    document.body.dataset.zoom = String(factor);
  }
  // A screen narrower than the page starts fitted to it.
  if (document.documentElement.clientWidth - 32 - 14 < 640) zoomSelect.value = "fit";
  zoomSelect.addEventListener("change", () => {
    applyZoom();
    keepAddress();
    afterControl();
  });
  window.addEventListener("resize", applyZoom);
  applyZoom();

  // ---- The rule's overlay and the key pad ----------------------------------

  showRule.addEventListener("change", () => {
    ruleLayer.hidden = !showRule.checked;
    ruleKey.hidden = !showRule.checked;
    if (!showRule.checked) ruleValues.hidden = true;
    if (run) run.shownFrame = -1;
    keepAddress();
    afterControl();
  });
  ruleLayer.hidden = !showRule.checked;
  ruleKey.hidden = !showRule.checked;

  // The pad's keys go where the keyboard's go, while a run can take them.
  const keyPad = keyPads.attach(pad, (code, down) => {
    if (live()) run.module._steering_pad_key(code, down ? 1 : 0);
  });
  showPad.checked = window.matchMedia("(pointer: coarse)").matches;
  pad.hidden = !showPad.checked;
  showPad.addEventListener("change", () => {
    pad.hidden = !showPad.checked;
    if (pad.hidden) keyPad.releaseAll();
    afterControl();
  });

  // ---- The experiment (a program that allows one) ------------------------------

  // The pursuer's turn step and speed in effect at `frame` of the run, from
  // the values it started with and its changes.
  function experimentAt(frame) {
    let turnStep = run.turnStep;
    let pursuerSpeed = run.pursuerSpeed;
    for (const [f, t, halves] of run.experiments) {
      if (f > frame) break;
      [turnStep, pursuerSpeed] = [t, halves / 2];
    }
    return { turnStep, pursuerSpeed };
  }
  function showExperiment(frame) {
    const ownValues = share.ownExperiment(program);
    if (ownValues === null || !run) return null;
    const { turnStep, pursuerSpeed } = experimentAt(frame);
    const own = turnStep === ownValues.turnStep && pursuerSpeed === ownValues.pursuerSpeed;
    experimentLine.textContent = own ? "" : `turn step ${turnStep}\u00b0, speed ${pursuerSpeed}: not the program's own`;
    return { turnStep, pursuerSpeed };
  }
  // Chosen before a run, the values are the ones the next run starts with;
  // during one, each change holds from the next frame on, as the program tells.
  function chooseExperiment() {
    if (live()) {
      run.module._steering_set_experiment(Number(turnStepSelect.value), Number(pursuerSpeedSelect.value) * 2);
    }
    afterControl();
  }
  turnStepSelect.addEventListener("change", chooseExperiment);
  pursuerSpeedSelect.addEventListener("change", chooseExperiment);

  // ---- The key script --------------------------------------------------------

  saveButton.addEventListener("click", () => {
    if (run) {
      const experiment = program.experiments !== null ? run : null;
      const text = keyScript.write(program, run.seed, run.keyChanges, framesOnScreen(), experiment);
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
      link.download = `${name}-keys.txt`;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
    }
    afterControl();
  });

  // ---- The run in the address ------------------------------------------------

  // The frames of the run on screen: what the key script and the address
  // describe.
  function framesOnScreen() {
    return run ? (run.module.framesRun ?? run.openAt ?? 0) : 0;
  }

  function addressOf(frame) {
    return share.addressOf({
      program: name,
      seed: run.seed,
      speed: speedSelect.value,
      zoom: zoomSelect.value,
      rule: showRule.checked,
      turnStep: run.turnStep,
      pursuerSpeed: run.pursuerSpeed,
      experiments: run.experiments,
      frame,
      changes: run.keyChanges,
    });
  }

  // The address of the run on screen, kept in the history entry of the run:
  // replaced as it goes on (at most once a second while it runs), pushed
  // only for a new run, so that back and forward move between runs.
  let addressKept = -Infinity;
  let linkProblem = null;
  function keepAddress(push = false) {
    if (!run) return;
    addressKept = performance.now();
    const query = addressOf(framesOnScreen());
    linkProblem = share.tooLong(`${location.origin}${location.pathname}${query}`);
    // Too long to keep: the address holds the run's start instead, and Copy
    // link says why and offers the key script.
    const kept = linkProblem === null ? query : addressOf(0);
    if (push) history.pushState(null, "", kept);
    else if (location.search !== kept) history.replaceState(null, "", kept);
    if (linkProblem === null && linkLine.dataset.kind === "too-long") {
      linkLine.textContent = "";
      delete linkLine.dataset.kind;
    }
  }
  // Each history entry holds a run; going back or forward to one opens it as
  // its address says.
  window.addEventListener("popstate", () => location.reload());

  copyLinkButton.addEventListener("click", async () => {
    keepAddress();
    if (linkProblem !== null) {
      linkLine.textContent = linkProblem;
      linkLine.dataset.kind = "too-long";
      saveButton.focus();
      return;
    }
    const href = `${location.origin}${location.pathname}${addressOf(framesOnScreen())}`;
    try {
      await navigator.clipboard.writeText(href);
      linkLine.textContent = `Link to frame ${framesOnScreen()} copied.`;
      linkLine.dataset.kind = "copied";
    } catch (error) {
      linkLine.textContent = `The browser would not copy the link (${error.message}); the address bar holds it.`;
      linkLine.dataset.kind = "not-copied";
    }
    afterControl();
  });

  // ---- The timeline ------------------------------------------------------------

  // A move sets the program up again and runs it, unseen, to the frame
  // chosen with the keys recorded; an ended program is started again for it.
  const timeline = timelines.attach(byId("frame-slider"), byId("frame-label"), (frame) => {
    if (!run) return;
    const target = Math.min(frame, Math.max(run.recordedFrames, framesOnScreen()));
    if (run.keyChanges.length > maxScript || run.experiments.length > maxScript) {
      linkLine.textContent = "This run has too many key changes to move back over; save its key script instead.";
      return;
    }
    if (live()) {
      run.movingTo = target;
      run.recordedFrames = Math.max(run.recordedFrames, framesOnScreen());
      run.paused = true;
      setPausedLook(true);
      stepButton.disabled = true;  // until the program holds the frame
      run.module.script = run.keyChanges;
      run.module.experimentScript = run.experiments;
      run.module._steering_move_to(target);
    } else if (!run.live && run.started) {
      start({ reopen: run, openAt: target });
    }
  });
  // The C++ side's bound (timeline.cpp).
  const maxScript = 1 << 17;

  // ---- Save animation ----------------------------------------------------------

  // The pages of a range of the timeline, from the same frames: the program
  // runs them again unseen, hands over each picture, and holds the frame it
  // held before.
  const animationFrom = byId("animation-from");
  const animationTo = byId("animation-to");
  const animationStep = byId("animation-step");
  function saveAnimation() {
    if (!run || !run.started) return;
    const frames = Math.max(run.recordedFrames, framesOnScreen());
    const from = Number(animationFrom.value);
    const to = Number(animationTo.value);
    const step = Number(animationStep.value);
    if (!Number.isInteger(from) || !Number.isInteger(to) || from < 1 || to < from || to > frames) {
      linkLine.textContent = `An animation runs from a frame to a later one, within frames 1 to ${frames} of this run.`;
      linkLine.dataset.kind = "animation-refused";
      return;
    }
    if (!live()) {
      // An ended program is opened again where it stood, then asked.
      start({ reopen: run, openAt: framesOnScreen() });
      run.pendingAnimation = { from, to, step };
      return;
    }
    askAnimation({ from, to, step });
  }
  async function askAnimation({ from, to, step }) {
    const wanted = animation.framesOf(from, to, step);
    const module = run.module;
    linkLine.textContent = `Making the animation of frames ${from} to ${to}\u2026`;
    linkLine.dataset.kind = "animation-making";
    let gif;
    try {
      gif = await animation.writer(step);
    } catch (error) {
      linkLine.textContent = `No animation was saved: the GIF encoder did not load (${error.message}).`;
      linkLine.dataset.kind = "animation-failed";
      return;
    }
    // The run the animation was asked of may have ended while it loaded.
    if (run.module !== module || !live()) {
      linkLine.textContent = "No animation was saved: the program ended before it was made.";
      linkLine.dataset.kind = "animation-failed";
      return;
    }
    let failure = null;
    module.onPicture = (frame, pixels) => {
      if (failure !== null || frame !== wanted[gif.pictures()]) return;
      try {
        gif.add(pixels);
      } catch (error) {
        failure = error.message;
      }
    };
    module.onPicturesDone = () => {
      module.onPicture = null;
      module.onPicturesDone = null;
      if (failure !== null || gif.pictures() !== wanted.length) {
        linkLine.textContent = `No animation was saved: ${failure ?? "the timeline was moved while it was made"}.`;
        linkLine.dataset.kind = "animation-failed";
        return;
      }
      const link = document.createElement("a");
      link.href = URL.createObjectURL(gif.finish());
      link.download = `${name}-frames-${from}-${to}.gif`;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
      linkLine.textContent = `Animation of frames ${from} to ${to} saved, ${wanted.length} pictures.`;
      linkLine.dataset.kind = "animation-saved";
    };
    run.movingTo = framesOnScreen();
    run.recordedFrames = Math.max(run.recordedFrames, framesOnScreen());
    run.paused = true;
    setPausedLook(true);
    stepButton.disabled = true;
    module.script = run.keyChanges;
    module.experimentScript = run.experiments;
    module._steering_capture(from, to, step);
  }
  animationTo.addEventListener("input", () => (animationTo.dataset.chosen = "1"));
  byId("save-animation").addEventListener("click", () => {
    saveAnimation();
    afterControl();
  });

  // ---- A hidden page -------------------------------------------------------

  // A learner who leaves the tab comes back to the frame they left, and the
  // run goes on only when they ask.
  function pauseIfHidden() {
    if (document.visibilityState === "hidden" && live() && !run.paused) {
      run.hiddenPause = true;
      pauseRun();
    }
  }
  document.addEventListener("visibilitychange", pauseIfHidden);

  // ---- The views beside the canvas -----------------------------------------

  // They follow the canvas: redrawn when the page shown changes, read
  // through the module's exported state, never from the canvas. The words
  // are a live region, so they change at most a few times a second.
  const wordsPeriodMs = 250;
  const pageState = { viewTicks: 0, viewsDrawn: 0, wordsFrame: -1 };
  window.steeringPage = pageState;
  let wordsTime = -Infinity;

  // The rule's overlay, and beside the screen the chasers' values it has no
  // room for, at the pace of the words. The chaser pointed at, on the screen
  // or in the list, is ringed and labelled first.
  let pointedChaser = -1;
  let listedRule = null;
  let listTime = -Infinity;
  function drawTheRule(view) {
    pageState.rule = ruleOverlay.drawRule(ruleLayer, view, ruleScale, pointedChaser);
  }
  function listChasers() {
    ruleOverlay.showChaserValues(chaserValues, pageState.rule.chasers, pointedChaser);
    listedRule = pageState.rule;
  }
  function chaserAt(event) {
    const view = pageState.view;
    if (!view || !pageState.rule) return -1;
    const box = stage.getBoundingClientRect();
    const x = ((event.clientX - box.left) / box.width) * 640;
    const y = ((event.clientY - box.top) / box.height) * 480;
    let nearest = -1;
    let nearestDistance = 24;
    for (const { chaser } of pageState.rule.chasers) {
      const p = view.pursuers[chaser];
      const distance = Math.hypot(p.x - x, p.y - y);
      if (distance < nearestDistance) [nearest, nearestDistance] = [chaser, distance];
    }
    return nearest;
  }
  function pointAt(chaser) {
    if (chaser === pointedChaser) return;
    pointedChaser = chaser;
    // Only over the frame the canvas shows, never while a move runs unseen.
    if (showRule.checked && pageState.view && live() && run.movingTo === null) {
      drawTheRule(pageState.view);
      if (!ruleValues.hidden) listChasers();
    }
  }
  stage.addEventListener("pointermove", (event) => pointAt(chaserAt(event)));
  stage.addEventListener("pointerleave", () => pointAt(-1));
  chaserValues.addEventListener("pointerover", (event) => {
    const item = event.target.closest("li");
    pointAt(item ? Number(item.dataset.chaser) : -1);
  });
  chaserValues.addEventListener("pointerleave", () => pointAt(-1));
  function updateViews(now) {
    pageState.viewTicks += 1;
    // Nothing is read while a move runs the program unseen: the state is
    // then of frames the canvas does not show.
    if (live() && run.movingTo === null) {
      const view = views.readView(run.module);
      if (view.frame !== run.shownFrame) {
        run.shownFrame = view.frame;
        plots.drawPlot(plot, run.module, view);
        if (showRule.checked) drawTheRule(view);
        showExperiment(view.frame);
        pageState.viewsDrawn += 1;
        pageState.view = view;
      }
      if (view.frame !== pageState.wordsFrame && (now - wordsTime >= wordsPeriodMs || run.paused)) {
        wordsTime = now;
        views.showWords(words, views.describe(view), program);
        pageState.wordsFrame = view.frame;
      }
      // Only chasers with bearings of their own are listed: a program with
      // one pursuer has all of its labels on the overlay.
      const listed = showRule.checked && view.bearing === null;
      ruleValues.hidden = !listed;
      if (listed && pageState.rule !== listedRule && (now - listTime >= wordsPeriodMs || run.paused)) {
        listTime = now;
        listChasers();
      }
    }
    if (run) {
      const recorded = Math.max(run.recordedFrames, framesOnScreen());
      timeline.show(framesOnScreen(), recorded);
      animationTo.max = String(recorded);
      animationFrom.max = String(recorded);
      // Until the learner picks a range, it is the whole run.
      if (!animationTo.dataset.chosen) animationTo.value = String(Math.max(1, recorded));
      if (live() && !run.paused && now - addressKept > 1000) keepAddress();
    }
    requestAnimationFrame(updateViews);
  }
  requestAnimationFrame(updateViews);
  pageState.readView = () => (live() ? views.readView(run.module) : null);
  pageState.bearingByRule = (fromX, fromY, toX, toY) =>
    live() ? run.module._steering_bearing_rule(fromX, fromY, toX, toY) : null;

  // ---- A run ------------------------------------------------------------------

  // The first run is the address's; Start again begins a new one, and a
  // move of an ended run's timeline opens that run again at the frame.
  let firstStart = true;
  function start(from = {}) {
    if (run && run.live) {
      return;
    }
    const earlier = from.reopen ?? null;
    const opening = firstStart && shared.frame !== null;
    firstStart = false;
    // The seed is kept for the key script; without one in the address the
    // page picks it, as the program would from the clock.
    const seed = earlier?.seed ?? asked.seed ?? crypto.getRandomValues(new Uint32Array(1))[0];
    run = {
      live: true,
      started: false,
      paused: false,
      hiddenPause: false,
      seed,
      keyChanges: earlier ? earlier.keyChanges : opening ? (shared.changes ?? []) : [],
      // The frames recorded, which the timeline covers; a move back leaves
      // them until the run goes on from the frame moved to.
      recordedFrames: earlier ? earlier.recordedFrames : opening ? shared.frame : 0,
      openAt: from.openAt ?? (opening ? shared.frame : null),
      movingTo: null,
      // A new run starts with the experiment chosen on the page.
      turnStep: earlier?.turnStep ?? Number(turnStepSelect.value),
      pursuerSpeed: earlier?.pursuerSpeed ?? Number(pursuerSpeedSelect.value),
      experiments: earlier ? earlier.experiments : opening ? shared.experiments : [],
      shownFrame: -1,
    };
    const thisRun = run;
    if (run.openAt !== null) run.movingTo = run.openAt;
    keyPad.releaseAll();
    again.hidden = true;
    setPausedLook(false);
    pauseButton.disabled = false;
    speedSelect.disabled = false;
    pageState.wordsFrame = -1;
    const seedLine = byId("seed-line");
    if (program.takesSeed) {
      seedLine.textContent = `${program.placed} ${seed} (`;
      const link = document.createElement("a");
      link.href = `?program=${name}&seed=${seed}`;
      link.textContent = "this run again";
      seedLine.append(link, ").");
      seedLine.hidden = false;
    }
    show("starting", statusTexts.starting());
    canvas.focus();
    const module = {
      canvas,
      arguments: [name],
      seed,
      pauseAt: asked.pauseAt ?? 0,
      openAt: thisRun.openAt ?? -1,
      script: thisRun.keyChanges,
      experimentScript: thisRun.experiments,
      turnStep: program.experiments !== null ? thisRun.turnStep : undefined,
      speedHalves: program.experiments !== null ? thisRun.pursuerSpeed * 2 : undefined,
      onKeys(frame, keys) {
        thisRun.keyChanges.push([frame, keys]);
      },
      onExperiment(frame, turnStep, speedHalves) {
        if (frame > 0) thisRun.experiments.push([frame, turnStep, speedHalves]);
      },
      onMoved(frame) {
        if (thisRun.movingTo === frame) thisRun.movingTo = null;
        if (thisRun.pendingAnimation) {
          const asked = thisRun.pendingAnimation;
          thisRun.pendingAnimation = null;
          askAnimation(asked);
        }
        thisRun.shownFrame = -1;
        pageState.wordsFrame = -1;
        const values = showExperiment(frame);
        if (values) {
          turnStepSelect.value = String(values.turnStep);
          pursuerSpeedSelect.value = String(values.pursuerSpeed);
        }
      },
      // The first frame after a move: the run on screen leaves the one
      // recorded at `frame`, and what was recorded after it is dropped.
      onRunGoesOn(frame) {
        thisRun.keyChanges = thisRun.keyChanges.filter(([f]) => f <= frame).map(([f, keys]) => [f, keys & ~1]);
        thisRun.experiments = thisRun.experiments.filter(([f]) => f <= frame);
        thisRun.recordedFrames = frame;
      },
      onPause(frame) {
        thisRun.paused = true;
        setPausedLook(true);
        if (thisRun.hiddenPause) {
          document.body.dataset.pausedBy = "hidden";
          show("paused", statusTexts.hidden(frame));
        } else {
          delete document.body.dataset.pausedBy;
          show("paused", statusTexts.paused(frame));
        }
        if (thisRun.movingTo === null) keepAddress();
      },
      onResume() {
        delete document.body.dataset.pausedBy;
      },
      onProgramEnd(status) {
        thisRun.live = false;
        keyPad.releaseAll();
        document.body.dataset.exitStatus = String(status);
        show("ended", statusTexts.ended());
        thisRun.recordedFrames = Math.max(thisRun.recordedFrames, module.framesRun ?? 0);
        keepAddress();
        pauseButton.disabled = true;
        stepButton.disabled = true;
        speedSelect.disabled = true;
        again.hidden = false;
        again.focus();
      },
      onAbort(what) {
        thisRun.live = false;
        show("failed", `${name} stopped: ${what}`);
        again.hidden = false;
      },
    };
    thisRun.module = module;
    // The running module, where the tests read framesRun and pausedAt.
    window.steering = module;
    // Speed is chosen on the page and holds across new starts.
    createSteering(module).then(
      () => {
        thisRun.started = true;
        if (thisRun.live) setSpeed();
        if (thisRun.live && document.body.dataset.state === "starting") {
          show("running", statusTexts.running());
        }
        pauseIfHidden();
      },
      (error) => {
        thisRun.live = false;
        show("failed", `${name} could not start: ${error}`);
      },
    );
  }

  again.addEventListener("click", () => {
    start();
    keepAddress(true);
  });
  sayWhereKeysGo();
  start();
  keepAddress();
}

main();
