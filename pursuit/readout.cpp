/*
 * Draws the compass overlay first, then the main object's heading as text, formatted through one
 * ReadOut kept between calls.
 */
#include "scene/readout.h"
#include "display/display.h"
#include "pursuit/pursuit.h"
#include "scene/overlay.h"

namespace pursuit {

namespace {

ReadOut heading_readout;

}  // namespace

void draw_overlay_and_readout() {
    draw_compass_overlay();
    draw_text(320, 10, heading_readout.set("Main object's angle:", world().main_object.heading),
              readout_colour);
}

}  // namespace pursuit
