// Text helpers of k_str: integer conversion, skipping, case copies, field
// copy, splitting, trimming, bounded line reading, case-insensitive search,
// replacing and sanitising.
#include "support.h"

#include <korvane/k_str.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ktest::LogCapture;
using ktest::TempDir;

// The messages that mention needle.
std::vector<std::string> matching(LogCapture &log, const std::string &needle) {
    std::vector<std::string> out;
    for (const std::string &m : log.messages())
        if (m.find(needle) != std::string::npos)
            out.push_back(m);
    return out;
}

class StrText : public ktest::LogReset {};

TEST_F(StrText, IntConversionTable) {
    struct Case {
        const char *text;
        int base;
        bool ok;
        int value;           // when ok
        const char *message; // logged when not ok
    };
    const Case cases[] = {
        {"42", 10, true, 42, nullptr},
        {"42\n", 10, true, 42, nullptr},
        {"42\nrest is ignored", 10, true, 42, nullptr},
        {"42 ", 10, false, 0, "Impossible conversion for 42 "},
        {"", 10, true, 0, nullptr},
        {"   ", 10, false, 0, "Impossible conversion for    "},
        {"-", 10, false, 0, "Impossible conversion for -"},
        {"  -17", 10, true, -17, nullptr},
        {"+8", 10, true, 8, nullptr},
        {"12abc", 10, false, 0, "Impossible conversion for 12abc"},
        {"2147483647", 10, true, INT_MAX, nullptr},
        {"2147483648", 10, false, 0, "OVERFLOW reached when converting 2147483648 to int"},
        {"99999999999999999999999", 10, false, 0,
         "OVERFLOW reached when converting 99999999999999999999999 to int"},
        {"-2147483648", 10, true, INT_MIN, nullptr},
        {"-2147483649", 10, false, 0, "UNDERFLOW reached when converting -2147483649 to int"},
        {"-99999999999999999999999", 10, false, 0,
         "UNDERFLOW reached when converting -99999999999999999999999 to int"},
        {"0x1F", 0, true, 31, nullptr},
        {"017", 0, true, 15, nullptr},
        {"1F", 16, true, 31, nullptr},
        {"0x1f", 16, true, 31, nullptr},
        {"101", 2, true, 5, nullptr},
        {"102", 2, false, 0, "Impossible conversion for 102"},
        {"zz", 36, true, 35 * 36 + 35, nullptr},
        {"7fffffff", 16, true, INT_MAX, nullptr},
        {"80000000", 16, false, 0, "OVERFLOW reached when converting 80000000 to int"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" base " + std::to_string(c.base));
        LogCapture log;
        int v = -555;
        EXPECT_EQ(str_to_int(c.text, &v, c.base), c.ok ? TRUE : FALSE);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ((long)v, strtol(c.text, nullptr, c.base)); // the C library agrees
            EXPECT_TRUE(log.messages().empty());
        } else {
            EXPECT_EQ(v, -555) << "a failed conversion must leave the target alone";
            EXPECT_EQ(log.messages(), std::vector<std::string>{c.message});
        }
    }
}

