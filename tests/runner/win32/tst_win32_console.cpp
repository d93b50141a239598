// Win32 runner pieces that need no display: UTF-16 to UTF-8, command-line splitting, the
// "AppsUseLightTheme" registry value absent and present, the title-bar attribute values, and the
// shared geometry as compiled for Windows, and velmora2.exe's resources.
#include <windows.h>

#include <string>
#include <vector>

#include "core/window_geometry.h"
#include "win32/utils.h"
#include "win32_check.h"

using namespace runner;

namespace {

// Small functions are run one after another from main, each feeding fixed input to a runner helper
// and comparing the result. Where a result is indexed or a handle used afterwards, the condition
// is repeated in an if, so that a wrong size does not lead to reading outside the vector. The
// checks touch real surroundings: the registry of the current user, the command line of this
// process and velmora2.exe in the same folder. The first group converts text, including a
// surrogate pair that becomes four UTF-8 bytes.
void utf8FromUtf16()
{
    CHECK_EQ(Utf8FromUtf16(nullptr), std::string());
    CHECK_EQ(Utf8FromUtf16(L""), std::string());
    CHECK_EQ(Utf8FromUtf16(L"abc"), std::string("abc"));
    CHECK_EQ(Utf8FromUtf16(L"\x0414\x0432\x0430"), std::string("\xD0\x94\xD0\xB2\xD0\xB0")); // "Два"
    CHECK_EQ(Utf8FromUtf16(L"\xD83D\xDE00"), std::string("\xF0\x9F\x98\x80"));
    // An unpaired surrogate gives an empty text, not a partial one.
    CHECK_EQ(Utf8FromUtf16(L"a\xD800" L"b"), std::string());
}

// The first element is taken as the program path and dropped, also when it is quoted and contains
// spaces. A quoted pair of words stays one argument and an empty pair of quotes stays an empty
// argument, so positions are not shifted. A null command line gives an empty list.
void commandLines()
{
    auto args = SplitCommandLineArguments(L"C:\\app\\velmora2.exe one \"two words\"");
    CHECK_EQ(args.size(), size_t(2));
    if (args.size() == 2) {
        CHECK_EQ(args[0], std::string("one"));
        CHECK_EQ(args[1], std::string("two words"));
    }
    CHECK(SplitCommandLineArguments(L"velmora2.exe").empty());
    CHECK(SplitCommandLineArguments(nullptr).empty());
    args = SplitCommandLineArguments(L"\"C:\\Program Files\\velmora2.exe\" \x0430\x043D\x0438\x043C\x0435 \"\"");
    CHECK_EQ(args.size(), size_t(2));
    if (args.size() == 2) {
        CHECK_EQ(args[0], std::string("\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xB5")); // "аниме"
        CHECK_EQ(args[1], std::string());
    }
    // The process's own command line (run without arguments by the test).
    CHECK(GetCommandLineArguments().empty());
}

void appsUseLightTheme()
{
    HKEY key = nullptr;
    // Opens the key or creates it if it is missing, so the test also works for a user who has no
    // such key yet.
    CHECK_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalizeKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
             LONG(ERROR_SUCCESS));
    if (!key)
        return;
    // Sets up the absent case. The result is not looked at, as it is fine if there was no value to
    // delete.
    RegDeleteValueW(key, kAppsUseLightThemeValue);
    CHECK(!ReadAppsUseLightTheme().has_value()); // absent

    DWORD dark = 0;
    RegSetValueExW(key, kAppsUseLightThemeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dark), sizeof dark);
    // A stored 0 has to come back as an optional holding 0. That is different from the empty
    // optional for a missing value, which lets a caller apply its own default.
    CHECK(ReadAppsUseLightTheme() == std::optional<DWORD>(0));
    DWORD light = 1;
    RegSetValueExW(key, kAppsUseLightThemeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&light), sizeof light);
    CHECK(ReadAppsUseLightTheme() == std::optional<DWORD>(1));
    const wchar_t text[] = L"0";
    // Stores the text "0", including its terminator, under the same name. The read must give
    // nothing, which shows that the type is examined and the bytes are not taken for a number.
    RegSetValueExW(key, kAppsUseLightThemeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    CHECK(!ReadAppsUseLightTheme().has_value()); // wrong type

    RegDeleteValueW(key, kAppsUseLightThemeValue);
    RegCloseKey(key);
}

