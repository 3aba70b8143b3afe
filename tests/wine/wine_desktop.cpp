// Holds wine's desktop for a whole test run. Wine starts its desktop process
// (explorer.exe) for the first program that uses windows and ends it a few
// seconds after the last such program has ended, so that during a test run
// it is started again and again, each time by a test program whose output
// descriptors it then keeps: ctest waits for the test until the desktop
// ends. Started once before the tests, with its output away from ctest, this
// program attaches to the desktop, says "ready" on standard output once the
// desktop is up, and waits until its wine server ends it.
#include <windows.h>

#include <cstdio>

int main() {
    if (!GetDesktopWindow())
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
