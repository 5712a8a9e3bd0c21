// Puts a text on the clipboard from a process of its own, then ends.
#include <windows.h>

#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    static const wchar_t text[] = L"copied before the sitting";
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (OpenClipboard(nullptr))
            break;
        if (attempt == 49)
            return 2;
        Sleep(20);
    }
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(text));
    if (memory == nullptr)
        return 3;
    std::memcpy(GlobalLock(memory), text, sizeof(text));
    GlobalUnlock(memory);
    const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    return set ? 0 : 4;
}
