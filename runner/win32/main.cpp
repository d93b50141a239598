// Entry point of the Win32 runner.
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <string>

#include "core/window_geometry.h"
#include "win32/flutter_window.h"
#include "win32/utils.h"

int APIENTRY wWinMain(_In_ HINSTANCE instance, _In_opt_ HINSTANCE prev, _In_ wchar_t* command_line,
                      _In_ int show_command)
{
    (void)instance;
    (void)prev;
    (void)command_line;
    (void)show_command;

    // Attach to the console of the parent process when there is one (started from a console);
    // create a new console when running under a debugger.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
        runner::CreateAndAttachConsole();

    // COM for the main thread (plugins and the application may use it); the result is ignored.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    embedder::Win32Project project;
    project.dataFolder = L"data";
    project.entrypointArguments = runner::GetCommandLineArguments();

    runner::FlutterWindow window(project);
    if (!window.Create(L"V E L M O R A", {runner::kMainWindowX, runner::kMainWindowY},
                       {runner::kMainWindowWidth, runner::kMainWindowHeight})) {
        if (!window.creation_error().empty())
            std::fprintf(stderr, "velmora2: %s\n", window.creation_error().c_str());
        return EXIT_FAILURE;
    }
    window.SetQuitOnClose(true);

    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0)) {
        if (window.PreTranslateMessage(msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }

    ::CoUninitialize();
    return EXIT_SUCCESS;
}
