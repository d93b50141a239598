/*
 * Turns download events into single text lines for the crash reporter and an optional sink. The
 * event methods build ordered fields and all end in emitEvent, which adds the time and cleans the
 * values. Progress first has to pass shouldEmit, whose gate for each job sits in one process-wide
 * State. Start, done, fail and cancel drop that gate, so a new run of the same job logs its first
 * progress at once and ended jobs leave nothing behind. State has no lock, so all calls must come
 * from one thread.
 */
#include "downloads/logic/download_logger.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

#include "downloads/models/download_error.h"
#include "downloads/models/download_settings.h"
#include "utils/clock.h"
#include "utils/crash_reporter.h"

namespace download_logger_detail {

// What the last progress line written for one job said, and when. Dropped lines do not change it,
// so small steps add up until one passes.
struct ProgressGate {
    std::optional<qint64> lastMs; // none: the epoch
    // With a step of 5 points, a first reading of 0 already passes the point test: 0 - (-5) = 5.
    int lastPercent = -5;
};

struct State {
    std::optional<qint64> startMs;
    QHash<QString, ProgressGate> gates;
    std::function<void(const QString&)> sink;
};

State& state()
{
    // Allocated once and never deleted, so a line logged while static objects are being destroyed
    // at exit still finds its state.
    static State* s = new State;
    return *s;
}

QString sanitize(const QString& value)
{
    // The Unicode option makes \s cover white space outside ASCII as well, such as the no-break
    // space. Each run becomes one underscore, which keeps a value a single token in the line.
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    if (value.isEmpty())
        return QStringLiteral("-");
    QString out = value;
    out.replace(spaces, QStringLiteral("_"));
    return out;
}

// Drops a line only when three things hold: under 100 percent, too small a step, and too soon.
// With limits of 5 points and 5 s, after 40 is written, 43 two seconds later is dropped, 45 at
// that moment passes, and 43 after six seconds passes. A percent that falls back counts as a small
// step and waits for the time limit. 100 passes each time.
bool shouldEmit(const QString& jobId, int percent)
{
    const DownloadSettings& s = DownloadSettings::instance();
    const qint64 now = Clock::instance().monotonicMs();
    // The subscript creates the gate on a job's first progress; with no lastMs yet, that first
    // line is never held back.
    ProgressGate& gate = state().gates[jobId];
    const bool recent = gate.lastMs && now - *gate.lastMs < s.logGateMs;
    if (percent < 100 && percent - gate.lastPercent < s.logGatePercent && recent)
        return false;
    gate.lastMs = now;
    gate.lastPercent = percent;
    return true;
}

QString num(qint64 v)
{
    return QString::number(v);
}

} // namespace download_logger_detail

QString DownloadLogger::compactUrl(const QString& url)
{
    if (url.isEmpty())
        return QStringLiteral("-");
    // Strict parsing refuses malformed input, and the fixed word is returned instead of the raw
    // text, which could carry a query.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return QStringLiteral("unknown");
    // Building from host and path alone leaves out user info, port, query and fragment. The
    // encoded path keeps its spaces as escapes.
    return parsed.host() + parsed.path(QUrl::FullyEncoded);
}

QString DownloadLogger::compactError(const QString& text)
{
    // Protocol-relative links ("//host/path?…", as Kodik gives them) are links too.
    static const QRegularExpression urlRe(QStringLiteral("(?:https?:)?//[^\\s,/][^\\s,]*"),
                                          QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    auto it = urlRe.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // last marks the end of the previous link, so this copies the plain text between two
        // links. The tail after the loop covers the rest, or the whole text when there was no
        // link.
        out += text.mid(last, m.capturedStart() - last);
        out += QStringLiteral("<url:") + compactUrl(m.captured()) + QLatin1Char('>');
        last = m.capturedEnd();
    }
    out += text.mid(last);
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The cut comes after the links are shortened. Cutting first could spend the limit on a long
    // query. The dots are added on top: a limit of 160 gives at most 163 characters.
    const int cut = DownloadSettings::instance().logErrorChars;
    if (out.size() > cut) {
        qsizetype end = cut;
        // Never leave half of a surrogate pair at the end.
        if (end > 0 && out.at(end - 1).isHighSurrogate())
            --end;
        out = out.left(end) + QStringLiteral("...");
    }
    return out;
}

QString DownloadLogger::compactError(const std::exception& error)
{
    return compactError(downloadErrorText(error));
}

void DownloadLogger::emitEvent(const QString& event, const Fields& fields)
{
    using namespace download_logger_detail;
    State& s = state();
    const qint64 now = Clock::instance().monotonicMs();
    if (!s.startMs)
        s.startMs = now;
    // Rounds to tenths of a second: 12449 ms is 124.49 tenths, rounds to 124 and gives 12.4. The
    // first line sets startMs itself and so reads 0.0.
    const double seconds = std::round(double(now - *s.startMs) / 100.0) / 10.0;
    // The event name and the keys go in as they are; only values are sanitized. Callers must pass
    // names without white space, or the line no longer splits cleanly.
    QString line = QStringLiteral("[DL] t=") + QString::number(seconds, 'f', 1) + QStringLiteral(" evt=") + event;
    for (const auto& [key, value] : fields) {
        if (!value)
            continue;
        line += QLatin1Char(' ') + key + QLatin1Char('=') + sanitize(*value);
    }
    if (s.sink)
        s.sink(line);
    CrashReporter::log(line);
}

