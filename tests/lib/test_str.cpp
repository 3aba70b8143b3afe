// The growable byte string K_STR: sizes chosen by the constructors, the
// growth rule of appends, files, formatting, plain buffers and the refusal
// of sizes a KSTRBYTE cannot count.
#include <korvane/k_str.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support.h"

namespace {

using ktest::LogCapture;
using ktest::TempDir;

// Copies by the written count, not up to a zero byte, so a content such as "ab\0cd\xff\n" compares
// as its full 7 bytes.
std::string content(const K_STR *s) {
    return std::string(s->data, (size_t)s->written);
}

// The record's invariants: one byte free after the content, and every byte
// from written to the end of the buffer zero. extra is 1 for a buffer that
// comes straight from a constructor (length + 1 bytes), 0 after a growth.
void expect_valid(const K_STR *s, int extra) {
    // An ASSERT here returns from this helper only, so the calling test runs on after a failure. A
    // record made by new_kstr(0) has no buffer and fails the data check, which is why the tests
    // check such records field by field.
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->data, nullptr);
    EXPECT_GE(s->written, 0);
    EXPECT_LT(s->written, s->length);
    // With extra 1 the loop also reads data[length], the additional byte a constructor allocates.
    // After a growth only length bytes can be relied on, so passing 1 there could read past the
    // block.
    for (KSTRBYTE i = s->written; i < s->length + extra; i++)
        ASSERT_EQ(s->data[i], 0) << "byte " << i << " after the content is not zero";
}

// Formats an address with %p, so that the tests can rebuild log lines in which the library prints
// pointers.
std::string pointer_text(const void *p) {
    char buf[64];
    snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// Messages of one level ("ERROR", "DEBUG"), each with its
// "LEVEL:seconds file->func:line " header removed.
std::vector<std::string> messages_at(LogCapture &log, const std::string &level) {
    std::vector<std::string> out;
    std::string text = log.text();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then becomes size + 1,
        // which ends the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // rfind with position 0 can match only at the start of the line, so this is a prefix test:
        // a level word inside the message does not count.
        if (line.rfind(level + ":", 0) != 0)
            continue;
        // The header ends at the first blank after "->"; searching from the arrow skips blanks in
        // the file part. "ERROR:12 a.c->f:3 some text" yields "some text". A line without an arrow
        // or a following blank is kept whole.
        size_t arrow = line.find("->");
        size_t blank = arrow == std::string::npos ? std::string::npos : line.find(' ', arrow);
        out.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
    }
    return out;
}

// One row of the constructor table. The row owns str until the loop frees it, and text is a
// std::string because one expected content holds a zero byte.
struct Sizes {
    const char *what;
    K_STR *str;
    KSTRBYTE length, written;
    std::string text;
};

TEST(KStr, ConstructorsChooseTheirSizes) {
    TempDir dir;
    // The count 7 is passed explicitly because the literal contains a zero byte, at which a plain
    // conversion would stop after "ab".
    std::string path = dir.write("seven.bin", std::string("ab\0cd\xff\n", 7));
    // Only 3 of the 50 bytes are used, so the kstrdup row shows that a copy takes over the
    // capacity of 50 rather than shrinking to 4.
    K_STR *src = new_kstr(50);
    ASSERT_TRUE(kstrcat_bytes(src, "xyz"));
    K_STR *printed = NULL;

    // Text and file constructors choose the content plus 1, so "hello" gives 5 + 1 = 6 and the
    // file 7 + 1 = 8. kstrprintf chooses the content plus 2: "Life: 100 %" has 11 characters,
    // hence 13.
    std::vector<Sizes> cases = {
        {"new_kstr(5)", new_kstr(5), 5, 0, ""},
        {"char_to_kstr(\"\")", char_to_kstr(""), 1, 0, ""},
        {"char_to_kstr(\"hello\")", char_to_kstr("hello"), 6, 5, "hello"},
        {"file_to_kstr of 7 bytes", file_to_kstr(path.c_str()), 8, 7, std::string("ab\0cd\xff\n", 7)},
        {"kstrdup", kstrdup(src), 50, 3, "xyz"},
        {"kstrprintf", kstrprintf(printed, "Life: %d %%", 100), 13, 11, "Life: 100 %"},
    };
    // Iterates by reference so that free_kstr clears the pointer in the table itself, not in a
    // copy of the row.
    for (Sizes &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.str, nullptr);
        EXPECT_EQ(c.str->length, c.length);
        EXPECT_EQ(c.str->written, c.written);
        EXPECT_EQ(content(c.str), c.text);
        expect_valid(c.str, 1);
        free_kstr(&c.str);
        EXPECT_EQ(c.str, nullptr);
    }
    printed = NULL; // freed through the table's copy

    // Size 0 is accepted and gives a record without a buffer, while a negative size below gives no
    // record at all and a logged error.
    K_STR *empty = new_kstr(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->data, nullptr);
    EXPECT_EQ(empty->length, 0);
    EXPECT_EQ(empty->written, 0);
    free_kstr(&empty);

    LogCapture log(LOG_ERR);
    EXPECT_EQ(new_kstr(-1), nullptr);
    EXPECT_FALSE(log.text().empty());
    free_kstr(&src);
}

