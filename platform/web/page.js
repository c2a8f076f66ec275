// The page around the program: choosing it from the address, the drive area
// that takes the program's keys, the key pad, the playback controls and their
// shortcuts, zoom, the experiment, the key script, the run kept in the
// address, the timeline, the views beside the canvas, the scene in words,
// the key help and the page's kept settings.
import { address } from "./address.js";
import { animation } from "./animation.js";
import { description } from "./description.js";
import { keyHelp as keyHelps } from "./key_help.js";
import { keyPad as keyPads } from "./key_pad.js";
import { keyScript } from "./key_script.js";
import { marks as markLists } from "./marks.js";
import { plots } from "./plots.js";
import { programs } from "./programs.js";
import { ruleOverlay } from "./rule_overlay.js";
import { screenTexts } from "./screen_texts.js";
import { attachKeyboard } from "./keyboard.js";
import { createPlayback } from "./playback.js";
import { attachStepHold } from "./step_hold.js";
import { loadRun } from "./run.js";
import { settings as keptSettings } from "./settings.js";
import { share } from "./share.js";
import { shortcuts } from "./shortcuts.js";
import { timeline as timelines } from "./timeline.js";
import { trails } from "./trails.js";
import { views } from "./views.js";

// Everything hangs off the program the address names, so nothing is wired
// until the address has been read.
async function main() {
  const byId = (id) => document.getElementById(id);
  const canvas = byId("screen");
  const ruleLayer = byId("rule");
  const trailLayer = byId("trails");
  const showTrails = byId("show-trails");
  const ruleKey = byId("rule-key");
  const ruleValues = byId("rule-values");
  const ruleFold = byId("rule-fold");
  const readouts = byId("readouts");
  const chaserValues = byId("chaser-values");
  const stage = byId("stage");
  const drive = byId("drive");
  const driveHint = byId("drive-hint-text");
  const statusLine = byId("status");
  const again = byId("again");
  const pauseButton = byId("pause");
  const stepButton = byId("step");
  const shortcutPlace = byId("shortcut-place");
  const backButton = byId("back");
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
  // Marks past the frames the address runs are said and dropped.
  const askedMarks = markLists.read(location.search, shared.last ?? shared.frame ?? 0);
  asked.problems.push(...askedMarks.problems);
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
  byId("choose-" + name)?.setAttribute("aria-current", "page");
  byId("intro").hidden = true;
  byId("program").hidden = false;
  byId("pad-space").hidden = !program.readsSpace;
  canvas.setAttribute("aria-label", `${name}: the program's screen`);
  byId("screen-how").textContent =
    `${program.how} The key ? lists every key; the scene is also told in words for a screen reader.`;
  byId("legend").innerHTML = views.legend(program);
  byId("plot").setAttribute(
    "aria-label",
    `Plot over the last frames of ${program.series.map((s) => s.name.replace(/ \(.*\)$/, "")).join(" and ")}`,
  );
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
    paused: (frame) => `${name} is paused at frame ${frame}. Step runs one frame, Back goes one back; Esc ends it.`,
    hidden: (frame) =>
      `${name} was paused at frame ${frame} when the page was hidden. ` +
      "Resume goes on; Step runs one frame, Back goes one back; Esc ends it.",
    stillPage: (frame) =>
      `${name} starts paused at frame ${frame}, as your system asks for reduced motion. ` +
      "Resume runs it; Step runs one frame, Back goes one back; Esc ends it.",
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

  // What the page keeps of the run on screen: its seed and the experiment
  // it started with. The frames, the keys and the experiment's changes are
  // the module's record; the pacing and the pauses are playback's.
  let run = null;
  const live = () => run !== null && playback.isRunning();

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

  show("starting", statusTexts.starting());
  const steering = await loadRun(canvas, program);
  const keyboard = attachKeyboard(canvas, () => playback.escape());
  // What the tests read of the run on screen: the frames it has run, and
  // the frame it is held at (null while it runs).
  const observed = { framesRun: 0, pausedAt: null };

  // Step and Back are never disabled outright, which would drop the focus to
  // the page when the run goes on or reaches frame 0: each says it is
  // unavailable and keeps the focus.
  function setAvailable(button, on) {
    button.setAttribute("aria-disabled", String(!on));
  }
  // Disabled outright only until the page is wired.
  for (const button of [stepButton, backButton]) {
    button.disabled = false;
    setAvailable(button, false);
  }

  function setPausedLook(paused) {
    pauseButton.textContent = paused ? "Resume" : "Pause";
    setAvailable(stepButton, paused);
    setAvailable(backButton, paused && playback.frames.run > 0);
  }

  const playback = createPlayback(steering, keyboard, {
    shown(frame) {
      observed.framesRun = frame;
      if (run) run.shownFrame = -1;
      // Every frame that runs, however many an animation frame runs.
      if (showTrails.checked) trailRecord.shown(frame, steering.view());
    },
    paused(frame) {
      // The frame held told once more (a held Step or Back let go) is no
      // news to a listener.
      const again = observed.pausedAt === frame;
      observed.pausedAt = frame;
      setPausedLook(true);
      if (!again) scene.ask();
      if (run?.hiddenPause) {
        document.body.dataset.pausedBy = "hidden";
        show("paused", statusTexts.hidden(frame));
      } else if (run?.stillPage) {
        run.stillPage = false;
        document.body.dataset.pausedBy = "reduced motion";
        show("paused", statusTexts.stillPage(frame));
      } else {
        delete document.body.dataset.pausedBy;
        show("paused", statusTexts.paused(frame));
      }
      showChosenExperiment();
      // Held Step or Back keeps it once let go, not at every frame.
      if (!playback.isHolding()) keepAddress();
    },
    running() {
      observed.pausedAt = null;
      delete document.body.dataset.pausedBy;
      setPausedLook(false);
      show("running", statusTexts.running());
    },
    ended() {
      observed.pausedAt = null;
      keyPad.releaseAll();
      document.body.dataset.exitStatus = "0";
      show("ended", statusTexts.ended());
      keepAddress();
      pauseButton.disabled = true;
      setAvailable(stepButton, false);
      setAvailable(backButton, false);
      stepHold.releaseAll();
      speedSelect.disabled = true;
      again.hidden = false;
      again.focus();
    },
    working(text) {
      if (text !== null) show("working", text);
    },
    dropped: (from, last) => sayDropped(from, last),
    tick: (now) => updateViews(now),
  });

  // Pause also stops a run-up where it stands.
  function pauseRun() {
    if (live() && !playback.isPaused()) playback.pause();
  }

  function resumeRun() {
    if (!live() || !playback.isPaused() || playback.isWorking()) return;
    run.hiddenPause = false;
    playback.resume();
  }


  function setSpeed() {
    playback.setSpeed(Number(speedSelect.value));
    keepAddress();
  }

  // One option slower (+1) or faster (-1), as the list runs from the fastest.
  function moveSpeed(by) {
    const index = Math.max(0, Math.min(speedSelect.options.length - 1, speedSelect.selectedIndex + by));
    if (index !== speedSelect.selectedIndex) {
      speedSelect.selectedIndex = index;
      setSpeed();
    }
  }

  pauseButton.addEventListener("click", () => {
    if (live() && playback.isPaused()) resumeRun();
    else pauseRun();
    afterControl();
  });
  // Step and Back: pressed, one frame; held, frames at the chosen speed.
  const stepHold = attachStepHold(playback, {
    buttons: [
      [stepButton, +1],
      [backButton, -1],
    ],
    keys: { n: +1, ".": +1, b: -1, ",": -1 },
    allows: (event) => shortcuts.allows(event, shortcutPlace.value, canvas),
    afterPointer: afterControl,
  });
  speedSelect.addEventListener("change", () => {
    setSpeed();
    afterControl();
  });

  // ---- The page's settings, its key help and its shortcuts -----------------

  // Kept in the browser where it lets the page; a word under the settings
  // when it does not.
  const kept = keptSettings.open();
  const describeSwitch = byId("describe-scene");
  const settingsNote = byId("settings-note");
  function sayWhatIsKept() {
    const problem = kept.problem();
    settingsNote.hidden = problem === null;
    settingsNote.textContent = problem ?? "";
  }
  describeSwitch.checked = kept.get("describe") === "on";
  shortcutPlace.value = kept.get("shortcuts");
  sayWhatIsKept();

  const keyHelp = keyHelps.attach(byId("key-help"), byId("open-key-help"), [byId("keys"), byId("shortcuts")]);
  const keyHelpWhere = byId("key-help-where");
  function sayWhereShortcutsAct() {
    keyHelpWhere.textContent = `Page shortcuts: ${shortcuts.places[shortcutPlace.value]}. The buttons always work; Esc closes this list and the program runs on.`;
  }
  sayWhereShortcutsAct();
  shortcutPlace.addEventListener("change", () => {
    kept.set("shortcuts", shortcutPlace.value);
    sayWhatIsKept();
    sayWhereShortcutsAct();
  });

  // Keys no program reads, where the setting lets them act.
  shortcuts.attach(
    {
      p: () => (live() && playback.isPaused() ? resumeRun() : pauseRun()),
      "[": () => moveSpeed(+1),
      "]": () => moveSpeed(-1),
      m: () => markFrame(),
      "?": keyHelp.open,
    },
    () => shortcutPlace.value,
    canvas,
  );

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
      trailLayer.width = 640 * scale;
      trailLayer.height = 480 * scale;
      if (run) run.shownFrame = -1;
    }
    const w = Math.floor(640 * factor);
    const h = Math.floor(480 * factor);
    stage.style.width = `${w}px`;
    stage.style.height = `${h}px`;
    drive.style.width = `${w}px`;
    stage.classList.toggle("smooth", factor < 1);
    // Below 1x the program's 8-pixel font is too small to read: its
    // read-outs are said again under the canvas.
    readouts.hidden = factor >= 1;
    if (!readouts.hidden && run && !playback.isWorking()) showTexts();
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

  // ---- Trails ----------------------------------------------------------------

  // Kept in the address as trails=1.
  const trailRecord = trails.create();
  const trailsAsked = new URLSearchParams(location.search).get("trails");
  showTrails.checked = trailsAsked === "1";
  trailLayer.hidden = !showTrails.checked;
  showTrails.addEventListener("change", () => {
    trailLayer.hidden = !showTrails.checked;
    trailRecord.clear();
    if (run) run.shownFrame = -1;
    keepAddress();
    afterControl();
  });

  // ---- The rule's overlay and the key pad ----------------------------------

  showRule.addEventListener("change", () => {
    ruleLayer.hidden = !showRule.checked;
    ruleKey.hidden = !showRule.checked;
    ruleFold.hidden = !showRule.checked;
    if (!showRule.checked) ruleValues.hidden = true;
    if (run) run.shownFrame = -1;
    keepAddress();
    afterControl();
  });
  ruleLayer.hidden = !showRule.checked;
  ruleKey.hidden = !showRule.checked;
  ruleFold.hidden = !showRule.checked;

  // The pad's keys go where the keyboard's go, while a run can take them.
  const keyPad = keyPads.attach(pad, (code, down) => {
    if (live()) keyboard.press(code, down);
    if (live() && playback.isPaused() && down) scene.ask();
  });
  showPad.checked = window.matchMedia("(pointer: coarse)").matches;
  pad.hidden = !showPad.checked;
  showPad.addEventListener("change", () => {
    pad.hidden = !showPad.checked;
    if (pad.hidden) keyPad.releaseAll();
    afterControl();
  });

  // ---- The experiment (a program that allows one) ------------------------------

  // The controls offer what the page offers (share.js) within the program's
  // own bounds.
  const bounds = program.experiments;
  if (bounds !== null) {
    const offered = share.offeredExperiments(program);
    const options = (select, values, label) =>
      select.replaceChildren(
        ...values.map((value) => {
          const option = document.createElement("option");
          option.value = String(value);
          option.textContent = label(value);
          return option;
        }),
      );
    const range = (low, high, by) => Array.from({ length: Math.round((high - low) / by) + 1 }, (_, i) => low + i * by);
    options(turnStepSelect, range(offered.turnStep.lowest, offered.turnStep.highest, 1), (v) => `${v}\u00b0`);
    options(pursuerSpeedSelect, range(offered.pursuerSpeed.lowest, offered.pursuerSpeed.highest, 0.5), String);
    turnStepSelect.value = String(shared.turnStep ?? bounds.own.turnStep);
    pursuerSpeedSelect.value = String(shared.pursuerSpeed ?? bounds.own.speedHalves / 2);
  }

  // The experiment of the run on screen as the address and the key script
  // tell it: the values it starts with and its changes from frame 2 on. The
  // module records a start other than the program's own as frame 1's change.
  function experimentOfRun(recorded) {
    const own = share.ownExperiment(program);
    let start = { turnStep: own.turnStep, pursuerSpeed: own.pursuerSpeed };
    const changes = [];
    for (const [frame, turnStep, halves] of recorded.experiments) {
      if (frame <= 1) start = { turnStep, pursuerSpeed: halves / 2 };
      else changes.push([frame, turnStep, halves]);
    }
    return { ...start, experiments: changes };
  }

  // The values in effect at the frame shown, said where they are not the
  // program's own, and shown by the controls.
  function showExperiment(view) {
    const ownValues = share.ownExperiment(program);
    if (ownValues === null) return;
    const pursuerSpeed = view.speedHalves / 2;
    const own = view.turnStep === ownValues.turnStep && pursuerSpeed === ownValues.pursuerSpeed;
    experimentLine.textContent = own ? "" : `turn step ${view.turnStep}\u00b0, speed ${pursuerSpeed}: not the program's own`;
  }
  function showChosenExperiment() {
    if (program.experiments === null || !live()) return;
    const view = steering.view();
    turnStepSelect.value = String(view.turnStep);
    pursuerSpeedSelect.value = String(view.speedHalves / 2);
  }
  // Chosen before a run, the values are the ones the next run starts with;
  // during one, each change holds from the next frame on.
  function chooseExperiment() {
    if (live()) {
      playback.goingOn();
      steering.setExperiment(Number(turnStepSelect.value), Number(pursuerSpeedSelect.value) * 2);
      run.shownFrame = -1;
    }
    afterControl();
  }
  turnStepSelect.addEventListener("change", chooseExperiment);
  pursuerSpeedSelect.addEventListener("change", chooseExperiment);

  // ---- The key script --------------------------------------------------------

  saveButton.addEventListener("click", () => {
    if (run) {
      const recorded = steering.recorded();
      const experiment = program.experiments !== null ? experimentOfRun(recorded) : null;
      const notes = markLists.scriptLines(markList.frames(), framesOnScreen());
      const text = keyScript.write(program, run.seed, recorded.keys, framesOnScreen(), experiment, notes);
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
    return run ? playback.frames.run : 0;
  }

  // The run up to frame `last` (the last recorded: all of it), shown at
  // `frame`.
  // `recorded`: the module's record, when the caller has read it already.
  function addressOf(frame, last = frame, recorded = steering.recorded()) {
    const experiment = program.experiments !== null ? experimentOfRun(recorded) : {};
    const query = share.addressOf({
      program: name,
      seed: run.seed,
      speed: speedSelect.value,
      zoom: zoomSelect.value,
      rule: showRule.checked,
      turnStep: experiment.turnStep,
      pursuerSpeed: experiment.pursuerSpeed,
      experiments: experiment.experiments,
      frame,
      last,
      changes: recorded.keys,
    });
    const marked = markLists.addressValue(markList.frames().filter((f) => f <= last));
    const withTrails = showTrails.checked ? `${query}&trails=1` : query;
    return marked === null ? withTrails : `${withTrails}&marks=${marked}`;
  }

  // The address of the run on screen, kept in the history entry of the run:
  // replaced as it goes on (at most once a second while it runs), pushed
  // only for a new run, so that back and forward move between runs.
  let addressKept = -Infinity;
  let linkProblem = null;
  const hrefOf = (query) => `${location.origin}${location.pathname}${query}`;
  // The longest part of the run an address holds: all of it, shown at the
  // frame on screen, where it fits; or else the most frames after that
  // frame; or else the run up to the latest frame that fits, shown there.
  // Each address grows with the frames it holds, so a halving search finds
  // the longest.
  // The record is read once for all the addresses tried.
  let lastLongest = -1;
  function longestAddress() {
    const shown = framesOnScreen();
    const covered = playback.framesCovered();
    const recorded = steering.recorded();
    const fits = (query) => share.tooLong(hrefOf(query)) === null;
    const whole = addressOf(shown, covered, recorded);
    if (fits(whole)) return { query: whole, last: covered, shown, whole: true };
    const longest = (low, high, of) => {
      // of(low) fits and of(high) does not.
      while (high - low > 1) {
        const middle = Math.floor((low + high) / 2);
        if (fits(of(middle))) low = middle;
        else high = middle;
      }
      return low;
    };
    if (fits(addressOf(shown, shown, recorded))) {
      const last = longest(shown, covered, (l) => addressOf(shown, l, recorded));
      return { query: addressOf(shown, last, recorded), last, shown, whole: false };
    }
    // While a long run goes on, the longest part of it is the same one kept
    // a second before, as a look at either side of it shows.
    const before = lastLongest;
    const last =
      before >= 0 && before < shown && fits(addressOf(before, before, recorded)) &&
      !fits(addressOf(before + 1, before + 1, recorded))
        ? before
        : longest(0, shown, (f) => addressOf(f, f, recorded));
    lastLongest = last;
    return { query: addressOf(last, last, recorded), last, shown: last, whole: false };
  }
  function keepAddress(push = false) {
    // Not before the run has started: the module still holds the last one.
    if (!run?.begun) return;
    addressKept = performance.now();
    const covered = playback.framesCovered();
    const held = longestAddress();
    linkProblem = held.whole ? null : share.tooLong(hrefOf(addressOf(framesOnScreen(), covered)));
    // An address opened as it was, longer than the page would write, while
    // the run on screen is still all of the one it describes.
    if (run.opened !== null && !run.dropped && covered === run.openedLast && linkProblem !== null) {
      if (location.search !== run.opened) history.replaceState(null, "", run.opened);
      return;
    }
    // Too long to hold all of it: the longest part it can, said once with
    // the key script offered, which holds it all.
    if (linkProblem !== null && !run.toldTooLong) {
      run.toldTooLong = true;
      const save = document.createElement("button");
      save.type = "button";
      save.textContent = "Save key script";
      save.addEventListener("click", () => saveButton.click());
      linkLine.replaceChildren(
        `This run is too long for an address: the address holds frames 0 to ${held.last} of its ${covered}` +
          (held.shown !== framesOnScreen() ? `, shown at frame ${held.shown}` : "") +
          ". The key script holds all of it: ",
        save,
      );
      linkLine.dataset.kind = "too-long";
    }
    const kept = held.query;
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
    const href = hrefOf(addressOf(framesOnScreen(), playback.framesCovered()));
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

  // A move takes the run to the frame chosen, from the module's checkpoints
  // and what it recorded; an ended run goes on from there.
  function goTo(frame) {
    if (!run) return;
    if (!live()) {
      pauseButton.disabled = false;
      speedSelect.disabled = false;
      again.hidden = true;
      delete document.body.dataset.exitStatus;
    }
    playback.seek(frame);
  }
  const timeline = timelines.attach(byId("frame-slider"), byId("frame-label"), goTo);

  // ---- Marks -----------------------------------------------------------------

  // On the timeline as its ticks, and listed with their pictures; going to
  // one is a seek like the timeline's.
  byId("frame-slider").setAttribute("list", "mark-ticks");
  const markList = markLists.attach({
    list: byId("mark-list"),
    ticks: byId("mark-ticks"),
    go: (frame) => {
      goTo(frame);
      afterControl();
    },
    changed: () => keepAddress(),
    focusGone: () => byId("mark").focus(),
  });
  // The frame shown, while no job runs the run through other frames.
  function markFrame() {
    if (!run || playback.isWorking()) return;
    markList.add(framesOnScreen(), steering.page());
  }
  byId("mark").addEventListener("click", () => {
    markFrame();
    afterControl();
  });
  // The pictures of marks an address gave, once the run holds its frame:
  // the run is taken to each, and back, as for an animation.
  function drawMarkPictures() {
    const held = framesOnScreen();
    playback.work({
      slice() {
        for (const frame of markList.wanting()) {
          if (steering.seek(frame) === frame) markList.picture(frame, steering.page());
          else markList.dropAfter(frame - 1);
        }
        steering.seek(held);
        playback.hold(false);
        return true;
      },
      cancel() {},
    });
  }
  // Going on from an earlier frame drops the frames after it, and the marks
  // on them: said, with an Undo that brings them back (the module keeps the
  // last frames dropped).
  let undoing = null;
  function sayDropped(from, last) {
    const marks = markList.dropAfter(from);
    undoing = { marks, droppedBefore: run.dropped };
    run.dropped = true;
    const undo = document.createElement("button");
    undo.type = "button";
    undo.id = "undo-drop";
    undo.textContent = "Undo";
    undo.addEventListener("click", () => {
      undoDrop();
      afterControl();
    });
    const frames = last === from + 1 ? `frame ${last}` : `frames ${from + 1} to ${last}`;
    const withMarks = marks.length === 0 ? "" : ` and ${marks.length === 1 ? "its mark" : `their ${marks.length} marks`}`;
    linkLine.replaceChildren(`Going on from frame ${from} dropped ${frames}${withMarks}. `, undo);
    linkLine.dataset.kind = "dropped";
  }
  function undoDrop() {
    if (undoing === null || !run) return;
    if (!live()) {
      pauseButton.disabled = false;
      speedSelect.disabled = false;
      again.hidden = true;
      delete document.body.dataset.exitStatus;
    }
    if (!playback.undoDrop()) return;
    markList.restore(undoing.marks);
    run.dropped = undoing.droppedBefore;
    undoing = null;
    linkLine.textContent = `The frames dropped are back: the run goes to frame ${playback.framesCovered()} again.`;
    linkLine.dataset.kind = "undone";
    keepAddress();
  }
  // Marks past the frames the run covers went with them (the run went on
  // from an earlier frame): said once.
  function dropMarksPast(covered) {
    const gone = markList.dropAfter(covered);
    if (gone.length === 0) return;
    const which = gone.length === 1 ? `The mark at frame ${gone[0]} was` : `The marks at frames ${gone.join(", ")} were`;
    linkLine.textContent = `${which} dropped with the frames after ${covered}.`;
    linkLine.dataset.kind = "marks-dropped";
    keepAddress();
  }

  // ---- Save animation ----------------------------------------------------------

  // The pages of a range of the timeline, from the same frames: the run is
  // taken to each picture's frame in turn, a slice of them per animation
  // frame, without showing them, and then back to the frame it held.
  const animationFrom = byId("animation-from");
  const animationTo = byId("animation-to");
  const animationStep = byId("animation-step");
  async function saveAnimation() {
    if (!run) return;
    const frames = playback.framesCovered();
    const from = Number(animationFrom.value);
    const to = Number(animationTo.value);
    const step = Number(animationStep.value);
    if (!Number.isInteger(from) || !Number.isInteger(to) || from < 1 || to < from || to > frames) {
      linkLine.textContent = `An animation runs from a frame to a later one, within frames 1 to ${frames} of this run.`;
      linkLine.dataset.kind = "animation-refused";
      return;
    }
    const wanted = animation.framesOf(from, to, step);
    const asked = run;
    let gif;
    try {
      gif = await animation.writer(step);
    } catch (error) {
      linkLine.textContent = `No animation was saved: the GIF encoder did not load (${error.message}).`;
      linkLine.dataset.kind = "animation-failed";
      return;
    }
    // A new run may have begun while the encoder loaded.
    if (run !== asked) {
      linkLine.textContent = "No animation was saved: another run began before it was made.";
      linkLine.dataset.kind = "animation-failed";
      return;
    }
    const held = framesOnScreen();
    const wasRunning = live() && !playback.isPaused();
    let failure = null;
    const finished = (sentence, kind) => {
      linkLine.textContent = sentence;
      linkLine.dataset.kind = kind;
    };
    const started = playback.work({
      slice() {
        const sliceStarted = performance.now();
        while (gif.pictures() < wanted.length && performance.now() - sliceStarted < 10) {
          const frame = wanted[gif.pictures()];
          if (steering.seek(frame) !== frame) {
            failure = `frame ${frame} is not in this run`;
            break;
          }
          try {
            gif.add(steering.page());
          } catch (error) {
            failure = error.message;
            break;
          }
        }
        if (failure === null && gif.pictures() < wanted.length) return false;
        steering.seek(held);
        if (failure !== null) {
          finished(`No animation was saved: ${failure}.`, "animation-failed");
        } else {
          const link = document.createElement("a");
          link.href = URL.createObjectURL(gif.finish());
          link.download = `${name}-frames-${from}-${to}.gif`;
          document.body.append(link);
          link.click();
          link.remove();
          setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
          finished(`Animation of frames ${from} to ${to} saved, ${wanted.length} pictures.`, "animation-saved");
        }
        playback.hold(wasRunning);
        return true;
      },
      cancel() {
        finished("No animation was saved: the timeline was moved while it was made.", "animation-failed");
      },
    });
    if (started) finished(`Making the animation of frames ${from} to ${to}\u2026`, "animation-making");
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
    if (document.visibilityState === "hidden" && live() && !playback.isPaused() && !playback.isWorking()) {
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
  const pageState = { viewTicks: 0, viewsDrawn: 0, wordsFrame: -1, texts: [] };
  window.steeringPage = pageState;
  let wordsTime = -Infinity;

  // The scene for a screen reader, in the program's own words, at its own
  // slower pace; a key pressed on the screen while the program is held asks
  // for it again.
  const scene = description.attach(byId("scene"), (view) =>
    program.scene(view, (fromX, fromY, toX, toY) => steering.bearingByRule(fromX, fromY, toX, toY)),
  );
  scene.switchTo(describeSwitch.checked);
  describeSwitch.addEventListener("change", () => {
    scene.switchTo(describeSwitch.checked);
    kept.set("describe", describeSwitch.checked ? "on" : "off");
    sayWhatIsKept();
    afterControl();
  });
  canvas.addEventListener("keydown", (event) => {
    if (live() && playback.isPaused() && !event.repeat) scene.ask();
  });

  // The rule's overlay, and beside the screen the chasers' values it has no
  // room for, at the pace of the words. The chaser pointed at, on the screen
  // or in the list, is ringed and labelled first.
  let pointedChaser = -1;
  let listedRule = null;
  let listTime = -Infinity;
  function drawTheRule(view) {
    const keepOff = pageState.texts.map((t) => t.box);
    pageState.rule = ruleOverlay.drawRule(ruleLayer, view, ruleScale, pointedChaser, keepOff);
  }
  function listChasers() {
    ruleOverlay.showChaserValues(chaserValues, pageState.rule.chasers, pointedChaser);
    byId("rule-unlabelled").textContent = ruleOverlay.labelledSentence(pageState.rule);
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
    // Only over the frame the canvas shows, never while a job runs it
    // through other frames.
    if (showRule.checked && pageState.view && run && !playback.isWorking()) {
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
  // The program's texts on the page shown: its read-outs said again under
  // the canvas where it is drawn too small, and kept clear of the labels.
  function showTexts() {
    pageState.texts = screenTexts.withBoxes(steering.texts());
    if (!readouts.hidden) screenTexts.showReadouts(readouts, pageState.texts);
  }
  function updateViews(now) {
    pageState.viewTicks += 1;
    // Nothing is read while a job takes the run through other frames than
    // the one the canvas shows.
    if (run && !playback.isWorking()) {
      const paused = playback.isPaused() || !live();
      if (showTrails.checked && trailRecord.stale()) {
        // Read again from the recorded frames; the run ends where it was.
        trailRecord.rebuild((frame) => {
          steering.seek(frame);
          return steering.view();
        }, framesOnScreen());
        run.shownFrame = -1;
      }
      if (run.shownFrame === -1) {
        if (showTrails.checked) trails.draw(trailLayer, trailRecord.paths(), ruleScale);
        const view = steering.view();
        run.shownFrame = view.frame;
        showTexts();
        plots.drawPlot(plot, steering, view);
        if (showRule.checked) drawTheRule(view);
        showExperiment(view);
        pageState.viewsDrawn += 1;
        pageState.view = view;
      }
      const view = pageState.view;
      scene.look(view, paused, now);
      if (view.frame !== pageState.wordsFrame && (now - wordsTime >= wordsPeriodMs || paused)) {
        wordsTime = now;
        views.showWords(words, views.describe(view), program);
        pageState.wordsFrame = view.frame;
      }
      // Only chasers with bearings of their own are listed: a program with
      // one pursuer has all of its labels on the overlay.
      const listed = showRule.checked && view.bearing === null;
      ruleValues.hidden = !listed;
      if (listed && pageState.rule !== listedRule && (now - listTime >= wordsPeriodMs || paused)) {
        listTime = now;
        listChasers();
      }
    }
    if (run) {
      const covered = playback.framesCovered();
      if (!playback.isWorking()) {
        dropMarksPast(covered);
        if (playback.isPaused() && live() && markList.wanting().length > 0) drawMarkPictures();
      }
      timeline.show(playback.shownOrTarget(), covered);
      animationTo.max = String(covered);
      animationFrom.max = String(covered);
      // Until the learner picks a range, it is the whole run.
      if (!animationTo.dataset.chosen) animationTo.value = String(Math.max(1, covered));
      if (live() && !playback.isPaused() && !playback.isWorking() && now - addressKept > 1000) keepAddress();
    }
  }
  pageState.readView = () => (run ? steering.view() : null);
  pageState.trails = () => trailRecord.paths();
  pageState.bearingByRule = (fromX, fromY, toX, toY) => (run ? steering.bearingByRule(fromX, fromY, toX, toY) : null);

  // ---- A run ------------------------------------------------------------------

  // The first run is the address's: opened at its frame with its keys and
  // experiment when it names one. Start again begins a new one.
  let firstStart = true;
  const lessMotion = window.matchMedia("(prefers-reduced-motion: reduce)");
  // The address's experiment as the module records it: values other than
  // the program's own to start with are frame 1's change.
  function experimentRecord(experiment) {
    if (experiment === null) return [];
    const own = program.experiments.own;
    const differs = experiment.turnStep !== own.turnStep || experiment.speedHalves !== own.speedHalves;
    const startChange = differs && !shared.experiments.some(([frame]) => frame === 1);
    return [...(startChange ? [[1, experiment.turnStep, experiment.speedHalves]] : []), ...shared.experiments];
  }
  function start() {
    const opening = firstStart && shared.frame !== null;
    // The address's marks belong to its run; a new run starts with none.
    markList.take(opening ? askedMarks.frames : []);
    firstStart = false;
    // The seed is kept for the key script; without one in the address the
    // page picks it, as the program would from the clock.
    const seed = asked.seed ?? crypto.getRandomValues(new Uint32Array(1))[0];
    // Asked for less motion, a new run starts held after its first frame,
    // and says why; Resume runs it.
    const stillPage = !opening && asked.pauseAt === null && lessMotion.matches;
    // `opened`: the address the run came from, kept as it was while the run
    // is all of the one it describes and the page could not write it whole.
    run = {
      seed,
      hiddenPause: false,
      shownFrame: -1,
      stillPage,
      opened: opening ? location.search : null,
      openedLast: opening ? (shared.last ?? shared.frame) : null,
      dropped: false,
      toldTooLong: false,
      begun: false,
    };
    undoing = null;
    trailRecord.clear();
    keyPad.releaseAll();
    again.hidden = true;
    setPausedLook(false);
    pauseButton.disabled = false;
    speedSelect.disabled = false;
    delete document.body.dataset.exitStatus;
    pageState.wordsFrame = -1;
    scene.restart();
    const seedLine = byId("seed-line");
    if (program.takesSeed) {
      seedLine.textContent = `${program.placed} ${seed} (`;
      const link = document.createElement("a");
      link.href = `?program=${name}&seed=${seed}`;
      link.textContent = "this run again";
      seedLine.append(link, ").");
      seedLine.hidden = false;
    }
    // A new run starts with the experiment chosen on the page.
    const experiment =
      program.experiments !== null
        ? { turnStep: Number(turnStepSelect.value), speedHalves: Number(pursuerSpeedSelect.value) * 2 }
        : null;
    observed.pausedAt = null;
    window.steering = observed;
    // An address's run-up says how far it is once it takes a while.
    if (opening) show("starting", statusTexts.starting());
    else show("running", statusTexts.running());
    canvas.focus();
    setSpeed();
    playback.start({
      seed,
      experiment,
      pauseAt: asked.pauseAt ?? (stillPage ? 1 : null),
      openAt: opening ? shared.frame : null,
      openTo: opening ? (shared.last ?? shared.frame) : null,
      script: opening ? { keys: shared.changes ?? [], experiments: experimentRecord(experiment) } : null,
    });
    run.begun = true;
    pauseIfHidden();
  }

  again.addEventListener("click", () => {
    start();
    keepAddress(true);
  });
  sayWhereKeysGo();
  start();
  keepAddress();
}

main().catch((error) => {
  document.body.dataset.state = "failed";
  document.getElementById("status").textContent = `The program could not start: ${error}`;
});
