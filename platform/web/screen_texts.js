// The texts the program drew on the page the canvas shows: where they lie,
// so that the rule's labels keep off them, and the read-outs among them
// said again as the page's own text where the canvas is drawn too small to
// read them.

// Each text with its box in page pixels: 8 by 8 a character from its
// position rounded as the drawing rounds it, halves away from zero.
function withBoxes(texts) {
  const toPixel = (v) => Math.sign(v) * Math.round(Math.abs(v));
  return texts.map(({ text, x, y }) => ({ text, box: [toPixel(x), toPixel(y), 8 * text.length, 8] }));
}

// A read-out is a label ending in a colon and a number after it, as the
// programs build theirs; the other texts on the screen (a compass's
// figures, key help) name parts of the picture and mean nothing alone.
const readoutForm = /^(.*:)\s*(-?\d+)$/;
function showReadouts(list, texts) {
  const items = [];
  for (const { text } of texts) {
    const match = readoutForm.exec(text);
    if (match === null) continue;
    const item = document.createElement("li");
    const value = document.createElement("span");
    value.className = "value";
    value.textContent = match[2];
    item.append(`${match[1]} `, value);
    items.push(item);
  }
  list.replaceChildren(...items);
  // Room for the most lines the list has held, one a line at the page's
  // line height: a page with fewer (frame 0's, before any frame, has none)
  // moves nothing under it.
  const most = Math.max(items.length, Number(list.dataset.most ?? 0));
  list.dataset.most = String(most);
  list.style.minHeight = `${most * 1.4}em`;
}

export const screenTexts = { withBoxes, showReadouts };
