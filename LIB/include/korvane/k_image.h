/** @file
 * k_image.h: an image file's size read from its header, without decoding.
 *
 * A small compressed file may claim a picture of gigabytes, and decoding
 * costs four bytes a pixel: a caller that loads pictures from outside can
 * refuse an oversized one before it decodes it. Reads the file only; needs
 * no graphics library. Thread-safe: it keeps no state.
 */
#ifndef KORVANE_K_IMAGE_H
#define KORVANE_K_IMAGE_H

#include "k_common.h"

K_BEGIN_DECLS

/** The width and height in pixels that the image file's header gives,
 * read without decoding (a small file may claim a picture of gigabytes):
 * PNG, JPEG, BMP, GIF, TIFF, WebP, DDS, PCX and TGA, the formats Allegro's
 * image add-on decodes on Linux, Windows or the web. TRUE with *width and
 * *height (both >= 1) set; FALSE, both untouched, for a null argument, a
 * file that is not a regular one or cannot be read, a format not among
 * these, or a header cut short or naming a side of 0. Logs nothing. */
int k_image_file_size(const char *file, int *width, int *height);

K_END_DECLS

#endif /* KORVANE_K_IMAGE_H */