TEST(KStr, KstrdupIsIndependent) {
    K_STR *src = new_kstr(50);
    ASSERT_TRUE(kstrcat_bytes(src, "abc"));
    K_STR *dup = kstrdup(src);
    ASSERT_NE(dup, nullptr);
    EXPECT_NE(dup->data, src->data);
    // Changing the source after the copy shows that the two strings share no bytes, which
    // different addresses alone would not prove for the whole content.
    src->data[0] = 'Z';
    EXPECT_EQ(content(dup), "abc");
    expect_valid(dup, 1);
    free_kstr(&src);
    free_kstr(&dup);

    LogCapture log;
    K_STR *bare = new_kstr(0);
    // A record without a buffer cannot be duplicated: the result is NULL, not a second empty
    // record.
    EXPECT_EQ(kstrdup(bare), nullptr);
    EXPECT_TRUE(log.contains("str -> data is NULL at line"));
    free_kstr(&bare);
}

// "some text" has 9 characters, so its capacity is 10 and must stay 10. With written at 0,
// expect_valid walks the whole buffer, so the old text has to be zeroed, not merely cut off by a
// zero in its first byte.
TEST(KStr, EmptyKeepsCapacity) {
    K_STR *s = char_to_kstr("some text");
    ASSERT_TRUE(empty_kstr(s));
    EXPECT_EQ(s->written, 0);
    EXPECT_EQ(s->length, 10);
    expect_valid(s, 1);
    free_kstr(&s);

    LogCapture log;
    K_STR *bare = new_kstr(0);
    EXPECT_FALSE(empty_kstr(bare));
    EXPECT_FALSE(empty_kstr(NULL));
    EXPECT_TRUE(log.contains("kstr -> data is NULL at line"));
    EXPECT_TRUE(log.contains("kstr is NULL at line"));
    free_kstr(&bare);
}

// One append of size bytes with growth step blk_size, then the result and the capacity expected
// afterwards.
struct Growth {
    int resize_flag;
    KSTRBYTE size, blk_size;
    int ok;
    KSTRBYTE length;
};

// Starting from length 10 and written 8.
TEST(KStr, KstrcatExGrowsByWholeSteps) {
    // The buffer grows when written + size reaches length, since one byte must stay free: 8 + 1 =
    // 9 fits in 10, but 8 + 2 = 10 does not. Growth adds whole steps until the content is below
    // length: for 20 bytes, 28 are needed, 10 + 3 * 6 = 28 is still too small, so the result is
    // 34.
    const std::vector<Growth> cases = {
        {1, 5, 6, TRUE, 16}, {1, 20, 6, TRUE, 34}, {1, 1, 6, TRUE, 10},  {1, 2, 6, TRUE, 16},
        {0, 1, 6, TRUE, 10}, {0, 2, 6, FALSE, 10}, {0, 5, 6, FALSE, 10},
    };
    const std::string more = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (const Growth &c : cases) {
        SCOPED_TRACE("resize " + std::to_string(c.resize_flag) + ", size " + std::to_string(c.size));
        K_STR *s = new_kstr(10);
        ASSERT_TRUE(kstrcat_ex(s, "ABCDEFGH", 8, 1, 0));
        // Capturing starts after the setup append, so the log holds only what the call under test
        // writes.
        LogCapture log(LOG_ERR);
        EXPECT_EQ(kstrcat_ex(s, more.data(), c.size, c.blk_size, c.resize_flag), c.ok);
        EXPECT_EQ(s->length, c.length);
        if (c.ok) {
            EXPECT_EQ(content(s), "ABCDEFGH" + more.substr(0, (size_t)c.size));
            // A length still at 10 means the constructor's buffer of 11 bytes is in use; a grown
            // one is checked up to length only.
            expect_valid(s, s->length == 10 ? 1 : 0);
            EXPECT_TRUE(log.text().empty());
        } else {
            EXPECT_EQ(content(s), "ABCDEFGH");
            // The needed figure leaves out the free byte, so for size 2 the refusal reads "10
            // needed, 10 available".
            std::string line = pointer_text(s) + " to " + pointer_text(more.data()) +
                               ": not enough space. Resize forbidden. " + std::to_string(8 + c.size) +
                               " needed, 10 available";
            EXPECT_EQ(messages_at(log, "ERROR"), std::vector<std::string>{line});
        }
        free_kstr(&s);
    }
}