void DownloadLogger::jobStart(const QString& jobId, const QString& kind, int parts, std::optional<int> resumedFrom)
{
    using namespace download_logger_detail;
    state().gates.remove(jobId);
    emitEvent(QStringLiteral("job.start"), {{QStringLiteral("job"), jobId},
                                       {QStringLiteral("kind"), kind},
                                       {QStringLiteral("parts"), num(parts)},
                                       {QStringLiteral("resumedFrom"),
                                        resumedFrom ? std::optional<QString>(num(*resumedFrom)) : std::nullopt}});
}

void DownloadLogger::jobProgress(const QString& jobId, int percent, std::optional<qint64> bytes)
{
    using namespace download_logger_detail;
    if (!shouldEmit(jobId, percent))
        return;
    emitEvent(QStringLiteral("job.progress"), {{QStringLiteral("job"), jobId},
                                          {QStringLiteral("pct"), num(percent)},
                                          {QStringLiteral("bytes"), bytes ? std::optional<QString>(num(*bytes)) : std::nullopt}});
}

void DownloadLogger::jobDone(const QString& jobId, int parts, std::optional<qint64> bytes, qint64 ms)
{
    using namespace download_logger_detail;
    state().gates.remove(jobId);
    emitEvent(QStringLiteral("job.done"), {{QStringLiteral("job"), jobId},
                                      {QStringLiteral("parts"), num(parts)},
                                      {QStringLiteral("bytes"), bytes ? std::optional<QString>(num(*bytes)) : std::nullopt},
                                      {QStringLiteral("ms"), num(ms)}});
}

void DownloadLogger::jobFail(const QString& error, const QString& jobId, int percent)
{
    using namespace download_logger_detail;
    state().gates.remove(jobId);
    // The error is shortened here, before emitEvent sanitizes it, because the link pattern needs
    // the white space to tell where a link ends.
    emitEvent(QStringLiteral("job.fail"), {{QStringLiteral("job"), jobId},
                                      {QStringLiteral("pct"), num(percent)},
                                      {QStringLiteral("err"), compactError(error)}});
}

void DownloadLogger::jobCancel(const QString& jobId, int percent, const QString& reason)
{
    using namespace download_logger_detail;
    state().gates.remove(jobId);
    emitEvent(QStringLiteral("job.cancel"), {{QStringLiteral("job"), jobId},
                                        {QStringLiteral("pct"), num(percent)},
                                        {QStringLiteral("reason"), reason}});
}

// Keeps the job's gate, unlike jobFail, so progress thinning carries on across a failed part.
// Position 3 of 240 is written as part=3/240.
void DownloadLogger::partFail(qint64 attempts, const QString& error, int position, const QString& jobId, int parts)
{
    using namespace download_logger_detail;
    emitEvent(QStringLiteral("part.fail"), {{QStringLiteral("job"), jobId},
                                       {QStringLiteral("part"), num(position) + QLatin1Char('/') + num(parts)},
                                       {QStringLiteral("attempts"), num(attempts)},
                                       {QStringLiteral("err"), compactError(error)}});
}

void DownloadLogger::queueEnqueue(const QString& jobId, int pending)
{
    emitEvent(QStringLiteral("queue.enqueue"), {{QStringLiteral("job"), jobId}, {QStringLiteral("pending"), QString::number(pending)}});
}

void DownloadLogger::queueNext(const QString& jobId, int pending)
{
    emitEvent(QStringLiteral("queue.next"), {{QStringLiteral("job"), jobId}, {QStringLiteral("pending"), QString::number(pending)}});
}

void DownloadLogger::queueEmpty(int completed, int failed)
{
    emitEvent(QStringLiteral("queue.empty"),
         {{QStringLiteral("completed"), QString::number(completed)}, {QStringLiteral("failed"), QString::number(failed)}});
}

// flushed has three outcomes: with no value the key is left out, otherwise it reads true or false.
void DownloadLogger::lifecycle(int active, const QString& stateName, std::optional<bool> flushed)
{
    emitEvent(QStringLiteral("lifecycle"),
         {{QStringLiteral("state"), stateName},
          {QStringLiteral("active"), QString::number(active)},
          {QStringLiteral("flushed"),
           flushed ? std::optional<QString>(*flushed ? QStringLiteral("true") : QStringLiteral("false")) : std::nullopt}});
}

void DownloadLogger::setPrintSink(std::function<void(const QString&)> sink)
{
    download_logger_detail::state().sink = std::move(sink);
}

// The sink stays installed; a test that set one must remove it with setPrintSink.
void DownloadLogger::resetForTests()
{
    auto& s = download_logger_detail::state();
    s.startMs.reset();
    s.gates.clear();
}
