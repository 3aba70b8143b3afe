// An OpenGL window whose Mesa driver stays loaded, and the LeakSanitizer
// suppressions that name it, without GoogleTest: the drawing tests take it
// through gl_display.h, the benchmark directly. Include it in exactly one
// source of a program: it defines the program's suppressions.
//
// Mesa keeps a few blocks until the process ends and unloads its driver
// before LeakSanitizer looks, which then cannot name the module that made
// them; open_gl_display pins the driver in memory so that the suppressions
// below can name it. Windows has neither LeakSanitizer nor a Mesa driver to
// pin: there the display is only opened.
#ifndef KORVANE_TESTS_GL_DRIVER_H
#define KORVANE_TESTS_GL_DRIVER_H

#include <allegro5/allegro.h>

#ifdef __linux__
#include <dlfcn.h>
#include <link.h>
#endif
#include <string.h>

extern "C" const char *__lsan_default_suppressions() {
    return "leak:_dri.so\nleak:libGLX_mesa.so\nleak:libX11.so\nleak:libglapi.so\n";
}

extern "C" const char *__lsan_default_options() {
    return "print_suppressions=0";
}

namespace ktest {

#ifdef __linux__
inline int pin_gl_driver(struct dl_phdr_info *info, size_t, void *) {
    if (info->dlpi_name && strstr(info->dlpi_name, "_dri.so"))
        (void)dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
#endif

// A windowed OpenGL display of w x h, or null when none can be opened (no X
// server); the caller destroys it. Allegro must be installed.
inline ALLEGRO_DISPLAY *open_gl_display(int w, int h) {
    al_set_new_display_flags(ALLEGRO_OPENGL | ALLEGRO_WINDOWED);
    ALLEGRO_DISPLAY *display = al_create_display(w, h);
#ifdef __linux__
    if (display)
        dl_iterate_phdr(pin_gl_driver, nullptr);
#endif
    return display;
}

} // namespace ktest

#endif