TEST(KStr, AppendWrappers) {
    K_STR *s = new_kstr(0);
    // kstrcat_bytes grows by the size of the text plus 1: from 0 to 3 + 1 = 4 here, and the
    // self-append below, needing 6, goes from 4 to 4 + 4 = 8.
    ASSERT_TRUE(kstrcat_bytes(s, "abc"));
    EXPECT_EQ(s->length, 4);
    EXPECT_EQ(s->written, 3);
    EXPECT_STREQ(s->data, "abc");
    expect_valid(s, 0);

    // a string appended to itself: the source moves with the growth
    ASSERT_TRUE(kstrcat(s, s));
    EXPECT_EQ(content(s), "abcabc");
    EXPECT_EQ(s->length, 8);
    expect_valid(s, 0);
    free_kstr(&s);

    K_STR *big = new_kstr(100);
    // Keeps the address of the buffer to show that appends within the capacity (8 + 9 = 17 of 100)
    // leave the data where it is.
    const char *buffer = big->data;
    ASSERT_TRUE(kstrcat_bytes(big, "Game Ove"));
    ASSERT_TRUE(kstrcat_bytes(big, "YOU WIN !"));
    EXPECT_EQ(big->written, 17);
    EXPECT_EQ(big->length, 100);
    EXPECT_EQ(big->data, buffer);

    K_STR *tail = char_to_kstr("++");
    ASSERT_TRUE(kstrcat(big, tail));
    EXPECT_STREQ(big->data, "Game OveYOU WIN !++");

    LogCapture log;
    EXPECT_FALSE(kstrcat_bytes(big, ""));
    EXPECT_FALSE(kstrcat_bytes_ex(big, "abc", 0));
    EXPECT_FALSE(kstrcat_bytes_ex(big, "abc", -3));
    EXPECT_FALSE(kstrcat_bytes(big, NULL));
    K_STR *bare = new_kstr(0);
    // The source record exists but has no buffer. Its message is not among the errors listed below
    // because it is logged at another level, so it is looked up with contains instead.
    EXPECT_FALSE(kstrcat(big, bare));
    EXPECT_FALSE(kstrcat_ex(NULL, "x", 1, 1, 1));
    EXPECT_EQ(messages_at(log, "ERROR"), (std::vector<std::string>{"Could not copy 0 or less (0) octet!",
                                                                   "Could not copy 0 or less (0) octet!",
                                                                   "Could not copy 0 or less (-3) octet!",
                                                                   "src is NULL", "dest is NULL"}));
    EXPECT_TRUE(log.contains("data is NULL at line"));
    // After the six refused appends the content and the count must be the same as before them.
    EXPECT_STREQ(big->data, "Game OveYOU WIN !++");
    EXPECT_EQ(big->written, 19);
    free_kstr(&bare);
    free_kstr(&tail);
    free_kstr(&big);
}

TEST(KStr, CharToKstrExNeverOverwritesItsDestination) {
    K_STR *to = char_to_kstr("old");
    K_STR *before = to;
    LogCapture log;
    // The destination must point to NULL on entry, otherwise the old string would be lost. The
    // call refuses and leaves both the pointer and the old text alone; the count 3 also limits the
    // logged text to "new".
    EXPECT_FALSE(char_to_kstr_ex("new text", 3, &to));
    EXPECT_EQ(to, before);
    EXPECT_EQ(content(to), "old");
    EXPECT_EQ(messages_at(log, "ERROR"),
              (std::vector<std::string>{"destination K_STR **str is not NULL (" + pointer_text(before) +
                                            "), it contain (old). You must provide an empty destination.",
                                        "Data to copy: new"}));
    free_kstr(&to);

    // The array has no terminator and holds a zero byte, so the copy must follow the count of 3;
    // the capacity is then 3 + 1 = 4.
    const char bytes[] = {'a', '\0', 'b'};
    ASSERT_TRUE(char_to_kstr_ex(bytes, 3, &to));
    EXPECT_EQ(content(to), std::string(bytes, 3));
    EXPECT_EQ(to->length, 4);
    expect_valid(to, 1);
    free_kstr(&to);
}

