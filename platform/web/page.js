// The page around the program: choosing it, its seed, the playback controls,
// zoom, the key script and the views beside the canvas.
"use strict";
(function () {
  const byId = (id) => document.getElementById(id);
  const canvas = byId("screen");
  const ruleLayer = byId("rule");
  const ruleKey = byId("rule-key");
  const stage = byId("stage");
  const statusLine = byId("status");
  const again = byId("again");
  const pauseButton = byId("pause");
  const stepButton = byId("step");
  const speedSelect = byId("speed");
  const zoomSelect = byId("zoom");
  const showRule = byId("show-rule");
  const saveButton = byId("save");
  const words = byId("words");
  const plot = byId("plot");
  const copyLinkButton = byId("copy-link");
  const turnStepSelect = byId("turn-step");
  const pursuerSpeedSelect = byId("pursuer-speed");
  const experimentLine = byId("experiment-line");
  const linkLine = byId("link-line");

  if (location.protocol === "file:") {
    byId("served-hint").hidden = false;
    document.body.dataset.state = "not served";
    return;
  }

  const address = new URLSearchParams(location.search);
  const program = address.get("program");
  if (program !== "pursuit" && program !== "tracking") {
    return;
  }

  // A whole number from the address, or null when it is absent or not one.
  function addressNumber(name, largest) {
    const text = address.get(name);
    const number = Number(text);
    if (text === null || !Number.isInteger(number) || number < 0 || number > largest ||
        String(number) !== text) {
      return null;
    }
    return number;
  }
  const addressSeed = addressNumber("seed", 4294967295);
  const pauseAt = addressNumber("pause", 2147483647);
  const shared = SteeringShare.read(location.search, program);
  if (shared.problems.length > 0) {
    let problems = byId("address-problems");
    if (!problems) {
      problems = document.createElement("div");
      problems.id = "address-problems";
      problems.className = "warning";
      problems.setAttribute("role", "alert");
      byId("program").before(problems);
    }
    for (const sentence of shared.problems) {
      const line = document.createElement("p");
      line.textContent = sentence;
      problems.append(line);
    }
    problems.hidden = false;
  }
  if (shared.speed !== null) speedSelect.value = shared.speed;
  if (shared.zoom !== null) zoomSelect.value = shared.zoom;
  if (shared.rule !== null) showRule.checked = shared.rule;
  byId("experiment-controls").hidden = program !== "tracking";
  if (shared.turnStep !== null) turnStepSelect.value = String(shared.turnStep);
  if (shared.pursuerSpeed !== null) pursuerSpeedSelect.value = String(shared.pursuerSpeed);

  // Tracking's experiment: the pursuer's turn step and speed in effect at
  // `frame` of the run, from the values it started with and its changes.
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
    if (program !== "tracking" || !run) return;
    const { turnStep, pursuerSpeed } = experimentAt(frame);
    const own = turnStep === SteeringShare.turnSteps.own && pursuerSpeed === SteeringShare.pursuerSpeeds.own;
    experimentLine.textContent = own ? "" : `turn step ${turnStep}\u00b0, speed ${pursuerSpeed}: not the program's own`;
    return { turnStep, pursuerSpeed };
  }
  // Before a run the values are the ones it starts with; during it each
  // change holds from the next frame on, as the program tells.
  function chooseExperiment() {
    const turnStep = Number(turnStepSelect.value);
    const pursuerSpeed = Number(pursuerSpeedSelect.value);
    if (run && run.live && run.started) {
      run.module._steering_set_experiment(turnStep, pursuerSpeed * 2);
    }
    backToCanvas();
  }
  turnStepSelect.addEventListener("change", chooseExperiment);
  pursuerSpeedSelect.addEventListener("change", chooseExperiment);

  document.title = program;
  byId("choose-" + program).setAttribute("aria-current", "page");
  byId("intro").hidden = true;
  byId("program").hidden = false;
  byId("legend").innerHTML = SteeringViews.legend(program);

  function show(state, text) {
    document.body.dataset.state = state;
    statusLine.textContent = text;
  }

  // What the page keeps of one run of the program.
  let run = null;

  // The controls act on the module between its frames; the focus goes back
  // to the canvas so that Space or an arrow never presses or changes them.
  function backToCanvas() {
    canvas.focus();
  }

  function setPausedLook(paused) {
    pauseButton.textContent = paused ? "Resume" : "Pause";
    stepButton.disabled = !paused;
  }

  pauseButton.addEventListener("click", () => {
    if (run && run.live && run.started) {
      if (run.paused) {
        run.paused = false;
        setPausedLook(false);
        show("running", `${program} is running. Esc ends it.`);
        run.module._steering_resume();
      } else {
        run.paused = true;
        setPausedLook(true);
        stepButton.disabled = true;  // until the program is held
        run.module._steering_pause();
      }
    }
    backToCanvas();
  });

  stepButton.addEventListener("click", () => {
    if (run && run.live && run.started && run.paused) {
      stepButton.disabled = true;  // until the stepped frame has run
      run.module._steering_step();
    }
    backToCanvas();
  });

  speedSelect.addEventListener("change", () => {
    if (run && run.live && run.started) run.module._steering_set_speed(Number(speedSelect.value));
    keepAddress();
    backToCanvas();
  });

  let ruleScale = 1;
  // Whole multiples only, so that every page pixel is the same square.
  function applyZoom() {
    let factor = Number(zoomSelect.value);
    if (zoomSelect.value === "fit") {
      const room = Math.min((window.innerWidth - 32) / 640, (window.innerHeight - 32) / 480);
      factor = Math.max(1, Math.floor(room));
    }
    stage.style.width = `${640 * factor}px`;
    stage.style.height = `${480 * factor}px`;
    document.body.dataset.zoom = String(factor);
    // The overlay has a canvas pixel for every screen pixel it covers.
    ruleScale = factor * (window.devicePixelRatio || 1);
    if (ruleLayer.width !== 640 * ruleScale) {
      ruleLayer.width = 640 * ruleScale;
      ruleLayer.height = 480 * ruleScale;
      if (run) run.shownFrame = -1;
    }
  }
  zoomSelect.addEventListener("change", () => {
    applyZoom();
    keepAddress();
    backToCanvas();
  });
  window.addEventListener("resize", applyZoom);
  applyZoom();

  showRule.addEventListener("change", () => {
    ruleLayer.hidden = !showRule.checked;
    ruleKey.hidden = !showRule.checked;
    if (run) run.shownFrame = -1;
    keepAddress();
    backToCanvas();
  });
  ruleLayer.hidden = !showRule.checked;
  ruleKey.hidden = !showRule.checked;

  saveButton.addEventListener("click", () => {
    if (run) {
      const experiment = program === "tracking" ? run : null;
      const text = SteeringViews.keyScript(program, run.seed, run.keyChanges, framesOnScreen(), experiment);
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
      link.download = `${program}-keys.txt`;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
    }
    backToCanvas();
  });

  // The views follow the canvas: redrawn when the page shown changes, read
  // through the module's exported state, never from the canvas.
  const pageState = { viewTicks: 0, viewsDrawn: 0 };
  window.steeringPage = pageState;
  function updateViews() {
    pageState.viewTicks += 1;
    if (run && run.live && run.started && run.movingTo === null) {
      const view = SteeringViews.readView(run.module);
      if (view.frame !== run.shownFrame) {
        run.shownFrame = view.frame;
        run.lastView = view;
        SteeringViews.showWords(words, SteeringViews.describe(view));
        showExperiment(view.frame);
        SteeringViews.drawPlot(plot, run.module, view);
        if (showRule.checked) SteeringViews.drawRule(ruleLayer, view, ruleScale);
        pageState.viewsDrawn += 1;
        pageState.view = view;
      }
    }
    if (run) {
      timeline.show(framesOnScreen(), Math.max(run.recordedFrames, framesOnScreen()));
      if (run.live && run.started && !run.paused && performance.now() - addressKept > 1000) keepAddress();
    }
    requestAnimationFrame(updateViews);
  }
  requestAnimationFrame(updateViews);
  pageState.readView = () => (run && run.live && run.started ? SteeringViews.readView(run.module) : null);

  // The frames of the run on screen: what the key script and the address
  // describe.
  function framesOnScreen() {
    return run ? (run.module.framesRun ?? run.openAt ?? 0) : 0;
  }

  // The address of the run on screen, kept in the history entry of the run:
  // replaced as it goes on (at most once a second while it runs), never
  // pushed, so that back and forward move between runs, not frames.
  let addressKept = 0;
  let linkProblem = null;
  function currentAddress() {
    return SteeringShare.addressOf({
      program,
      seed: run.seed,
      speed: speedSelect.value,
      zoom: zoomSelect.value,
      rule: showRule.checked,
      turnStep: run.turnStep,
      pursuerSpeed: run.pursuerSpeed,
      experiments: run.experiments,
      frame: framesOnScreen(),
      changes: run.keyChanges,
    });
  }
  function keepAddress(push = false) {
    if (!run) return;
    addressKept = performance.now();
    const query = currentAddress();
    const href = `${location.origin}${location.pathname}${query}`;
    linkProblem = SteeringShare.tooLong(href);
    // Too long to keep: the address holds the run's start, and the line
    // under the buttons says why and offers the key script.
    const kept = linkProblem === null ? query : SteeringShare.addressOf({
      program, seed: run.seed, speed: speedSelect.value, zoom: zoomSelect.value, rule: showRule.checked,
      turnStep: run.turnStep, pursuerSpeed: run.pursuerSpeed, frame: 0, changes: [],
    });
    if (push) history.pushState(null, "", kept);
    else if (location.search !== kept) history.replaceState(null, "", kept);
    if (linkProblem === null && linkLine.dataset.kind === "too-long") {
      linkLine.textContent = "";
      delete linkLine.dataset.kind;
    }
  }
  // Each entry holds a run; going back or forward to one opens it as its
  // address says.
  window.addEventListener("popstate", () => location.reload());

  copyLinkButton.addEventListener("click", async () => {
    keepAddress();
    if (linkProblem !== null) {
      linkLine.textContent = linkProblem;
      linkLine.dataset.kind = "too-long";
      saveButton.focus();
      return;
    }
    const href = `${location.origin}${location.pathname}${currentAddress()}`;
    try {
      await navigator.clipboard.writeText(href);
      linkLine.textContent = `Link to frame ${framesOnScreen()} copied.`;
      linkLine.dataset.kind = "copied";
    } catch (error) {
      linkLine.textContent = `The browser would not copy the link (${error.message}); the address bar holds it.`;
      linkLine.dataset.kind = "not-copied";
    }
    backToCanvas();
  });

  // The timeline: a move sets the program up again and runs it, unseen, to
  // the frame chosen with the keys recorded; an ended program is started
  // again to do so.
  const timeline = SteeringTimeline.attach(byId("frame-slider"), byId("frame-label"), (frame) => {
    if (!run) return;
    const target = Math.min(frame, Math.max(run.recordedFrames, framesOnScreen()));
    if (run.keyChanges.length > 2 * 65536) {
      linkLine.textContent = "This run has too many key changes to move back over; save its key script instead.";
      return;
    }
    if (run.live && run.started) {
      run.movingTo = target;
      run.recordedFrames = Math.max(run.recordedFrames, framesOnScreen());
      run.module.script = run.keyChanges;
      run.module.experimentScript = run.experiments;
      stepButton.disabled = true;
      run.module._steering_move_to(target);
    } else if (!run.live) {
      start({ reopen: run, openAt: target });
    }
  });

  let firstStart = true;
  function start(from = {}) {
    if (run && run.live) {
      return;
    }
    // The seed is kept for the key script; without one in the address the
    // page picks it, as the program would from the clock.
    const earlier = from.reopen ?? null;
    // Only the first run comes from the address; Start again begins anew.
    const opening = firstStart && shared.frame !== null;
    firstStart = false;
    const seed = earlier?.seed ?? addressSeed ?? crypto.getRandomValues(new Uint32Array(1))[0];
    const own = SteeringShare;
    run = {
      live: true,
      started: false,
      paused: false,
      seed,
      keyChanges: earlier ? earlier.keyChanges : opening ? (shared.changes ?? []) : [],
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
    again.hidden = true;
    setPausedLook(false);
    pauseButton.disabled = false;
    speedSelect.disabled = false;
    byId("seed-line")?.remove();
    if (program === "pursuit") {
      const line = document.createElement("p");
      line.id = "seed-line";
      line.innerHTML = `Chasers placed from seed ${seed} (<a href="?program=pursuit&seed=${seed}">this run again</a>).`;
      statusLine.after(line);
    }
    show("starting", `Starting ${program}\u2026`);
    canvas.focus();
    const module = {
      canvas,
      arguments: [program],
      seed,
      pauseAt: pauseAt ?? 0,
      openAt: thisRun.openAt ?? -1,
      script: thisRun.keyChanges,
      experimentScript: thisRun.experiments,
      turnStep: program === "tracking" ? thisRun.turnStep : undefined,
      speedHalves: program === "tracking" ? thisRun.pursuerSpeed * 2 : undefined,
      onExperiment(frame, turnStep, speedHalves) {
        if (frame > 0) thisRun.experiments.push([frame, turnStep, speedHalves]);
      },
      onKeys(frame, keys) {
        thisRun.keyChanges.push([frame, keys]);
      },
      onMoved(frame) {
        if (thisRun.movingTo === frame) thisRun.movingTo = null;
        thisRun.shownFrame = -1;
        const values = showExperiment(frame);
        if (values) {
          turnStepSelect.value = String(values.turnStep);
          pursuerSpeedSelect.value = String(values.pursuerSpeed);
        }
        keepAddress();
      },
      // The first frame after a move: the run on screen leaves the one
      // recorded at `frame`, and the keys recorded after it are dropped.
      onRunGoesOn(frame) {
        thisRun.keyChanges = thisRun.keyChanges
          .filter(([f]) => f <= frame)
          .map(([f, keys]) => [f, keys & ~1]);
        thisRun.experiments = thisRun.experiments.filter(([f]) => f <= frame);
        thisRun.module.experimentScript = thisRun.experiments;
        thisRun.recordedFrames = frame;
      },
      onPause(frame) {
        thisRun.paused = true;
        setPausedLook(true);
        show("paused", `${program} is paused at frame ${frame}. Step runs one frame; Esc ends it.`);
        if (thisRun.movingTo === null) keepAddress();
      },
      onProgramEnd(status) {
        thisRun.live = false;
        document.body.dataset.exitStatus = String(status);
        show("ended", `${program} has ended.`);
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
        if (thisRun.live) module._steering_set_speed(Number(speedSelect.value));
        if (thisRun.live && document.body.dataset.state === "starting") {
          show("running", `${program} is running. Esc ends it.`);
        }
      },
      (error) => {
        thisRun.live = false;
        show("failed", `${program} could not start: ${error}`);
      },
    );
  }

  again.addEventListener("click", () => {
    start();
    keepAddress(true);
  });
  start();
  keepAddress();
})();
