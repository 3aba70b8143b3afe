// outcome_box.h: the end-of-game box of the browser build.
//
// Allegro has no native dialog add-on in a browser, so the page that hosts
// the game (game/web/index.html) shows the box as an HTML dialog: the page
// defines Module.quorvexOutcome(title, heading, text), which this calls.
// Built only by emscripten.
#ifndef QUORVEX_WEB_OUTCOME_BOX_H
#define QUORVEX_WEB_OUTCOME_BOX_H

// Hands the three texts (UTF-8, none null) to the page and returns at once;
// a page without the hook gets the texts on the console instead.
void show_outcome_box(const char *title, const char *heading, const char *text);

#endif // QUORVEX_WEB_OUTCOME_BOX_H
