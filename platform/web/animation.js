// Save animation: the pages of a range of the timeline as an animated GIF,
// as replay --gif FROM-TO/STEP writes it. Lossless: the programs draw in a
// handful of colours, so each picture keeps a palette of its own exactly.
// The GIF is written by omggif (npm), picture by picture, so that a long
// range never needs the whole file's worst case in memory at once. It is
// loaded the first time an animation is saved, not with the page, which
// most visits never need it for.

const width = 640;
const height = 480;

// Each picture shows for STEP sixtieths of a second, in the whole
// hundredths a GIF counts (never a tie: a sixtieth is a third of two
// hundredths), and at least 2, below which browsers slow a GIF down.
function delayOf(step) {
  return Math.max(2, Math.floor((step * 5 + 1) / 3));
}

// A writer of one animation, once the encoder has loaded. add() takes a
// page as 0xAARRGGBB words (the module's pixels), finish() gives the GIF's
// bytes.
async function writer(step) {
  const { GifWriter } = await import("./omggif.js");
  const delay = delayOf(step);
  // The worst an LZW stream of one picture can come to, with its headers.
  const scratch = new Uint8Array(width * height * 2 + 4096);
  const gif = new GifWriter(scratch, width, height, { loop: 0 });
  const parts = [scratch.slice(0, gif.getOutputBufferPosition())];
  const indexed = new Uint8Array(width * height);
  let pictures = 0;

  function add(pixels) {
    const index = new Map();
    const palette = [];
    for (let i = 0; i < pixels.length; ++i) {
      const rgb = pixels[i] & 0xffffff;
      let at = index.get(rgb);
      if (at === undefined) {
        if (palette.length === 256) {
          throw new Error("a picture holds more than 256 colours, more than a GIF picture can");
        }
        at = palette.length;
        index.set(rgb, at);
        palette.push(rgb);
      }
      indexed[i] = at;
    }
    // A GIF palette holds a power of two colours, at least two.
    let size = 2;
    while (size < palette.length) size *= 2;
    while (palette.length < size) palette.push(0);
    gif.setOutputBufferPosition(0);
    gif.addFrame(0, 0, width, height, indexed, { palette, delay });
    parts.push(scratch.slice(0, gif.getOutputBufferPosition()));
    ++pictures;
  }

  function finish() {
    gif.setOutputBufferPosition(0);
    gif.end();
    parts.push(scratch.slice(0, gif.getOutputBufferPosition()));
    return new Blob(parts, { type: "image/gif" });
  }

  return { add, finish, pictures: () => pictures };
}

// The frames of a range: from, from + step, ... up to `to`.
function framesOf(from, to, step) {
  const frames = [];
  for (let f = from; f <= to; f += step) frames.push(f);
  return frames;
}

export const animation = { writer, framesOf, delayOf };
