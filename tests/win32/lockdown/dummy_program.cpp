// Waits to be closed, at most a minute, so that a test that fails never leaves it behind.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    for (int second = 0; second < 60; ++second)
        Sleep(1000);
    return 0;
}
