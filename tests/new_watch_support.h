// Counts the program's operator new calls and their largest request, so a
// test can see that a path allocates nothing or holds no large block.
// Include it from exactly one file of a test program: it replaces the
// global operator new. AddressSanitizer builds keep their own operator new,
// which is what finds new/delete mismatches; there the sanitizer's malloc
// hook counts every allocation instead (calloc'd blocks too, so the largest
// request is watched only outside them: TOLMI_NEW_WATCH).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TOLMI_NEW_WATCH 0
#else
#define TOLMI_NEW_WATCH 1
#endif

namespace newWatch {

inline std::atomic<int64_t> calls{0};
inline std::atomic<size_t> largest{0};

inline void note(size_t n) {
    calls.fetch_add(1, std::memory_order_relaxed);
    size_t seen = largest.load(std::memory_order_relaxed);
    while (n > seen && !largest.compare_exchange_weak(seen, n)) {
    }
}

#if !TOLMI_NEW_WATCH
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
// The sanitizer takes a pair of hooks or none.
inline const bool hooked = __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t n) { note(n); },
                                                                     [](const volatile void*) {}) != 0;
#endif

// True when allocations are being counted.
inline bool counting() {
#if TOLMI_NEW_WATCH
    return true;
#else
    return hooked;
#endif
}

// Starts a watch: zero the largest request, and give the call count now.
inline int64_t start() {
    largest.store(0);
    return calls.load();
}

}  // namespace newWatch

#if TOLMI_NEW_WATCH
void* operator new(std::size_t n) {
    newWatch::note(n);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Kept out of line: inlined, the compiler takes free after new for a mismatch.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif
