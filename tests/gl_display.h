// An OpenGL display for tests that draw into video bitmaps. Include it in
// exactly one source of a test executable: it defines the executable's
// LeakSanitizer suppressions.
//
// Mesa keeps a few blocks until the process ends and unloads its driver
// before LeakSanitizer looks, which then cannot name the module that made
// them; open_gl_display pins the driver in memory so that the suppressions
// below can name it.
#ifndef KORVANE_TESTS_GL_DISPLAY_H
#define KORVANE_TESTS_GL_DISPLAY_H

#include <allegro5/allegro.h>

#include <dlfcn.h>
#include <link.h>
#include <string.h>

extern "C" const char *__lsan_default_suppressions() {
    return "leak:_dri.so\nleak:libGLX_mesa.so\nleak:libX11.so\nleak:libglapi.so\n";
}

extern "C" const char *__lsan_default_options() {
    return "print_suppressions=0";
}

namespace ktest {

inline int pin_gl_driver(struct dl_phdr_info *info, size_t, void *) {
    if (info->dlpi_name && strstr(info->dlpi_name, "_dri.so"))
        (void)dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

// A windowed OpenGL display of w x h, or null when none can be opened (no X
// server); the caller destroys it. Allegro must be installed.
inline ALLEGRO_DISPLAY *open_gl_display(int w, int h) {
    al_set_new_display_flags(ALLEGRO_OPENGL | ALLEGRO_WINDOWED);
    ALLEGRO_DISPLAY *display = al_create_display(w, h);
    if (display)
        dl_iterate_phdr(pin_gl_driver, nullptr);
    return display;
}

} // namespace ktest

#endif
