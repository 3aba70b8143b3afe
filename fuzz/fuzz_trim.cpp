// trim_nocopy on any text (the input up to its first zero byte), in a heap
// block of exactly the text's size so that any read or write outside it is
// caught. Properties: the result points into the text, it is the text
// without its leading and trailing white space, and the text before the
// result is left as it was.
#include "fuzz_common.h"

#include <korvane/k_str.h>

#include <cctype>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kfuzz::Reader in(data, size);
    const std::string text = in.until_zero();

    size_t first = 0, last = text.size();
    while (first < text.size() && isspace((unsigned char)text[first]))
        first++;
    while (last > first && isspace((unsigned char)text[last - 1]))
        last--;
    const std::string expected = text.substr(first, last - first);

    char *s = (char *)malloc(text.size() + 1);
    memcpy(s, text.c_str(), text.size() + 1);
    char *r = trim_nocopy(s);
    FUZZ_CHECK(r != nullptr && r >= s && r <= s + text.size());
    FUZZ_CHECK(expected == r);
    if (!expected.empty()) {
        FUZZ_CHECK(r == s + first);
        FUZZ_CHECK(memcmp(s, text.data(), first) == 0);
    } else if (!text.empty()) {
        // only white space: the first character stays, followed by a zero
        FUZZ_CHECK(s[0] == text[0] && s[1] == '\0');
    }
    // trimming again changes nothing
    FUZZ_CHECK(trim_nocopy(r) == r && expected == r);
    free(s);
    FUZZ_CHECK(trim_nocopy(nullptr) == nullptr);
    return 0;
}
