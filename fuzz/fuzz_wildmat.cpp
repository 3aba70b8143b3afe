// wildmat and wildmatcase on any text and pattern (input: text, a zero
// byte, pattern). Properties:
//  - the result is TRUE, FALSE or WILDMAT_ABORT;
//  - a text matches itself with every special character escaped (both
//    matchers), and its upper-case form matches it under wildmatcase;
//  - "*" matches every text;
//  - for patterns without a character class, where the grammar agrees with
//    POSIX fnmatch, both give the same answer (FNM_CASEFOLD for wildmatcase);
//  - WILDMAT_ABORT means that no later part of the text can match: the
//    pattern matches none of the text's proper suffixes.
#include "fuzz_common.h"

#include <korvane/k_str.h>

#include <cctype>
#include <fnmatch.h>

namespace {

std::string escaped(const std::string &text) {
    std::string p;
    for (char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == '\\')
            p.push_back('\\');
        p.push_back(c);
    }
    return p;
}

std::string upper(std::string s) {
    for (char &c : s)
        c = (char)toupper((unsigned char)c);
    return s;
}

bool valid(int r) {
    return r == TRUE || r == FALSE || r == WILDMAT_ABORT;
}

// no class, and no backslash left without the character it escapes
bool fnmatch_comparable(const std::string &p) {
    for (size_t k = 0; k < p.size(); k++) {
        if (p[k] == '[')
            return false;
        if (p[k] == '\\' && ++k == p.size())
            return false;
    }
    return true;
}

void check_matcher(int (*match)(const char *, const char *), int fn_flags, const std::string &text,
                   const std::string &pattern) {
    const int r = match(text.c_str(), pattern.c_str());
    FUZZ_CHECK(valid(r));
    FUZZ_CHECK(match(text.c_str(), escaped(text).c_str()) == TRUE);
    FUZZ_CHECK(match(text.c_str(), "*") == TRUE);
    if (fnmatch_comparable(pattern))
        FUZZ_CHECK((r == TRUE) == (fnmatch(pattern.c_str(), text.c_str(), fn_flags) == 0));
    if (r == WILDMAT_ABORT && text.size() <= 128) {
        for (size_t k = 1; k <= text.size(); k++)
            FUZZ_CHECK(match(text.c_str() + k, pattern.c_str()) != TRUE);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kfuzz::Reader in(data, size);
    const std::string text = in.until_zero();
    const std::string pattern = in.until_zero();

    check_matcher(wildmat, 0, text, pattern);
    check_matcher(wildmatcase, FNM_CASEFOLD, text, pattern);
    FUZZ_CHECK(wildmatcase(upper(text).c_str(), escaped(text).c_str()) == TRUE);
    // the pattern is also a text, and the text a pattern
    FUZZ_CHECK(valid(wildmat(pattern.c_str(), text.c_str())));
    FUZZ_CHECK(valid(wildmatcase(pattern.c_str(), text.c_str())));
    return 0;
}
