// The system journal mode on Windows, end to end: the event tool is started
// as a real process and must receive the message as one argument, exactly.
// Under wine, which ships no event tool, a stand-in (wine_eventcreate.cpp)
// is put into the test prefix's system folder for the test and removed again.
#include "k_platform.h"

#include "support.h"

#include <korvane/k_log.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

#ifdef _WIN32

bool under_wine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The arguments the stand-in wrote, or nothing while its file is missing.
bool read_arguments(const std::string &path, std::vector<std::string> &args) {
    std::string raw = ktest::read_file(path);
    if (raw.empty())
        return false;
    args.clear();
    size_t at = 0;
    while (at < raw.size()) {
        size_t colon = raw.find(':', at);
        if (colon == std::string::npos)
            return false;
        size_t length = std::stoul(raw.substr(at, colon - at));
        if (colon + 1 + length >= raw.size() || raw[colon + 1 + length] != '\n')
            return false;
        args.push_back(raw.substr(colon + 1, length));
        at = colon + 2 + length;
    }
    return true;
}

class WindowsJournal : public ktest::LogReset {
  protected:
    ktest::TempDir dir;
    std::string tool;
    bool installed = false;

    void SetUp() override {
        ktest::LogReset::SetUp();
        if (!under_wine())
            GTEST_SKIP() << "the stand-in tool goes only into a wine prefix, never into a real system folder";
        char system[MAX_PATH] = {0};
        UINT length = GetSystemDirectoryA(system, MAX_PATH);
        ASSERT_TRUE(length > 0 && length < MAX_PATH);
        tool = std::string(system) + "\\eventcreate.exe";
        if (file_exist(tool.c_str())) {
            // a run that was killed may have left the stand-in behind
            if (ktest::read_file(tool) != ktest::read_file(KTEST_FAKE_EVENTCREATE))
                GTEST_SKIP() << "this wine has an event tool of its own: " << tool;
            ASSERT_TRUE(DeleteFileA(tool.c_str())) << GetLastError();
        }
        // the build folder's path is UTF-8, which CopyFileA does not take
        std::error_code ec;
        ASSERT_TRUE(std::filesystem::copy_file(std::filesystem::u8path(KTEST_FAKE_EVENTCREATE),
                                               std::filesystem::u8path(tool), ec))
            << ec.message();
        installed = true;
    }
    void TearDown() override {
        // the last tool started may still be running, which keeps its file
        bool removed = !installed;
        for (int i = 0; i < 250 && !removed; ++i) {
            removed = DeleteFileA(tool.c_str());
            if (!removed)
                Sleep(20);
        }
        EXPECT_TRUE(removed) << tool << " stays behind: " << GetLastError();
        ktest::LogReset::TearDown();
    }

    // Logs one message in the journal mode and returns what the tool got.
    std::vector<std::string> send(int level, const char *message) {
        std::string out = dir.file("args.txt");
        remove(out.c_str());
        _putenv_s("KTEST_EVENTCREATE_LOG", out.c_str());
        k_log(level, "%s", message);
        // the tool runs in the background: wait for its file (bounded)
        std::vector<std::string> args;
        for (int i = 0; i < 1000 && !read_arguments(out, args); ++i)
            Sleep(20);
        return args;
    }
};

TEST_F(WindowsJournal, MessageReachesTheToolAsOneArgument) {
    set_log_level(LOG_SYSJRNL);
    set_log_level(LOG_DEBUG);
    testing::internal::CaptureStderr();
    const char *messages[] = {
        "plain",
        "say \"hi\" & exit | more > nul %PATH% ^ !x!",
        "C:\\Games\\Q\\",
        "\" /T ERROR /D \"injected",
        "tab\tand * ? wildcards",
    };
    for (const char *message : messages) {
        SCOPED_TRACE(message);
        std::vector<std::string> expected = {"/T",          "ERROR", "/ID",  "666", "/L",
                                             "APPLICATION", "/SO",   "NULL", "/D",  message};
        EXPECT_EQ(send(LOG_ERR, message), expected);
    }

    char identity[] = "korvane test";
    ASSERT_NE(open_sysjrnl(identity), nullptr);
    std::vector<std::string> expected = {"/T",          "SUCCESS", "/ID",          "666", "/L",
                                         "APPLICATION", "/SO",     "korvane test", "/D",  "with a source"};
    EXPECT_EQ(send(LOG_NOTICE, "with a source"), expected);
    expected[1] = "INFORMATION";
    expected[9] = "debug";
    EXPECT_EQ(send(LOG_DEBUG, "debug"), expected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a started tool is no failure";
}

#else

TEST(WindowsJournal, MessageReachesTheToolAsOneArgument) {
    GTEST_SKIP() << "Windows only: the event tool of the Windows event log (this system uses syslog)";
}

#endif

} // namespace
