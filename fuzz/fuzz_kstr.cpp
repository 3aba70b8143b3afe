// K_STR growth under a script of appends: kstrcat_ex (with every step size
// and the resize flag either way, from outside and from the string's own
// buffer), the wrappers kstrcat, kstrcat_bytes (also of its own text) and
// kstrcat_bytes_ex, kstrprintf_cat and kstrprintf, resize_kstr, empty_kstr
// and kstrdup. A shadow copy of the content follows every operation; after
// each one the string must hold the shadow's bytes, keep one free byte, be
// zero from written to its capacity, and have grown exactly by the
// documented rule. A plain buffer grown by write_and_fit, from outside and
// from its own content, follows its own shadow the same way.
#include "fuzz_common.h"

#include <korvane/k_str.h>

#include <cstring>

namespace {

struct Script {
    K_STR *s = nullptr;
    std::string shadow;
    bool has_buffer = false;

    void check() const {
        FUZZ_CHECK(s != nullptr);
        if (!s->data) {
            FUZZ_CHECK(s->length == 0 && s->written == 0 && shadow.empty());
            return;
        }
        FUZZ_CHECK(s->written >= 0 && s->written < s->length);
        FUZZ_CHECK((size_t)s->written == shadow.size());
        FUZZ_CHECK(memcmp(s->data, shadow.data(), shadow.size()) == 0);
        // reading up to the capacity also proves the buffer holds that many bytes
        for (KSTRBYTE k = s->written; k < s->length; k++)
            FUZZ_CHECK(s->data[k] == 0);
    }

    // the plain buffer of write_and_fit and its counts
    char *plain = nullptr;
    KSTRBYTE plain_size = 0, plain_written = 0;
    std::string plain_shadow;

    void check_plain() const {
        if (plain_size == 0) {
            FUZZ_CHECK(plain == nullptr && plain_written == 0);
            return;
        }
        FUZZ_CHECK(plain && plain_written >= 0 && plain_written < plain_size);
        FUZZ_CHECK((size_t)plain_written == plain_shadow.size());
        FUZZ_CHECK(memcmp(plain, plain_shadow.data(), plain_shadow.size()) == 0 && plain[plain_written] == 0);
    }

    // the text at src appended to the plain buffer: TRUE, and the capacity
    // grown by whole steps of 1024 until one byte stays free
    void write(const char *src) {
        const std::string text = src; // read before the call: src may lie in the buffer
        const long long size = plain_size, needed = (long long)plain_written + (long long)text.size();
        FUZZ_CHECK(write_and_fit(&plain, &plain_size, &plain_written, src) == TRUE);
        plain_shadow += text;
        FUZZ_CHECK(plain_size == (needed >= size ? size + ((needed - size) / 1024 + 1) * 1024 : size));
    }

