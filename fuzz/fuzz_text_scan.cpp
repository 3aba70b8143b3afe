// The index-walking text helpers on any text: skipw and skipu (any start,
// step and character), strcpy_u (any start, destination size and separator),
// strcasestr, strup and strlo, str_sanitize with BAD_METACHARS. Input: a byte
// choosing the helper, six parameter bytes, then the text up to its first
// zero byte, kept in a heap block of exactly its size so that any read past
// it is caught. Properties: a skip that succeeds stops inside the text on a
// character that ends it and one that fails leaves the index alone; a field
// copy gives the field (or its first to_size - 1 characters) and leaves the
// index on the separator; the search finds the first case-insensitive
// occurrence; the case copies and the sanitiser change exactly the
// characters they name.
#include "fuzz_common.h"

#include <korvane/k_str.h>

#include <cctype>
#include <cstring>

namespace {

bool matched(char c, char toskip) {
    return toskip == ' ' ? isspace((unsigned char)c) != 0 : c == toskip;
}

void check_skip(char *s, size_t len, kfuzz::Reader &in, bool over) {
    const char toskip = in.byte() % 4 == 0 ? ' ' : (char)in.byte();
    const int inc = (int8_t)in.byte() % 4;                        // 0 is refused
    const KSTRBYTE start = (KSTRBYTE)(in.byte() % (len + 3)) - 1; // -1 and past the end included
    KSTRBYTE it = start;
    const int ok = over ? skipw(s, toskip, &it, inc) : skipu(s, toskip, &it, inc);
    if (!ok) {
        FUZZ_CHECK(it == start);
        return;
    }
    FUZZ_CHECK(inc != 0 && start >= 0 && (size_t)start <= len);
    FUZZ_CHECK(it >= 0 && (size_t)it <= len);
    // it is the first index on the way that ends the skip
    FUZZ_CHECK(matched(s[it], toskip) != over);
    for (KSTRBYTE k = start; k != it; k += inc)
        FUZZ_CHECK(matched(s[k], toskip) == over);
}

void check_field(char *s, size_t len, kfuzz::Reader &in) {
    const KSTRBYTE to_size = in.byte() % 12; // 0 is refused
    const char sep = (char)in.byte();
    const KSTRBYTE start = (KSTRBYTE)(in.byte() % (len + 2)); // one past the terminator included
    std::vector<char> to((size_t)MAX(to_size, 1), 'x');
    KSTRBYTE it = start;
    const int ok = strcpy_u(s, to.data(), to_size, sep, &it);
    if (to_size < 1 || (size_t)start > len) {
        FUZZ_CHECK(ok == FALSE && it == start);
        return;
    }
    size_t end = (size_t)start;
    while (end < len && s[end] != sep)
        end++;
    const std::string field(s + start, end - (size_t)start);
    if (field.size() < (size_t)to_size) {
        FUZZ_CHECK(ok == TRUE && field == to.data() && (size_t)it == end);
    } else {
        FUZZ_CHECK(ok == FALSE && field.substr(0, (size_t)to_size - 1) == to.data());
        FUZZ_CHECK(it == start + to_size);
    }
}

void check_search(const char *s, const std::string &text, kfuzz::Reader &in) {
    // the needle: a piece of the text in changed case, or a few input bytes
    std::string needle;
    if (!text.empty() && (in.byte() & 1)) {
        const size_t from = in.byte() % text.size();
        needle = text.substr(from, in.byte() % (text.size() - from + 1));
        for (char &c : needle)
            c = (char)((c & 1) ? toupper((unsigned char)c) : tolower((unsigned char)c));
    } else {
        needle = in.bytes(in.byte() % 3);
        needle = needle.substr(0, strnlen(needle.c_str(), needle.size()));
    }
    const char *expected = nullptr;
    for (size_t k = 0; k < text.size() && !expected; k++)
        if (strncasecmp(s + k, needle.c_str(), needle.size()) == 0)
            expected = s + k;
    FUZZ_CHECK(strcasestr(s, needle.c_str()) == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kfuzz::Reader in(data, size);
    const uint8_t which = in.byte() % 6;
    // the helper's parameters: a block of its own, so that the text starts at a fixed place
    const std::string block = in.bytes(6);
    kfuzz::Reader params((const uint8_t *)block.data(), block.size());
    const std::string text = in.until_zero();
    const size_t len = text.size();
    char *s = (char *)malloc(len + 1);
    memcpy(s, text.c_str(), len + 1);

    switch (which) {
    case 0:
        check_skip(s, len, params, true);
        break;
    case 1:
        check_skip(s, len, params, false);
        break;
    case 2:
        check_field(s, len, params);
        break;
    case 3:
        check_search(s, text, params);
        break;
    case 4: { // strup and strlo, into a copy and in place; no terminator written
        std::vector<char> dest(MAX(len, (size_t)1), '#');
        FUZZ_CHECK(strup(s, dest.data()) == TRUE);
        for (size_t k = 0; k < len; k++)
            FUZZ_CHECK(dest[k] == (char)toupper((unsigned char)text[k]));
        FUZZ_CHECK(strlo(s, s) == TRUE);
        for (size_t k = 0; k < len; k++)
            FUZZ_CHECK(s[k] == (char)tolower((unsigned char)text[k]));
        break;
    }
    case 5: { // str_sanitize with the shell's characters
        const char replacement = (char)params.byte();
        FUZZ_CHECK(str_sanitize(s, BAD_METACHARS, replacement) == TRUE);
        for (size_t k = 0; k < len; k++)
            FUZZ_CHECK(s[k] == (strchr(BAD_METACHARS, text[k]) ? replacement : text[k]));
        FUZZ_CHECK(s[len] == '\0');
        break;
    }
    }
    free(s);
    return 0;
}
