// The levelled log: threshold and modes, the line format, the log file's
// life, heap formatting and the thread-safe log record.
#include "support.h"

#include <korvane/k_log.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <ctime>
#include <cwchar>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using ktest::read_file;
using ktest::TempDir;

// LogReset is the base, and each test writes to a file in its own temporary directory. The order
// of the members matters: path is built from dir, so dir has to be declared first.
class Log : public ktest::LogReset {
  protected:
    TempDir dir;
    std::string path = dir.file("log.txt");

    // Opens the log file at path; the mode becomes LOG_FILE.
    void open_log() { ASSERT_TRUE(set_log_file(const_cast<char *>(path.c_str()))); }
    // Flushes before reading, so a test sees all that was logged. A test about the flushing itself
    // must therefore read the file directly.
    std::string logged() {
        if (FILE *f = get_log_file())
            fflush(f);
#ifdef _WIN32
        // the log is a text file: on Windows every line ends in CR LF
        std::string raw = read_file(path), text;
        // Turns CR LF into a plain line feed, so "a\r\n" reads as "a\n" and the tests can expect
        // one text on every system. A line feed without its carriage return is reported as a
        // failure, but still kept in the text.
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
                continue;
            if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r'))
                ADD_FAILURE() << "a line feed without carriage return at " << i;
            text += raw[i];
        }
        return text;
#else
        return read_file(path);
#endif
    }
};

