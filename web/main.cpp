// The browser build's entry point: one module that runs either program. The
// page names the program as the first argument; the page's address may add
// test parameters that the desktop programs never take:
//   seed=S   pursuit places its chasers from seed S instead of the clock
//   pause=N  the program holds still showing the page that frame N drew
#include <emscripten.h>

#include <cstdint>
#include <cstring>

#include "display/frame_cycle.h"
#include "pursuit/pursuit.h"
#include "tracking/tracking.h"
#include "web/web_platform.h"

namespace {

// The bodies below are JavaScript, which clang-format would take for C++.
// clang-format off

// A whole number from the address's query, or -1 when it is absent or not one.
EM_JS(double, address_number, (const char* name), {
    var text = new URLSearchParams(location.search).get(UTF8ToString(name));
    var number = Number(text);
    if (text === null || !Number.isInteger(number) || number < 0 || String(number) !== text) {
        return -1;
    }
    return number;
});

EM_JS(void, tell_frames_run, (int32_t frames), { Module['framesRun'] = frames; });
// clang-format on

FrameBody program_body = nullptr;
uint32_t pursuit_seed = 0;
int32_t pause_frame = 0;
int32_t frames_run = 0;

void set_up_pursuit_with_seed() { pursuit::set_up_with_seed(pursuit_seed); }

// Frame N's page becomes visible in frame N + 1, so that frame draws nothing
// (its work page is never shown) and holds once it has shown frame N's page.
void counted_frame_body() {
    if (pause_frame > 0 && frames_run == pause_frame) {
        web_hold_after_next_show(pause_frame);
        return;
    }
    program_body();
    ++frames_run;
    tell_frames_run(frames_run);
}

}  // namespace

int main(int argc, char** argv) {
    const bool pursuit = argc > 1 && std::strcmp(argv[1], "pursuit") == 0;

    const double seed = address_number("seed");
    const double pause = address_number("pause");
    if (pause >= 1 && pause <= 2147483647.0) {
        pause_frame = static_cast<int32_t>(pause);
    }

    SetUp set_up = tracking::set_up;
    program_body = tracking::frame_body;
    if (pursuit) {
        program_body = pursuit::frame_body;
        set_up = pursuit::set_up;
        if (seed >= 0 && seed <= 4294967295.0) {
            pursuit_seed = static_cast<uint32_t>(seed);
            set_up = set_up_pursuit_with_seed;
        }
    }
    start_program(set_up, counted_frame_body);
}
