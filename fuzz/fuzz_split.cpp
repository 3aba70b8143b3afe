// split on any text and delimiter (input: a flag byte, the delimiter, a zero
// byte, the text up to the next zero byte). Properties:
//  - an empty delimiter is refused;
//  - keeping empty pieces, the pieces joined with the delimiter give back
//    the text, and no piece holds the delimiter;
//  - dropping them gives exactly the non-empty pieces of that result;
//  - split_count counts the pieces (-1 for none) and free_split_result
//    releases everything.
#include "fuzz_common.h"

#include <korvane/k_str.h>

#include <cstring>

namespace {

std::vector<std::string> pieces(char **result) {
    std::vector<std::string> out;
    for (char **p = result; *p; p++)
        out.emplace_back(*p);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kfuzz::Reader in(data, size);
    const int other_empty = in.byte(); // any value but 1 drops empty pieces
    const std::string delim = in.until_zero();
    const std::string text = in.until_zero();

    char **kept = split(text.c_str(), delim.c_str(), 1);
    char **dropped = split(text.c_str(), delim.c_str(), other_empty == 1 ? 0 : other_empty);
    if (delim.empty()) {
        FUZZ_CHECK(kept == nullptr && dropped == nullptr);
        return 0;
    }
    FUZZ_CHECK(kept != nullptr && dropped != nullptr);

    const std::vector<std::string> all = pieces(kept);
    FUZZ_CHECK(!all.empty()); // with empty pieces kept there is at least one
    std::string joined;
    for (size_t k = 0; k < all.size(); k++) {
        if (k)
            joined += delim;
        joined += all[k];
        FUZZ_CHECK(all[k].find(delim) == std::string::npos);
    }
    FUZZ_CHECK(joined == text);
    FUZZ_CHECK(split_count(kept) == (int)all.size());

    std::vector<std::string> non_empty;
    for (const std::string &p : all)
        if (!p.empty())
            non_empty.push_back(p);
    FUZZ_CHECK(pieces(dropped) == non_empty);
    FUZZ_CHECK(split_count(dropped) == (non_empty.empty() ? -1 : (int)non_empty.size()));

    FUZZ_CHECK(free_split_result(&kept) == TRUE && kept == nullptr);
    FUZZ_CHECK(free_split_result(&dropped) == TRUE && dropped == nullptr);
    FUZZ_CHECK(free_split_result(&kept) == FALSE);
    return 0;
}