TEST_F(StrText, LongConversionTable) {
    struct Case {
        const char *text;
        bool ok;
        long value;
        const char *message;
    };
#if LONG_MAX == 2147483647L
    // Windows keeps long at 32 bits on 64-bit systems, as WebAssembly (wasm32) does
    static_assert(sizeof(long) == 4, "the table assumes a 32-bit long");
    const Case cases[] = {
        {"2147483647", true, LONG_MAX, nullptr},
        {"-2147483648", true, LONG_MIN, nullptr},
        {"2147483648", false, 0, "OVERFLOW for 2147483648"},
        {"-2147483649", false, 0, "UNDERFLOW reached for -2147483649"},
#else
    static_assert(sizeof(long) == 8, "the table assumes a 64-bit long");
    const Case cases[] = {
        {"2147483648", true, 2147483648L, nullptr},
        {"9223372036854775807", true, LONG_MAX, nullptr},
        {"-9223372036854775808", true, LONG_MIN, nullptr},
        {"9223372036854775808", false, 0, "OVERFLOW for 9223372036854775808"},
        {"-9223372036854775809", false, 0, "UNDERFLOW reached for -9223372036854775809"},
#endif
        {"abc", false, 0, "Impossible conversion for abc"},
        {"5\n", true, 5, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        long v = -555;
        EXPECT_EQ(str_to_long(c.text, &v, 10), c.ok ? TRUE : FALSE);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        } else {
            EXPECT_EQ(v, -555);
            EXPECT_EQ(log.messages(), std::vector<std::string>{c.message});
        }
    }
}

TEST_F(StrText, ConversionOfARange) {
    LogCapture log;
    int v = 0;
    long l = 0;
    EXPECT_TRUE(str_to_int_ex("x123y", 1, 4, &v, 10));
    EXPECT_EQ(v, 123);
    EXPECT_TRUE(str_to_long_ex("x-77y", 1, 4, &l, 10));
    EXPECT_EQ(l, -77);
    EXPECT_TRUE(str_to_int_ex("x123y", 2, 2, &v, 10)) << "an empty range is 0";
    EXPECT_EQ(v, 0);
    // the failure text names only the converted characters
    EXPECT_FALSE(str_to_int_ex("x1 3y", 1, 4, &v, 10));
    EXPECT_EQ(matching(log, "Impossible"), std::vector<std::string>{"Impossible conversion for 1 3"});

    // ranges that do not lie inside the text are refused before anything is read
    v = -1;
    EXPECT_FALSE(str_to_int_ex("123", -1, 2, &v, 10));
    EXPECT_FALSE(str_to_int_ex("123", 2, 1, &v, 10));
    EXPECT_FALSE(str_to_int_ex("123", 0, 4, &v, 10));
    EXPECT_FALSE(str_to_long_ex("123", 1, 50, &l, 10));
    EXPECT_EQ(v, -1);
    EXPECT_EQ(matching(log, "Invalid range").size(), 4u);
}

TEST_F(StrText, ConversionOfANullText) {
    LogCapture log;
    int v = 3;
    long l = 3;
    EXPECT_FALSE(str_to_int(nullptr, &v, 10));
    EXPECT_FALSE(str_to_long(nullptr, &l, 10));
    EXPECT_TRUE(log.messages().empty()) << "the whole-text forms refuse a null text silently";
    EXPECT_FALSE(str_to_int_ex(nullptr, 0, 0, &v, 10));
    EXPECT_FALSE(str_to_long_ex(nullptr, 0, 0, &l, 10));
    EXPECT_EQ(matching(log, "s is NULL at line").size(), 2u);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(l, 3);
}

// A null result is refused with the null-check line before anything is
// converted; str_to_int stored through it before.
TEST_F(StrText, ConversionIntoANullResult) {
    LogCapture log;
    EXPECT_FALSE(str_to_int("12", nullptr, 10));
    EXPECT_FALSE(str_to_int_ex("12", 0, 2, nullptr, 10));
    EXPECT_FALSE(str_to_long("12", nullptr, 10));
    EXPECT_FALSE(str_to_long_ex("12", 0, 2, nullptr, 10));
    EXPECT_EQ(matching(log, "i is NULL at line ").size(), 4u);
    K_STR *infos = nullptr;
    EXPECT_FALSE(str_to_int_nolog("12", 0, 2, nullptr, 10, &infos));
    EXPECT_EQ(std::string(_kstr(infos)).rfind("i is NULL at line ", 0), 0u) << _kstr(infos);
    EXPECT_EQ(matching(log, "i is NULL at line ").size(), 4u) << "the nolog form keeps it in infos";
    free_kstr(&infos);
}

TEST_F(StrText, ConversionWithoutLogKeepsTheMessage) {
    LogCapture log;
    K_STR *infos = char_to_kstr("an older message, freed by the failure");
    ASSERT_NE(infos, nullptr);
    int v = 9;
    EXPECT_FALSE(str_to_int_nolog("abc", 0, 3, &v, 10, &infos));
    ASSERT_NE(infos, nullptr);
    EXPECT_STREQ(infos->data, "Impossible conversion for abc");
    EXPECT_FALSE(str_to_int_nolog("4294967296", 0, 10, &v, 10, &infos));
    EXPECT_STREQ(_kstr(infos), "OVERFLOW reached when converting 4294967296 to int");
    EXPECT_FALSE(str_to_int_nolog("-4294967296", 0, 11, &v, 10, &infos));
    EXPECT_STREQ(_kstr(infos), "UNDERFLOW reached when converting -4294967296 to int");
    EXPECT_EQ(v, 9);
    for (const std::string &m : log.messages()) {
        EXPECT_EQ(m.find("conver"), std::string::npos) << "conversion failures go to infos only: " << m;
        EXPECT_EQ(m.find("FLOW"), std::string::npos) << m;
    }

    K_STR *before = infos;
    EXPECT_TRUE(str_to_int_nolog("12", 0, 2, &v, 10, &infos));
    EXPECT_EQ(v, 12);
    EXPECT_EQ(infos, before) << "a success leaves infos alone";
    EXPECT_STREQ(infos->data, "UNDERFLOW reached when converting -4294967296 to int");
    free_kstr(&infos);
}

// Refusals before any conversion (a null text, a range outside the text, a
// base strtol does not know) go to infos too, and the log stays silent.
TEST_F(StrText, ConversionWithoutLogKeepsEveryRefusal) {
    struct Case {
        const char *text;
        KSTRBYTE start, end;
        int base;
        const char *message; // the start of *infos
    };
    const Case cases[] = {
        {"123", -1, 2, 10, "Invalid range -1 to 2 for a text of 2 characters"},
        {"123", 2, 1, 10, "Invalid range 2 to 1 for a text of 1 characters"},
        {"123", 0, 4, 10, "Invalid range 0 to 4 for a text of 3 characters"},
        {"123", 0, 3, 1, "Invalid base 1 for a conversion (0, or 2 to 36)"},
        {"123", 0, 3, 37, "Invalid base 37 for a conversion (0, or 2 to 36)"},
        {nullptr, 0, 0, 10, "s is NULL at line "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        int v = 9;
        {
            LogCapture log;
            K_STR *infos = char_to_kstr("an older message");
            EXPECT_FALSE(str_to_int_nolog(c.text, c.start, c.end, &v, c.base, &infos));
            EXPECT_EQ(v, 9);
            ASSERT_NE(infos, nullptr);
            EXPECT_EQ(std::string(_kstr(infos)).rfind(c.message, 0), 0u) << _kstr(infos);
            EXPECT_EQ(log.messages(), std::vector<std::string>{});
            free_kstr(&infos);
        }
        // the logging forms keep the same text in the log
        LogCapture logged;
        EXPECT_FALSE(str_to_int_ex(c.text, c.start, c.end, &v, c.base));
        EXPECT_EQ(matching(logged, c.message).size(), 1u);
        long l = 9;
        EXPECT_FALSE(str_to_long_ex(c.text, c.start, c.end, &l, c.base));
        EXPECT_EQ(matching(logged, c.message).size(), 2u);
        EXPECT_EQ(v, 9);
        EXPECT_EQ(l, 9);
    }
}

TEST_F(StrText, SkippingTable) {
    enum Fn { W, U };
    struct Case {
        Fn fn;
        const char *text;
        char toskip;
        KSTRBYTE from;
        int inc;
        bool ok;
        KSTRBYTE to; // the index after the call (the start when it fails)
    };
    const Case cases[] = {
        {W, "ab   cd", ' ', 2, 1, true, 5},    {W, "ab   cd", ' ', 4, -1, true, 1},
        {W, "   x", ' ', 2, -1, false, 2},   // reached the start while still skipping
        {W, "a \t\n b", ' ', 1, 1, true, 5}, // a blank skips any whitespace
        {W, "ab   ", ' ', 2, 1, true, 5},    // forward stops on the terminator at the latest
        {W, "xxxab", 'x', 0, 1, true, 3},      {W, "x x", 'x', 1, 1, true, 1}, // nothing to skip
        {W, "aXaXb", 'a', 0, 2, true, 4}, // larger steps look at every second character
        {U, "abc def", ' ', 0, 1, true, 3},    {U, "abc\tdef", ' ', 0, 1, true, 3},
        {U, "abcdef", ' ', 0, 1, false, 0},    {U, "abcdef", ' ', 2, 1, false, 2},
        {U, "key=value", '=', 8, -1, true, 3}, {U, "keyvalue", '=', 7, -1, false, 7},
        {U, "a=b", '=', 1, 1, true, 1},    // already there
        {U, "abc", 'c', 3, 1, false, 3},   // starting on the terminator
        {W, "abc", 'a', -1, 1, false, -1}, // before the text: refused, nothing read
        {W, "abc", 'a', 9, 1, false, 9},   // past the text
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fn == W ? "skipw" : "skipu") + " on \"" + c.text + "\" from " +
                     std::to_string(c.from) + " by " + std::to_string(c.inc));
        std::string text = c.text;
        KSTRBYTE it = c.from;
        int r = c.fn == W ? skipw(&text[0], c.toskip, &it, c.inc) : skipu(&text[0], c.toskip, &it, c.inc);
        EXPECT_EQ(r, c.ok ? TRUE : FALSE);
        EXPECT_EQ(it, c.to);
    }
}

