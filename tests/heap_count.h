// Every allocation through operator new in a test binary that links
// heap_count.cpp, counted while counting_allocations is true, so a test can
// show that a run of frames allocates nothing.
#pragma once

extern bool counting_allocations;
extern long long allocations;