TEST_F(Log, ThresholdAndModes) {
    // A lower number is more urgent: EMERG is 0 and DEBUG is 7. A message is written if its level
    // is one of these eight and not above the threshold, so at threshold 50 DEBUG passes while 8
    // does not.
    struct Case {
        const char *what;
        std::vector<int> settings; // set_log_level calls, in order, after the file is set
        int level;
        bool written;
    };
    const Case cases[] = {
        {"no threshold set yet: EMERG", {}, LOG_EMERG, false},
        {"no threshold set yet: DEBUG", {}, LOG_DEBUG, false},
        {"NOTICE at NOTICE", {LOG_NOTICE}, LOG_NOTICE, true},
        {"EMERG at NOTICE", {LOG_NOTICE}, LOG_EMERG, true},
        {"INFO at NOTICE", {LOG_NOTICE}, LOG_INFO, false},
        {"LOG_FILE keeps the threshold: NOTICE", {LOG_NOTICE, LOG_FILE}, LOG_NOTICE, true},
        {"LOG_FILE keeps the threshold: INFO", {LOG_NOTICE, LOG_FILE}, LOG_INFO, false},
        {"LOG_STDERR keeps the threshold and the file", {LOG_NOTICE, LOG_STDERR}, LOG_NOTICE, true},
        {"LOG_NULL silences", {LOG_DEBUG, LOG_NULL}, LOG_EMERG, false},
        {"a LOG_NULL message", {LOG_DEBUG}, LOG_NULL, false},
        {"a level above the table", {50}, 8, false},
        {"DEBUG under a high threshold", {50}, LOG_DEBUG, true},
        {"a negative level that is no mode", {LOG_DEBUG}, -2, false},
        {"the LOG_FILE value as a level", {LOG_DEBUG}, LOG_FILE, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Threshold and mode outlive a case, so each one starts from the reset state. The file is
        // opened before the settings are applied, because opening it also sets the mode.
        k_log_reset();
        open_log();
        for (int s : c.settings)
            set_log_level(s);
        k_log(c.level, "probe");
        // Only the word is looked for, since the header in front of it holds a time and a line
        // number.
        EXPECT_EQ(logged().find("probe") != std::string::npos, c.written) << logged();
    }

    // Mode values go through the same call as thresholds, but must not replace the threshold
    // already set.
    k_log_reset();
    set_log_level(LOG_INFO);
    for (int mode : {LOG_FILE, LOG_STDERR, LOG_SYSJRNL}) {
        set_log_level(mode);
        EXPECT_EQ(get_log_level(), LOG_INFO);
    }
}

TEST_F(Log, LineHeader) {
    // The index is the level's value, so the order of these names has to follow the constants.
    const char *names[] = {"EMERG", "ALERT", "CRITICAL", "ERROR", "WARNING", "NOTICE", "INFO", "DEBUG"};
    open_log();
    set_log_level(LOG_DEBUG);
    // Taken before and after the calls, so the seconds in each line can be checked against a range
    // instead of an exact value.
    long long before = (long long)time(NULL);
    // The k_log call has to stay exactly two lines below this one: a line inserted between them,
    // even a comment, makes the expected number wrong.
    int line = __LINE__ + 2;
    for (int level = LOG_EMERG; level <= LOG_DEBUG; ++level)
        k_log(level, "message %d of %s", level, "eight");
    long long after = (long long)time(NULL);

    std::istringstream in(logged());
    std::string text;
    int level = 0;
    for (; std::getline(in, text); ++level) {
        SCOPED_TRACE(text);
        ASSERT_LT(level, 8);
        // NAME:seconds file->func:line message
        size_t colon = text.find(':');
        // Each search starts where the last one ended. For "INFO:17 a.cpp->TestBody:9 message"
        // this finds the colon after INFO, the blank after 17, the arrow, the colon before 9 and
        // the blank after it. A colon in the file's path does no harm, since the second colon is
        // looked for behind the arrow.
        size_t blank = text.find(' ', colon);
        size_t arrow = text.find("->", blank);
        size_t colon2 = text.find(':', arrow);
        size_t blank2 = text.find(' ', colon2);
        // A search that starts from npos finds nothing either, so checking the last position
        // covers all five.
        ASSERT_NE(blank2, std::string::npos);
        EXPECT_EQ(text.substr(0, colon), names[level]);
        std::string seconds = text.substr(colon + 1, blank - colon - 1);
        // Checked first, because stoll would quietly stop at a character that is no digit.
        ASSERT_EQ(seconds.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_GE(std::stoll(seconds), before);
        EXPECT_LE(std::stoll(seconds), after);
        EXPECT_EQ(text.substr(blank + 1, arrow - blank - 1), __FILE__);
        // TestBody is the method that GoogleTest makes out of the body of a TEST_F.
        EXPECT_EQ(text.substr(arrow + 2, colon2 - arrow - 2), "TestBody");
        EXPECT_EQ(text.substr(colon2 + 1, blank2 - colon2 - 1), std::to_string(line));
        EXPECT_EQ(text.substr(blank2 + 1), "message " + std::to_string(level) + " of eight");
    }
    // Without this an empty log would pass, as the loop would never run.
    EXPECT_EQ(level, 8);
}

TEST_F(Log, MessageEndingInLineBreakLeavesAnEmptyLine) {
    open_log();
    set_log_level(LOG_NOTICE);
    // k_log adds its own line feed whatever the message ends in, so this one leaves two in a row
    // before the next header.
    k_log(LOG_NOTICE, "first\n");
    k_log(LOG_NOTICE, "second");
    std::string text = logged();
    EXPECT_NE(text.find(" first\n\nNOTICE:"), std::string::npos) << text;
    // The eight characters are the blank, the six letters of "second" and a single line feed.
    EXPECT_EQ(text.substr(text.size() - 8), " second\n");
}

// Nothing waits in a buffer: the line is in the file as soon as k_log
// returns, and stays there when the process is killed right after.
TEST_F(Log, EveryLineIsInTheFileWhenKLogReturns) {
    // The reads below go straight to the file, because logged() would flush first and hide a line
    // still waiting in a buffer.
    ASSERT_TRUE(set_log_file(path.c_str()));
    set_log_level(LOG_DEBUG);
    k_log(LOG_DEBUG, "first %d", 1);
    // (a Windows text file ends its lines in CR LF)
    EXPECT_NE(read_file(path).find(" first 1"), std::string::npos);
    k_log(LOG_ERR, "second");
    std::string text = read_file(path);
    EXPECT_NE(text.find(" first 1"), std::string::npos) << text;
    EXPECT_NE(text.find(" second"), std::string::npos) << text;
#if !defined(_WIN32) && GTEST_HAS_DEATH_TEST // (WebAssembly has no processes to kill)
    // The child process of the death test writes to a file of its own. SIGKILL cannot be caught,
    // so no exit handler and no closing flush can save the line: it is found only if k_log had
    // already handed it to the system.
    std::string killed = dir.file("killed.txt");
    EXPECT_EXIT(
        {
            set_log_file(killed.c_str());
            k_log(LOG_ERR, "last words");
            raise(SIGKILL);
        },
        testing::KilledBySignal(SIGKILL), "");
    EXPECT_NE(read_file(killed).find(" last words\n"), std::string::npos);
#endif
}

TEST_F(Log, SecondLogFileClosesTheFirstAndIsTruncated) {
    // The file gets content beforehand, so that it shows whether opening it as a log cuts it to
    // nothing.
    std::string second = dir.write("second.txt", "old content that must go\n");
    open_log();
    set_log_level(LOG_NOTICE);
    k_log(LOG_NOTICE, "to the first");
    ASSERT_TRUE(set_log_file(const_cast<char *>(second.c_str())));
    // closing flushed the first file's line
    std::string first = read_file(path);
    EXPECT_NE(first.find("to the first"), std::string::npos);
    k_log(LOG_NOTICE, "to the second");
    fflush(get_log_file());
    // The first file must not have grown by the second message.
    EXPECT_EQ(read_file(path), first);
    std::string text = read_file(second);
    EXPECT_EQ(text.find("old content"), std::string::npos) << text;
    EXPECT_NE(text.find("to the second"), std::string::npos) << text;
}

TEST_F(Log, BadLogFileNames) {
    set_log_level(LOG_DEBUG);
    open_log();
    FILE *open = get_log_file();

    // a null name changes nothing and says so in the current log
    EXPECT_FALSE(set_log_file(NULL));
    EXPECT_EQ(get_log_file(), open);
    EXPECT_NE(logged().find("file is NULL at line"), std::string::npos);

    // a file that cannot be opened: FALSE, and the lines go to standard error
    std::string bad = dir.file("missing-dir/log.txt");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(set_log_file(const_cast<char *>(bad.c_str())));
    k_log(LOG_NOTICE, "where does this go");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(get_log_file(), nullptr);
#ifndef __EMSCRIPTEN__ // emscripten writes standard error to node's own stream, past gtest's capture
    EXPECT_NE(err.find("log_file is NULL at line"), std::string::npos) << err;
    EXPECT_NE(err.find(" where does this go\n"), std::string::npos) << err;
#endif
    EXPECT_EQ(read_file(path).find("where does this go"), std::string::npos);
}

#ifndef _WIN32
// A file that opens but takes nothing: its loss is said once, on standard
// error, and a new log file starts afresh.
TEST_F(Log, ALogFileThatTakesNothingIsSaidLostOnce) {
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    set_log_level(LOG_DEBUG);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(set_log_file("/dev/full"));
    for (int i = 0; i < 3; i++)
        k_log(LOG_NOTICE, "line %d", i);
    std::string err = testing::internal::GetCapturedStderr();
    const std::string said = "/dev/full could not be written as the log file (No space left on device): the log is lost\n";
#ifndef __EMSCRIPTEN__ // emscripten writes standard error to node's own stream, past gtest's capture
    EXPECT_EQ(err, said);
#endif
    open_log();
    k_log(LOG_NOTICE, "into a file again");
    EXPECT_NE(logged().find("into a file again"), std::string::npos);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(set_log_file("/dev/full"));
    k_log(LOG_NOTICE, "lost again");
    err = testing::internal::GetCapturedStderr();
#ifndef __EMSCRIPTEN__
    EXPECT_EQ(err, said) << "said again for the new file";
#endif
}
#endif

TEST_F(Log, SystemJournalWritesNothingToTheStream) {
    open_log();
    // The first call picks the journal as the target and the second sets the threshold, which does
    // not change the target. The log file stays open but must receive nothing.
    set_log_level(LOG_SYSJRNL);
    set_log_level(LOG_DEBUG);
    testing::internal::CaptureStderr();
    k_log(LOG_ERR, "to the journal without identity");
    char identity[] = "korvane-test";
    char *kept = open_sysjrnl(identity);
    ASSERT_NE(kept, nullptr);
    // The caller gets a separate copy with the same text, not its own buffer back.
    EXPECT_NE(kept, identity);
    EXPECT_STREQ(kept, identity);
    k_log(LOG_NOTICE, "to the journal as %s", kept);
    // replacing the identity keeps the journal usable
    ASSERT_NE(open_sysjrnl(identity), nullptr);
    k_log(LOG_DEBUG, "again");
    close_sysjrnl();
    // Logging after the journal is closed must be as quiet on standard error as before.
    k_log(LOG_INFO, "after close");
#ifdef _WIN32
    // without the event tool (as under wine) the loss is reported once
    const char *root = getenv("SystemRoot");
    ASSERT_NE(root, nullptr);
    std::string tool = std::string(root) + "\\System32\\eventcreate.exe";
    // Several messages are sent above, yet the expected text holds the notice just once. Where the
    // tool exists, nothing is expected.
    std::string expected = file_exist(tool.c_str())
                               ? ""
                               : "eventcreate could not be started (system error 2): system journal messages "
                                 "are dropped\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
#else
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
#endif
    EXPECT_EQ(logged(), "");

    // a null identity is refused with the null-check line
    set_log_level(LOG_FILE);
    EXPECT_EQ(open_sysjrnl(NULL), nullptr);
    EXPECT_NE(logged().find("identity is NULL at line"), std::string::npos);
}

// The C runtime's rules for splitting a Windows command line, applied to
// one quoted argument: the quoting must give back exactly the input.
std::vector<std::string> split_windows_args(const std::string &line) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        // Blanks at the end of the line begin no further argument.
        if (i == line.size())
            break;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            // Backslashes are counted first, because their meaning depends on whether a quote
            // follows the run.
            size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\')
                ++backslashes, ++i;
            if (i < line.size() && line[i] == '"') {
                // Before a quote every pair stands for one backslash, and an odd one left over
                // makes the quote literal. Three backslashes and a quote give one backslash and a
                // quote character; two and a quote give one backslash and switch the quoting.
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    // Inside quotes a doubled quote is one literal quote. The first is skipped
                    // here and the second by the common step below.
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                // With no quote behind them all backslashes count as they are. The next character
                // is then taken only if it does not end the argument, which a run followed by an
                // unquoted blank does.
                arg.append(backslashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')))
                    arg += line[i++];
            }
        }
        // Pushed even when empty, so a pair of quotes with nothing inside still counts as an
        // argument.
        args.push_back(arg);
    }
    return args;
}

