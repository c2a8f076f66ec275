// The page's one-key shortcuts, and where they may act. A learner who types
// "1.5" into a field, or moves through a list with its letters, must get what
// they typed and nothing else; and one whose speech input or stray keys set
// off single letters can keep the shortcuts to the program's screen or turn
// them off. The buttons they stand for always work.

// Where the shortcuts act, by the setting's value.
const places = {
  everywhere: "everywhere",
  focus: "only when the screen has the focus",
  off: "off",
};

// Fields that take typed characters or letters of their own: the text and
// number kinds of input, a list, a text area and anything editable.
const nonTyping = new Set(["button", "checkbox", "radio", "range", "color", "file", "image", "reset", "submit"]);
function takesTyping(element) {
  if (element === null) return false;
  if (element.isContentEditable) return true;
  const tag = element.tagName;
  if (tag === "SELECT" || tag === "TEXTAREA") return true;
  return tag === "INPUT" && !nonTyping.has(element.type);
}

// Whether a page shortcut may act on this key event: `where` the setting's
// value, `screen` the program's canvas. With Ctrl, Alt or Meta a key is the
// browser's, though AltGr, which some layouts need for [ and ], still counts.
function allows(event, where, screen) {
  if (where === "off") return false;
  const modified = event.ctrlKey || event.altKey || event.metaKey;
  if (modified && !event.getModifierState("AltGraph")) return false;
  const focused = document.activeElement;
  // A field takes its own keys, and an open dialog holds the page still.
  if (takesTyping(focused) || focused?.closest("dialog[open]")) return false;
  return where !== "focus" || focused === screen;
}

// The action of a key event, or null: `actions` by key (lower case); a held
// P repeats nothing.
function actionFor(event, actions, where, screen) {
  const key = event.key.toLowerCase();
  const action = actions[key];
  if (action === undefined || (event.repeat && key === "p")) return null;
  return allows(event, where, screen) ? action : null;
}

// Listens on the window; `where()` gives the setting's value at each key.
function attach(actions, where, screen) {
  window.addEventListener("keydown", (event) => {
    const action = actionFor(event, actions, where(), screen);
    if (action === null) return;
    event.preventDefault();
    action();
  });
}

export const shortcuts = { attach, allows, places, takesTyping };
