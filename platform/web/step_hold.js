// Step and Back, pressed or held: by a pointer (mouse, pen or finger) on
// their buttons, or by their keys wherever the focus is. Going down is one
// frame at once; held, they go on at the chosen speed until let go
// (playback.js paces them). Enter or Space on a focused button is one frame.
//
// `buttons`: [button, +1 for Step or -1 for Back]; `keys`: KeyboardEvent.key
// (lower case) to +1 or -1; `allows(event)` says whether the page's
// shortcuts may act on a key event; `afterPointer` hands the focus back after
// a pointer let go of a button.
export function attachStepHold(playback, { buttons, keys, allows, afterPointer }) {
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

  // A button that says it is unavailable keeps the focus but does nothing.
  const unavailable = (button) => button.disabled || button.getAttribute("aria-disabled") === "true";

  for (const [button, by] of buttons) {
    const holder = { button };
    button.addEventListener("pointerdown", (event) => {
      if (unavailable(button) || event.button !== 0) return;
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
      if (event.detail !== 0 || unavailable(button)) return;
      press(holder, by);
      letGo(holder);
    });
  }

  // Where the page's other shortcuts act, these do: `allows` holds the
  // setting, the fields that take their own keys and the modifier rule.
  const keyOf = (event) => {
    const key = event.key.toLowerCase();
    return keys[key] !== undefined && allows(event) ? key : undefined;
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
