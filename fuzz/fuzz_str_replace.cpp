// str_replace on any text (input: substr, a zero byte, replacement, a zero
// byte, the text up to the next zero byte; a missing part stands for a null
// argument). Properties: the result is the text with every occurrence of
// substr, found left to right without overlap, replaced once; a null substr
// or replacement gives a copy; an empty substr is refused.
#include "fuzz_common.h"

#include <korvane/k_str.h>

#include <cstring>

namespace {

std::string replaced(const std::string &text, const std::string &sub, const std::string &rep) {
    std::string out;
    size_t pos = 0;
    for (size_t at; (at = text.find(sub, pos)) != std::string::npos; pos = at + sub.size())
        out += text.substr(pos, at - pos) + rep;
    return out + text.substr(pos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kfuzz::Reader in(data, size);
    const std::string sub = in.until_zero();
    const bool has_rep = !in.empty();
    const std::string rep = in.until_zero();
    const bool has_text = !in.empty();
    const std::string text = in.until_zero();
    // the text is the part that is always there: without separators the whole input is the text
    const std::string &s = has_text ? text : (has_rep ? rep : sub);
    const char *sub_arg = has_text || has_rep ? sub.c_str() : nullptr;
    const char *rep_arg = has_text ? rep.c_str() : nullptr;

    char *result = str_replace(s.c_str(), sub_arg, rep_arg);
    if (!sub_arg || !rep_arg) {
        FUZZ_CHECK(result && s == result);
    } else if (sub.empty()) {
        FUZZ_CHECK(result == nullptr);
    } else {
        FUZZ_CHECK(result && replaced(s, sub, rep) == result);
    }
    free(result);

    // replacing a text by itself changes nothing
    if (!sub.empty()) {
        char *same = str_replace(s.c_str(), sub.c_str(), sub.c_str());
        FUZZ_CHECK(same && s == same);
        free(same);
    }
    return 0;
}