TEST(KStr, FileToKstrFailures) {
    TempDir dir;
    std::string empty = dir.write("empty.txt", "");
    std::string missing = dir.file("missing.txt");
    LogCapture log;
    // An empty file is refused as well: its size of 0 is logged, then the read delivers nothing.
    // Callers get NULL here, not an empty string.
    EXPECT_EQ(file_to_kstr(empty.c_str()), nullptr);
    EXPECT_EQ(file_to_kstr(missing.c_str()), nullptr);
    EXPECT_EQ(file_to_kstr(NULL), nullptr);
    EXPECT_EQ(messages_at(log, "ERROR"),
              (std::vector<std::string>{"Couldn't read " + empty + ", fread return 0",
                                        "Couldn't stat " + missing + ". Errno: No such file or directory",
                                        "Unable to make a string from NULL filename"}));
    EXPECT_TRUE(log.contains(empty + " file size is: 0"));
    EXPECT_TRUE(log.contains("filename is NULL at line"));
}

#ifndef _WIN32
// A FIFO has no size and its open waits for a writer: such names are
// refused at once, not read as "file size is: 0". Run in a child that an
// alarm ends should it ever wait.
TEST(KStr, FileToKstrRefusesWhatIsNotARegularFileAtOnce) {
#if !GTEST_HAS_DEATH_TEST
    GTEST_SKIP() << "WebAssembly under node: no FIFOs and no child process to run the wait in";
#else
    TempDir dir;
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The three names stand for a FIFO, a character device and a directory, all of which exist and
    // so pass a mere existence check.
    for (const std::string &name : {fifo, std::string("/dev/zero"), dir.path()}) {
        SCOPED_TRACE(name);
        // The child reports through its exit code, since a failed expectation there would not
        // reach the parent: 5 means NULL and the right message, 6 means anything else. If the open
        // waits, SIGALRM ends the child, which ExitedWithCode rejects too. _exit leaves without
        // running destructors, so the objects the child inherited are not torn down twice.
        EXPECT_EXIT(
            {
                alarm(10);
                LogCapture log;
                K_STR *got = file_to_kstr(name.c_str());
                bool said =
                    messages_at(log, "ERROR") == std::vector<std::string>{name + " is not a regular file"};
                _exit(got == nullptr && said && !log.contains("file size is") ? 5 : 6);
            },
            testing::ExitedWithCode(5), "");
    }
#endif
}
#endif

TEST(KStr, FileTooLargeForAKstrIsRefusedBeforeReading) {
    TempDir dir;
    // sparse: INT32_MAX bytes would need a capacity of INT32_MAX + 1
    std::string path = dir.file("huge.bin");
    // Opening and closing creates an empty file, which truncate then extends without writing data.
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    ASSERT_EQ(truncate(path.c_str(), INT32_MAX), 0);
    LogCapture log;
    EXPECT_EQ(file_to_kstr(path.c_str()), nullptr);
    // The size 2147483647 itself still fits a KSTRBYTE; only the extra byte makes it 2147483648.
    // The sum therefore has to be formed in a wider type, as the expected message shows.
    EXPECT_TRUE(log.contains(path + " file size is: 2147483647"));
    EXPECT_EQ(messages_at(log, "ERROR"),
              std::vector<std::string>{path + ": 2147483648 octets needed, more than a K_STR can hold"});
}

