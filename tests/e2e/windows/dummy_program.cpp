// Stands in for a disallowed application: it waits to be closed, at most two minutes, so that a
// failed case never leaves it behind. Copies of it carry the disallowed names.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    for (int second = 0; second < 120; ++second)
        Sleep(1000);
    return 0;
}
