// The on-screen key pad: real buttons that hold a program's key while a
// finger or the mouse is down on them, each finger on its own, so that Up
// and Left can be held at once. They hold the very scan codes the keyboard
// does, so the program and its key script cannot tell the two apart.
// `press(code, down)` is called when a button's key goes down or comes up.
// Gives releaseAll, which lets go of every key the pad holds.
function attach(pad, press) {
  const buttons = [...pad.querySelectorAll("button[data-scan-code]")];
  const holders = new Map(buttons.map((button) => [button, new Set()]));

  function hold(button, pointer) {
    const pointers = holders.get(button);
    if (pointers.size === 0) {
      button.dataset.held = "";
      press(Number(button.dataset.scanCode), true);
    }
    pointers.add(pointer);
  }

  function letGo(button, pointer) {
    const pointers = holders.get(button);
    if (!pointers.delete(pointer) || pointers.size > 0) return;
    delete button.dataset.held;
    press(Number(button.dataset.scanCode), false);
  }

  for (const button of buttons) {
    button.addEventListener("pointerdown", (event) => {
      if (event.button !== 0) return;
      // No focus taken from the program's screen, no text selected, no
      // long-press menu: the button is only a key.
      event.preventDefault();
      button.setPointerCapture(event.pointerId);
      hold(button, event.pointerId);
    });
    for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
      button.addEventListener(type, (event) => letGo(button, event.pointerId));
    }
    // Enter or Space on the focused button (a click with no pointer
    // behind it) taps the key: down and up, which counts in the next frame.
    button.addEventListener("click", (event) => {
      if (event.detail !== 0) return;
      press(Number(button.dataset.scanCode), true);
      press(Number(button.dataset.scanCode), false);
    });
    button.addEventListener("contextmenu", (event) => event.preventDefault());
  }

  function releaseAll() {
    for (const [button, pointers] of holders) {
      for (const pointer of [...pointers]) letGo(button, pointer);
    }
  }
  return { releaseAll };
}

export const keyPad = { attach };
