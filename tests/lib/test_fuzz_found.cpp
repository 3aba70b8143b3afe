// Faults that the fuzz targets of fuzz/ found, each pinned here by the small
// input that showed it, so that the normal test run keeps them fixed too.
#include "support.h"

#include <gtest/gtest.h>

#include <korvane/k_str.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every kfgets result on a stream holding content, read as C text.
std::vector<std::string> read_lines(const std::string &content, int size) {
#ifdef _WIN32
    // no fmemopen in the Windows C runtime: a real file, read in binary
    ktest::TempDir dir;
    FILE *in = fopen(dir.write("content.bin", content).c_str(), "rb");
#else
    FILE *in = fmemopen((void *)content.data(), content.size(), "r");
#endif
    EXPECT_NE(in, nullptr);
    std::vector<std::string> lines;
    std::vector<char> buffer((size_t)size);
    while (char *line = kfgets(buffer.data(), size, in))
        lines.emplace_back(line);
    fclose(in);
    return lines;
}

// A zero byte inside a line hid its line feed: the whole line was taken for a
// cut one, and the next line was dropped as its "rest".
TEST(FuzzFound, KfgetsSeesTheLineFeedOfALineHoldingZeroBytes) {
    using namespace std::string_literals;
    EXPECT_EQ(read_lines("ab\0cd\nxyz\n"s, 16), (std::vector<std::string>{"ab", "xyz\n"}));
    // the same in the dropped rest of a cut line: the line after it is kept
    EXPECT_EQ(read_lines("abcd\0\nnext\n"s, 4), (std::vector<std::string>{"abc", "nex"}));
}

// strtol does not set its end position for a base it does not know, and the
// conversion read the character there (a null pointer): such a base is refused.
TEST(FuzzFound, ConversionsRefuseABaseThatStrtolDoesNotKnow) {
    for (int base : {1, 37, -1, 1000}) {
        SCOPED_TRACE(base);
        int i = 7;
        long l = 7;
        EXPECT_EQ(str_to_int("5", &i, base), FALSE);
        EXPECT_EQ(str_to_int_ex("", 0, 0, &i, base), FALSE);
        EXPECT_EQ(str_to_long("5", &l, base), FALSE);
        EXPECT_EQ(i, 7);
        EXPECT_EQ(l, 7);
    }
    int i = 0;
    EXPECT_EQ(str_to_int("z", &i, 36), TRUE);
    EXPECT_EQ(i, 35);
}

} // namespace
