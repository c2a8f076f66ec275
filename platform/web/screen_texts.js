// The texts the program drew on the page the canvas shows, read from the
// module (drawn_texts.cpp): where they lie, so that the rule's labels keep
// off them, and the read-outs among them said again as the page's own text
// where the canvas is drawn too small to read them.

// Each text with its box in page pixels: 8 by 8 a character from its
// position rounded as the drawing rounds it, halves away from zero. Of the
// page shown, or with `lastDrawn` of the page the canvas shows next.
const textSize = 76;  // drawn_texts.cpp's DrawnText
function read(module, lastDrawn = false) {
  const data = new DataView(module.HEAPU8.buffer, module._steering_drawn_texts(lastDrawn ? 1 : 0));
  const toPixel = (v) => Math.sign(v) * Math.round(Math.abs(v));
  const texts = [];
  for (let i = 0, count = data.getInt32(0, true); i < count; ++i) {
    const at = 4 + i * textSize;
    const length = data.getInt32(at + 8, true);
    // Code page 437 and Latin-1 agree on the printable ASCII the programs draw.
    const text = String.fromCharCode(...new Uint8Array(data.buffer, data.byteOffset + at + 12, length));
    const [x, y] = [toPixel(data.getFloat32(at, true)), toPixel(data.getFloat32(at + 4, true))];
    texts.push({ text, box: [x, y, 8 * length, 8] });
  }
  return texts;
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
  // line height: a page with fewer (the black one before the first frame's
  // is shown has none) moves nothing under it.
  const most = Math.max(items.length, Number(list.dataset.most ?? 0));
  list.dataset.most = String(most);
  list.style.minHeight = `${most * 1.4}em`;
}

export const screenTexts = { read, showReadouts };