TEST(QuoteCmdArg, EveryMessageStaysOneArgument) {
    const char *messages[] = {"",
                              "plain",
                              "two words",
                              "say \"hi\"",
                              "C:\\Games\\Q\\",
                              "\\\"",
                              "\\\\\"x\\\\",
                              "a & b | c > d %PATH% ^ !x!",
                              "\" /T ERROR /D \"injected",
                              "tab\tand\nline"};
    for (const char *message : messages) {
        SCOPED_TRACE(message);
        char *quoted = k_quote_cmd_arg(message);
        ASSERT_NE(quoted, nullptr);
        // The leading switch is argument 0, so a correctly quoted message is argument 1 and the
        // last. If it broke out of its quotes, the count or the text would differ.
        std::vector<std::string> args = split_windows_args(std::string("/D ") + quoted);
        ASSERT_EQ(args.size(), 2u) << quoted;
        EXPECT_EQ(args[1], message) << quoted;
        free(quoted);
    }
    // The input is a, backslash, quote, b, backslash. The inner quote needs its backslash doubled
    // and one more for itself, three in all. The last backslash is doubled because the closing
    // quote follows it.
    char *quoted = k_quote_cmd_arg("a\\\"b\\");
    EXPECT_STREQ(quoted, "\"a\\\\\\\"b\\\\\"");
    free(quoted);
    EXPECT_EQ(k_quote_cmd_arg(NULL), nullptr);
}

