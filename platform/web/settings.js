// The page's own settings that outlast a visit, kept in the browser's local
// storage. Storage may be blocked (a private window, a school's policy), full,
// or hold a value this page never wrote (an older or newer page, a hand
// edit): the page then works with its defaults, and `problem` says in a
// sentence that what the learner chooses is not kept.
const prefix = "steering.";

// Each setting's values; the first is its default.
const known = {
  describe: ["on", "off"],
  shortcuts: ["focus", "everywhere", "off"],
};

// A value as long as a sentence can hold.
const shortened = (text) => (text.length > 40 ? `${text.slice(0, 40)}\u2026` : text);

// `storage` is window.localStorage, asked for inside, since merely reading
// that property throws where storage is blocked.
function open(getStorage = () => window.localStorage) {
  const values = Object.fromEntries(Object.entries(known).map(([name, [first]]) => [name, first]));
  let storage = null;
  let problem = null;
  try {
    storage = getStorage();
    for (const name of Object.keys(known)) {
      const kept = storage.getItem(prefix + name);
      if (kept === null) continue;
      if (known[name].includes(kept)) values[name] = kept;
      else problem ??= `A kept setting (${name}: \u201c${shortened(kept)}\u201d) is not one this page knows, so its default is used.`;
    }
  } catch {
    storage = null;
    problem = "This browser keeps nothing for this page (its storage is blocked): the settings last until the page is closed.";
  }

  function get(name) {
    return values[name];
  }

  // Sets the value for this visit whatever happens, and keeps it where the
  // browser lets it; false when it could not be kept.
  function set(name, value) {
    if (!known[name]?.includes(value)) throw new Error(`no setting ${name} = ${value}`);
    values[name] = value;
    if (storage === null) return false;
    try {
      storage.setItem(prefix + name, value);
      return true;
    } catch {
      problem = "This browser keeps nothing more for this page (its storage is full): the settings last until the page is closed.";
      return false;
    }
  }

  return { get, set, problem: () => problem };
}

export const settings = { open, known };
