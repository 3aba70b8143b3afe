// kfgets over any stream (input: two bytes for the buffer size, one byte for
// the stream's kind and buffering, then the stream's bytes). Properties: each
// call returns the next line of the stream, whole with its line feed when it
// fits in size - 1 characters, else cut to its first size - 1 characters with
// the rest of the line dropped; then null at the end. Lines may hold zero
// bytes; the returned text is compared as a C string, as callers read it.
#include "fuzz_common.h"

#include <korvane/k_str.h>

#include <cstring>

namespace {

// what each call must return, as C strings
std::vector<std::string> expected_lines(const std::string &stream, int size) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < stream.size()) {
        size_t nl = stream.find('\n', pos);
        size_t end = nl == std::string::npos ? stream.size() : nl + 1;
        std::string line = stream.substr(pos, MIN(end - pos, (size_t)size - 1));
        out.push_back(line.substr(0, strnlen(line.data(), line.size())));
        pos = end;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kfuzz::Reader in(data, size);
    const int bufsize = in.u16() % 300; // 0 and 1 are refused
    const uint8_t kind = in.byte();
    const std::string content = in.rest();

    FILE *stream = nullptr;
    if (kind & 1) {
        stream = tmpfile();
        FUZZ_CHECK(stream != nullptr);
        if (!content.empty())
            FUZZ_CHECK(fwrite(content.data(), 1, content.size(), stream) == content.size());
        rewind(stream);
    } else {
        // fmemopen wants at least one byte; the empty stream reads from /dev/null
        stream =
            content.empty() ? fopen("/dev/null", "r") : fmemopen((void *)content.data(), content.size(), "r");
        FUZZ_CHECK(stream != nullptr);
    }
    if (kind & 2)
        setvbuf(stream, nullptr, _IONBF, 0);

    std::vector<char> buffer((size_t)MAX(bufsize, 1));
    if (bufsize < 2) {
        FUZZ_CHECK(kfgets(buffer.data(), bufsize, stream) == nullptr);
        fclose(stream);
        return 0;
    }
    const std::vector<std::string> lines = expected_lines(content, bufsize);
    size_t n = 0;
    for (char *line; (line = kfgets(buffer.data(), bufsize, stream)) != nullptr; n++) {
        FUZZ_CHECK(line == buffer.data());
        FUZZ_CHECK(n < lines.size());
        FUZZ_CHECK(lines[n] == line);
    }
    FUZZ_CHECK(n == lines.size());
    fclose(stream);
    return 0;
}