// Passing a va_list on normally uses it up, so the second use below works only if the measuring
// function reads from a copy.
int measure(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int length = _vscprintf_so(format, args);
    // the list must still be usable after measuring
    char buffer[64];
    // vsnprintf returns the full length even if the text does not fit, so the comparison holds
    // beyond 64 characters too.
    int written = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    EXPECT_EQ(length, written);
    return length;
}

TEST(HeapFormat, MeasureAndAllocate) {
    EXPECT_EQ(measure("%s=%d", "answer", 42), 9);

    char *text = NULL;
    // Length 0 is a success, not an error: an empty string is still allocated and has to be freed.
    EXPECT_EQ(asprintf(&text, "%s", ""), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    free(text);

    text = NULL;
    std::string big(5000, 'q');
    // Two brackets, the bar, 5000 letters and five digits make 5008.
    EXPECT_EQ(asprintf(&text, "<%s|%05d>", big.c_str(), 42), 5008);
    EXPECT_EQ(std::string(text), "<" + big + "|00042>");
    free(text);
}

TEST(HeapFormat, FormattingErrorLeavesTheTargetAlone) {
    // a character that the C locale cannot convert makes the formatting fail
    const wchar_t wide[] = {(wchar_t)0x20AC, 0};
    // The target starts out pointing at a local character, so any change to it can be seen. After
    // a failure it must not be freed, as nothing was allocated.
    char sentinel = 'x';
    char *text = &sentinel;
#ifdef _WIN32
    // mingw-w64's printf drops such a character without an error
    EXPECT_EQ(asprintf(&text, "%ls", wide), 0);
    ASSERT_NE(text, &sentinel);
    EXPECT_STREQ(text, "");
    free(text);
#else
    EXPECT_EQ(asprintf(&text, "%ls", wide), -1);
    EXPECT_EQ(text, &sentinel);
#endif
    EXPECT_EQ(asprintf(NULL, "%d", 1), -1);
}

TEST(SafeLog, WriteCutsAt2047AndAddsNothing) {
    TempDir dir;
    std::string path = dir.file("safe.txt");
    TS_LOG *log = NULL;
    char mode[] = "w";
    ASSERT_EQ(open_safe_logging(&log, const_cast<char *>(path.c_str()), mode), TRUE);
    FILE *file = log->file;
    // an open record is left alone
    EXPECT_EQ(open_safe_logging(&log, const_cast<char *>(path.c_str()), mode), -1000);
    EXPECT_EQ(log->file, file);

    char pat[] = "%s";
    // Of the 3000 letters 2047 arrive. The next write follows directly behind them, as no line
    // feed is added.
    std::string text(3000, 'w');
    EXPECT_TRUE(write_safe_log(log, pat, text.c_str()));
    char pat2[] = "[%d]";
    EXPECT_TRUE(write_safe_log(log, pat2, 7));
    // written through before the call returns
    EXPECT_EQ(read_file(path), std::string(2047, 'w') + "[7]");
    EXPECT_TRUE(write_safe_log(log, "%s", ""));
    // Closing ends the use of the file but keeps the record, which the caller frees.
    EXPECT_TRUE(close_safe_logging(log));
    EXPECT_EQ(read_file(path), std::string(2047, 'w') + "[7]");
    free(log);
}

TEST(SafeLog, RecordsWithoutFile) {
    TempDir dir;
    char mode[] = "w";
    std::string bad = dir.file("missing-dir/safe.txt");
    TS_LOG *log = NULL;
    EXPECT_EQ(open_safe_logging(&log, const_cast<char *>(bad.c_str()), mode), FALSE);
    // The failed open still leaves a record behind, so the caller has something to free even after
    // FALSE.
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->file, nullptr);
    // the record stays, without a file: nothing opens it again, nothing writes
    EXPECT_EQ(open_safe_logging(&log, const_cast<char *>(bad.c_str()), mode), FALSE);
    EXPECT_FALSE(write_safe_log(log, "text"));
    // Closing a record that never had a file succeeds; only a null record is refused.
    EXPECT_TRUE(close_safe_logging(log));
    free(log);

    log = NULL;
    // A null path is refused before a record is made, so the pointer stays null and can be used
    // for the next open below.
    EXPECT_EQ(open_safe_logging(&log, NULL, mode), FALSE);
    EXPECT_EQ(log, nullptr);
    EXPECT_FALSE(write_safe_log(NULL, "text"));
    EXPECT_FALSE(close_safe_logging(NULL));

    // after closing, writing is refused rather than touching a closed file
    std::string path = dir.file("closed.txt");
    ASSERT_EQ(open_safe_logging(&log, const_cast<char *>(path.c_str()), mode), TRUE);
    EXPECT_TRUE(close_safe_logging(log));
    EXPECT_FALSE(write_safe_log(log, "text"));
    free(log);
    // Opening created the file, and the refused write left it empty.
    EXPECT_EQ(read_file(path), "");
}