// The order of the pairs is part of the check. The first value is the inverse of isLight, so false
// gives TRUE. The pairs 35 and 34 both carry the background and 36 carries the foreground, with
// the bytes reordered and alpha dropped.
void titleBarAttributes()
{
    const auto values = TitleBarAttributeValues(TitleBarColors{0xFF112233, 0xFFFFFFFF, false});
    CHECK_EQ(values.size(), size_t(4));
    if (values.size() != 4)
        return;
    CHECK_EQ(values[0].first, DWORD(20));
    CHECK_EQ(values[0].second, DWORD(TRUE));
    CHECK_EQ(values[1].first, DWORD(35));
    CHECK_EQ(values[1].second, DWORD(0x00332211)); // 17 lowest, 34 next, 51 third
    CHECK_EQ(values[2].first, DWORD(34));
    CHECK_EQ(values[2].second, DWORD(0x00332211));
    CHECK_EQ(values[3].first, DWORD(36));
    CHECK_EQ(values[3].second, DWORD(0x00FFFFFF));
    CHECK_EQ(TitleBarAttributeValues(TitleBarColors{0, 0, true})[0].second, DWORD(FALSE));
}

// Compares the portable mulDiv with the system's MulDiv on the same input, including 337.5 and
// -7.5, where the rounding rule decides. The mini player numbers follow from a margin of 36 and a
// size of 720x405: 2880 - 36 - 720 = 2124 and 1560 - 36 - 405 = 1119.
void geometryAsBuiltForWindows()
{
    const Rect r = scaledWindowRect({10, 10}, {1280, 720}, 120);
    CHECK_EQ(r.left, 12);
    CHECK_EQ(r.width(), 1600);
    CHECK_EQ(mulDiv(270, 120, 96), MulDiv(270, 120, 96));
    CHECK_EQ(mulDiv(-5, 3, 2), MulDiv(-5, 3, 2));
    CHECK_EQ(mulDiv(24, 144, 96), MulDiv(24, 144, 96));
    const Rect mini = miniPlayerRect({0, 0, 2880, 1560}, 480, 270, 144);
    CHECK_EQ(mini.left, 2124);
    CHECK_EQ(mini.top, 1119);
}

std::wstring velmora2Path()
{
    wchar_t path[MAX_PATH];
    // A null module means the running program. Its file name is cut at the last separator and
    // replaced, so velmora2.exe has to lie next to this test.
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/")) + L"\\velmora2.exe";
}

// VerQueryValueW returns a pointer into the block, so the text is copied into a string before it
// is returned. The lookup uses one fixed language and code page entry; strings stored under
// another one are not found and give an empty result.
std::wstring versionString(const std::vector<BYTE>& block, const wchar_t* name)
{
    void* value = nullptr;
    UINT size = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    if (!VerQueryValueW(block.data(), key.c_str(), &value, &size) || !value)
        return {};
    return static_cast<const wchar_t*>(value);
}

void executableResources()
{
    const std::wstring exe = velmora2Path();
    // Loaded as data, so no code of the program runs and its resources can still be found.
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    CHECK(module != nullptr);
    if (!module)
        return;
    CHECK(FindResourceW(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */) != nullptr);
    HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    CHECK(manifest != nullptr);
    if (manifest) {
        const char* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
        // A resource has no guaranteed terminator, so the length comes from SizeofResource. The
        // copy is made while the module is still loaded.
        const std::string xml(text, SizeofResource(module, manifest));
        // The match is on exact text: a changed order of attributes or extra spaces in the
        // manifest would fail here even with the same meaning.
        CHECK(xml.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>") != std::string::npos);
        CHECK(xml.find("level=\"asInvoker\" uiAccess=\"false\"") != std::string::npos);
    }
    FreeLibrary(module);

    DWORD handle = 0;
    // Version data is read from the file by path, so it does not depend on the module released
    // above.
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &handle);
    CHECK(size > 0);
    std::vector<BYTE> block(size);
    CHECK(GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));
    CHECK(versionString(block, L"ProductName") == L"V E L M O R A");
    CHECK(versionString(block, L"FileDescription") == L"V E L M O R A");
    CHECK(versionString(block, L"InternalName") == L"V E L M O R A");
    CHECK(versionString(block, L"OriginalFilename") == L"velmora2.exe");
    // The version is spelled out, so these two lines have to change together with the version in
    // the program's resources.
    CHECK(versionString(block, L"FileVersion") == L"0.4.8+590");
    CHECK(versionString(block, L"ProductVersion") == L"0.4.8+590");
}

} // namespace

int main()
{
    // Tests are listed by hand; a new function does not run until it is added here.
    RUN_TEST(utf8FromUtf16);
    RUN_TEST(commandLines);
    RUN_TEST(appsUseLightTheme);
    RUN_TEST(titleBarAttributes);
    RUN_TEST(geometryAsBuiltForWindows);
    RUN_TEST(executableResources);
    return TEST_EXIT_CODE();
}
