#pragma once
// Running transport calls from a test: the result or the error text (and whether it was the
// cancellation).
#include <QString>
#include <functional>
#include <optional>

#include "downloads/logic/download_transport.h"
#include "downloads/models/download_error.h"
#include "support/task_runner.h"

namespace dltest {

template <typename T>
struct Outcome {
    std::optional<T> value;
    QString error;
    bool canceled = false;
};

template <typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> out;
    try {
        out.value = co_await std::move(task);
    } catch (const DownloadCanceled&) {
        out.canceled = true;
    } catch (const std::exception& e) {
        out.error = downloadErrorText(e);
    }
    co_return out;
}

template <typename T>
Outcome<T> runCaptured(QCoro::Task<T> task, int timeoutMs = 20000)
{
    auto r = testsupport::run(capture(std::move(task)), timeoutMs);
    return r ? *r : Outcome<T>{std::nullopt, QStringLiteral("<did not finish>"), false};
}

} // namespace dltest
