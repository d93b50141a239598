/*
 * Helpers for process start-up and title-bar theming. The command line passes through
 * SplitCommandLineArguments and then Utf8FromUtf16, while the theme helpers read the registry
 * setting and turn colours into DWM attribute values. Failures come back as empty results, not
 * exceptions.
 */
#include "win32/utils.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <shellapi.h>

#include "core/window_geometry.h"

namespace runner {

void CreateAndAttachConsole()
{
    // AllocConsole fails when the process already has a console, and the streams then stay as they
    // are.
    if (!::AllocConsole())
        return;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

std::vector<std::string> SplitCommandLineArguments(const wchar_t* commandLine)
{
    std::vector<std::string> arguments;
    if (!commandLine)
        return arguments;
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(commandLine, &argc);
    if (!argv)
        return arguments;
    // Index 0 is the program: for app.exe --a "b c", argc is 3 and the result is "--a" and "b c".
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Utf8FromUtf16(argv[i]));
    ::LocalFree(argv);
    return arguments;
}

std::vector<std::string> GetCommandLineArguments()
{
    return SplitCommandLineArguments(::GetCommandLineW());
}

std::string Utf8FromUtf16(const wchar_t* utf16)
{
    if (!utf16)
        return {};
    // With -1 as input length the count includes the terminator: "é" gives 3, trimmed to 2 below.
    // Empty text gives 1, so 0 always means failure.
    const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, nullptr, 0,
                                             nullptr, nullptr);
    if (length == 0)
        return {};
    std::string utf8(size_t(length), '\0');
    const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1,
                                                utf8.data(), length, nullptr, nullptr);
    if (converted == 0)
        return {};
    utf8.resize(size_t(converted) - 1); // up to the terminator
    return utf8;
}

std::optional<DWORD> ReadAppsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey,
                                          kAppsUseLightThemeValue, RRF_RT_REG_DWORD, nullptr,
                                          &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// Dark mode is a BOOL and the colours are COLORREFs, all four bytes wide, so one DWORD list can
// carry them.
std::vector<std::pair<DWORD, DWORD>> TitleBarAttributeValues(const TitleBarColors& colors)
{
    const DWORD background = colorRefFromArgb(colors.background);
    const DWORD foreground = colorRefFromArgb(colors.foreground);
    return {
        {kDwmUseImmersiveDarkMode, colors.isLight ? FALSE : TRUE},
        {kDwmCaptionColor, background},
        {kDwmBorderColor, background},
        {kDwmTextColor, foreground},
    };
}

} // namespace runner
