#pragma once
// The runner's main window, created where and as large as the program opens it, for the tests that
// run the whole app (or one of its pages) in the real window.
#include <QPoint>
#include <QSize>
#include <QString>
#include <memory>

#include "core/window_geometry.h"
#include "embedder/in_process_messenger.h"
#include "linux/linux_main_window.h"

namespace demo_test {

// The created window, or null with the reason in `error`.
inline std::unique_ptr<runner::LinuxMainWindow> createRunnerWindow(embedder::InProcessMessengerPair& pair, QString* error)
{
    auto window = std::make_unique<runner::LinuxMainWindow>(pair);
    if (!window->Create(QStringLiteral("V E L M O R A"), QPoint(runner::kMainWindowX, runner::kMainWindowY),
                        QSize(runner::kMainWindowWidth, runner::kMainWindowHeight), {}, error))
        return nullptr;
    return window;
}

} // namespace demo_test
