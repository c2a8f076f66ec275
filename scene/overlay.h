// The compass cross and the key help that both programs draw every frame.
#pragma once

void draw_compass_overlay();
