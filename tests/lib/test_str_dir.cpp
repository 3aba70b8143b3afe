// The wildcard matchers and the recursive directory scan of k_str.
#include "support.h"

#include <korvane/k_list.h>
#include <korvane/k_str.h>

#include <algorithm>
#ifndef _WIN32
#include <fnmatch.h>
#endif
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using ktest::LogCapture;
using ktest::TempDir;

// A third result beside TRUE and FALSE, which the table expects where the text runs out before the
// pattern is satisfied: "ab" against "abc" gives A, while "abc" against "ab", with text left over,
// gives FALSE. The short name keeps the rows narrow.
constexpr int A = WILDMAT_ABORT;

TEST(Wildmat, GrammarTable) {
    struct Case {
        const char *text;
        const char *pattern;
        int exact;  // wildmat
        int nocase; // wildmatcase
        bool posix; // POSIX fnmatch shares the grammar for this case
    };
    // Range rows follow character codes. "[--0]" runs from '-' (0x2D) to '0' (0x30), so '.' (0x2E)
    // is inside and '1' (0x31) is outside. In "[]-a]" the first ']' is a member and not the end of
    // the class, so '_' (0x5F) lies between 0x5D and 0x61.
    const Case cases[] = {
        // ends of text and pattern
        {"", "*", TRUE, TRUE, true},
        {"", "", TRUE, TRUE, true},
        {"a", "", FALSE, FALSE, true},
        {"ab", "abc", A, A, true},
        {"abc", "ab", FALSE, FALSE, true},
        {"a", "a?", A, A, true},
        {"ab", "a?", TRUE, TRUE, true},
        // stars
        {"abc", "*c", TRUE, TRUE, true},
        {"abd", "*c", A, A, true},
        {"a/b/c.txt", "*.txt", TRUE, TRUE, true},
        {"abc", "a**c", TRUE, TRUE, true},
        {"abc", "***", TRUE, TRUE, true},
        {"abcd", "a*c*d", TRUE, TRUE, true},
        {"ab", "*a*b*c", A, A, true},
        {"abc.o", "*.[ch]", A, A, true},
        {"abc.h", "*.[ch]", TRUE, TRUE, true},
        {"a-c", "*-*", TRUE, TRUE, true},
        // case
        {"README.TXT", "*.txt", A, TRUE, true},
        {"Abc", "a?C", FALSE, TRUE, true},
        // backslash
        {"a*b", "a\\*b", TRUE, TRUE, true},
        {"axb", "a\\*b", FALSE, FALSE, true},
        {"x", "\\x", TRUE, TRUE, true},
        {"?", "\\?", TRUE, TRUE, true},
        // classes
        {"b", "[a-c]", TRUE, TRUE, true},
        {"d", "[a-c]", FALSE, FALSE, true},
        {"d", "[^a-c]", TRUE, TRUE, true},
        {"b", "[^a-c]", FALSE, FALSE, true},
        {"B", "[a-c]", FALSE, TRUE, true},
        {"m", "[A-Z]", FALSE, TRUE, true},
        {"]", "[]a]", TRUE, TRUE, true},
        {"a", "[]a]", TRUE, TRUE, true},
        {"b", "[]a]", FALSE, FALSE, true},
        {"]", "[^]a]", FALSE, FALSE, true},
        {"b", "[^]a]", TRUE, TRUE, true},
        {"a", "[a-]", TRUE, TRUE, true},
        {"-", "[a-]", TRUE, TRUE, true},
        {"b", "[a-]", FALSE, FALSE, true},
        {"-", "[-a]", TRUE, TRUE, true},
        {"-", "[--0]", TRUE, TRUE, true},
        {".", "[--0]", TRUE, TRUE, true},
        {"0", "[--0]", TRUE, TRUE, true},
        {"1", "[--0]", FALSE, FALSE, true},
        {"_", "[]-a]", TRUE, FALSE, false}, // the range from ']' to 'a'; upper-cased: ']' to 'A', empty
        {"b", "[]-a]", FALSE, FALSE, false},
        {"q", "[a-cp-rx]", TRUE, TRUE, true},
        {"x", "[a-cp-rx]", TRUE, TRUE, true},
        {"s", "[a-cp-rx]", FALSE, FALSE, true},
        {"ab", "[a-c][a-c]", TRUE, TRUE, true},
        // ranges compare signed bytes: 0x80 and above sort below ASCII
        {"\x90", "[\x80-a]", TRUE, TRUE, false},
        {"0", "[\x80-a]", TRUE, TRUE, false},
        {"b", "[\x80-a]", FALSE, FALSE, false},
        {"\x90", "[a-\xff]", FALSE, FALSE, false},
        {"\x90", "[!-~]", FALSE, FALSE, false},
        // a class left open and a trailing backslash match nothing and read nothing past the pattern
        {"a", "[a", FALSE, FALSE, false},
        {"[a", "[a", FALSE, FALSE, false},
        {"a", "[a-", FALSE, FALSE, false},
        {"a", "[", FALSE, FALSE, false},
        {"a", "[^", FALSE, FALSE, false},
        {"]", "[]", FALSE, FALSE, false},
        {"xa", "*[a", A, A, false},
        {"a\\", "a\\", FALSE, FALSE, false},
        {"ab", "a\\", FALSE, FALSE, false},
        {"a", "a\\", A, A, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" pattern \"" + c.pattern + "\"");
        // copies sized exactly, so that any read past a terminator shows under the address sanitizer
        std::vector<char> text(c.text, c.text + strlen(c.text) + 1);
        std::vector<char> pattern(c.pattern, c.pattern + strlen(c.pattern) + 1);
        // Both matchers run on the same exact copies, and their results are kept because they are
        // compared twice: with the table and, for shared grammar, with fnmatch.
        int exact = wildmat(text.data(), pattern.data());
        int nocase = wildmatcase(text.data(), pattern.data());
        EXPECT_EQ(exact, c.exact);
        EXPECT_EQ(nocase, c.nocase);
#ifndef _WIN32 // Windows has no fnmatch to compare with; the table above stands alone there
        if (c.posix) {
            // fnmatch only tells match from no match, so FALSE and WILDMAT_ABORT both count as no
            // match here. Flags of 0 leave FNM_PATHNAME off, which lets '*' cross a '/' as the row
            // "a/b/c.txt" needs.
            EXPECT_EQ(exact == TRUE, fnmatch(c.pattern, c.text, 0) == 0) << "fnmatch disagrees";
            EXPECT_EQ(nocase == TRUE, fnmatch(c.pattern, c.text, FNM_CASEFOLD) == 0) << "fnmatch disagrees";
        }
#endif
    }
}

