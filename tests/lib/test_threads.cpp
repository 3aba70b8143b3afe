// Threads that each use only their own strings and lists, while the log
// they all report to changes files under them: every line stays whole, no
// line is lost, and each thread's last error is its own. The unit phase also
// runs this program under ThreadSanitizer (build.sh), which sees any race
// on the log's state that the assertions cannot.
#include "support.h"

#include <korvane/k_list.h>
#include <korvane/k_log.h>
#include <korvane/k_str.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ktest::read_file;
using ktest::TempDir;

class LogThreads : public ktest::LogReset {};

// The lines of a log file; each must be one whole line of the log's form.
std::vector<std::string> whole_lines(const std::string &path) {
    static const std::regex line_form("(ERROR|DEBUG):[0-9]+ [^ ]+->[^ ]+:[0-9]+ .*");
    std::istringstream in(read_file(path));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_TRUE(std::regex_match(line, line_form)) << "a broken line in " << path << ": " << line;
        lines.push_back(line);
    }
    return lines;
}

TEST_F(LogThreads, LinesStayWholeAndEachThreadKeepsItsOwnLastError) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "WebAssembly built without threads";
#endif
    // each thread writes until it has written `rounds` rounds after the
    // log file changed (or gives up after `most`)
    const int workers = 4, rounds = 200, most = 1000000;
    TempDir dir;
    const std::string first = dir.file("first.txt"), second = dir.file("second.txt");
    ASSERT_TRUE(set_log_file(first.c_str()));
    set_log_level(LOG_DEBUG);

    std::atomic<int> rounds_written{0};
    std::atomic<bool> changed{false};
    std::vector<int> done(workers, 0), own_errors(workers, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            LIST *mine = new_generic_list(0);
            for (int k = 0, after = 0; k < most && after < rounds; ++k) {
                const bool late = changed;
                // a refusal of the library's (one ERROR line), in this thread's own words
                const std::string bad = "bad-" + std::to_string(w) + "-" + std::to_string(k);
                int value = 0;
                EXPECT_FALSE(str_to_int(bad.c_str(), &value, 10));
                own_errors[w] += std::string(k_last_error()) == "Impossible conversion for " + bad;
                // the thread's own string and list, and a null-check line (DEBUG)
                K_STR *s = char_to_kstr(bad.c_str());
                EXPECT_FALSE(kstrcat_bytes(nullptr, "x"));
                list_push(mine, s, free_kstr_ptr);
                ++rounds_written;
                ++done[w];
                after += late;
            }
            list_destroy(&mine);
        });
    }
    // the file changes under the writers once they are under way
    for (int spins = 0; rounds_written < workers * rounds && spins < 100000000; ++spins)
        std::this_thread::yield();
    EXPECT_TRUE(set_log_file(second.c_str()));
    changed = true;
    for (std::thread &t : threads)
        t.join();
    k_log_reset();

    size_t total = 0;
    for (int w = 0; w < workers; ++w) {
        EXPECT_EQ(own_errors[w], done[w]) << "thread " << w << " saw another thread's last error";
        EXPECT_LT(done[w], most) << "thread " << w << " never saw the file change";
        total += done[w];
    }
    std::vector<std::string> lines = whole_lines(first), later = whole_lines(second);
    EXPECT_GE(lines.size(), 2u * workers * rounds) << "the lines written before the change";
    EXPECT_GE(later.size(), 2u * workers * rounds) << "the lines written after the change";
    lines.insert(lines.end(), later.begin(), later.end());
    size_t refusals = 0;
    for (const std::string &line : lines)
        refusals += line.find("Impossible conversion for bad-") != std::string::npos;
    EXPECT_EQ(refusals, total) << "no line lost";
    EXPECT_EQ(lines.size(), 2 * total);
}

// k_log_reset empties every thread's last error, not only its caller's.
TEST_F(LogThreads, ResetInAnotherThreadForgetsThisThreadsLastError) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "WebAssembly built without threads";
#endif
    k_log(LOG_ERR, "%s", "this thread's failure");
    std::string seen_elsewhere = "unset";
    std::thread other([&seen_elsewhere] {
        seen_elsewhere = k_last_error();
        k_log_reset();
    });
    other.join();
    EXPECT_EQ(seen_elsewhere, "") << "another thread has a last error of its own";
    EXPECT_STREQ(k_last_error(), "");
    k_log(LOG_ERR, "%s", "a later failure");
    EXPECT_STREQ(k_last_error(), "a later failure");
}

} // namespace