TEST(KStr, FileRoundTrip) {
    TempDir dir;
    std::string bytes;
    // 7 is odd, so i * 7 runs through all 256 byte values. The very first byte is zero, so code
    // that stopped at a terminator would write an empty file.
    for (int i = 0; i < 3000; i++)
        bytes.push_back((char)(i * 7));
    K_STR *s = NULL;
    ASSERT_TRUE(char_to_kstr_ex(bytes.data(), (KSTRBYTE)bytes.size(), &s));
    std::string path = dir.file("out.bin");
    EXPECT_TRUE(kstr_to_file(s, path.c_str()));
    EXPECT_EQ(ktest::read_file(path), bytes);
    K_STR *back = file_to_kstr(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(content(back), bytes);
    EXPECT_EQ(back->length, 3001);
    expect_valid(back, 1);

    // rewriting truncates
    K_STR *shorter = char_to_kstr("short");
    // Without truncation the 5 new bytes would be followed by the remaining 2995 old ones.
    EXPECT_TRUE(kstr_to_file(shorter, path.c_str()));
    EXPECT_EQ(ktest::read_file(path), "short");

    LogCapture log;
    // The parent directories do not exist, so the open itself fails, before anything is written.
    std::string nowhere = dir.file("no/such/dir.bin");
    EXPECT_FALSE(kstr_to_file(s, nowhere.c_str()));
    EXPECT_TRUE(log.contains("Couldn't open " + nowhere));
    EXPECT_FALSE(kstr_to_file(NULL, path.c_str()));
    EXPECT_FALSE(kstr_to_fd(s, NULL, 0));
    free_kstr(&s);
    free_kstr(&back);
    free_kstr(&shorter);
}

TEST(KStr, FailedWritesAreReported) {
    // /dev/full is a device whose writes fail with "no space left"; not every platform has it.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    K_STR *small = char_to_kstr("fits in the stream's buffer");
    // 256 KiB is more than the stream buffers, so here the error shows up in fwrite itself, unlike
    // the small string, which stays buffered until the file is closed.
    std::string big_text(256 * 1024, 'x');
    K_STR *big = char_to_kstr(big_text.c_str());
    LogCapture log;
    // the small write fails only when the file is closed
    EXPECT_FALSE(kstr_to_file(small, "/dev/full"));
    EXPECT_TRUE(log.contains("Couldn't close /dev/full. Errno: No space left on device"));

    FILE *out = fopen("/dev/full", "wb");
    ASSERT_NE(out, nullptr);
    // kstr_to_fd writes to a stream that the caller opened and still owns: out stays open after
    // the failure, so fileno below is valid and the test closes it.
    EXPECT_FALSE(kstr_to_fd(big, out, 0));
    EXPECT_TRUE(log.contains("Couldn't write file, fwrite return 0"));
    EXPECT_TRUE(log.contains("There were some errors when writing to " + std::to_string(fileno(out))));
    fclose(out);
    free_kstr(&small);
    free_kstr(&big);
}

TEST(KStr, Frees) {
    LogCapture log;
    K_STR *tmpstr = char_to_kstr("x");
    free_kstr(&tmpstr);
    EXPECT_EQ(tmpstr, nullptr);
    EXPECT_TRUE(log.text().empty());

    // Freeing a pointer that is already NULL is harmless and logs a DEBUG line that quotes the
    // macro argument as written. The function _free_kstr, called directly, returns false instead.
    free_kstr(&tmpstr);
    EXPECT_EQ(messages_at(log, "DEBUG"), std::vector<std::string>{"&tmpstr is already NULL"});
    EXPECT_FALSE(_free_kstr(&tmpstr));
    EXPECT_TRUE(log.contains("(*ptr) is NULL at line"));

    // From this snapshot on, the log must not change: the nolog forms stay silent even for NULL,
    // and so do free_kstr_ptr on a real string and on NULL.
    std::string before = log.text();
    EXPECT_TRUE(free_kstr_nolog(&tmpstr));
    tmpstr = new_kstr(0);
    EXPECT_TRUE(free_kstr_nolog(&tmpstr));
    EXPECT_EQ(tmpstr, nullptr);
    free_kstr_ptr(char_to_kstr("item"));
    free_kstr_ptr_nolog(new_kstr(3));
    free_kstr_ptr(NULL);
    EXPECT_EQ(log.text(), before);
}

// Each macro argument is evaluated once: free_kstr(&arr[i++]) frees every
// string of the array in turn (it used to test one and free the next).
TEST(KStr, MacroArgumentsAreEvaluatedOnce) {
    LogCapture log;
    // The NULL in the last slot makes the final free log its message, which gives exactly one
    // DEBUG line for the three calls.
    K_STR *arr[3] = {char_to_kstr("a"), char_to_kstr("b"), NULL};
    int i = 0;
    // i must be 2 after these two macros; an argument expanded twice would advance it further and
    // read a neighbouring element.
    EXPECT_STREQ(_kstr(arr[i++]), "a");
    EXPECT_EQ(_kstrp(arr[i++]), arr[1]->data);
    EXPECT_EQ(i, 2);
    i = 0;
    resize_kstr(arr[i++], 4);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(arr[0]->length, 4);
    i = 0;
    // With a second evaluation, a call would test one element and free another, leaving strings
    // behind in the array.
    while (i < 3)
        free_kstr(&arr[i++]);
    for (K_STR *s : arr)
        EXPECT_EQ(s, nullptr);
    EXPECT_EQ(messages_at(log, "DEBUG"), std::vector<std::string>{"&arr[i++] is already NULL"});
}

TEST(KStr, Kstrprintf) {
    // The variable must start as NULL or a valid string, because kstrprintf releases what it holds
    // before storing the new one.
    K_STR *line = NULL;
    // a variable reformatted every frame: the old string is released each time
    for (int life = 0; life <= 100; life += 50)
        ASSERT_NE(kstrprintf(line, "Life: %d %%", life), nullptr);
    EXPECT_STREQ(line->data, "Life: 100 %");
    EXPECT_EQ(line->written, 11);
    EXPECT_EQ(line->length, 13);
    expect_valid(line, 1);

    // the format and its arguments are evaluated once
    int calls = 0;
    // next returns a new number at each call, so a second evaluation would show up both in calls
    // and in the text "1-2".
    auto next = [&calls] { return ++calls; };
    ASSERT_NE(kstrprintf(line, "%d", next()), nullptr);
    ASSERT_NE(kstrprintf_cat(line, "-%d", next()), nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_STREQ(line->data, "1-2");
    free_kstr(&line);
}

TEST(KStr, KstrprintfCatGrows) {
    K_STR *s = new_kstr(4);
    ASSERT_TRUE(kstrcat_bytes(s, "abc"));
    // Growth adds the formatted length plus 2: 3 + 5 = 8 does not fit in 4, so the capacity
    // becomes 4 + 5 + 2 = 11. The one character appended later makes 9, which still fits.
    K_STR *same = kstrprintf_cat(s, "%s", "12345");
    EXPECT_EQ(same, s);
    EXPECT_EQ(s->written, 8);
    EXPECT_EQ(s->length, 11);
    EXPECT_STREQ(s->data, "abc12345");
    expect_valid(s, 0);
    // room left: no growth
    kstrprintf_cat(s, "%c", '!');
    EXPECT_EQ(s->length, 11);
    EXPECT_STREQ(s->data, "abc12345!");
    free_kstr(&s);

    // a string without buffer gets one
    K_STR *bare = new_kstr(0);
    ASSERT_EQ(kstrprintf_cat(bare, "Game %s", "Over"), bare);
    EXPECT_STREQ(bare->data, "Game Over");
    EXPECT_EQ(bare->written, 9);
    EXPECT_EQ(bare->length, 11);
    expect_valid(bare, 0);
    free_kstr(&bare);

    // With a NULL variable the macro creates the string and stores it there, sized like
    // kstrprintf: 2 + 2 = 4.
    K_STR *fresh = NULL;
    ASSERT_NE(kstrprintf_cat(fresh, "%d", 42), nullptr);
    EXPECT_STREQ(fresh->data, "42");
    EXPECT_EQ(fresh->length, 4);
    free_kstr(&fresh);
}

// The arguments are evaluated before the call, so they may point into the
// very string that is being replaced or grown: its old buffer must still be
// readable while the new text is written.
TEST(KStr, FormattingMayReadTheStringItChanges) {
    K_STR *s = char_to_kstr("abc");
    // Both arguments point into the buffer being replaced, so it may be released only after the
    // new text, 7 characters in a capacity of 9, is complete.
    ASSERT_NE(kstrprintf(s, "%s-%s", s->data, s->data), nullptr);
    EXPECT_STREQ(s->data, "abc-abc");
    EXPECT_EQ(s->written, 7);
    EXPECT_EQ(s->length, 9);
    expect_valid(s, 1);

    // 7 + 9 characters do not fit in a capacity of 9: the buffer grows
    ASSERT_EQ(kstrprintf_cat(s, "[%s]", s->data), s);
    EXPECT_STREQ(s->data, "abc-abc[abc-abc]");
    EXPECT_EQ(s->written, 16);
    EXPECT_EQ(s->length, 9 + 9 + 2);
    expect_valid(s, 0);
    free_kstr(&s);
}

// Many small appends keep the capacities the growth rules give, while the
// content moves to a new block only a few times: growths find room in the
// block (a reserve, or the allocator's) instead of copying the whole string.
TEST(KStr, ManyAppendsRarelyMoveTheContent) {
    const int appends = 200000;
    // step is the 10 characters of one append plus 2 for kstrprintf_cat and plus 1 for
    // kstrcat_bytes.
    struct Way {
        const char *name;
        std::function<bool(K_STR *, const char *)> append;
        KSTRBYTE step; // the growth of length when the content reaches it
    };
    // The lambdas receive a copy of the pointer, so the string must exist beforehand: one created
    // inside for a NULL would be lost to the test. Only data may move, not the record.
    const Way ways[] = {
        {"kstrprintf_cat", [](K_STR *s, const char *t) { return kstrprintf_cat(s, "%s", t) == s; }, 12},
        {"kstrcat_bytes", [](K_STR *s, const char *t) { return kstrcat_bytes(s, t) == TRUE; }, 11},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        K_STR *s = new_kstr(0);
        ASSERT_NE(s, nullptr);
        long long length = 0, written = 0;
        int moves = 0;
        const char *block = NULL;
        char text[16];
        for (int i = 0; i < appends; ++i) {
            snprintf(text, sizeof(text), "%010d", i);
            ASSERT_TRUE(way.append(s, text));
            // Models the growth rule separately from the library. With step 12, the first six
            // appends each grow, up to 72 with 60 written; the seventh makes 70 and fits. Over the
            // whole run the capacity grows 166,667 times, yet the block may move fewer than 64
            // times.
            if (written + 10 >= length)
                length += way.step;
            written += 10;
            ASSERT_EQ(s->length, length) << "append " << i;
            ASSERT_EQ(s->written, written);
            // block starts as NULL, so the first allocation counts as a move as well.
            if (s->data != block) {
                moves++;
                block = s->data;
            }
        }
        EXPECT_LT(moves, 64) << "the content moved at " << moves << " of the appends";
        // Samples texts across the whole string; text i sits at offset 10 * i, so bytes lost or
        // shifted by a move would be noticed.
        for (int i = 0; i < appends; i += 9973) {
            snprintf(text, sizeof(text), "%010d", i);
            ASSERT_EQ(std::string(s->data + 10 * (size_t)i, 10), text);
        }
        expect_valid(s, 0);
        free_kstr(&s);
    }
}

// The same in a block that has room to grow in place: arguments that read
// the whole content (up to the terminator the append overwrites), for a
// short text and for one longer than any scratch space.
TEST(KStr, FormattingMayReadTheStringWhileItGrowsInPlace) {
    for (size_t size : {40u, 300u}) {
        SCOPED_TRACE("content of " + std::to_string(size));
        K_STR *s = NULL;
        std::string expected;
        // Builds the content by appends instead of one constructor call, so the block has been
        // through growths before the rounds start.
        while (expected.size() < size) {
            ASSERT_NE(kstrprintf_cat(s, "%s", "0123456789"), nullptr);
            expected += "0123456789";
        }
        for (int round = 0; round < 3; ++round) {
            // A round adds n + (n - 3) + 3 = 2n characters and so triples the content: 40 becomes
            // 120, 360 and 1080, and 300 ends at 8100. The second argument checks a pointer into
            // the middle of the buffer.
            ASSERT_EQ(kstrprintf_cat(s, "[%s|%s]", s->data, s->data + 3), s);
            expected += "[" + expected + "|" + expected.substr(3) + "]";
            ASSERT_EQ(std::string(s->data, (size_t)s->written), expected);
            expect_valid(s, 0);
        }
        free_kstr(&s);
    }
}

TEST(KStr, ResizeKstr) {
    K_STR *s = char_to_kstr("abc");
    resize_kstr(s, 40);
    EXPECT_EQ(s->length, 40);
    EXPECT_STREQ(s->data, "abc");
    expect_valid(s, 0);
    LogCapture log;
    // A smaller capacity is refused with a log entry, and the old one of 40 stays.
    resize_kstr(s, 3);
    EXPECT_EQ(s->length, 40);
    EXPECT_FALSE(log.text().empty());
    free_kstr(&s);

    K_STR *bare = new_kstr(0);
    // Resizing does not give a buffer to a record that has none, whereas kstrprintf_cat does.
    resize_kstr(bare, 10);
    EXPECT_EQ(bare->data, nullptr);
    EXPECT_EQ(bare->length, 0);
    free_kstr(&bare);
}

TEST(KStr, StrprintfAndLocalStrdup) {
    char *text = NULL;
    EXPECT_STREQ(strprintf(text, "%s=%d", "level", 3), "level=3");
    ASSERT_NE(text, nullptr);
    // "level=3" has 7 characters, so index 8 is the last of the 7 + 2 bytes.
    EXPECT_EQ(text[8], 0) << "block of length + 2 zeroed bytes";

    LogCapture log;
    char *kept = text;
    // A variable that already holds a text is not overwritten: the old pointer comes back, so a
    // non-NULL result does not mean that the new text was formatted.
    EXPECT_EQ(strprintf(text, "%d", 9), kept);
    EXPECT_STREQ(text, "level=3");
    EXPECT_EQ(messages_at(log, "ERROR"), std::vector<std::string>{"text is already allocated."});
    // the line names the caller's source, not the library's
    EXPECT_NE(log.text().find("test_str.cpp"), std::string::npos);
    free(text);

    char *dup = local_strdup("Quorvex");
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup, "Quorvex");
    // Reads up to index 11, so it relies on local_strdup leaving at least 5 zero bytes after the 7
    // characters.
    for (int i = 7; i < 12; i++)
        EXPECT_EQ(dup[i], 0);
    free(dup);
}

TEST(KStr, WriteAndFit) {
    struct Case {
        size_t first, second;
        KSTRBYTE size;
    };
    // The buffer grows in blocks of 1024 and needs room for the terminator: 1023 characters fit in
    // 1024, 1024 need 2048, and 1000 + 30 = 1030 do too. Even an empty text allocates the first
    // block, so buf is a valid string afterwards.
    for (Case c :
         std::vector<Case>{{5, 0, 1024}, {1023, 0, 1024}, {1024, 0, 2048}, {1000, 30, 2048}, {0, 0, 1024}}) {
        SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.second));
        char *buf = NULL;
        KSTRBYTE size = 0, written = 0;
        std::string a(c.first, 'a'), b(c.second, 'b');
        ASSERT_TRUE(write_and_fit(&buf, &size, &written, a.c_str()));
        ASSERT_TRUE(write_and_fit(&buf, &size, &written, b.c_str()));
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(written, (KSTRBYTE)(c.first + c.second));
        EXPECT_EQ(std::string(buf), a + b);
        free(buf);
    }
}