TEST(Wildmat, NullArguments) {
    LogCapture log;
    // A null argument gives FALSE, not WILDMAT_ABORT, and leaves a log line naming the parameter.
    EXPECT_EQ(wildmat(nullptr, "*"), FALSE);
    EXPECT_EQ(wildmatcase("a", nullptr), FALSE);
    EXPECT_TRUE(log.contains("text is NULL"));
    EXPECT_TRUE(log.contains("p is NULL"));
}

// Each '*' group nests one call; a pattern of a million of them would
// exhaust the stack, so past 10000 it is refused (no match) with a log line.
TEST(Wildmat, DeeplyNestedStarsAreRefusedNotOverflowed) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "WebAssembly: the engine's own stack (under 1 MB in V8) ends before 10000 nested matches";
#endif
    std::string text, pattern;
    // Exactly 10000 groups, the largest count still accepted, with one 'a' in the text for each
    // "*a".
    for (int i = 0; i < 10000; i++) {
        text += 'a';
        pattern += "*a";
    }
    EXPECT_EQ(wildmat(text.c_str(), pattern.c_str()), TRUE);
    // The text grows along with the pattern, to 1010000 of each, so the pair would still match by
    // the grammar. The WILDMAT_ABORT below can therefore only come from the limit on groups.
    for (int i = 0; i < 1000000; i++) {
        text += 'a';
        pattern += "*a";
    }
    LogCapture log;
    EXPECT_EQ(wildmat(text.c_str(), pattern.c_str()), WILDMAT_ABORT);
    EXPECT_EQ(wildmatcase(text.c_str(), pattern.c_str()), WILDMAT_ABORT);
    EXPECT_TRUE(log.contains("wildcard pattern with more than 10000 '*' groups refused"));
}

