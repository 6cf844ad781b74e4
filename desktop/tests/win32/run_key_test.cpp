// The Run value through the real registry: written, read and removed, and the values that count as off.
#include "platform/win32/run_key.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace ambrel::platform::win32_host {
namespace {

// Runs the Run value's write, read and delete functions against the current user's registry. The
// fixture names a value after the process and deletes it after each test, so each test starts with
// no value there. Tests write through write_run_value, or through put_raw for types and contents
// of their own choosing, and then check what read_run_value makes of the result.
class RunKeyTest : public ::testing::Test {
protected:
    // Runs even after a failed ASSERT, and does no harm where the test has already removed the
    // value, since deleting an absent one succeeds.
    void TearDown() override { (void)delete_run_value(name); }

    // Writes a raw value, as another program or an older version may have left it.
    void put_raw(DWORD type, const void* data, DWORD bytes) {
        HKEY key = nullptr;
        // Opens the key when it exists and creates it otherwise, so a user profile without one
        // works too. The temporary wstring lives until the call returns.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, std::wstring(kRunKey).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes, not characters, and includes whatever terminators the caller wants
        // stored.
        EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // A name of this test's own, so that nothing else's value is touched.
    const std::wstring name = L"AmbrelTest-" + std::to_wstring(GetCurrentProcessId());
};

TEST_F(RunKeyTest, ValueIsWrittenReadReplacedAndRemoved) {
    EXPECT_EQ(read_run_value(name), std::nullopt);
    const std::string command = "\"C:\\Program Files\\Ambrel\\caf\xc3\xa9.exe\" --autostart";
    ASSERT_TRUE(write_run_value(name, command).ok());
    EXPECT_EQ(read_run_value(name), command);

    ASSERT_TRUE(write_run_value(name, "\"C:\\Moved\\ambrel.exe\" --autostart").ok());
    EXPECT_EQ(read_run_value(name), "\"C:\\Moved\\ambrel.exe\" --autostart");

    EXPECT_TRUE(delete_run_value(name).ok());
    EXPECT_EQ(read_run_value(name), std::nullopt);
    EXPECT_TRUE(delete_run_value(name).ok()) << "removing what is not there succeeds";
}

TEST_F(RunKeyTest, OnlyReadableTextCountsAsOn) {
    const DWORD number = 1;
    put_raw(REG_DWORD, &number, sizeof number);
    EXPECT_EQ(read_run_value(name), std::nullopt) << "a number";

    // 0xD800 is the first half of a surrogate pair, and the NUL after it is no second half, so the
    // text has no UTF-8 form.
    const wchar_t lone_surrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'\0'};
    put_raw(REG_SZ, lone_surrogate, sizeof lone_surrogate);
    EXPECT_EQ(read_run_value(name), std::nullopt) << "text that is not valid UTF-16";

    // Two NULs are written out and the literal adds a third; sizeof stores all three, and none may
    // appear in the text read back.
    const wchar_t expandable[] = L"%LOCALAPPDATA%\\ambrel.exe\0\0";
    put_raw(REG_EXPAND_SZ, expandable, sizeof expandable);
    EXPECT_EQ(read_run_value(name), "%LOCALAPPDATA%\\ambrel.exe") << "trailing NULs dropped, nothing expanded";

    ASSERT_TRUE(write_run_value(name, "\"C:\\ambrel.exe\" --autostart").ok()) << "a value of another type is replaced";
    EXPECT_EQ(read_run_value(name), "\"C:\\ambrel.exe\" --autostart");
}

TEST(ExecutablePath, IsTheRunningProgramsFullPath) {
    const auto path = executable_path();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->ends_with("ambrel_win32_shell_tests.exe")) << *path;
    // Skipping the drive letter, the next two characters must be a colon and a backslash, as in
    // C:\, which rules out relative and network paths.
    EXPECT_EQ(path->substr(1, 2), ":\\") << *path;
}

}  // namespace
}  // namespace ambrel::platform::win32_host
