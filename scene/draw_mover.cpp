/*
 * Marks a mover on screen, its line following heading_rad, not heading.
 */
#include "scene/draw_mover.h"

void draw_mover(const Mover& mover, Colour colour) {
    const Point tip = point_ahead(mover, 20);
    draw_line(mover.x, mover.y, tip.x, tip.y, colour);
    draw_circle(mover.x, mover.y, 3.0f, colour);
}
