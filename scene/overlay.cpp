/*
 * Draws a fixed compass cross and key help at constant screen coordinates, keeping no state
 * between calls.
 */
#include "scene/overlay.h"

#include "display/display.h"

namespace {

constexpr Colour cross_colour = 0xFFFFFFFFu;
constexpr Colour label_colour = 0xFF00B0D6u;

}  // namespace

// The cross shows the heading convention: 0 up, growing clockwise.
void draw_compass_overlay() {
    // Both lines cross at (80, 80), each reaching 30 pixels either side.
    draw_line(50, 80, 110, 80, cross_colour);
    draw_line(80, 50, 80, 110, cross_colour);
    draw_text(77, 40, "0", label_colour);
    draw_text(69, 114, "180", label_colour);
    draw_text(114, 76, "90", label_colour);
    draw_text(23, 76, "270", label_colour);
    draw_text(12, 200, "1 - AI On", label_colour);
    draw_text(12, 210, "2 - AI Off", label_colour);
}
