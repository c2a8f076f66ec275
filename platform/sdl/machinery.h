// The pieces of machinery that the present is built from, each of which has
// to show in bench/ that it earns its place. In the programs every piece is
// always on and these calls cost nothing; only the bench's own build of the
// programs (STEER_MACHINERY_SWITCHES) can leave pieces out, named in the
// environment variable STEER_WITHOUT, comma-separated, read once:
//   changed_blocks  present the whole page every frame
//   shadows         no shadow of the window surface (every present a whole one)
//   shared_image    no MIT-SHM image of our own: present through SDL's surface
#pragma once

namespace sdl_backend {

enum class Piece { changed_blocks, shadows, shared_image };

#ifdef STEER_MACHINERY_SWITCHES
bool piece_on(Piece piece);
#else
constexpr bool piece_on(Piece) { return true; }
#endif

}  // namespace sdl_backend
