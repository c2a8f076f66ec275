// The timeline under the canvas: a range over the frames of the run so far,
// labelled with the frame it shows. Moving it asks the page for that frame;
// the page answers by calling show() once the program holds it.
function attach(input, label, onMove) {
  let shown = -1;
  let recorded = -1;
  input.addEventListener("input", () => onMove(Number(input.value)));

  // `frame` on screen, of `frames` recorded; cheap when nothing changed,
  // so that the page may call it on every animation frame.
  function show(frame, frames) {
    if (frame === shown && frames === recorded) return;
    shown = frame;
    recorded = frames;
    input.max = String(frames);
    input.value = String(frame);
    input.setAttribute("aria-valuetext", `frame ${frame} of ${frames}`);
    label.textContent = `Frame ${frame} of ${frames}`;
  }

  function enable(on) {
    input.disabled = !on;
  }

  return { show, enable };
}

export const timeline = { attach };
