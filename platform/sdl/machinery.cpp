/*
 * Turns the comma-separated names in STEER_WITHOUT into a bit mask on the first query, and answers
 * every query from that mask.
 */
#include "platform/sdl/machinery.h"

#ifdef STEER_MACHINERY_SWITCHES

#include <array>
#include <cstdlib>
#include <string_view>

namespace sdl_backend {

namespace {

// In the order of Piece's enumerators: an index here is the bit that piece_on tests.
constexpr std::array<std::string_view, 3> piece_names = {"changed_blocks", "shadows",
                                                         "shared_image"};

// Bit p set when piece p is left out.
unsigned pieces_left_out() {
    const char* given = std::getenv("STEER_WITHOUT");
    unsigned left_out = 0;
    std::string_view rest = given != nullptr ? given : "";
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        for (size_t p = 0; p < piece_names.size(); ++p) {
            if (name == piece_names[p]) {
                left_out |= 1u << p;
            }
        }
        // Without a comma, npos + 1 would wrap to 0 and the same name would be read forever.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return left_out;
}

}  // namespace

bool piece_on(Piece piece) {
    static const unsigned left_out = pieces_left_out();
    return (left_out & (1u << static_cast<unsigned>(piece))) == 0;
}

}  // namespace sdl_backend

#endif
