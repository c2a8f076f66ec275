#include "page_fixture.h"
#include "tracking/tracking.h"

namespace {

TEST(Tracking, SetsUp) { tracking::set_up(); }

}  // namespace
