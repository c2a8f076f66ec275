// The page around the program: choosing it from the address, the drive area
// that takes the program's keys, the key pad, the playback controls and their
// shortcuts, zoom, the key script and the views beside the canvas.
"use strict";
(function () {
  const byId = (id) => document.getElementById(id);
  const canvas = byId("screen");
  const ruleLayer = byId("rule");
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

  if (location.protocol === "file:") {
    byId("served-hint").hidden = false;
    document.body.dataset.state = "not served";
    return;
  }

  // ---- The address -------------------------------------------------------

  const asked = SteeringAddress.read(location.search);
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
      link.href = SteeringAddress.without(location.search, asked.refused);
      link.textContent = `Start ${asked.program} without ${asked.refused.length === 1 ? "it" : "them"}`;
      line.append(link, ".");
      box.append(line);
    }
    box.hidden = false;
  }
  const program = asked.program;
  if (program === null || asked.refused.length > 0) {
    document.body.dataset.state = asked.problems.length > 0 ? "refused" : "choosing";
    return;
  }

  document.title = program;
  byId("choose-" + program).setAttribute("aria-current", "page");
  byId("intro").hidden = true;
  byId("program").hidden = false;
  byId("pad-space").hidden = program !== "pursuit";
  canvas.setAttribute("aria-label", `${program}: the program's screen`);
  byId("legend").innerHTML = SteeringViews.legend(program);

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
  addSizers(words, SteeringViews.wordSamples(program));

  const statusTexts = {
    starting: () => `Starting ${program}\u2026`,
    running: () => `${program} is running. Esc ends it.`,
    paused: (frame) => `${program} is paused at frame ${frame}. Step runs one frame; Esc ends it.`,
    hidden: (frame) =>
      `${program} was paused at frame ${frame} when the page was hidden. ` +
      "Resume goes on; Step runs one frame; Esc ends it.",
    ended: () => `${program} has ended.`,
  };
  addSizers(statusLine, [
    ...Object.values(statusTexts).map((text) => text(9999999)),
    `${program} stopped: the program could not go on (out of memory)`,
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
  function applyZoom() {
    const factor = zoomSelect.value === "fit" ? fitFactor() : Number(zoomSelect.value);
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
    afterControl();
  });
  window.addEventListener("resize", applyZoom);
  applyZoom();

  // ---- The rule's overlay and the key pad ----------------------------------

  showRule.addEventListener("change", () => {
    ruleLayer.hidden = !showRule.checked;
    if (run) run.shownFrame = -1;
    afterControl();
  });
  ruleLayer.hidden = !showRule.checked;

  // The pad's keys go where the keyboard's go, while a run can take them.
  const keyPad = SteeringKeyPad.attach(pad, (code, down) => {
    if (live()) run.module._steering_pad_key(code, down ? 1 : 0);
  });
  showPad.checked = window.matchMedia("(pointer: coarse)").matches;
  pad.hidden = !showPad.checked;
  showPad.addEventListener("change", () => {
    pad.hidden = !showPad.checked;
    if (pad.hidden) keyPad.releaseAll();
    afterControl();
  });

  // ---- The key script --------------------------------------------------------

  saveButton.addEventListener("click", () => {
    if (run) {
      const text = SteeringViews.keyScript(program, run.seed, run.keyChanges, run.module.framesRun ?? 0);
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
      link.download = `${program}-keys.txt`;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
    }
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
  function updateViews(now) {
    pageState.viewTicks += 1;
    if (live()) {
      const view = SteeringViews.readView(run.module);
      if (view.frame !== run.shownFrame) {
        run.shownFrame = view.frame;
        SteeringViews.drawPlot(plot, run.module, view);
        if (showRule.checked) SteeringViews.drawRule(ruleLayer, view);
        pageState.viewsDrawn += 1;
        pageState.view = view;
      }
      if (view.frame !== pageState.wordsFrame && now - wordsTime >= wordsPeriodMs) {
        wordsTime = now;
        words.textContent = SteeringViews.describe(view);
        pageState.wordsFrame = view.frame;
      }
    }
    requestAnimationFrame(updateViews);
  }
  requestAnimationFrame(updateViews);
  pageState.readView = () => (live() ? SteeringViews.readView(run.module) : null);

  // ---- A run ------------------------------------------------------------------

  function start() {
    if (run && run.live) {
      return;
    }
    // The seed is kept for the key script; without one in the address the
    // page picks it, as the program would from the clock.
    const seed = asked.seed ?? crypto.getRandomValues(new Uint32Array(1))[0];
    run = { live: true, started: false, paused: false, hiddenPause: false, seed, keyChanges: [], shownFrame: -1 };
    const thisRun = run;
    keyPad.releaseAll();
    again.hidden = true;
    setPausedLook(false);
    pauseButton.disabled = false;
    speedSelect.disabled = false;
    pageState.wordsFrame = -1;
    const seedLine = byId("seed-line");
    if (program === "pursuit") {
      seedLine.textContent = `Chasers placed from seed ${seed} (`;
      const link = document.createElement("a");
      link.href = `?program=pursuit&seed=${seed}`;
      link.textContent = "this run again";
      seedLine.append(link, ").");
      seedLine.hidden = false;
    }
    show("starting", statusTexts.starting());
    canvas.focus();
    const module = {
      canvas,
      arguments: [program],
      seed,
      pauseAt: asked.pauseAt ?? 0,
      onKeys(frame, keys) {
        thisRun.keyChanges.push([frame, keys]);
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
      },
      onResume() {
        delete document.body.dataset.pausedBy;
      },
      onProgramEnd(status) {
        thisRun.live = false;
        keyPad.releaseAll();
        document.body.dataset.exitStatus = String(status);
        show("ended", statusTexts.ended());
        pauseButton.disabled = true;
        stepButton.disabled = true;
        speedSelect.disabled = true;
        again.hidden = false;
        again.focus();
      },
      onAbort(what) {
        thisRun.live = false;
        show("failed", `${program} stopped: ${what}`);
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
        show("failed", `${program} could not start: ${error}`);
      },
    );
  }

  again.addEventListener("click", start);
  sayWhereKeysGo();
  start();
})();
