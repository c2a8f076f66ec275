// The picture the canvas shows, kept in the module in the canvas's own byte
// order (RGBA bytes, opaque), so that the page hands it to putImageData as it
// stands: no pixel is touched in JavaScript.
#pragma once

#include <cstdint>

// Makes the kept picture the page `pixels` (0xAARRGGBB words, screen_width *
// screen_height of them) whose drawn blocks are `drawn_blocks` (display/
// platform.h): only the blocks drawn on this page or on the one kept before
// are converted, since everywhere else both hold the background. Gives the
// kept picture.
const uint32_t* keep_canvas_page(const uint32_t* pixels, const uint64_t* drawn_blocks);