// A text taken from the buffer itself: once when the buffer must grow (and
// moves), once when it fits, once from the middle of the content.
TEST(KStr, WriteAndFitAppendsItsOwnBuffer) {
    struct Case {
        size_t first, offset;
        KSTRBYTE size;
    };
    // The totals are 2000, 600, 750 and 2045 characters, so the first and last case outgrow 1024
    // on the second call while the others stay in place.
    for (Case c : std::vector<Case>{{1000, 0, 2048}, {300, 0, 1024}, {700, 650, 1024}, {1023, 1, 2048}}) {
        SCOPED_TRACE(std::to_string(c.first) + " from " + std::to_string(c.offset));
        char *buf = NULL;
        KSTRBYTE size = 0, written = 0;
        std::string a;
        for (size_t i = 0; i < c.first; i++)
            a += (char)('a' + i % 26);
        ASSERT_TRUE(write_and_fit(&buf, &size, &written, a.c_str()));
        // The source address is computed before the call, so it points into the old block if the
        // buffer moves during the growth.
        ASSERT_TRUE(write_and_fit(&buf, &size, &written, buf + c.offset));
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(std::string(buf), a + a.substr(c.offset));
        EXPECT_EQ(written, (KSTRBYTE)(2 * c.first - c.offset));
        free(buf);
    }
}

