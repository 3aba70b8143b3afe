// Stand-in for the system's event-creation tool, installed into a wine test
// prefix by test_wine_journal: writes the arguments it received to the file
// named by KTEST_EVENTCREATE_LOG, each as "length:text\n", and exits. The
// file appears whole (written under another name, then renamed).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// arguments as the command line gave them, never expanded as file patterns
extern "C" {
int _dowildcard = 0;
}

int main(int argc, char **argv) {
    const char *out = getenv("KTEST_EVENTCREATE_LOG");
    if (!out)
        return 2;
    std::string part = std::string(out) + ".part";
    FILE *f = fopen(part.c_str(), "wb");
    if (!f)
        return 3;
    for (int i = 1; i < argc; ++i)
        fprintf(f, "%zu:%s\n", strlen(argv[i]), argv[i]);
    if (fclose(f) != 0)
        return 3;
    return rename(part.c_str(), out) == 0 ? 0 : 3;
}