TEST_F(StrText, SkippingRefusals) {
    LogCapture log;
    char text[] = "aaa";
    KSTRBYTE it = 0;
    EXPECT_FALSE(skipw(text, 'a', &it, 0)) << "a step of 0 would never end";
    EXPECT_FALSE(skipu(text, 'b', &it, 0));
    EXPECT_EQ(it, 0);
    EXPECT_EQ(matching(log, "Invalid step 0").size(), 2u);
    EXPECT_FALSE(skipw(nullptr, 'a', &it, 1));
    EXPECT_FALSE(skipu(text, 'a', nullptr, 1));
    EXPECT_EQ(matching(log, "string is NULL at line").size(), 1u);
    EXPECT_EQ(matching(log, "iterator is NULL at line").size(), 1u);
}

TEST_F(StrText, CaseCopies) {
    char src[] = "MiXed 1-z\xe9";
    char dest[16];
    memset(dest, '#', sizeof dest);
    EXPECT_TRUE(strup(src, dest));
    EXPECT_EQ(std::string(dest, sizeof dest), std::string("MIXED 1-Z\xe9######", 16))
        << "no terminator written";
    EXPECT_TRUE(strlo(src, src)) << "in place";
    EXPECT_STREQ(src, "mixed 1-z\xe9");
    LogCapture log;
    EXPECT_FALSE(strup(nullptr, dest));
    EXPECT_FALSE(strlo(src, nullptr));
    EXPECT_TRUE(log.contains("string is NULL"));
    EXPECT_TRUE(log.contains("dest is NULL"));
}