    // the capacity kstrcat_ex must reach for an append of size with step blk
    static long long grown_length(long long length, long long written, long long size, long long blk) {
        while (written + size >= length)
            length += blk;
        return length;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kfuzz::Reader in(data, size);
    Script sc;
    sc.s = new_kstr(in.byte() % 8);
    sc.check();

    for (int op = 0; op < 64 && !in.empty(); op++) {
        K_STR *s = sc.s;
        const long long old_length = s->length, old_written = s->written;
        const int code = in.byte() % 17;
        switch (code) {
        case 0: { // fresh string of a small capacity, 0 included
            free_kstr(&sc.s);
            sc.s = new_kstr(in.byte() % 40);
            FUZZ_CHECK(sc.s && sc.s->written == 0);
            sc.shadow.clear();
            break;
        }
        case 1: { // kstrcat_ex from outside, any step (0 and negative refused)
            const int blk = (int8_t)in.byte();
            const int flag = in.byte() & 1;
            std::string src = in.bytes(in.byte());
            const int ok = kstrcat_ex(s, src.data(), (KSTRBYTE)src.size(), blk, flag);
            const bool must_grow = old_written + (long long)src.size() >= old_length;
            const bool allowed = !must_grow || (flag && blk > 0);
            FUZZ_CHECK(ok == (allowed ? TRUE : FALSE));
            if (ok) {
                sc.shadow += src;
                FUZZ_CHECK(s->length == (must_grow
                                             ? Script::grown_length(old_length, old_written, src.size(), blk)
                                             : old_length));
            } else {
                FUZZ_CHECK(s->length == old_length && s->written == old_written);
            }
            break;
        }
        case 2: { // kstrcat_ex of a piece of the string's own content
            if (!s->data || s->written == 0)
                break;
            const KSTRBYTE from = in.byte() % s->written;
            const KSTRBYTE n = in.byte() % (s->written - from + 1);
            const int blk = 1 + in.byte() % 16;
            std::string piece = sc.shadow.substr(from, n);
            FUZZ_CHECK(kstrcat_ex(s, s->data + from, n, blk, 1) == TRUE);
            sc.shadow += piece;
            break;
        }
        case 3: {                                       // kstrcat of another string, or of itself
            if ((in.byte() & 1) && s->written < 4096) { // self-appends double: keep them small
                if (!s->data) {
                    FUZZ_CHECK(kstrcat(s, s) == FALSE);
                    break;
                }
                std::string self = sc.shadow;
                FUZZ_CHECK(kstrcat(s, s) == TRUE);
                sc.shadow += self;
            } else {
                std::string text = in.bytes(in.byte());
                K_STR *other = nullptr;
                FUZZ_CHECK(char_to_kstr_ex(text.data(), (KSTRBYTE)text.size(), &other) == TRUE);
                FUZZ_CHECK(kstrcat(s, other) == TRUE);
                sc.shadow += text;
                free_kstr(&other);
            }
            break;
        }
        case 4: { // kstrcat_bytes_ex: sizes of 0 are refused
            std::string src = in.bytes(in.byte());
            const int ok = kstrcat_bytes_ex(s, src.data(), (KSTRBYTE)src.size());
            FUZZ_CHECK(ok == (src.empty() ? FALSE : TRUE));
            if (ok) {
                sc.shadow += src;
                FUZZ_CHECK(s->length ==
                           (old_written + (long long)src.size() >= old_length
                                ? Script::grown_length(old_length, old_written, src.size(), src.size() + 1)
                                : old_length));
            }
            break;
        }
        case 5: { // kstrprintf_cat of a piece of text (up to its first zero byte)
            std::string text = in.bytes(in.byte());
            const std::string printed = text.substr(0, strnlen(text.data(), text.size()));
            FUZZ_CHECK(kstrprintf_cat(sc.s, "%.*s", (int)text.size(), text.data()) == s);
            sc.shadow += printed;
            const long long needed = (long long)printed.size();
            if (old_written + needed >= old_length || old_length == 0)
                FUZZ_CHECK(s->length == old_length + needed + 2);
            else
                FUZZ_CHECK(s->length == old_length);
            break;
        }
        case 6: { // kstrprintf_cat with numbers and a zero byte through %c
            const int v = (int)(int16_t)in.u16();
            const char c = (char)in.byte();
            FUZZ_CHECK(kstrprintf_cat(sc.s, "%d%c|%x", v, c, (unsigned)v) == s);
            char buf[64];
            int n = snprintf(buf, sizeof(buf), "%d%c|%x", v, c, (unsigned)v);
            sc.shadow.append(buf, (size_t)n);
            break;
        }
        case 7: { // kstrprintf replaces the string
            std::string text = in.bytes(in.byte());
            const std::string printed = text.substr(0, strnlen(text.data(), text.size()));
            K_STR *made = kstrprintf(sc.s, "%.*s", (int)text.size(), text.data());
            FUZZ_CHECK(made && made == sc.s);
            FUZZ_CHECK(made->length == (KSTRBYTE)printed.size() + 2);
            sc.shadow = printed;
            break;
        }
        case 8: { // resize_kstr above the content
            const KSTRBYTE n = s->written + 1 + in.byte();
            const bool had_buffer = s->data != nullptr;
            resize_kstr(sc.s, n);
            FUZZ_CHECK(s->length == (had_buffer ? n : 0));
            break;
        }
        case 9: { // empty_kstr keeps the capacity
            const int ok = empty_kstr(s);
            FUZZ_CHECK(ok == (s->data ? TRUE : FALSE));
            if (ok)
                sc.shadow.clear();
            FUZZ_CHECK(s->length == old_length);
            break;
        }
        case 10: { // kstrdup gives an equal, independent string
            K_STR *dup = kstrdup(s);
            if (!s->data) {
                FUZZ_CHECK(dup == nullptr);
                break;
            }
            FUZZ_CHECK(dup && dup->data != s->data);
            FUZZ_CHECK(dup->length == s->length && dup->written == s->written);
            FUZZ_CHECK(memcmp(dup->data, s->data, (size_t)s->length) == 0);
            free_kstr(&dup);
            break;
        }
        case 12:   // kstrprintf_cat of a piece of the string's own text
        case 13: { // kstrprintf of it: the old string is read before it goes
            if (!s->data)
                break;
            const KSTRBYTE from = s->written ? in.byte() % s->written : 0;
            const int n = in.byte() % (s->written - from + 1);
            const std::string piece = sc.shadow.substr(from, n);
            const std::string printed = piece.substr(0, strnlen(piece.data(), piece.size())) + "|";
            if (code == 12) {
                FUZZ_CHECK(kstrprintf_cat(sc.s, "%.*s|", n, s->data + from) == s);
                sc.shadow += printed;
            } else {
                FUZZ_CHECK(kstrprintf(sc.s, "%.*s|", n, s->data + from) != nullptr);
                sc.shadow = printed;
            }
            break;
        }
        case 14: { // write_and_fit of an outside text (up to its first zero byte)
            std::string text = in.bytes(in.byte());
            sc.write(text.c_str());
            break;
        }
        case 15: { // write_and_fit of the buffer's own text, from any offset
            if (!sc.plain || sc.plain_written >= 4096)
                break;
            sc.write(sc.plain + in.byte() % (sc.plain_written + 1));
            break;
        }
        case 16: { // kstrcat_bytes of the string's own text, from any offset
            if (!s->data || s->written == 0 || s->written >= 4096)
                break;
            const KSTRBYTE from = in.byte() % s->written;
            const std::string text = std::string(s->data + from); // up to the first zero byte
            const void *src = s->data + from;
            FUZZ_CHECK(kstrcat_bytes(s, src) == (text.empty() ? FALSE : TRUE));
            sc.shadow += text;
            break;
        }
        case 11: { // refused appends change nothing
            const char byte = 'x';
            FUZZ_CHECK(kstrcat_ex(s, nullptr, 1, 1, 1) == FALSE);
            FUZZ_CHECK(kstrcat_ex(s, &byte, -1 - in.byte(), 1, 1) == FALSE);
            FUZZ_CHECK(s->length == old_length && s->written == old_written);
            break;
        }
        }
        sc.check();
        sc.check_plain();
    }
    free(sc.plain);
    free_kstr(&sc.s);
    return 0;
}
