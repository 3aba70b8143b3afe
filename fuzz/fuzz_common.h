// Shared pieces of the fuzz targets: a property check that stops the run
// with a message, a reader that takes an input apart from its front (so that
// seed files stay readable), and a scratch directory for targets whose code
// under test reads files.
#ifndef KORVANE_FUZZ_COMMON_H
#define KORVANE_FUZZ_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

// A property that the code under test promises: when it fails the input is
// a finding, reported like a crash.
#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            fprintf(stderr, "property failed at %s:%d: %s\n", __FILE__, __LINE__, #cond);                    \
            abort();                                                                                         \
        }                                                                                                    \
    } while (0)

namespace kfuzz {

// Reads an input from the front; reading past the end yields zeros and empty
// pieces, so every input is a valid script.
class Reader {
  public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    size_t left() const { return size_ - pos_; }

    uint8_t byte() { return empty() ? 0 : data_[pos_++]; }
    uint16_t u16() {
        uint16_t lo = byte();
        return (uint16_t)(lo | (uint16_t)byte() << 8);
    }
    // up to n bytes
    std::string bytes(size_t n) {
        n = n < left() ? n : left();
        std::string s((const char *)data_ + pos_, n);
        pos_ += n;
        return s;
    }
    // the bytes up to the next zero byte (consumed) or the end
    std::string until_zero() {
        std::string s;
        while (!empty()) {
            uint8_t c = data_[pos_++];
            if (c == 0)
                break;
            s.push_back((char)c);
        }
        return s;
    }
    std::string rest() { return bytes(left()); }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// A directory under the system's temporary folder, made once and removed
// when the process exits normally.
inline const std::string &scratch_dir() {
    static std::string path = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-fuzz-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) {
            perror("mkdtemp");
            abort();
        }
        std::string made = buf.data();
        static struct Remover {
            std::string dir;
            ~Remover() {
                std::error_code ec;
                std::filesystem::remove_all(dir, ec);
            }
        } remover{made};
        return made;
    }();
    return path;
}

// Writes content to name inside the scratch directory and returns its path.
// The old file is removed first, not truncated: ext4 writes a file that was
// truncated and written again to disk at close (its guard for programs that
// rewrite files in place), which costs a target that writes one file per
// input most of its time; a new file just stays in the page cache.
inline std::string write_scratch(const std::string &name, const std::string &content) {
    std::string path = scratch_dir() + "/" + name;
    unlink(path.c_str());
    FILE *out = fopen(path.c_str(), "wb");
    if (!out) {
        perror(path.c_str());
        abort();
    }
    if (!content.empty() && fwrite(content.data(), 1, content.size(), out) != content.size()) {
        perror(path.c_str());
        abort();
    }
    fclose(out);
    return path;
}

} // namespace kfuzz

#endif
