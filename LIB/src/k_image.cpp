/* k_image.cpp: an image file's size read from its header.
 *
 * Decoding an image costs its width times its height times four bytes,
 * twice over while a video bitmap is uploaded, and a small compressed file
 * may claim a picture of gigabytes. The size is therefore read from the
 * header alone, for every format that Allegro's image add-on decodes on
 * one of our targets (its own BMP, PCX, TGA and DDS readers; libpng,
 * libjpeg and libwebp on Linux; GDI+ with GIF and TIFF on Windows). Allegro
 * picks its reader by the file's content first and by the name's extension
 * after, so the formats with a signature are recognised by it and TGA,
 * which has none, by its header's plausible fields or its extension. */
#include "k_platform.h"

#include "korvane/k_image.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

namespace {

/* bytes read from the start of the file: every header below fits, except
 * JPEG's and TIFF's, whose size may come later and is then sought */
const size_t HEAD_BYTES = 64;
/* a JPEG's markers are walked over at most this many bytes */
const long JPEG_SCAN_LIMIT = 1L << 22;

unsigned le16(const unsigned char *p) {
    return (unsigned)p[0] | ((unsigned)p[1] << 8);
}
unsigned long le32(const unsigned char *p) {
    return (unsigned long)le16(p) | ((unsigned long)le16(p + 2) << 16);
}
unsigned be16(const unsigned char *p) {
    return ((unsigned)p[0] << 8) | (unsigned)p[1];
}
unsigned long be32(const unsigned char *p) {
    return ((unsigned long)be16(p) << 16) | (unsigned long)be16(p + 2);
}

/* n bytes at offset of in, FALSE when the file ends before */
int read_at(FILE *in, long offset, unsigned char *out, size_t n) {
    return fseek(in, offset, SEEK_SET) == 0 && fread(out, 1, n, in) == n;
}

/* TRUE with the size when both sides are in 1 .. INT_MAX */
int sized(unsigned long w, unsigned long h, int *width, int *height) {
    if (w < 1 || h < 1 || w > (unsigned long)INT_MAX || h > (unsigned long)INT_MAX)
        return FALSE;
    *width = (int)w;
    *height = (int)h;
    return TRUE;
}

/* SOFn markers carry the frame's size; C4 (DHT), C8 (JPG) and CC (DAC)
 * share their range without being frames. */
int jpeg_size(FILE *in, int *width, int *height) {
    long at = 2;
    unsigned char m[9];
    while (at < JPEG_SCAN_LIMIT && read_at(in, at, m, 4)) {
        if (m[0] != 0xFF)
            return FALSE;
        const unsigned marker = m[1];
        if (marker == 0xFF) { /* fill byte */
            at++;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) { /* no length */
            at += 2;
            continue;
        }
        const unsigned length = be16(m + 2);
        if (length < 2)
            return FALSE;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (!read_at(in, at, m, 9))
                return FALSE;
            return sized(be16(m + 7), be16(m + 5), width, height);
        }
        at += 2 + (long)length;
    }
    return FALSE;
}

/* The first image's ImageWidth (256) and ImageLength (257) entries. */
int tiff_size(FILE *in, const unsigned char *head, int *width, int *height) {
    const int little = head[0] == 'I';
    auto u16 = [little](const unsigned char *p) { return little ? le16(p) : be16(p); };
    auto u32 = [little](const unsigned char *p) { return little ? le32(p) : be32(p); };
    const unsigned long ifd = u32(head + 4);
    unsigned char count_bytes[2];
    if (ifd > (unsigned long)LONG_MAX - 2 || !read_at(in, (long)ifd, count_bytes, 2))
        return FALSE;
    const unsigned count = u16(count_bytes);
    unsigned long w = 0, h = 0;
    for (unsigned i = 0; i < count; i++) {
        unsigned char entry[12];
        if (!read_at(in, (long)ifd + 2 + 12L * i, entry, 12))
            return FALSE;
        const unsigned tag = u16(entry), type = u16(entry + 2);
        /* SHORT or LONG, held in the entry itself */
        const unsigned long value = type == 3 ? u16(entry + 8) : type == 4 ? u32(entry + 8) : 0;
        if (tag == 256)
            w = value;
        else if (tag == 257)
            h = value;
    }
    return sized(w, h, width, height);
}