// The items of a list of C texts, in list order.
std::vector<std::string> texts(LIST *list) {
    std::vector<std::string> out;
    // The cast holds only for lists filled in mode 0, whose items are plain C strings; mode 1
    // stores K_STR items. Each text is copied, so the result outlives the list's items.
    list_foreach(node, list) out.push_back(static_cast<const char *>(node->ptr));
    return out;
}

// Directory entries come in no fixed order, so the tests compare sorted copies. Taking the vector
// by value leaves the caller's list order intact, which RecursionAndOrder still needs after its
// first comparison.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// ASSERT_EQ returns from the function it stands in, so this helper has to return void. A failure
// ends the helper and marks the test as failed, but does not itself return from the caller.
void mkdir_or_fail(const std::string &path) {
#ifdef _WIN32
    ASSERT_EQ(mkdir(path.c_str()), 0) << path; // no permission bits there
#else
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
#endif
}

// root/x.txt, root/s/y.txt, root/s/t/z.log, root/s/t/w.txt, root/u/v.TXT
class ScanDir : public ktest::LogReset {
  protected:
    TempDir tmp;
    // Must stay declared after tmp: members are initialised in declaration order, and this one
    // calls tmp.file().
    std::string root = tmp.file("root");
    LIST *list = nullptr;

    void SetUp() override {
        ktest::LogReset::SetUp();
        // Parents come before children, since mkdir creates one level at a time.
        mkdir_or_fail(root);
        mkdir_or_fail(root + "/s");
        mkdir_or_fail(root + "/s/t");
        mkdir_or_fail(root + "/u");
        tmp.write("root/x.txt", "x");
        tmp.write("root/s/y.txt", "y");
        tmp.write("root/s/t/z.log", "z");
        tmp.write("root/s/t/w.txt", "w");
        tmp.write("root/u/v.TXT", "v");
        // A maximum of 0 lets the list take all five files; FullListReleasesRefusedItems passes 1
        // to get a list that fills up.
        list = new_generic_list(0);
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when the list may still be null.
        if (list)
            list_destroy(&list);
        ktest::LogReset::TearDown();
    }
};

TEST_F(ScanDir, RecursionAndOrder) {
    ASSERT_TRUE(scan_dir(root.c_str(), list, 1));
    std::vector<std::string> got = texts(list);
    EXPECT_EQ(sorted(got), sorted({root + "/x.txt", root + "/s/y.txt", root + "/s/t/z.log",
                                   root + "/s/t/w.txt", root + "/u/v.TXT"}));
    // depth first: the files below s enter the list together, where s's entry was met
    auto under_s = [&](const std::string &p) { return p.rfind(root + "/s/", 0) == 0; };
    // Finds the first run of paths below s and then looks for more after it. With x, s/y, s/t/z,
    // s/t/w, u/v the run spans indexes 1 to 3 and nothing under s follows; a file of s after u/v
    // would make the count 1.
    auto first = std::find_if(got.begin(), got.end(), under_s);
    auto after = std::find_if_not(first, got.end(), under_s);
    EXPECT_EQ(std::count_if(after, got.end(), under_s), 0) << "files of one subtree are not contiguous";
    // In this mode each item is a single malloc'ed path that the list owns and releases with free.
    for (LIST_NODE *n = list->start; n; n = n->next)
        EXPECT_EQ(n->destroy_func, &free);

    // Empties the list but keeps it usable, so the next check sees only what the scan without
    // recursion adds.
    ASSERT_TRUE(list_empty(list));
    ASSERT_TRUE(scan_dir(root.c_str(), list, 0));
    EXPECT_EQ(texts(list), std::vector<std::string>{root + "/x.txt"}) << "without recursion";

    // a scan adds to what the list already holds
    ASSERT_TRUE(scan_dir(root.c_str(), list, 0));
    // The same x.txt is now held twice: a scan does not look for duplicates.
    EXPECT_EQ(list->nb_items, 2);
}

