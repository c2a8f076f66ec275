// Step and Back, pressed or held: by a pointer (mouse, pen or finger) on
// their buttons, or by their keys wherever the focus is. Going down is one
// frame at once; held, they go on at the chosen speed until let go
// (playback.js paces them). Enter or Space on a focused button is one frame.
//
// `buttons`: [button, +1 for Step or -1 for Back]; `keys`: KeyboardEvent.key
// (lower case) to +1 or -1; `afterPointer` hands the focus back after a
// pointer let go of a button.
export function attachStepHold(playback, { buttons, keys, afterPointer }) {
  let heldBy = null; // the key or the pointer holding, or null

  function press(holder, by) {
    if (heldBy !== null) return;
    heldBy = holder;
    playback.holdStep(by);
  }
  function letGo(holder) {
    if (heldBy !== holder) return;
    heldBy = null;
    playback.releaseStep();
  }

  for (const [button, by] of buttons) {
    const holder = { button };
    button.addEventListener("pointerdown", (event) => {
      if (button.disabled || event.button !== 0) return;
      // Captured, so that the release comes here wherever the pointer went.
      button.setPointerCapture(event.pointerId);
      press(holder, by);
    });
    for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
      button.addEventListener(type, () => {
        if (heldBy !== holder) return;
        letGo(holder);
        afterPointer();
      });
    }
    // A long touch is a hold, not the browser's menu.
    button.addEventListener("contextmenu", (event) => event.preventDefault());
    button.addEventListener("click", (event) => {
      // A pointer's click has moved its frame already, on the way down.
      if (event.detail !== 0) return;
      press(holder, by);
      letGo(holder);
    });
  }

  // The same modifier rule as the page's other shortcuts: with Ctrl, Alt or
  // Meta a key is the browser's, but AltGr still counts.
  const keyOf = (event) => {
    const modified = event.ctrlKey || event.altKey || event.metaKey;
    if (modified && !event.getModifierState("AltGraph")) return undefined;
    return keys[event.key.toLowerCase()] === undefined ? undefined : event.key.toLowerCase();
  };
  window.addEventListener("keydown", (event) => {
    const key = keyOf(event);
    if (key === undefined) return;
    event.preventDefault();
    // The system's own key repeat is not the pace: the chosen speed is.
    if (!event.repeat) press(key, keys[key]);
  });
  window.addEventListener("keyup", (event) => {
    const key = event.key.toLowerCase();
    if (keys[key] !== undefined) letGo(key);
  });
  // A key let go while the page had no focus sends no key-up here.
  const letGoAll = () => heldBy !== null && typeof heldBy === "string" && letGo(heldBy);
  window.addEventListener("blur", letGoAll);
  document.addEventListener("visibilitychange", letGoAll);

  return {
    // A new run or an end: nothing is held any more.
    releaseAll() {
      if (heldBy !== null) letGo(heldBy);
    },
  };
}
