/*
 * Makes throwaway folders for tests and redirects the library's log into one of them so that tests
 * can read it back. LogCapture owns a TempDir, resets the log module, then sets its file and
 * threshold. Its text() flushes and rereads the whole file on each call, and messages() and
 * contains() work on that result, so they also see lines logged since the previous call.
 */
#include "support.h"

#include <korvane/k_log.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#ifdef _WIN32
#include <random>
#endif
#include <sstream>

namespace ktest {

#ifdef _WIN32
// The Windows C runtime has no mkdtemp: random names until one is new.
TempDir::TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        snprintf(name, sizeof(name), "korvane-test-%08x", (unsigned)random());
        std::filesystem::path p = std::filesystem::temp_directory_path() / name;
        std::error_code ec;
        // Returns false when the name already exists, so a folder in use leads to another random
        // name instead of being shared.
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p.string();
            return;
        }
    }
    throw std::runtime_error("no temporary directory could be created");
}
#else
TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}
#endif

TempDir::~TempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string &name) const { return path_ + "/" + name; }

std::string TempDir::write(const std::string &name, const std::string &content) const {
    std::string p = file(name);
    std::ofstream out(p, std::ios::binary);
    out << content;
    return p;
}

std::string read_file(const std::string &path) {
    // the path is UTF-8, which Windows' narrow file functions do not take
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

LogCapture::LogCapture(int threshold) {
    k_log_reset();
    path_ = dir_.file("log.txt");
    set_log_file(const_cast<char *>(path_.c_str()));
    set_log_level(threshold);
}

// This body runs before dir_ is destroyed, so the log is reset while its folder still exists.
LogCapture::~LogCapture() { k_log_reset(); }

std::string LogCapture::text() {
    if (FILE *f = get_log_file()) fflush(f);
#ifdef _WIN32
    // the log is a text file: CR LF line ends on Windows
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
#else
    return read_file(path_);
#endif
}

std::vector<std::string> LogCapture::messages() {
    std::vector<std::string> out;
    std::istringstream in(text());
    std::string line;
    while (std::getline(in, line)) {
        // header: "LEVEL:seconds file->func:line "
        size_t arrow = line.find("->");
        // Searching from the arrow skips the blank after the seconds: in "INFO:12 a.c->f:3 hi" the
        // arrow is at 11, the blank at 16, and "hi" is kept. A line without an arrow is kept
        // whole.
        size_t blank = arrow == std::string::npos ? std::string::npos : line.find(' ', arrow);
        out.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
    }
    return out;
}

bool LogCapture::contains(const std::string &needle) { return text().find(needle) != std::string::npos; }

void LogReset::SetUp() { k_log_reset(); }
void LogReset::TearDown() { k_log_reset(); }

}  // namespace ktest