TEST_F(StrText, FieldCopy) {
    LogCapture log;
    char line[] = "key=value";
    char to[16];
    KSTRBYTE it = 0;
    EXPECT_TRUE(strcpy_u(line, to, sizeof to, '=', &it));
    EXPECT_STREQ(to, "key");
    EXPECT_EQ(it, 3);
    ASSERT_TRUE(skipw(line, '=', &it, 1));
    EXPECT_TRUE(strcpy_u(line, to, sizeof to, '=', &it)) << "the last field ends at the terminator";
    EXPECT_STREQ(to, "value");
    EXPECT_EQ(it, 9);
    EXPECT_TRUE(strcpy_u(line, to, sizeof to, '=', &it));
    EXPECT_STREQ(to, "") << "at the end: an empty field";

    it = 0;
    char four[4];
    EXPECT_TRUE(strcpy_u(line, four, 4, '=', &it)) << "three characters and the terminator fit in four";
    EXPECT_STREQ(four, "key");
    EXPECT_TRUE(log.messages().empty());

    it = 0;
    char small[3] = {'#', '#', '#'};
    EXPECT_FALSE(strcpy_u(line, small, 3, '=', &it));
    EXPECT_STREQ(small, "ke");
    EXPECT_EQ(it, 3);
    EXPECT_EQ(matching(log, "strcpy_u: not enough space to write 3 octet to dest (3 max) , ").size(), 1u);

    // refused before anything is read or written
    char one[1] = {'#'};
    it = 0;
    EXPECT_FALSE(strcpy_u(line, one, 0, '=', &it));
    EXPECT_EQ(one[0], '#');
    it = 10;
    EXPECT_FALSE(strcpy_u(line, to, sizeof to, '=', &it));
    it = -1;
    EXPECT_FALSE(strcpy_u(line, to, sizeof to, '=', &it));
    EXPECT_EQ(it, -1);
    EXPECT_FALSE(strcpy_u(line, to, sizeof to, '=', nullptr));
    EXPECT_TRUE(log.contains("it is NULL"));
}

std::vector<std::string> pieces(char **tab) {
    std::vector<std::string> out;
    for (char **p = tab; p && *p; p++)
        out.push_back(*p);
    return out;
}

