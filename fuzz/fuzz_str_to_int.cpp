// str_to_int_ex, str_to_long_ex and str_to_int_nolog on any text and any
// range, base 0 to 37 (input: base byte, start and end as little-endian
// signed 16-bit numbers, then the text up to its first zero byte).
// Properties:
//  - a range outside the text (negative start, end before start, end past
//    the terminator) and a base that strtol does not know are refused, and
//    the result is left alone;
//  - otherwise the answer is the C library's strtol on the range: a value
//    in the type's range followed by the end of the range or a line feed;
//  - the int and the long conversion agree wherever the value fits an int;
//  - str_to_int_nolog answers like str_to_int_ex and, for every refusal,
//    leaves a message in its string instead of the log.
#include "fuzz_common.h"

#include <korvane/k_str.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

struct Expected {
    bool ok;
    long value;
};

Expected expect(const std::string &text, int start, int end, int base, long lo, long hi) {
    if (start < 0 || end < start || (size_t)end > text.size())
        return {false, 0};
    if (base != 0 && (base < 2 || base > 36))
        return {false, 0}; // strtol would not even say where it stopped
    const std::string range = text.substr((size_t)start, (size_t)(end - start));
    char *stop = (char *)range.c_str();
    errno = 0;
    const long v = strtol(range.c_str(), &stop, base);
    if (errno == ERANGE || v < lo || v > hi)
        return {false, 0};
    if (*stop != '\0' && *stop != '\n')
        return {false, 0};
    return {true, v};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kfuzz::Reader in(data, size);
    const int base = in.byte() % 38;
    const int start = (int16_t)in.u16();
    const int end = (int16_t)in.u16();
    const std::string text = in.until_zero();

    const Expected as_int = expect(text, start, end, base, INT_MIN, INT_MAX);
    const Expected as_long = expect(text, start, end, base, LONG_MIN, LONG_MAX);

    int i = 12345;
    FUZZ_CHECK(str_to_int_ex(text.c_str(), start, end, &i, base) == (as_int.ok ? TRUE : FALSE));
    FUZZ_CHECK(i == (as_int.ok ? (int)as_int.value : 12345));

    long l = 67890;
    FUZZ_CHECK(str_to_long_ex(text.c_str(), start, end, &l, base) == (as_long.ok ? TRUE : FALSE));
    FUZZ_CHECK(l == (as_long.ok ? as_long.value : 67890));

    if (as_int.ok)
        FUZZ_CHECK(as_long.ok && as_long.value == as_int.value);
    if (as_long.ok && as_long.value >= INT_MIN && as_long.value <= INT_MAX)
        FUZZ_CHECK(as_int.ok);

    int j = 12345;
    K_STR *infos = nullptr;
    FUZZ_CHECK(str_to_int_nolog(text.c_str(), start, end, &j, base, &infos) == (as_int.ok ? TRUE : FALSE));
    FUZZ_CHECK(j == i);
    // every refusal has its message; a success leaves infos alone
    FUZZ_CHECK((infos != nullptr) == !as_int.ok);
    if (infos)
        FUZZ_CHECK(infos->data && infos->written > 0);
    free_kstr_nolog(&infos);

    // the whole-text forms are the same conversion over 0 to the length
    int whole = 0;
    const Expected all = expect(text, 0, (int)text.size(), base, INT_MIN, INT_MAX);
    FUZZ_CHECK(str_to_int(text.c_str(), &whole, base) == (all.ok ? TRUE : FALSE));
    if (all.ok)
        FUZZ_CHECK(whole == (int)all.value);
    return 0;
}
