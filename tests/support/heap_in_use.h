// The bytes the allocator has handed out and not yet taken back, for the
// soak test's heap bounds and the benchmark's memory figures, without
// GoogleTest. Linux only: sanitized builds count through the sanitizer's
// allocator (glibc's figures then see none of the program's blocks), the
// others through glibc's. The Windows heap has no running count; the soak
// test walks it itself, checking the walk as it goes.
#ifndef KORVANE_TESTS_HEAP_IN_USE_H
#define KORVANE_TESTS_HEAP_IN_USE_H

#ifndef _WIN32

#include <stddef.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KTEST_HEAP_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KTEST_HEAP_ASAN 1
#endif

#ifdef KTEST_HEAP_ASAN
// the sanitizer runtime's count (its header ships with clang only)
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

namespace ktest {

inline long long heap_in_use() {
#ifdef KTEST_HEAP_ASAN
    return (long long)__sanitizer_get_current_allocated_bytes();
#else
    return (long long)mallinfo2().uordblks;
#endif
}

} // namespace ktest

#endif // _WIN32

#endif
