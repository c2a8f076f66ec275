// The scene in words for a screen reader: a polite status region that says
// what the canvas shows, at a pace a listener can follow. It speaks after a
// pause, a step, a move along the timeline and a key pressed while the
// program is held, and while it runs at most once in `runningPeriodMs`: a
// region that changes every frame is either read over itself or dropped.
// The sentence is the program's own (programs.js), from the state its walk
// gave, never from the canvas. Switched off, the region is empty and stays so.
const runningPeriodMs = 3000;

function attach(region, sentenceOf) {
  let on = true;
  let lastSaid = -Infinity;
  let saidFrame = -1;
  // A pause, a held frame or a key asks for the scene at the next look.
  let asked = false;

  function say(text, now) {
    // The same words again must still be read: emptied first, then set on
    // the next animation frame, so that the region changes twice.
    if (region.textContent === text) {
      region.textContent = "";
      requestAnimationFrame(() => {
        if (on) region.textContent = text;
      });
    } else {
      region.textContent = text;
    }
    lastSaid = now;
  }

  // Called on every look of the page at the frame shown: `view` the state
  // read from the program, `paused` whether the program is held.
  function look(view, paused, now) {
    if (!on || view === null) return;
    const due = asked || (!paused && view.frame !== saidFrame && now - lastSaid >= runningPeriodMs);
    if (!due) return;
    asked = false;
    saidFrame = view.frame;
    say(sentenceOf(view), now);
  }

  function ask() {
    asked = true;
  }

  function switchTo(wanted) {
    on = wanted;
    region.textContent = "";
    if (on) asked = true;
  }

  // A new run starts heard, with nothing said of it yet.
  function restart() {
    lastSaid = -Infinity;
    saidFrame = -1;
    asked = false;
  }

  return { look, ask, switchTo, restart, runningPeriodMs };
}

export const description = { attach, runningPeriodMs };
