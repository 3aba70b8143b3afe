// page_box.cpp: the game's boxes handed to the hosting page.
#include "page_box.h"

#include <emscripten.h>

// UTF8ToString gives an empty string for a null pointer, so no text needs a test. The strings are
// copies: the caller's buffer may go once this returns.
EM_JS(void, page_box, (const char *title, const char *heading, const char *text), {
    const t = UTF8ToString(title), h = UTF8ToString(heading), x = UTF8ToString(text);
    if (typeof Module.quorvexBox === 'function')
        Module.quorvexBox(t, h, x);
    else
        console.log(t + ': ' + h + ': ' + x);
});

void show_page_box(const char *title, const char *heading, const char *text) {
    page_box(title, heading, text);
}
