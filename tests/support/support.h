// Shared test helpers: a temporary folder that removes itself, a log capture
// that sends the library's log to a file in such a folder and reads it back,
// and whole-file reading.
#ifndef KORVANE_TESTS_SUPPORT_H
#define KORVANE_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ktest {

// A fresh directory under the system's temporary folder, removed with all
// its contents on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string &name) const;
    // Writes content to path() + "/" + name and returns that path.
    std::string write(const std::string &name, const std::string &content) const;

  private:
    std::string path_;
};

std::string read_file(const std::string &path);

// Sends every k_log line to a temporary file at the given threshold; the
// module is put back to its start state (k_log_reset) on both ends.
class LogCapture {
  public:
    explicit LogCapture(int threshold = 7 /* LOG_DEBUG */);
    ~LogCapture();
    // Everything logged so far.
    std::string text();
    // The messages logged so far: each line with its
    // "LEVEL:seconds file->func:line " header removed.
    std::vector<std::string> messages();
    // True when some message contains needle.
    bool contains(const std::string &needle);

  private:
    TempDir dir_;
    std::string path_;
};

// Fixture that puts the log module back to its start state around each test.
class LogReset : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace ktest

#endif
