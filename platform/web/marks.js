// Marks: frames of the run the learner marked to come back to. Each is a
// tick on the timeline and an entry in the list beside the canvas, with a
// small picture of its frame and its number; choosing the entry goes to the
// frame, and its Remove button drops the mark. The marks are kept in the
// address (marks=40.125) and in the saved key script, as comments.
const width = 640;
const height = 480;
// The small picture: a quarter of the page each way, smoothed, so that a
// one-pixel line still shows.
const pictureWidth = 160;
const pictureHeight = 120;
// More than a lesson needs, few enough that the address stays short.
export const mostMarks = 100;

// A value as the sentences quote it: cut when long.
function quoted(text) {
  return `\u201c${text.length > 40 ? `${text.slice(0, 40)}\u2026` : text}\u201d`;
}

// The marks an address gives, within the frames its run covers (its frame,
// 0 when it names none): { frames, problems }. A mark that cannot be had is
// named in a sentence and dropped; the run goes on without it.
function read(search, framesOfRun) {
  const values = new URLSearchParams(search).getAll("marks");
  const problems = [];
  if (values.length === 0) return { frames: [], problems };
  if (values.length > 1) {
    problems.push(`The address gives marks ${values.length} times; the marks are not used.`);
    return { frames: [], problems };
  }
  const frames = new Set();
  const beyond = [];
  for (const part of values[0].split(".")) {
    if (!/^[0-9]{1,10}$/.test(part)) {
      problems.push(`The mark ${quoted(part)} is not a frame number; it is dropped.`);
    } else if (Number(part) > framesOfRun) {
      beyond.push(Number(part));
    } else if (frames.size === mostMarks) {
      problems.push(`The address gives more than ${mostMarks} marks; those past the first ${mostMarks} are dropped.`);
      break;
    } else {
      frames.add(Number(part));
    }
  }
  if (beyond.length > 0) {
    const named = beyond.length === 1 ? `The mark at frame ${beyond[0]} is` : `The marks at frames ${beyond.join(", ")} are`;
    problems.push(`${named} beyond the ${framesOfRun} frames the address runs, and dropped.`);
  }
  return { frames: [...frames].sort((a, b) => a - b), problems };
}

// The address's value for `frames`; null for none.
const addressValue = (frames) => (frames.length > 0 ? frames.join(".") : null);

// The key script's lines for the marks within `framesRun`: comments, which
// replay's --script skips.
const scriptLines = (frames, framesRun) => frames.filter((f) => f <= framesRun).map((f) => `# mark: frame ${f}`);

// The list in `box` (an <ol>), the timeline's ticks in `ticks` (the
// <datalist> of its range input). `go(frame)` takes the run there;
// `changed()` is told after every change, for the address; `focusGone()`
// when the last mark's Remove, which had the focus, went with it.
function attach({ list, ticks, go, changed, focusGone }) {
  const frames = [];
  const pictures = new Map(); // frame -> its small picture's <canvas>
  // The page's pixels to the small picture, through one full-size canvas.
  const full = document.createElement("canvas");
  full.width = width;
  full.height = height;
  const fullContext = full.getContext("2d");
  const fullPicture = fullContext.createImageData(width, height);
  const rgba = new Uint32Array(fullPicture.data.buffer);

  function newPicture() {
    const canvas = document.createElement("canvas");
    canvas.width = pictureWidth;
    canvas.height = pictureHeight;
    canvas.setAttribute("aria-hidden", "true");
    return canvas;
  }

  // `pixels`: the frame's page as 0xAARRGGBB words.
  function draw(frame, pixels) {
    for (let i = 0; i < pixels.length; ++i) {
      const p = pixels[i];
      // Little-endian words of R, G, B, A bytes.
      rgba[i] = 0xff000000 | ((p & 0xff) << 16) | (p & 0xff00) | ((p >> 16) & 0xff);
    }
    fullContext.putImageData(fullPicture, 0, 0);
    const picture = pictures.get(frame);
    const context = picture.getContext("2d");
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = "high";
    context.drawImage(full, 0, 0, pictureWidth, pictureHeight);
    picture.dataset.drawn = "1";
  }

  function entry(frame) {
    const item = document.createElement("li");
    item.dataset.frame = String(frame);
    const choose = document.createElement("button");
    choose.type = "button";
    choose.className = "mark-go";
    const label = document.createElement("span");
    label.textContent = `Frame ${frame}`;
    choose.append(pictures.get(frame), label);
    choose.addEventListener("click", () => go(frame));
    const remove = document.createElement("button");
    remove.type = "button";
    remove.className = "mark-remove";
    remove.textContent = "Remove";
    remove.setAttribute("aria-label", `Remove the mark at frame ${frame}`);
    remove.addEventListener("click", () => {
      // The focus goes to the next entry, or the one before, not to the page;
      // the list is made anew, so it is found by its frame.
      const at = frames.indexOf(frame);
      const next = frames[at + 1] ?? frames[at - 1];
      drop(frame);
      if (next !== undefined) list.querySelector(`li[data-frame="${next}"] .mark-go`).focus();
      else focusGone();
      changed();
    });
    item.append(choose, remove);
    return item;
  }

  function show() {
    list.replaceChildren(...frames.map(entry));
    list.hidden = frames.length === 0;
    ticks.replaceChildren(
      ...frames.map((frame) => {
        const option = document.createElement("option");
        option.value = String(frame);
        return option;
      }),
    );
  }

  function drop(frame) {
    const at = frames.indexOf(frame);
    if (at < 0) return;
    frames.splice(at, 1);
    pictures.delete(frame);
    show();
  }

  return {
    // Marks `frame` with its page's pixels; false when it is marked already
    // or there is no room for another.
    add(frame, pixels) {
      if (frames.includes(frame) || frames.length >= mostMarks) return false;
      frames.push(frame);
      frames.sort((a, b) => a - b);
      pictures.set(frame, newPicture());
      draw(frame, pixels);
      show();
      changed();
      return true;
    },
    // The marks of an address, whose pictures come later (picture()).
    take(given) {
      frames.splice(0, frames.length, ...given);
      pictures.clear();
      for (const frame of frames) pictures.set(frame, newPicture());
      show();
    },
    // Marks dropped with their frames, back (their pictures come later).
    restore(given) {
      for (const frame of given) {
        if (frames.includes(frame) || frames.length >= mostMarks) continue;
        frames.push(frame);
        pictures.set(frame, newPicture());
      }
      frames.sort((a, b) => a - b);
      show();
    },
    // The marked frames still without a picture.
    wanting: () => frames.filter((frame) => pictures.get(frame).dataset.drawn !== "1"),
    picture: (frame, pixels) => pictures.has(frame) && draw(frame, pixels),
    // The marks past `last`, dropped (the frames after it went); the frames
    // they were at.
    dropAfter(last) {
      const gone = frames.filter((frame) => frame > last);
      for (const frame of gone) drop(frame);
      return gone;
    },
    frames: () => [...frames],
  };
}

export const marks = { read, addressValue, scriptLines, attach };
