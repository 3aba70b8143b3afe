// page_box.h: the message boxes of the browser build.
//
// Allegro has no native dialog add-on in a browser, so the page that hosts
// the game (game/web/index.html) shows the game's boxes, the end of the game
// and a start-up failure, as an HTML dialog: the page defines
// Module.quorvexBox(title, heading, text), which this calls. Built only by
// emscripten.
#ifndef QUORVEX_WEB_PAGE_BOX_H
#define QUORVEX_WEB_PAGE_BOX_H

// Hands the three texts (UTF-8; a null one counts as empty) to the page and
// returns at once; a page without the hook gets them on the console instead.
void show_page_box(const char *title, const char *heading, const char *text);

#endif // QUORVEX_WEB_PAGE_BOX_H