// Records whose counts sit near the top of the KSTRBYTE range, over a small
// real buffer: a refusal must come before any reallocation or copy, which
// would fault on such a buffer.
TEST(KStr, SizesBeyondKstrbyteAreRefused) {
    char buffer[16] = "tiny";
    // 10 more bytes give 2147483639 + 10 = 2147483649, past INT32_MAX. Computed in 32 bits, the
    // sum would overflow and could pass for a small size.
    K_STR near_full = {buffer, INT32_MAX - 4, INT32_MAX - 8};
    LogCapture log(LOG_ERR);

    EXPECT_FALSE(kstrcat_ex(&near_full, "0123456789", 10, 1, 0));
    EXPECT_TRUE(log.contains("Resize forbidden. 2147483649 needed, 2147483643 available"));
    EXPECT_FALSE(kstrcat_ex(&near_full, "0123456789", 10, 1, 1));
    EXPECT_FALSE(kstrcat_bytes(&near_full, "0123456789"));
    // The count is far larger than the one-character source, so the refusal must also come before
    // the source is read.
    EXPECT_FALSE(kstrcat_bytes_ex(&near_full, "x", INT32_MAX));
    EXPECT_TRUE(log.contains("more than a K_STR can hold"));

    // The macro needs a pointer variable. It points to a record on the stack, so it must not be
    // passed to a free function.
    K_STR *var = &near_full;
    // A refused append still returns the string, so the return value does not reveal the failure;
    // the unchanged fields and the log do.
    EXPECT_EQ(kstrprintf_cat(var, "%s", "0123456789"), &near_full);

    EXPECT_EQ(near_full.data, buffer);
    EXPECT_EQ(near_full.length, INT32_MAX - 4);
    EXPECT_EQ(near_full.written, INT32_MAX - 8);
    EXPECT_STREQ(buffer, "tiny");

    char *plain = buffer;
    // 2147483546 + 200 exceeds INT32_MAX, and the buffer, size and count must all stay untouched
    // by the refusal.
    KSTRBYTE size = INT32_MAX - 100, written = INT32_MAX - 101;
    std::string text(200, 'z');
    EXPECT_FALSE(write_and_fit(&plain, &size, &written, text.c_str()));
    EXPECT_EQ(plain, buffer);
    EXPECT_EQ(size, INT32_MAX - 100);
    EXPECT_EQ(written, INT32_MAX - 101);

    K_STR *none = NULL;
    EXPECT_FALSE(char_to_kstr_ex("x", INT32_MAX, &none));
    EXPECT_EQ(none, nullptr);
    // Seven calls were refused since the capture began: four kstrcat variants, kstrprintf_cat,
    // write_and_fit and char_to_kstr_ex.
    EXPECT_EQ(messages_at(log, "ERROR").size(), 7u);
}

} // namespace
