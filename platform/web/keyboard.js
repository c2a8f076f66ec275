// The keyboard as the program's frames see it: the keys held on the
// program's canvas (by physical key, KeyboardEvent.code, into the same scan
// codes as on the desktop) and on the key pad, taken as one sample a frame.
// A key that went down since the last sample counts as held in the next
// one, however short the tap and however long the page waits before that
// frame (slow motion, a pause and a Step): otherwise which taps count would
// depend on when the samples fall.
import { programFacts } from "./program_facts.js";

const scanCodeOf = new Map(programFacts.scanCodes.map((key) => [key.code, key.scanCode]));
const escape = scanCodeOf.get("Escape");
// The keys the pad holds: the ones the programs read.
const padCodes = new Set(programFacts.keys.map((key) => key.scanCode));

// The browser's own use of a key the programs read (scrolling, pressing a
// focused button) is cancelled; Tab, the function keys and every shortcut
// with Ctrl, Alt or Meta keep working.
function pageKeepsKey(event) {
  return event.ctrlKey || event.altKey || event.metaKey || event.code === "Tab" || /^F[0-9]/.test(event.code);
}

// Reads the keys on `canvas`; `onEscape` is told when Esc goes down, from
// the keyboard or the pad, so that a run held between frames ends at once.
export function attachKeyboard(canvas, onEscape) {
  // Physical keys down, as the key events since the last release of
  // everything tell it: kept per physical key rather than per scan code, so
  // that letting go of keypad 4 while Left is still held leaves Left held.
  const physical = new Map();
  const pad = new Set();
  const tapped = new Set();

  function key(event) {
    const code = scanCodeOf.get(event.code);
    if (code === undefined) return;
    const down = event.type === "keydown";
    if (down) {
      physical.set(event.code, code);
      tapped.add(code);
    } else {
      physical.delete(event.code);
    }
    if (!pageKeepsKey(event)) event.preventDefault();
    if (down && code === escape) onEscape();
  }
  canvas.addEventListener("keydown", key);
  canvas.addEventListener("keyup", key);

  // Keys let go while the focus is elsewhere (another element, another
  // window, a hidden page) send no key-up here, so every keyboard key reads
  // as released until a key event says otherwise; the pad's keys are held
  // by pointers, which say themselves when they let go.
  const releaseKeyboard = () => physical.clear();
  canvas.addEventListener("blur", releaseKeyboard);
  window.addEventListener("blur", releaseKeyboard);
  window.addEventListener("focus", releaseKeyboard);
  document.addEventListener("visibilitychange", releaseKeyboard);

  return {
    // The pad's key `code` down or up; any code the programs do not read
    // changes nothing.
    press(code, down) {
      if (!padCodes.has(code)) return;
      if (down) {
        pad.add(code);
        tapped.add(code);
        if (code === escape) onEscape();
      } else {
        pad.delete(code);
      }
    },
    // The frame's sample: the held scan codes, bit c % 32 of word c / 32.
    // The taps made before it have now counted.
    take() {
      const sample = new Uint32Array(4);
      for (const held of [physical.values(), pad, tapped]) {
        for (const code of held) sample[code >> 5] |= 1 << (code & 31);
      }
      tapped.clear();
      return sample;
    },
    // Whether a sample holds Esc.
    isEscape: (sample) => (sample[escape >> 5] & (1 << (escape & 31))) !== 0,
    // Esc is down, or went down since the last sample.
    escapeDown: () => [...physical.values()].includes(escape) || pad.has(escape) || tapped.has(escape),
    // Everything let go, taps too: a new run starts from no keys.
    releaseAll() {
      physical.clear();
      pad.clear();
      tapped.clear();
    },
  };
}
