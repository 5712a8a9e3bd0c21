// The one owner of Windows handles.
#include "unique_resource.hpp"

#include <gtest/gtest.h>

namespace orlu::lockdown_windows::win32 {
namespace {

bool is_open(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

TEST(UniqueHandle, ClosesItsHandleWhenDestroyed) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        UniqueHandle owner(event);
        EXPECT_TRUE(owner.valid());
        EXPECT_TRUE(is_open(event));
    }
    EXPECT_FALSE(is_open(event));
}

TEST(UniqueHandle, ClosesTheOldHandleFirstWhenAnotherIsMovedIn) {
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE second = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    UniqueHandle owner(first);
    UniqueHandle other(second);
    owner = std::move(other);
    EXPECT_FALSE(is_open(first));
    EXPECT_TRUE(is_open(second));
    EXPECT_FALSE(other.valid());
    EXPECT_EQ(owner.get(), second);
}

TEST(UniqueHandle, GivesUpItsHandleOnRelease) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    UniqueHandle owner(event);
    EXPECT_EQ(owner.release(), event);
    EXPECT_FALSE(owner.valid());
    EXPECT_TRUE(is_open(event));
    CloseHandle(event);
}

} // namespace
} // namespace orlu::lockdown_windows::win32