// Closing while eight threads write: every write that returned TRUE is a
// whole line in the file, every write after the close returns FALSE, and
// nothing crashes or hangs on the closed file or its lock.
TEST(SafeLog, CloseWhileOthersWrite) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "WebAssembly built without threads: no other thread to write while one closes";
#endif
    const int writers = 8, before_close = 200;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        std::string path = dir.file("threads.txt");
        TS_LOG *log = NULL;
        char mode[] = "wb"; // the same bytes on every system: one line feed a line
        ASSERT_EQ(open_safe_logging(&log, const_cast<char *>(path.c_str()), mode), TRUE);

        // Counts the writers that have got 200 lines accepted. The close waits for all eight, so
        // it falls into the middle of their writing.
        std::atomic<int> ready{0};
        std::vector<int> accepted(writers, 0);
        // Plain ints, because each thread writes its own element: the packed bits of a
        // vector<bool> would be shared between threads.
        std::vector<int> refused_later(writers, 0);
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w) {
            // The writer's number is captured by value, since the loop changes w while the threads
            // run. Everything else is shared by reference.
            threads.emplace_back([&, w] {
                char pat[] = "writer %d line %d\n";
                // The count so far serves as the line number, and it grows only after an accepted
                // write. The lines of one writer thus run 0, 1, 2 without gaps.
                while (write_safe_log(log, pat, w, accepted[w])) {
                    // Tested for equality, so a writer reports itself once and not again for every
                    // later line.
                    if (++accepted[w] == before_close)
                        ready++;
                }
                // once refused, refused for good
                refused_later[w] = !write_safe_log(log, pat, w, -1);
            });
        }
        while (ready < writers)
            std::this_thread::yield();
        EXPECT_TRUE(close_safe_logging(log));
        // The threads use log and their counters until they end, so the record is freed and the
        // counters are read only after the joins.
        for (std::thread &t : threads)
            t.join();
        EXPECT_FALSE(write_safe_log(log, "%s", "after the close"));
        free(log);

        std::istringstream in(read_file(path));
        std::vector<int> next(writers, 0);
        std::string line;
        int lines = 0;
        while (std::getline(in, line)) {
            int w = -1, k = -1;
            char tail = 0;
            // Exactly two values must be read. If another line were mixed into this one, the
            // trailing %c would match as a third.
            ASSERT_EQ(sscanf(line.c_str(), "writer %d line %d%c", &w, &k, &tail), 2) << "line: " << line;
            ASSERT_TRUE(w >= 0 && w < writers) << line;
            // The probe after the refusal carries -1, so it would fail here if it ever reached the
            // file.
            EXPECT_EQ(k, next[w]++) << "each writer's lines in order, none lost";
            ++lines;
        }
        EXPECT_TRUE(in.eof());
        for (int w = 0; w < writers; ++w) {
            EXPECT_GE(accepted[w], before_close);
            // Equal counts show both directions: no accepted line is missing, and no refused one
            // was written.
            EXPECT_EQ(next[w], accepted[w]) << "writer " << w;
            EXPECT_TRUE(refused_later[w]) << "writer " << w;
        }
        // At least 8 times 200, so 1600 lines, have to be there in each round.
        EXPECT_GE(lines, writers * before_close);
    }
}

} // namespace