TEST_F(StrText, SplitTable) {
    using V = std::vector<std::string>;
    struct Case {
        const char *text;
        const char *delim;
        int empty;
        V expected; // for empty 1 these are the pieces of Python's text.split(delim)
    };
    const Case cases[] = {
        {"a,b,,c", ",", 0, {"a", "b", "c"}},
        {"a,b,,c", ",", 1, {"a", "b", "", "c"}},
        {",a,", ",", 0, {"a"}},
        {",a,", ",", 1, {"", "a", ""}},
        {"a:::b", "::", 0, {"a", ":b"}},
        {"a:::b", "::", 1, {"a", ":b"}},
        {"", ",", 0, {}},
        {"", ",", 1, {""}},
        {"abc", ",", 0, {"abc"}},
        {"--x----y--", "--", 0, {"x", "y"}},
        {"--x----y--", "--", 1, {"", "x", "", "y", ""}},
        {",,", ",", 2, {}}, // only 1 keeps empty pieces
        {"one and two and three", " and ", 1, {"one", "two", "three"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" on \"" + c.delim + "\" empty " +
                     std::to_string(c.empty));
        char **tab = split(c.text, c.delim, c.empty);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(pieces(tab), c.expected);
        EXPECT_EQ(split_count(tab), c.expected.empty() ? -1 : (int)c.expected.size());
        EXPECT_TRUE(free_split_result(&tab));
        EXPECT_EQ(tab, nullptr);
        EXPECT_FALSE(free_split_result(&tab)) << "nothing left to free";
    }
}

TEST_F(StrText, SplitRefusals) {
    LogCapture log;
    EXPECT_EQ(split(nullptr, ",", 1), nullptr);
    EXPECT_EQ(split("a", nullptr, 1), nullptr);
    EXPECT_TRUE(log.contains("str is NULL"));
    EXPECT_TRUE(log.contains("delim is NULL"));
    EXPECT_EQ(split("abc", "", 1), nullptr) << "an empty delimiter would never advance";
    EXPECT_EQ(matching(log, "empty delimiter").size(), 1u);
    EXPECT_EQ(split_count(nullptr), -1);
    EXPECT_TRUE(log.contains("split_result is NULL"));
    char *only_null[] = {nullptr};
    EXPECT_EQ(split_count(only_null), -1);
    EXPECT_TRUE(log.contains("split_result[ 0 ] is NULL"));
}

TEST_F(StrText, Trimming) {
    struct Case {
        const char *text;
        const char *result;
    };
    const Case cases[] = {
        {"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"x", "x"}, {"\t\nx\r\n", "x"}, {" x", "x"}, {"x ", "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        std::string buf = c.text;
        char *r = trim_nocopy(&buf[0]);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r, c.result);
        EXPECT_GE(r, &buf[0]);
        EXPECT_LE(r, &buf[0] + buf.size()) << "the result points into the text";
    }
    std::string blanks = "   ";
    trim_nocopy(&blanks[0]);
    EXPECT_EQ(blanks, std::string(" \0 ", 3)) << "the first blank stays, followed by a zero";
    LogCapture log;
    EXPECT_EQ(trim_nocopy(nullptr), nullptr);
    EXPECT_TRUE(log.contains("s is NULL"));
}

TEST_F(StrText, BoundedLineReading) {
    TempDir dir;
    std::string long_line(100, 'L');
    std::string path = dir.write("in.txt", "abcdefghij\nxyz\n" + long_line + "\nend");
    FILE *in = fopen(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    LogCapture log(LOG_INFO);
    char buf[8];
    ASSERT_EQ(kfgets(buf, 8, in), buf);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Capturing long output !"});
    ASSERT_EQ(kfgets(buf, 8, in), buf);
    EXPECT_STREQ(buf, "xyz\n");
    ASSERT_EQ(kfgets(buf, 8, in), buf) << "a line of many chunks";
    EXPECT_STREQ(buf, "LLLLLLL");
    ASSERT_EQ(kfgets(buf, 8, in), buf);
    EXPECT_STREQ(buf, "end") << "the last line has no line feed";
    EXPECT_EQ(kfgets(buf, 8, in), nullptr);
    EXPECT_EQ(matching(log, "Capturing long output !").size(), 3u);

    rewind(in);
    EXPECT_EQ(kfgets(buf, 1, in), nullptr) << "a size below 2 could never read a character";
    EXPECT_EQ(matching(log, "too small").size(), 1u);
    fclose(in);
}

TEST_F(StrText, CaseInsensitiveSearch) {
    const char *hello = "Hello World";
    EXPECT_EQ(strcasestr(hello, "WORLD"), hello + 6);
    EXPECT_EQ(strcasestr(hello, "o w"), hello + 4);
    EXPECT_EQ(strcasestr(hello, ""), hello);
    EXPECT_EQ(strcasestr(hello, "worlds"), nullptr) << "must not match past the end";
    const char *a = "aaab";
    EXPECT_EQ(strcasestr(a, "AAB"), a + 1);
    EXPECT_EQ(strcasestr("", ""), nullptr);
    EXPECT_EQ(strcasestr("", "a"), nullptr);
    // C++ callers get the pointer kind they gave, as with the C++ library's strstr
    char writable[] = "Hello World";
    char *hit = strcasestr(writable, "WORLD");
    ASSERT_EQ(hit, writable + 6);
    *hit = 'w';
    EXPECT_STREQ(writable, "Hello world");
    LogCapture log;
    EXPECT_EQ(strcasestr(nullptr, "a"), nullptr);
    EXPECT_EQ(strcasestr("a", nullptr), nullptr);
    EXPECT_TRUE(log.contains("s1 is NULL"));
    EXPECT_TRUE(log.contains("s2 is NULL"));
}

TEST_F(StrText, ReplaceTable) {
    struct Case {
        const char *text;
        const char *substr;
        const char *replacement;
        const char *expected; // Python's text.replace(substr, replacement)
    };
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"abcabc", "bc", "", "aa"},
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "aa", "b", "ba"},
        {"xyz", "q", "r", "xyz"},
        {"", "a", "b", ""},
        {"one two one", "one", "three", "three two three"},
        {"ab", "ab", "abab", "abab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.substr + " / " + c.replacement);
        char *r = str_replace(c.text, c.substr, c.replacement);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r, c.expected);
        free(r);
    }
    const char *text = "keep me";
    for (char *r : {str_replace(text, nullptr, "x"), str_replace(text, "e", nullptr)}) {
        ASSERT_NE(r, nullptr);
        EXPECT_NE(r, text) << "a copy";
        EXPECT_STREQ(r, text);
        free(r);
    }
    LogCapture log;
    EXPECT_EQ(str_replace("abc", "", "x"), nullptr) << "an empty substring would never advance";
    EXPECT_EQ(matching(log, "empty substring").size(), 1u);
    EXPECT_EQ(str_replace(nullptr, "a", "b"), nullptr);
    EXPECT_TRUE(log.contains("string is NULL"));
}

