// The page around the program: choosing it, its seed, the playback controls,
// zoom, the key script and the views beside the canvas.
"use strict";
(function () {
  const byId = (id) => document.getElementById(id);
  const canvas = byId("screen");
  const ruleLayer = byId("rule");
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
    backToCanvas();
  });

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
  }
  zoomSelect.addEventListener("change", () => {
    applyZoom();
    backToCanvas();
  });
  window.addEventListener("resize", applyZoom);
  applyZoom();

  showRule.addEventListener("change", () => {
    ruleLayer.hidden = !showRule.checked;
    if (run) run.shownFrame = -1;
    backToCanvas();
  });
  ruleLayer.hidden = !showRule.checked;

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
    backToCanvas();
  });

  // The views follow the canvas: redrawn when the page shown changes, read
  // through the module's exported state, never from the canvas.
  const pageState = { viewTicks: 0, viewsDrawn: 0 };
  window.steeringPage = pageState;
  function updateViews() {
    pageState.viewTicks += 1;
    if (run && run.live && run.started) {
      const view = SteeringViews.readView(run.module);
      if (view.frame !== run.shownFrame) {
        run.shownFrame = view.frame;
        run.lastView = view;
        words.textContent = SteeringViews.describe(view);
        SteeringViews.drawPlot(plot, run.module, view);
        if (showRule.checked) SteeringViews.drawRule(ruleLayer, view);
        pageState.viewsDrawn += 1;
        pageState.view = view;
      }
    }
    requestAnimationFrame(updateViews);
  }
  requestAnimationFrame(updateViews);
  pageState.readView = () => (run && run.live && run.started ? SteeringViews.readView(run.module) : null);

  function start() {
    if (run && run.live) {
      return;
    }
    // The seed is kept for the key script; without one in the address the
    // page picks it, as the program would from the clock.
    const seed = addressSeed ?? crypto.getRandomValues(new Uint32Array(1))[0];
    run = { live: true, started: false, paused: false, seed, keyChanges: [], shownFrame: -1 };
    const thisRun = run;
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
      onKeys(frame, keys) {
        thisRun.keyChanges.push([frame, keys]);
      },
      onPause(frame) {
        thisRun.paused = true;
        setPausedLook(true);
        show("paused", `${program} is paused at frame ${frame}. Step runs one frame; Esc ends it.`);
      },
      onProgramEnd(status) {
        thisRun.live = false;
        document.body.dataset.exitStatus = String(status);
        show("ended", `${program} has ended.`);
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

  again.addEventListener("click", start);
  start();
})();
