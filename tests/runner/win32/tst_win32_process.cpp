// velmora2.exe as a process with the test app.dll (needs a display): the arguments after the
// program path reach the application as UTF-8, the window opens hidden at the scaled (10, 10) and
// 1280 x 720 and is shown after the first frame, closing it ends the process with 0; a missing or
// broken application library, or an entry point that fails, ends it with 1.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/window_geometry.h"
#include "win32/win32_view_controller.h"
#include "win32_check.h"

using namespace runner;

namespace {

// Starts velmora2.exe as a child process, waits for it and judges the run by its exit code and by
// the report that the test library wrote. The good case uses the program in this folder with its
// own data folder. The failing cases use a copy in a temporary folder, where the library can be
// missing, replaced by text or told to fail without touching the original. Both tests delete
// leftovers before they start and remove their files and folders at the end.
std::wstring folderOfThisExe()
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/"));
}

std::wstring freshFolder(const wchar_t* name)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps runs that happen at the same time apart. An existing folder is accepted
    // as it is and may still hold files, which is why the callers delete the files that matter
    // first.
    std::wstring dir = std::wstring(temp) + L"velmora-" + name + L"-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

// Runs `exe` with `arguments` (already quoted); the exit code, or -1 on time-out.
int run(const std::wstring& exe, const std::wstring& arguments)
{
    // CreateProcessW may write into the command line it is given, so it gets the buffer of a local
    // string, not a constant.
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::printf("cannot start %ls (error %lu)\n", exe.c_str(), GetLastError());
        // Differs from the -1 for a time-out, so a failed comparison tells the two apart. Neither
        // equals the 0 or 1 that the tests expect.
        return -2;
    }
    int code = -1;
    // Waits up to 60 seconds. After a time-out the child is ended with code 99, but that code is
    // not read and the result stays -1.
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        GetExitCodeProcess(pi.hProcess, &exitCode);
        code = int(exitCode);
    } else {
        TerminateProcess(pi.hProcess, 99);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

std::string readFile(const std::wstring& path)
{
    std::string out;
    FILE* f = _wfopen(path.c_str(), L"rb");
    // A missing file gives an empty string, so a run without a report fails in the text checks
    // that follow.
    if (!f)
        return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    std::fclose(f);
    return out;
}

// Has to produce the same format as the hex function of the test library, two lowercase digits per
// byte, since both outputs are compared as text: "--" becomes "2d2d".
std::string hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

void startsTheApplicationAndEndsWithZero()
{
    const std::wstring exe = folderOfThisExe() + L"\\velmora2.exe";
    const std::wstring report = freshFolder(L"report") + L"\\report.txt";
    // A report left by an earlier run could otherwise make the checks pass although this run wrote
    // none.
    DeleteFileW(report.c_str());
    const int code = run(exe, L"--report \"" + report + L"\" --close-when-started \"\x0434\x0432\x0430 \x0441\x043B\x043E\x0432\x0430\" \"\"");
    CHECK_EQ(code, 0);
    const std::string text = readFile(report);
    if (text.find("started") == std::string::npos)
        std::printf("report:\n%s\n", text.c_str());
    const int n = WideCharToMultiByte(CP_UTF8, 0, report.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string reportUtf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, report.c_str(), -1, reportUtf8.data(), n, nullptr, nullptr);
    // The length from the conversion includes the terminator, which has to go before the path is
    // turned into hex, or the expected line would end in an extra "00".
    reportUtf8.resize(size_t(n) - 1);
    // Arguments are recorded before anything else, so they form the start of the report. The last
    // argument is empty and leaves "arg " with nothing behind it.
    const std::string expectedArgs = "arg " + hex("--report") + "\n" + "arg " + hex(reportUtf8) + "\n" + "arg " +
                                     hex("--close-when-started") + "\n" + "arg " +
                                     hex("\xD0\xB4\xD0\xB2\xD0\xB0 \xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xB0") + "\n" +
                                     "arg \n";
    CHECK_EQ(text.substr(0, expectedArgs.size()), expectedArgs);
    CHECK(text.find("visible-before-first-frame 0\n") != std::string::npos);
    CHECK(text.find("visible-after-first-frame 1\n") != std::string::npos);
    // The expected rectangle is computed for the monitor nearest to (10, 10), so the test works
    // with different display scales. At 96 DPI the line reads "window 10 10 1280 720", at 120 DPI
    // "window 12 12 1600 900".
    const unsigned dpi = embedder::GetDpiForMonitorHandle(MonitorFromPoint({10, 10}, MONITOR_DEFAULTTONEAREST));
    const Rect r = scaledWindowRect({10, 10}, {1280, 720}, dpi);
    const std::string window = "window " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                               std::to_string(r.width()) + " " + std::to_string(r.height()) + "\n";
    CHECK(text.find(window) != std::string::npos);
    CHECK(text.find("reply isFullscreen success false\n") != std::string::npos);
    CHECK(text.find("started\n") != std::string::npos);
    DeleteFileW(report.c_str());
    // RemoveDirectoryW works on empty folders, so the report is deleted first.
    RemoveDirectoryW(report.substr(0, report.find_last_of(L'\\')).c_str());
}

void brokenApplicationLibrariesEndWithOne()
{
    const std::wstring source = folderOfThisExe() + L"\\velmora2.exe";
    const std::wstring dir = freshFolder(L"broken");
    const std::wstring exe = dir + L"\\velmora2.exe";
    CHECK(CopyFileW(source.c_str(), exe.c_str(), FALSE));
    const std::wstring data = dir + L"\\data";
    const std::wstring dll = data + L"\\app.dll";
    // Makes sure the first run really finds no library, even if the folder already existed.
    DeleteFileW(dll.c_str());
    CHECK_EQ(run(exe, L""), 1); // no data\app.dll

    CreateDirectoryW(data.c_str(), nullptr);
    FILE* f = _wfopen(dll.c_str(), L"wb");
    if (f) {
        std::fputs("not a library", f);
        std::fclose(f);
    }
    CHECK_EQ(run(exe, L""), 1); // not loadable

    const std::wstring real = folderOfThisExe() + L"\\data\\app.dll";
    // The last argument FALSE allows overwriting, which is needed because the text file from the
    // step before has the same name.
    CHECK(CopyFileW(real.c_str(), dll.c_str(), FALSE));
    // The entry point returns 3, yet the process is expected to end with 1, so the code of the
    // library is not passed through.
    CHECK_EQ(run(exe, L"--fail"), 1); // the entry point fails

    // Files go before the folders that contain them, from the inside out.
    DeleteFileW(dll.c_str());
    RemoveDirectoryW(data.c_str());
    DeleteFileW(exe.c_str());
    RemoveDirectoryW(dir.c_str());
}

} // namespace

int main()
{
    RUN_TEST(startsTheApplicationAndEndsWithZero);
    RUN_TEST(brokenApplicationLibrariesEndWithOne);
    return TEST_EXIT_CODE();
}