TEST_F(StrText, Sanitising) {
    EXPECT_EQ(std::string(BAD_METACHARS), std::string("/-+&;`'\\\"|*?~<>^()[]{}$\n\r\t "));
    EXPECT_EQ(sizeof(BAD_METACHARS) - 1, 27u);

    char cmd[] = "rm -rf /; ls";
    EXPECT_TRUE(str_sanitize(cmd, BAD_METACHARS, '_'));
    EXPECT_STREQ(cmd, "rm__rf____ls");

    char all[] = BAD_METACHARS "ok";
    EXPECT_TRUE(str_sanitize(all, BAD_METACHARS, '.'));
    EXPECT_EQ(std::string(all), std::string(27, '.') + "ok");

    // only the given lengths of text and mask count; the mask also stops at its terminator
    char part[] = "a-b-c-d";
    EXPECT_TRUE(str_sanitize_ex(part, 3, "-b", 1, '+'));
    EXPECT_STREQ(part, "a+b-c-d");
    EXPECT_TRUE(str_sanitize_ex(part, 7, "c\0d", 3, '*'));
    EXPECT_STREQ(part, "a+b-*-d");

    LogCapture log;
    EXPECT_FALSE(str_sanitize_ex(nullptr, 1, "a", 1, 'x'));
    EXPECT_FALSE(str_sanitize_ex(part, 1, nullptr, 1, 'x'));
    EXPECT_TRUE(log.contains("string is NULL"));
    EXPECT_TRUE(log.contains("mask is NULL"));
}

} // namespace