TEST_F(ScanDir, PatternMatchesTheWholePathWithoutCase) {
    // The last two arguments are recursion and storage mode. The pattern selects files only:
    // root/s/t does not end in .txt, yet it is entered and w.txt is found there.
    ASSERT_TRUE(scan_dir_ex(root.c_str(), "*.txt", list, 1, 0));
    EXPECT_EQ(sorted(texts(list)),
              sorted({root + "/x.txt", root + "/s/y.txt", root + "/s/t/w.txt", root + "/u/v.TXT"}));
    list_empty(list);
    ASSERT_TRUE(scan_dir_ex(root.c_str(), "*/S/T/*", list, 1, 0));
    EXPECT_EQ(sorted(texts(list)), sorted({root + "/s/t/z.log", root + "/s/t/w.txt"}));
    list_empty(list);
    // Without a star the pattern would have to equal the full path, so nothing is stored. Finding
    // nothing still counts as success.
    ASSERT_TRUE(scan_dir_ex(root.c_str(), "x.txt", list, 1, 0)) << "the name alone is not the path";
    EXPECT_EQ(list->nb_items, 0);
}

TEST_F(ScanDir, Modes) {
    ASSERT_TRUE(scan_dir_ex(root.c_str(), "*.log", list, 1, 1));
    ASSERT_EQ(list->nb_items, 1);
    K_STR *item = static_cast<K_STR *>(list->start->ptr);
    std::string expected = root + "/s/t/z.log";
    EXPECT_EQ(std::string(item->data), expected);
    EXPECT_EQ(item->written, (KSTRBYTE)expected.size());
    // The length field is two more than the characters written: a path of 20 characters gives
    // written 20 and length 22.
    EXPECT_EQ(item->length, (KSTRBYTE)expected.size() + 2);
    // A K_STR owns a separate data buffer, so these items need their own release function instead
    // of plain free.
    EXPECT_EQ(list->start->destroy_func, &free_kstr_ptr);
    // the list frees the string on destruction (the address sanitizer checks that nothing leaks)

    LIST *none = new_generic_list(0);
    // The pattern "*" matches every path, so the empty list is due to the mode and not to the
    // filter.
    EXPECT_TRUE(scan_dir_ex(root.c_str(), "*", none, 1, 2));
    EXPECT_EQ(none->nb_items, 0) << "mode 2 stores nothing";
    list_destroy(&none);
}

TEST_F(ScanDir, FullListReleasesRefusedItems) {
    // Five files match but only one fits. The scan still returns TRUE, and the four refused items
    // never reach the list, so its destruction cannot release them.
    LIST *one = new_generic_list(1);
    EXPECT_TRUE(scan_dir_ex(root.c_str(), "*", one, 1, 0));
    EXPECT_EQ(one->nb_items, 1);
    list_destroy(&one);
    // Repeated in mode 1 because a refused K_STR item is released differently from a plain path.
    one = new_generic_list(1);
    EXPECT_TRUE(scan_dir_ex(root.c_str(), "*", one, 1, 1));
    EXPECT_EQ(one->nb_items, 1);
    list_destroy(&one);
}

