#include "page_fixture.h"
#include "pursuit/pursuit.h"

namespace {

TEST(Pursuit, SetsUp) { pursuit::set_up(); }

}  // namespace
