// The one owner of Windows handles.
#include "orlu/base/win32/unique_resource.hpp"

#include <gtest/gtest.h>

namespace orlu::base::win32 {
namespace {

// Asks for the handle's flags merely to see whether the call succeeds, which it does not for a
// closed handle. A value reused by a new handle would read as open, so the tests create no handle
// between a close and this check.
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
    // The assignment must close the old handle, take over the new one and leave other empty;
    // otherwise first would leak or second would be closed twice.
    owner = std::move(other);
    EXPECT_FALSE(is_open(first));
    EXPECT_TRUE(is_open(second));
    EXPECT_FALSE(other.valid());
    EXPECT_EQ(owner.get(), second);
}

TEST(UniqueHandle, ClosesItsHandleOnceWhenMovedFromAndAssignedAgain) {
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE second = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        UniqueHandle owner(first);
        UniqueHandle moved(std::move(owner));
        // A handle closed twice could close a later handle that reused its value.
        owner = UniqueHandle(second);
        moved = std::move(owner);
        EXPECT_FALSE(is_open(first));
        EXPECT_TRUE(is_open(second));
        EXPECT_FALSE(owner.valid());
        auto& self = moved;
        // Moving onto itself must keep the handle: closing the old one without checking for this
        // case would close the very handle being kept.
        moved = std::move(self);
        EXPECT_TRUE(is_open(second));
    }
    EXPECT_FALSE(is_open(second));
}

TEST(UniqueFileHandle, TakesInvalidHandleValueAsNoHandle) {
    // CreateFileW reports failure as INVALID_HANDLE_VALUE and not as null, so a test against null
    // alone would take the failure for a handle.
    UniqueFileHandle missing(CreateFileW(L"Z:\\no\\such\\folder\\file", GENERIC_READ, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(missing.valid());
    UniqueHandle none;
    EXPECT_FALSE(none.valid());
}

TEST(UniqueHandle, GivesUpItsHandleOnRelease) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    UniqueHandle owner(event);
    EXPECT_EQ(owner.release(), event);
    EXPECT_FALSE(owner.valid());
    EXPECT_TRUE(is_open(event));
    // After release the caller owns the handle, so the test has to close it.
    CloseHandle(event);
}

} // namespace
} // namespace orlu::base::win32
