// outcome_box.cpp: the end-of-game box handed to the hosting page.
#include "outcome_box.h"

#include <emscripten.h>

// The arguments arrive as addresses in the program's memory, so each is decoded into a JavaScript
// string first. The hook is looked up on every call, so the page may define it late.
EM_JS(void, page_outcome, (const char *title, const char *heading, const char *text), {
    const t = UTF8ToString(title), h = UTF8ToString(heading), x = UTF8ToString(text);
    if (typeof Module.quorvexOutcome === 'function')
        Module.quorvexOutcome(t, h, x);
    else
        console.log(t + ': ' + h + ': ' + x);
});

void show_outcome_box(const char *title, const char *heading, const char *text) {
    page_outcome(title, heading, text);
}
