// All forms of operator new and delete are replaced, so that none is left to
// a runtime's own version on another heap.
#include "heap_count.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// Routes the throwing and nothrow forms of new through one counting function, and every form of
// delete through one release function. The counter rises only while the flag is true and is never
// cleared here, so a test zeroes it before raising the flag. Releases are not counted.
bool counting_allocations = false;
long long allocations = 0;

namespace {

// Out of line, so that the compiler does not pair a free() here with an
// inlined operator new elsewhere and warn about a mismatch.
[[gnu::noinline]] void* take(std::size_t size, std::size_t alignment) {
    // Counted before the memory is requested, so a request that fails counts too.
    if (counting_allocations) {
        ++allocations;
    }
    // malloc(0) may return null, which take_or_throw would report as std::bad_alloc; new must give
    // a non-null pointer even for zero bytes.
    if (size == 0) {
        size = 1;
    }
    // The forms without an alignment pass 0 and so take this branch.
    if (alignment <= alignof(std::max_align_t)) {
        return std::malloc(size);
    }
    // The size is rounded up to a multiple of the alignment, as aligned_alloc requires: 20 bytes
    // at alignment 32 give 51 / 32 * 32 = 32.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

// free takes null and blocks from both malloc and aligned_alloc, so the deletes can ignore size
// and alignment.
[[gnu::noinline]] void give_back(void* p) noexcept { std::free(p); }

void* take_or_throw(std::size_t size, std::size_t alignment) {
    if (void* p = take(size, alignment)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return take_or_throw(size, 0); }
void* operator new[](std::size_t size) { return take_or_throw(size, 0); }
// Calls take directly, so failure comes back as null; a throw out of a noexcept function would end
// the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return take(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return take(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
    return take_or_throw(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return take_or_throw(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { give_back(p); }
void operator delete[](void* p) noexcept { give_back(p); }
void operator delete(void* p, std::size_t) noexcept { give_back(p); }
void operator delete[](void* p, std::size_t) noexcept { give_back(p); }
void operator delete(void* p, std::align_val_t) noexcept { give_back(p); }
void operator delete[](void* p, std::align_val_t) noexcept { give_back(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { give_back(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { give_back(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give_back(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give_back(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { give_back(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { give_back(p); }
