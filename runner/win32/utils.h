#pragma once
// Process set-up helpers of the Win32 runner: console, command line, text conversion and the
// system's light/dark app setting.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/window_channels.h"

namespace runner {

// Gives the process a new console and binds standard output and standard error to it.
void CreateAndAttachConsole();

// Every argument after the program path of the process command line, as UTF-8.
std::vector<std::string> GetCommandLineArguments();
// The same for a given command line; empty when it cannot be split.
std::vector<std::string> SplitCommandLineArguments(const wchar_t* commandLine);

// Strict UTF-16 to UTF-8: null gives an empty text, and so does text that is not valid UTF-16
// (an unpaired surrogate), never a partial conversion.
std::string Utf8FromUtf16(const wchar_t* utf16);

// "AppsUseLightTheme" under the current user's personalisation key (read only); nothing when the
// value is missing or not a DWORD.
inline constexpr const wchar_t* kPersonalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr const wchar_t* kAppsUseLightThemeValue = L"AppsUseLightTheme";
std::optional<DWORD> ReadAppsUseLightTheme();

// DWM window attributes the runner sets (the mingw headers lack the newer ones).
inline constexpr DWORD kDwmUseImmersiveDarkMode = 20;
inline constexpr DWORD kDwmBorderColor = 34;
inline constexpr DWORD kDwmCaptionColor = 35;
inline constexpr DWORD kDwmTextColor = 36;

// The attribute writes of "setTitleBarColor", in order: dark mode, caption, border, text.
std::vector<std::pair<DWORD, DWORD>> TitleBarAttributeValues(const TitleBarColors& colors);

} // namespace runner
