/* k_platform.h: the Windows API for the library's own sources (and the
 * tests that call it), private to the library: it is never installed and no
 * public header includes it.
 *
 * Include it first, before any korvane header: the lean set leaves out the
 * COM headers, whose IMalloc::Realloc the library's allocation macro would
 * otherwise rewrite, and NOMINMAX keeps windows.h from defining min and max
 * over the library's MIN and MAX and the C++ library's std::min. Elsewhere
 * it includes nothing; each source includes its own POSIX headers.
 */
#ifndef KORVANE_K_PLATFORM_H
#define KORVANE_K_PLATFORM_H

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#endif /* KORVANE_K_PLATFORM_H */