int webp_size(const unsigned char *h, size_t got, int *width, int *height) {
    if (got < 30)
        return FALSE;
    if (memcmp(h + 12, "VP8 ", 4) == 0) {
        /* a key frame's start code, then 14-bit sides */
        if (h[23] != 0x9D || h[24] != 0x01 || h[25] != 0x2A)
            return FALSE;
        return sized(le16(h + 26) & 0x3FFF, le16(h + 28) & 0x3FFF, width, height);
    }
    if (memcmp(h + 12, "VP8L", 4) == 0) {
        if (h[20] != 0x2F)
            return FALSE;
        const unsigned long bits = le32(h + 21);
        return sized((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, width, height);
    }
    if (memcmp(h + 12, "VP8X", 4) == 0) {
        const unsigned long w = (unsigned long)h[24] | ((unsigned long)h[25] << 8) | ((unsigned long)h[26] << 16);
        const unsigned long hh = (unsigned long)h[27] | ((unsigned long)h[28] << 8) | ((unsigned long)h[29] << 16);
        return sized(w + 1, hh + 1, width, height);
    }
    return FALSE;
}

/* The fields Allegro's TGA reader checks: a colour map flag of 0 or 1, an
 * image type of 1, 2, 3, 9, 10 or 11, a colour map starting at 0. */
int tga_plausible(const unsigned char *h) {
    const unsigned type = h[2];
    return h[1] <= 1 && (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11) &&
           h[3] == 0 && h[4] == 0;
}

int has_extension(const char *file, const char *ext) {
    const char *dot = strrchr(file, '.');
    if (!dot)
        return FALSE;
    for (size_t i = 0;; i++) {
        char a = dot[i], b = ext[i];
        if (a >= 'A' && a <= 'Z')
            a = (char)(a - 'A' + 'a');
        if (a != b)
            return FALSE;
        if (!a)
            return TRUE;
    }
}

} // namespace

int k_image_file_size(const char *file, int *width, int *height) {
    if (!file || !width || !height)
        return FALSE;
    FILE *in = k_fopen_regular(file, "rb", NULL);
    if (!in)
        return FALSE;
    unsigned char h[HEAD_BYTES];
    memset(h, 0, sizeof(h));
    const size_t got = fread(h, 1, sizeof(h), in);
    int w = 0, hh = 0, ok = FALSE;
    if (got >= 24 && memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0 && memcmp(h + 12, "IHDR", 4) == 0) {
        ok = sized(be32(h + 16), be32(h + 20), &w, &hh);
    } else if (got >= 4 && h[0] == 0xFF && h[1] == 0xD8) {
        ok = jpeg_size(in, &w, &hh);
    } else if (got >= 26 && h[0] == 'B' && h[1] == 'M') {
        const unsigned long header = le32(h + 14);
        if (header == 12) { /* OS/2: 16-bit sides */
            ok = sized(le16(h + 18), le16(h + 20), &w, &hh);
        } else if (header >= 40) {
            /* a negative height is a picture stored top row first */
            const long long sw = (int32_t)le32(h + 18), sh = (int32_t)le32(h + 22);
            ok = sw > 0 && sized((unsigned long)sw, (unsigned long)(sh < 0 ? -sh : sh), &w, &hh);
        }
    } else if (got >= 10 && (memcmp(h, "GIF87a", 6) == 0 || memcmp(h, "GIF89a", 6) == 0)) {
        ok = sized(le16(h + 6), le16(h + 8), &w, &hh);
    } else if (got >= 20 && memcmp(h, "DDS ", 4) == 0 && le32(h + 4) == 124) {
        ok = sized(le32(h + 16), le32(h + 12), &w, &hh);
    } else if (got >= 16 && memcmp(h, "RIFF", 4) == 0 && memcmp(h + 8, "WEBP", 4) == 0) {
        ok = webp_size(h, got, &w, &hh);
    } else if (got >= 8 && (memcmp(h, "II*\0", 4) == 0 || memcmp(h, "MM\0*", 4) == 0)) {
        ok = tiff_size(in, h, &w, &hh);
    } else if (got >= 12 && h[0] == 0x0A && h[1] != 1 && h[1] <= 5 && h[2] <= 1 && h[3] == 8) {
        /* PCX: the inclusive corners of the picture */
        const unsigned x0 = le16(h + 4), y0 = le16(h + 6), x1 = le16(h + 8), y1 = le16(h + 10);
        ok = x1 >= x0 && y1 >= y0 && sized(x1 - x0 + 1UL, y1 - y0 + 1UL, &w, &hh);
    } else if (got >= 18 && (tga_plausible(h) || has_extension(file, ".tga"))) {
        ok = sized(le16(h + 12), le16(h + 14), &w, &hh);
    }
    fclose(in);
    if (ok) {
        *width = w;
        *height = hh;
    }
    return ok;
}