TEST_F(ScanDir, Failures) {
    LogCapture log;
    std::string missing = tmp.file("missing");
    EXPECT_FALSE(scan_dir(missing.c_str(), list, 1));
    // Comparing the whole message list shows that a failure at the top directory logs one line
    // only, unlike a failed subdirectory, which adds a second line about the inner call.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"cannot open directory: " + missing});
    EXPECT_FALSE(scan_dir(root.c_str(), nullptr, 1));
    EXPECT_EQ(log.messages().size(), 1u) << "a null result is refused silently";
    EXPECT_FALSE(scan_dir_ex(root.c_str(), nullptr, list, 1, 0));
    EXPECT_TRUE(log.contains("pattern is NULL"));
    EXPECT_FALSE(scan_dir(nullptr, list, 1));
    EXPECT_TRUE(log.contains("cannot open directory: NULL"));
    EXPECT_EQ(list->nb_items, 0);
}

TEST_F(ScanDir, UnreadableSubdirectoryIsSkipped) {
#ifdef _WIN32
    GTEST_SKIP()
        << "Windows: chmod only sets the read-only flag, a directory cannot be made unreadable with it";
#endif
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "WebAssembly under node: access() judges the mode bits while node opens the folder "
                    "with this user's rights, so no folder is unreadable to both";
#endif
    std::string locked = root + "/s/t";
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    // A privileged user such as root can read the directory whatever its mode, which would void
    // the test. The mode is restored before the skip so that the tree can be removed.
    if (access(locked.c_str(), R_OK) == 0) {
        chmod(locked.c_str(), 0755);
        GTEST_SKIP() << "permissions are not enforced for this user";
    }
    LogCapture log;
    EXPECT_TRUE(scan_dir(root.c_str(), list, 1));
    // Restored before the checks, so that no failing check can leave behind a directory that
    // cannot be listed or deleted.
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(sorted(texts(list)), sorted({root + "/x.txt", root + "/s/y.txt", root + "/u/v.TXT"}));
    char expected[512];
    // Built at run time because the message holds the list's address, and the text that %p prints
    // depends on the platform.
    snprintf(expected, sizeof expected, "scan_dir_ex( %s , * , %p , 1 , 0 ) returned FALSE !", locked.c_str(),
             (void *)list);
    // The order matters: the inner call reports the directory it could not open, then its caller
    // reports the FALSE it got back and carries on, so the outer scan returns TRUE.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"cannot open directory: " + locked, expected}));
}

TEST_F(ScanDir, LinksAreFollowedButCyclesAreNotEntered) {
#ifdef _WIN32
    GTEST_SKIP()
        << "Windows: the C runtime has no symlink(), and its stat() gives no inode numbers to recognise "
           "a cycle by";
#else
    // A relative target is resolved from the directory holding the link, so ".." in root/s means
    // root.
    ASSERT_EQ(symlink("..", (root + "/s/up").c_str()), 0);     // back to root: a cycle
    ASSERT_EQ(symlink(".", (root + "/u/self").c_str()), 0);    // onto itself
    // Only directories still being scanned are refused. s/t is no ancestor of tt, so its two files
    // are expected twice, once under each path.
    ASSERT_EQ(symlink("s/t", (root + "/tt").c_str()), 0);      // a second way into s/t
    ASSERT_EQ(symlink("x.txt", (root + "/x.lnk").c_str()), 0); // a link to a file is a file
    // A link without a target is neither listed nor a reason for the scan to fail.
    ASSERT_EQ(symlink("nowhere", (root + "/dangling").c_str()), 0);
    LogCapture log;
    ASSERT_TRUE(scan_dir(root.c_str(), list, 1));
    EXPECT_EQ(sorted(texts(list)),
              sorted({root + "/x.txt", root + "/x.lnk", root + "/s/y.txt", root + "/s/t/z.log",
                      root + "/s/t/w.txt", root + "/tt/z.log", root + "/tt/w.txt", root + "/u/v.TXT"}));
    EXPECT_TRUE(log.contains(root + "/s/up leads back to a directory being scanned"));
    EXPECT_TRUE(log.contains(root + "/u/self leads back to a directory being scanned"));
#endif
}

} // namespace
