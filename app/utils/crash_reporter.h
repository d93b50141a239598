#pragma once
// Crash reporting: non-fatal error reports, breadcrumbs and custom keys.
//
// Every subsystem records non-fatal errors through `CrashReporter` with a reason text, leaves
// breadcrumbs with `CrashReporter::log` and sets custom keys ("api_host", "auth_event", ...) with
// `CrashReporter::setCustomKey`. Reports travel as "$exception" events through the analytics client
// (`PostHogClient`), after skip rules have filtered out errors expected in normal use (network drops,
// host lookups, disposed players, failed image loads); a skipped error leaves a breadcrumb instead.
// Custom keys are global analytics properties, so they travel with every later analytics event.
//
// Never put a URL query, a request or reply body, a token or `QNetworkReply::errorString()` into a
// breadcrumb, a custom key or an error text: compact URLs to host and path first.
//
// All calls come from the UI thread. Nothing here throws.

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

// One frame of a stack trace, resolved as far as the binary allows.
struct StackFrame {
    QString function; // demangled member name; empty when unknown
    QString file;     // source file when debug information names it, else the module path
    int line = 0;     // 0 when unknown
    int column = 0;   // 0 when unknown
    bool inApp = false; // the frame lies in the application's own code
};

// A stack trace: either captured from the running program (addresses resolved lazily on first
// use) or given as ready frames / as text. Copies share the resolved frames.
class StackTrace {
public:
    StackTrace();

    // The stack of the caller; `skipFrames` more frames above the caller are left out.
    static StackTrace current(int skipFrames = 0);
    static StackTrace fromFrames(QList<StackFrame> frames);
    // A stack trace known only as text (for example one carried by a toolkit report). Lines of the
    // form "#N function at file:line[:column]" or "#N function (file:line[:column])" become frames;
    // the text is kept as it is for `toString`.
    static StackTrace fromText(const QString& text);

    bool isEmpty() const;
    // False for a captured stack whose addresses have not been resolved yet.
    bool isResolved() const;
    // Innermost frame first. Resolves a captured stack on first use (reads debug information:
    // the reporter does it on a worker thread, only for a report it builds).
    const QList<StackFrame>& frames() const;
    // One line per frame: "#N function at file:line" (or the text it was made from).
    QString toString() const;

private:
    struct Data;
    std::shared_ptr<Data> d_;
};

// The error being reported: the name of its type and its text as the error prints itself
// (for example {"SocketException", "SocketException: Connection refused"}).
struct ReportedError {
    QString type;
    QString text;

    ReportedError() = default;
    ReportedError(QString type, QString text);
    // Type from the exception's dynamic type (demangled), text from `what()`.
    static ReportedError fromException(const std::exception& error);
    // For use inside `catch (...)`: the current exception, whatever was thrown.
    static ReportedError fromExceptionPtr(std::exception_ptr error);
};

// An error report of the UI toolkit layer: the error, its stack, the library label of the part that
// reported it ("image resource service", "rendering library", ...) and a context message.
struct ToolkitErrorReport {
    ReportedError error;
    std::optional<StackTrace> stack;
    QString library;
    QString message;
};

// Static facade of the process-wide reporter (`PostHogCrashReporter`, created on first use).
class CrashReporter {
public:
    CrashReporter() = delete;

    // Initialises the analytics client, sets the global property "environment" = "production" and
    // captures "app_opened". The start-up sequence awaits it right after the core initialisation.
    static QCoro::Task<void> initialize();
    // When true, start-up installs the global error hooks that route into this reporter.
    static bool shouldCaptureGlobalErrors() { return true; }

    // Reports a non-fatal error. `stack` absent: the current stack is used. `reason` empty: none.
    static void recordError(const ReportedError& error, std::optional<StackTrace> stack = std::nullopt,
                            const QString& reason = QString());
    static void recordError(const std::exception& error, std::optional<StackTrace> stack = std::nullopt,
                            const QString& reason = QString());
    // Reports an error of the UI toolkit layer (its error hook calls this).
    static void recordFlutterError(const ToolkitErrorReport& report);
    // Appends a breadcrumb: current UTC time, a blank, the message. The newest 20 are kept.
    static void log(const QString& message);
    // Sets a custom key; it becomes a global analytics property sent with every later event.
    static void setCustomKey(const QString& key, const QJsonValue& value);
    // Switched on at start-up; while off, errors are not sent (skipped ones still leave breadcrumbs).
    static void setCollectionEnabled(bool enabled);
    // The signed-in user's id as decimal text; kept for the run (the analytics identity itself
    // comes from `AnalyticsService::setUser`).
    static void setUserIdentifier(const QString& identifier);

    // Read-only views of the reporter's state.
    static QStringList breadcrumbs();
    static bool isCollectionEnabled();
    static QString userIdentifier();

    // Decides whether an error is expected in normal use and only leaves a breadcrumb.
    static bool shouldSkip(const ReportedError& error, const std::optional<StackTrace>& stack,
                           const ToolkitErrorReport* report, const QString& reason);

    // Clears breadcrumbs, the user identifier and the collection flag. For tests.
    static void resetForTests();
};
