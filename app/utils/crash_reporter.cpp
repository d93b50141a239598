/*
 * Turns errors into "$exception" analytics events and keeps a short trail of breadcrumbs that
 * travels with them. The static CrashReporter calls go to one process-wide reporter, which runs
 * the skip rules first: a match leaves only a breadcrumb, anything else is built into JSON and
 * captured. A captured stack starts as raw addresses. A worker thread turns these into named
 * frames from debug information, dladdr and ELF symbol tables, and the report then continues on
 * the application's thread. Copies of a StackTrace share one data block, which is how frames
 * resolved by the worker reach the waiting report.
 */
#include "utils/crash_reporter.h"

#include "utils/analytics_client.h"
#include "utils/clock.h"
#include "utils/iso8601.h"
#include "utils/url_encoder.h"

#include <QCoreApplication>
#include <QFuture>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QUrl>

#include <array>
#include <functional>
#include <mutex>
#include <cstring>
#include <cstdlib>
#include <typeinfo>
#include <vector>

#if defined(__GLIBC__) || defined(__linux__)
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <algorithm>
// Gates the glibc and ELF parts. Without it StackTrace::current returns an empty trace that
// already counts as resolved, and demangle hands names back as they are.
#define VELMORA_CRASH_HAVE_EXECINFO 1
#endif

#if defined(VELMORA_HAVE_LIBBACKTRACE)
#include <backtrace.h>
#endif

namespace crash_reporter_detail {

constexpr int kMaxBreadcrumbs = 20;
// Limits count the kept characters; cut adds "..." on top, so a 600-character text is sent as 503
// characters.
constexpr int kMaxValueLength = 500;
constexpr int kMaxSkippedErrorLength = 180;
constexpr int kMaxFrames = 50;
// Bounds what is captured and resolved, while kMaxFrames bounds what is sent. The difference
// leaves room for skipped frames.
constexpr int kMaxCapturedAddresses = 128;

// The implementation language of the application logic, as frames name it.
const char* const kFrameLang = "cpp";

// "_Z3foov" gives "foo()". A name the demangler rejects, such as the plain C name "main", comes
// back unchanged, and null or empty input gives an empty string.
QString demangle(const char* name)
{
    if (!name || !*name)
        return QString();
#ifdef VELMORA_CRASH_HAVE_EXECINFO
    int status = 0;
    // The demangler allocates its result with malloc, so it must be released with free on both
    // paths; free accepts the null pointer of a failed call.
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && out) {
        QString result = QString::fromUtf8(out);
        std::free(out);
        return result;
    }
    std::free(out);
#endif
    return QString::fromUtf8(name);
}

// Every line break (CR LF, LF or CR) becomes one blank.
QString flattenLines(const QString& text)
{
    QString out = text;
    // The pair has to go first: replaced one character at a time, "a\r\nb" would end up with two
    // blanks instead of one.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return out;
}

// Every URL in `text` reduced to scheme, host and path: queries, fragments and credentials (which
// may hold tokens) never leave the process in a report or a breadcrumb.
QString withoutUrlSecrets(const QString& text)
{
    static const QRegularExpression urlPattern(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]+)"));
    if (!text.contains(QLatin1String("://")))
        return text;
    // Rebuilds the text from the stretches between matches, copied unchanged, and the shortened
    // form of each match; `last` marks the end of the input consumed so far.
    QString out;
    qsizetype last = 0;
    auto it = urlPattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QUrl url(m.captured(), QUrl::TolerantMode);
        if (url.isValid() && !url.host().isEmpty())
            out += url.scheme() + QStringLiteral("://") + UrlEncoder::compactForLog(url);
        else
            out += url.scheme() + QStringLiteral("://...");
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

QString cut(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    return text.left(maxLength) + QStringLiteral("...");
}


// Function symbols of one module (executable or shared library), read from its ELF symbol tables:
// dladdr only knows exported symbols, which leaves the application's own functions unnamed.
struct ElfFunction {
    quint64 start = 0;
    // May be 0 in the symbol table; functionNameAt then lets the symbol cover its start address
    // only.
    quint64 size = 0;
    QByteArray name;
};

struct ModuleSymbols {
    bool relative = true; // ET_DYN (PIE or shared object): addresses count from the load base
    std::vector<ElfFunction> functions; // sorted by start
};

template <typename T>
bool readAt(const uchar* data, qint64 size, quint64 offset, T* out)
{
    // Subtracting after the first test keeps the check free of overflow, which offset + sizeof(T)
    // would not be. With size 100 and offset 96, 4 bytes remain, so a 24-byte read is refused.
    if (offset > quint64(size) || quint64(size) - offset < sizeof(T))
        return false;
    // Copying avoids reading a struct through a pointer that may not be aligned for it.
    std::memcpy(out, data + offset, sizeof(T));
    return true;
}

// Maps the file, walks its section headers to the symbol tables and collects the function symbols,
// sorted for the binary search in functionNameAt. A file that can't be opened, mapped or
// recognised gives an empty list, not an error.
ModuleSymbols readModuleSymbols(const QString& path)
{
    ModuleSymbols result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const qint64 size = file.size();
    const uchar* data = file.map(0, size);
    if (!data)
        return result;
    ElfW(Ehdr) header{};
    // The header must be read before its fields are compared, hence the order of the tests. Only
    // files of the process's own word size pass, and the section entry size must equal the native
    // struct because the table is indexed with sizeof below.
    const bool valid = readAt(data, size, 0, &header) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0
        && header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)
        && header.e_shentsize == sizeof(ElfW(Shdr));
    if (!valid) {
        file.unmap(const_cast<uchar*>(data));
        return result;
    }
    // Symbol values in a fixed-address executable (ET_EXEC) are already run-time addresses, so the
    // load base must not be subtracted for it.
    result.relative = header.e_type == ET_DYN;
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i) {
        // A section table that runs past the end of the file is dropped as a whole, which leaves
        // the module without symbols.
        if (!readAt(data, size, header.e_shoff + i * sizeof(ElfW(Shdr)), &sections[i])) {
            sections.clear();
            break;
        }
    }
    for (const ElfW(Shdr)& section : sections) {
        // SHT_SYMTAB also lists local functions but is absent from stripped files; SHT_DYNSYM
        // holds the dynamic ones. Both are read, so a function can appear twice with the same
        // start. sh_link is the index of the string table with the symbols' names and is checked
        // before it is used as one.
        if ((section.sh_type != SHT_SYMTAB && section.sh_type != SHT_DYNSYM) || section.sh_link >= sections.size()
            || section.sh_entsize != sizeof(ElfW(Sym)))
            continue;
        const ElfW(Shdr)& strings = sections[section.sh_link];
        if (strings.sh_offset > quint64(size) || quint64(size) - strings.sh_offset < strings.sh_size)
            continue;
        const quint64 count = section.sh_size / sizeof(ElfW(Sym));
        for (quint64 i = 0; i < count; ++i) {
            ElfW(Sym) sym{};
            if (!readAt(data, size, section.sh_offset + i * sizeof(ElfW(Sym)), &sym))
                break;
            // A value of 0 marks functions that are imported and not defined in this module. The
            // name offset must lie inside the string table, since the pointer and the length limit
            // below are computed from it.
            if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_value == 0 || sym.st_name >= strings.sh_size)
                continue;
            const char* name = reinterpret_cast<const char*>(data + strings.sh_offset + sym.st_name);
            const size_t maxLength = strings.sh_size - sym.st_name;
            // The QByteArray takes its own copy of the name, which is needed because the mapping
            // goes away before the result is used. strnlen stops at the end of the string table if
            // the terminator is missing.
            result.functions.push_back({sym.st_value, sym.st_size, QByteArray(name, qsizetype(strnlen(name, maxLength)))});
        }
    }
    file.unmap(const_cast<uchar*>(data));
    std::sort(result.functions.begin(), result.functions.end(),
              [](const ElfFunction& a, const ElfFunction& b) { return a.start < b.start; });
    return result;
}

// The mangled name of the function of `module` holding `address`; empty when unknown.
QByteArray functionNameAt(const QString& module, const void* base, const void* address)
{
    // One entry for each module path, kept for the whole run. A module that could not be read is
    // stored as an empty list and isn't opened again. The cache has no lock of its own: it relies
    // on the mutex held in StackTrace::frames.
    static QHash<QString, std::shared_ptr<ModuleSymbols>> cache;
    std::shared_ptr<ModuleSymbols>& symbols = cache[module];
    if (!symbols)
        symbols = std::make_shared<ModuleSymbols>(readModuleSymbols(module));
    // Example for a relative module: base 0x7f0000000000 and address 0x7f0000001234 give 0x1234. A
    // function starting at 0x1200 with size 0x80 ends before 0x1280 and holds it.
    const quint64 at = reinterpret_cast<quint64>(address) - (symbols->relative ? reinterpret_cast<quint64>(base) : 0);
    const auto& fns = symbols->functions;
    // Finds the first function that starts behind the address, so the one before it is the only
    // candidate. If there is none before it, the address lies below every symbol or the list is
    // empty.
    auto it = std::upper_bound(fns.begin(), fns.end(), at, [](quint64 a, const ElfFunction& f) { return a < f.start; });
    if (it == fns.begin())
        return QByteArray();
    --it;
    // Addresses in a gap between functions stay unnamed instead of being credited to the function
    // before the gap.
    if (at >= it->start + std::max<quint64>(it->size, 1))
        return QByteArray();
    return it->name;
}

bool isSystemSource(const QString& file)
{
    // The second prefix has no closing slash, so "/lib64/" matches as well.
    return file.startsWith(QStringLiteral("/usr/")) || file.startsWith(QStringLiteral("/lib"));
}

#if defined(VELMORA_HAVE_LIBBACKTRACE) && defined(VELMORA_CRASH_HAVE_EXECINFO)
backtrace_state* libbacktraceState()
{
    // Created on first use and kept for the rest of the run, so the debug information it has
    // loaded serves later lookups too. The argument 1 asks for a state that several threads may
    // use.
    static backtrace_state* state = backtrace_create_state(nullptr, 1, nullptr, nullptr);
    return state;
}

struct PcInfo {
    QList<StackFrame> frames; // inlined frames first, then the containing function
};

// Called once for each function at the address, inlined ones included. Returning 0 asks for the
// next one. An entry with neither file nor function is dropped, so that an empty list tells
// resolveAddresses to fall back to dladdr.
int onPcInfo(void* data, uintptr_t, const char* filename, int lineno, const char* function)
{
    auto* info = static_cast<PcInfo*>(data);
    if (!filename && !function)
        return 0;
    StackFrame f;
    f.function = demangle(function);
    f.file = filename ? QString::fromUtf8(filename) : QString();
    f.line = lineno > 0 ? lineno : 0;
    info->frames.append(f);
    return 0;
}

// Lookup errors are ignored on purpose of the fallback: the frame list stays empty and the address
// is resolved through dladdr instead.
void onPcInfoError(void*, const char*, int) {}
#endif

#ifdef VELMORA_CRASH_HAVE_EXECINFO
// dladdr names the main program by the name it was started with, which may be relative.
QString absoluteModulePath(const char* name)
{
    const QString path = QString::fromUtf8(name);
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return path;
    static QHash<QString, QString> resolved;
    auto it = resolved.constFind(path);
    if (it != resolved.constEnd())
        return it.value();
    QString absolute = QFileInfo(path).absoluteFilePath();
    // A relative start name is resolved against the current directory, which may no longer be the
    // one the program was started from. If the file names agree, the real path of the running
    // executable is taken instead.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!self.isEmpty() && QFileInfo(path).fileName() == QFileInfo(self).fileName())
        absolute = self;
    resolved.insert(path, absolute);
    return absolute;
}

// The module (executable or shared library) that holds the application logic: the one this file
// is compiled into.
QString appModulePath()
{
    static const QString path = [] {
        Dl_info info{};
        // Asks dladdr about this very function to learn its module. On failure the path is empty,
        // and no frame is then marked as belonging to the application's module.
        if (dladdr(reinterpret_cast<void*>(&appModulePath), &info) && info.dli_fname)
            return absoluteModulePath(info.dli_fname);
        return QString();
    }();
    return path;
}

// Names each address by the best source that knows it: libbacktrace for the application's module,
// then the dladdr symbol, then the ELF tables. Inlining can make one address yield several frames.
// An address nobody knows still gives a frame, so the depth of the stack stays visible.
QList<StackFrame> resolveAddresses(const std::vector<void*>& addresses)
{
    QList<StackFrame> frames;
    const QString appModule = appModulePath();
    for (void* address : addresses) {
        Dl_info info{};
        const bool found = dladdr(address, &info) != 0;
        const QString module = found && info.dli_fname ? absoluteModulePath(info.dli_fname) : QString();
        // Both paths are empty when dladdr fails, and two empty strings compare equal, hence the
        // explicit test.
        const bool inAppModule = !module.isEmpty() && module == appModule;
#if defined(VELMORA_HAVE_LIBBACKTRACE)
        if (inAppModule) {
            PcInfo pc;
            // A return address points behind the call; look up the call itself.
            const auto at = reinterpret_cast<uintptr_t>(address) - 1;
            backtrace_pcinfo(libbacktraceState(), at, &onPcInfo, &onPcInfoError, &pc);
            if (!pc.frames.isEmpty()) {
                for (StackFrame& f : pc.frames) {
                    if (f.file.isEmpty())
                        f.file = module;
                    f.inApp = !isSystemSource(f.file);
                    frames.append(f);
                }
                continue;
            }
        }
#endif
        StackFrame f;
        if (found && info.dli_sname) {
            f.function = demangle(info.dli_sname);
        } else if (found && !module.isEmpty()) {
            // A return address points behind the call; look up the call itself.
            const void* call = static_cast<const char*>(address) - 1;
            f.function = demangle(functionNameAt(module, info.dli_fbase, call).constData());
        }
        // Without debug information the module path stands in for the source file, and the line
        // stays 0.
        f.file = module;
        f.inApp = inAppModule;
        frames.append(f);
    }
    return frames;
}
#endif

// "#N function at file:line[:column]" or "#N function (file:line[:column])".
QList<StackFrame> parseFrames(const QString& text)
{
    static const QRegularExpression atForm(
        QStringLiteral(R"(^\s*#\d+\s+(.*?)\s+at\s+(.+?)(?::(\d+))?(?::(\d+))?\s*$)"));
    static const QRegularExpression parenForm(
        QStringLiteral(R"(^\s*#\d+\s+(.*?)\s+\((.+?)(?::(\d+))?(?::(\d+))?\)\s*$)"));
    QList<StackFrame> frames;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        QRegularExpressionMatch m = atForm.match(line);
        if (!m.hasMatch())
            m = parenForm.match(line);
        // Lines in neither form yield no frame, but fromText still keeps them in the trace's text.
        if (!m.hasMatch())
            continue;
        StackFrame f;
        f.function = m.captured(1).trimmed();
        // Reverses the placeholder that frameLine prints for an unnamed function.
        if (f.function == QStringLiteral("<unknown>"))
            f.function.clear();
        f.file = m.captured(2).trimmed();
        // A group that didn't take part is empty and converts to 0, the value for unknown.
        f.line = m.captured(3).toInt();
        f.column = m.captured(4).toInt();
        f.inApp = !f.file.isEmpty() && !isSystemSource(f.file);
        frames.append(f);
    }
    return frames;
}

QString frameLine(int index, const StackFrame& f)
{
    // Function and file are filled in by one two-argument call, so a "%3" inside a function name
    // is not mistaken for a placeholder.
    QString line = QStringLiteral("#%1 %2 at %3")
                       .arg(index)
                       .arg(f.function.isEmpty() ? QStringLiteral("<unknown>") : f.function,
                            f.file.isEmpty() ? QStringLiteral("<unknown>") : f.file);
    // The column is printed only behind a line number; alone it would read as the line.
    if (f.line > 0) {
        line += QStringLiteral(":%1").arg(f.line);
        if (f.column > 0)
            line += QStringLiteral(":%1").arg(f.column);
    }
    return line;
}

// --- skip rules ------------------------------------------------------------------------------

bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    for (const char* n : needles) {
        if (text.contains(QLatin1String(n)))
            return true;
    }
    return false;
}

// Class names of the toolkit's image readers and the message it gives when an image frame's pixels
// cannot be read (matched case-sensitively, as they appear).
bool isImageLoadError(const QString& text, const QString& lower)
{
    if (containsAny(text, {"QImageReader", "QImageIOHandler", "QMovie", "Unable to read image data"}))
        return true;
    return lower.contains(QLatin1String("failed to load"))
        && containsAny(lower, {".jpg", ".jpeg", ".png", ".webp", ".gif"});
}

// The wordings differ by platform resolver. As in the other rules that take `lower`, the needles
// must be written in lower case or they can never match.
bool isFailedHostLookup(const QString& lower)
{
    return containsAny(lower, {"failed host lookup", "no address associated with hostname",
                               "nodename nor servname provided"});
}

bool isDisposedPlayer(const QString& lower)
{
    return containsAny(lower, {"[player] has been disposed", "player has been disposed"});
}

bool isExpectedPlayerNetworkError(const QString& lower)
{
    if (containsAny(lower, {"hls proxy segment failed", "mediakithlsproxy::segment"}))
        return true;
    return lower.contains(QLatin1String("connection closed while receiving data"))
        && lower.contains(QLatin1String(":hls:seg-"));
}

bool isExpectedNetworkError(const QString& lower)
{
    if (containsAny(lower, {"socketexception", "handshakeexception", "connection closed", "connection reset by peer",
                            "software caused connection abort", "broken pipe", "network is unreachable",
                            "connection timed out"}))
        return true;
    // Failed writes count as network trouble only when the text doesn't name a file system
    // exception, so that disk errors are still reported.
    if (!lower.contains(QLatin1String("filesystemexception"))
        && containsAny(lower, {"bad file descriptor", "write failed"}))
        return true;
    // A refusal matches here only together with the loopback address; a refusal by another host is
    // not covered by this rule.
    if (lower.contains(QLatin1String("connection refused")) && lower.contains(QLatin1String("127.0.0.1")))
        return true;
    // The Cyrillic needle is the Russian Windows message for an expired semaphore timeout. It
    // needs a UTF-16 literal because Latin-1 has no Cyrillic letters.
    if (lower.contains(QStringLiteral("превышен таймаут семафора")) || lower.contains(QLatin1String("client is already closed")))
        return true;
    if (lower.contains(QLatin1String("exoplaybackexception")) && lower.contains(QLatin1String("source error")))
        return true;
    // A timeout alone is not enough: without one of the two further phrases it is reported.
    return lower.contains(QLatin1String("timeoutexception"))
        && containsAny(lower, {"hls segment", "future not completed"});
}

// --- the reporter ----------------------------------------------------------------------------

// The one implementation of the reporter: sends reports as "$exception" events through the
// analytics client.
class PostHogCrashReporter {
public:
    void recordError(const ReportedError& error, std::optional<StackTrace> stack, const QString& reason);
    void recordFlutterError(const ToolkitErrorReport& report);
    void log(const QString& message);

    // Oldest first; log appends at the end and trims at the front.
    QStringList breadcrumbs;
    bool collectionEnabled = true;
    QString userIdentifier;

    void sendException(const ReportedError& error, const StackTrace& stack, const QString& reason,
                       const QString& library);
    static QString skippedMessage(const ReportedError& error, const QString& reason);

private:
    bool reportsCanLeave() const;
};

PostHogCrashReporter& reporter();

PostHogCrashReporter& reporter()
{
    // Built on the first call. Queued continuations fetch the reporter through this function
    // instead of holding a pointer to it.
    static PostHogCrashReporter instance;
    return instance;
}

QString PostHogCrashReporter::skippedMessage(const ReportedError& error, const QString& reason)
{
    QString message = QStringLiteral("skipped_non_fatal");
    if (!reason.isEmpty())
        message += QStringLiteral(" reason=") + reason;
    // URLs are shortened before the cut, so the limit applies to the text that remains. log cleans
    // the whole message again, which also covers the reason.
    message += QStringLiteral(" error=") + cut(flattenLines(withoutUrlSecrets(error.text)), kMaxSkippedErrorLength);
    return message;
}

// Resolving a captured stack reads the debug information of the modules: it happens only for a
// report that is being built, on a worker thread; `then` runs back on the UI thread.
void resolveThen(const StackTrace& trace, std::function<void()> then)
{
    // Without an application object there is no thread to return to, and the report is dropped.
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    // The lambda's copy shares its data with the caller's trace. frames() is called only to fill
    // that data, so its result is discarded.
    QFuture<void> resolved = QtConcurrent::run([trace] { (void)trace.frames(); });
    resolved.then(app, std::move(then));
}

// True when a report could be sent at all: collection on and an analytics client in this build.
bool PostHogCrashReporter::reportsCanLeave() const
{
    return collectionEnabled && PostHogClient::isAvailable();
}

// Takes one of three routes. A resolved stack is checked and sent at once. An unresolved one is
// checked without its frames, resolved on a worker and passed in here again. With no stack, the
// current one is captured once the rules have passed.
void PostHogCrashReporter::recordError(const ReportedError& error, std::optional<StackTrace> stack,
                                       const QString& reason)
{
    // The stack is withheld from this first check because shouldSkip would turn it into text and
    // so resolve it on the calling thread.
    if (stack && !stack->isResolved()) {
        // The skip rules that need no stack first; the rest once the stack is resolved.
        if (CrashReporter::shouldSkip(error, std::nullopt, nullptr, reason)) {
            log(skippedMessage(error, reason));
            return;
        }
        if (!reportsCanLeave())
            return;
        const StackTrace trace = *stack;
        // The trace counts as resolved on the second entry, so this branch isn't taken again. The
        // rules then run once more, now with the frames' text.
        resolveThen(trace, [error, trace, reason] { reporter().recordError(error, trace, reason); });
        return;
    }
    if (CrashReporter::shouldSkip(error, stack, nullptr, reason)) {
        log(skippedMessage(error, reason));
        return;
    }
    if (!collectionEnabled)
        return;
    if (stack) {
        sendException(error, *stack, reason, QString());
        return;
    }
    if (!reportsCanLeave())
        return;
    // Must be captured here, since a worker would only see its own stack. Unless calls are
    // inlined, the 2 leaves out this method and the CrashReporter::recordError that called it.
    const StackTrace current = StackTrace::current(2);
    // Goes directly to sendException: the rules have already run on the error, and the stack
    // captured here is not matched against them.
    resolveThen(current, [error, current, reason] { reporter().sendException(error, current, reason, QString()); });
}

void PostHogCrashReporter::recordFlutterError(const ToolkitErrorReport& report)
{
    if (report.stack && !report.stack->isResolved()) {
        // shouldSkip prefers the stack inside the report to its stack argument, so the first check
        // needs a copy of the report with the stack removed.
        ToolkitErrorReport withoutStack = report;
        withoutStack.stack.reset();
        if (CrashReporter::shouldSkip(report.error, std::nullopt, &withoutStack, QString())) {
            log(skippedMessage(report.error, QString()));
            return;
        }
        if (!reportsCanLeave())
            return;
        resolveThen(*report.stack, [report] { reporter().recordFlutterError(report); });
        return;
    }
    if (CrashReporter::shouldSkip(report.error, report.stack, &report, QString())) {
        log(skippedMessage(report.error, QString()));
        return;
    }
    if (!collectionEnabled)
        return;
    if (report.stack) {
        sendException(report.error, *report.stack, QString(), report.library);
        return;
    }
    if (!reportsCanLeave())
        return;
    const StackTrace current = StackTrace::current(2);
    resolveThen(current, [report, current] {
        reporter().sendException(report.error, current, QString(), report.library);
    });
}

void PostHogCrashReporter::log(const QString& message)
{
    const QString stamp = Iso8601::toIsoString(Clock::instance().now().toUTC());
    breadcrumbs.append(stamp + QLatin1Char(' ') + withoutUrlSecrets(message));
    // With 20 entries present, a new one makes 21 and the oldest is removed.
    while (breadcrumbs.size() > kMaxBreadcrumbs)
        breadcrumbs.removeFirst();
}

// Builds the event from a stack that its callers have already resolved, so no symbol lookup
// happens here.
void PostHogCrashReporter::sendException(const ReportedError& error, const StackTrace& stack, const QString& reason,
                                         const QString& library)
{
    using json = nlohmann::ordered_json;
    // Created as an explicit array so that a trace without frames is sent as [] and not as null.
    json frames = json::array();
    const QList<StackFrame>& all = stack.frames();
    // Frames run from the innermost outwards, so a longer stack loses its outermost callers.
    for (int i = 0; i < all.size() && i < kMaxFrames; ++i) {
        const StackFrame& f = all.at(i);
        json frame = json::object();
        frame["platform"] = "custom";
        frame["lang"] = kFrameLang;
        frame["function"] = (f.function.isEmpty() ? QStringLiteral("<unknown>") : f.function).toStdString();
        frame["filename"] = f.file.toStdString();
        if (f.line > 0)
            frame["lineno"] = f.line;
        if (f.column > 0)
            frame["colno"] = f.column;
        frame["in_app"] = f.inApp;
        frames.push_back(std::move(frame));
    }

    json exception = json::object();
    exception["type"] = error.type.toStdString();
    exception["value"] = cut(flattenLines(withoutUrlSecrets(error.text)), kMaxValueLength).toStdString();
    json mechanism = json::object();
    mechanism["handled"] = true;
    mechanism["synthetic"] = false;
    exception["mechanism"] = std::move(mechanism);
    json trace = json::object();
    trace["type"] = "raw";
    trace["frames"] = std::move(frames);
    exception["stacktrace"] = std::move(trace);

    json properties = json::object();
    properties["$exception_list"] = json::array({std::move(exception)});
    if (!reason.isEmpty())
        properties["reason"] = reason.toStdString();
    if (!library.isEmpty())
        properties["library"] = library.toStdString();
    // Read when the event is built, so crumbs logged while the stack was being resolved are
    // included. They are not cleared afterwards and can accompany several reports.
    if (!breadcrumbs.isEmpty()) {
        json crumbs = json::array();
        for (const QString& b : breadcrumbs)
            crumbs.push_back(b.toStdString());
        properties["breadcrumbs"] = std::move(crumbs);
    }
    PostHogClient::capture(QStringLiteral("$exception"), properties);
}

} // namespace crash_reporter_detail

// --- StackTrace ------------------------------------------------------------------------------

struct StackTrace::Data {
    std::vector<void*> addresses;
    // Turns from false to true once, after `frames` has been filled, and never back.
    bool resolved = false;
    QList<StackFrame> frames;
    QString text; // the text a trace was made from (kept verbatim)
};

StackTrace::StackTrace() : d_(std::make_shared<Data>())
{
    // Default for empty traces and those made from frames or text: they have no addresses to look
    // up. Only current() resets it.
    d_->resolved = true;
}

StackTrace StackTrace::current(int skipFrames)
{
    StackTrace trace;
#ifdef VELMORA_CRASH_HAVE_EXECINFO
    std::array<void*, crash_reporter_detail::kMaxCapturedAddresses> buffer{};
    const int count = ::backtrace(buffer.data(), static_cast<int>(buffer.size()));
    // With 10 captured addresses and skipFrames 2, skip is 3 and entries 3 to 9 are kept. Negative
    // values count as 0.
    const int skip = 1 + (skipFrames > 0 ? skipFrames : 0); // this function itself
    for (int i = skip; i < count; ++i)
        trace.d_->addresses.push_back(buffer[static_cast<size_t>(i)]);
    // If everything was skipped there is nothing to look up, and the trace remains resolved.
    trace.d_->resolved = trace.d_->addresses.empty();
#else
    Q_UNUSED(skipFrames);
#endif
    return trace;
}

StackTrace StackTrace::fromFrames(QList<StackFrame> frames)
{
    StackTrace trace;
    trace.d_->frames = std::move(frames);
    return trace;
}

StackTrace StackTrace::fromText(const QString& text)
{
    StackTrace trace;
    trace.d_->text = text;
    trace.d_->frames = crash_reporter_detail::parseFrames(text);
    return trace;
}

bool StackTrace::isEmpty() const
{
    // Looks at the addresses too, so a captured stack counts as filled without being resolved for
    // the answer.
    return d_->addresses.empty() && d_->frames.isEmpty() && d_->text.isEmpty();
}

const QList<StackFrame>& StackTrace::frames() const
{
    // Resolution runs on a worker thread for reports; the module caches it fills are shared.
    static std::mutex resolving;
    // One lock serves all traces because the module caches are shared between them. A second
    // caller waits and then finds the frames ready. The mutex is not recursive, so nothing called
    // from resolveAddresses may call frames() again.
    const std::lock_guard<std::mutex> lock(resolving);
    if (!d_->resolved) {
#ifdef VELMORA_CRASH_HAVE_EXECINFO
        d_->frames = crash_reporter_detail::resolveAddresses(d_->addresses);
#endif
        // Set only after the lookup has returned; if that throws, the next call tries again.
        d_->resolved = true;
    }
    return d_->frames;
}

bool StackTrace::isResolved() const
{
    return d_->resolved;
}

QString StackTrace::toString() const
{
    // Text given to fromText is returned verbatim, including lines that parsed to no frame. A
    // captured stack is resolved by the call below, which can be slow.
    if (!d_->text.isEmpty())
        return d_->text;
    QStringList lines;
    const QList<StackFrame>& all = frames();
    for (int i = 0; i < all.size(); ++i)
        lines.append(crash_reporter_detail::frameLine(i, all.at(i)));
    return lines.join(QLatin1Char('\n'));
}

// --- ReportedError ---------------------------------------------------------------------------

ReportedError::ReportedError(QString type_, QString text_) : type(std::move(type_)), text(std::move(text_)) {}

ReportedError ReportedError::fromException(const std::exception& error)
{
    // typeid on the reference yields the dynamic type: a std::runtime_error passed as
    // std::exception is reported as "std::runtime_error".
    const QString type = crash_reporter_detail::demangle(typeid(error).name());
    return ReportedError(type, QString::fromUtf8(error.what()));
}

ReportedError ReportedError::fromExceptionPtr(std::exception_ptr error)
{
    if (!error)
        return ReportedError(QStringLiteral("UnknownError"), QStringLiteral("unknown error"));
    try {
        // An exception_ptr can't be inspected directly, so it is rethrown and sorted by the
        // handlers below.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return fromException(e);
    } catch (...) {
#ifdef VELMORA_CRASH_HAVE_EXECINFO
        // Covers thrown values that don't derive from std::exception: after `throw 42` the type is
        // "int" and the text "exception of type int".
        if (const std::type_info* t = abi::__cxa_current_exception_type()) {
            const QString type = crash_reporter_detail::demangle(t->name());
            return ReportedError(type, QStringLiteral("exception of type ") + type);
        }
#endif
    }
    return ReportedError(QStringLiteral("UnknownError"), QStringLiteral("unknown error"));
}

// --- CrashReporter ---------------------------------------------------------------------------

QCoro::Task<void> CrashReporter::initialize()
{
    // The client has to be ready first, and the environment property is set before the capture so
    // that "app_opened" already carries it.
    co_await PostHogClient::ensureInitialized();
    PostHogClient::setGlobalProperty(QStringLiteral("environment"), QJsonValue(QStringLiteral("production")));
    PostHogClient::capture(QStringLiteral("app_opened"));
}

void CrashReporter::recordError(const ReportedError& error, std::optional<StackTrace> stack, const QString& reason)
{
    // Errors are often reported from catch blocks, where a second exception would disturb the
    // caller's own handling, so everything is swallowed here.
    try {
        crash_reporter_detail::reporter().recordError(error, std::move(stack), reason);
    } catch (...) {
        // Reporting never fails its caller.
    }
}

void CrashReporter::recordError(const std::exception& error, std::optional<StackTrace> stack, const QString& reason)
{
    recordError(ReportedError::fromException(error), std::move(stack), reason);
}

void CrashReporter::recordFlutterError(const ToolkitErrorReport& report)
{
    try {
        crash_reporter_detail::reporter().recordFlutterError(report);
    } catch (...) {
    }
}

void CrashReporter::log(const QString& message)
{
    crash_reporter_detail::reporter().log(message);
}

void CrashReporter::setCustomKey(const QString& key, const QJsonValue& value)
{
    PostHogClient::setGlobalProperty(key, value);
}

void CrashReporter::setCollectionEnabled(bool enabled)
{
    crash_reporter_detail::reporter().collectionEnabled = enabled;
}

void CrashReporter::setUserIdentifier(const QString& identifier)
{
    crash_reporter_detail::reporter().userIdentifier = identifier;
}

QStringList CrashReporter::breadcrumbs()
{
    return crash_reporter_detail::reporter().breadcrumbs;
}

bool CrashReporter::isCollectionEnabled()
{
    return crash_reporter_detail::reporter().collectionEnabled;
}

QString CrashReporter::userIdentifier()
{
    return crash_reporter_detail::reporter().userIdentifier;
}

bool CrashReporter::shouldSkip(const ReportedError& error, const std::optional<StackTrace>& stack,
                               const ToolkitErrorReport* report, const QString& reason)
{
    using namespace crash_reporter_detail;
    // These reasons override every rule below: "Connection reset by peer" is still reported when
    // it comes with "Downloads::folderScan".
    if (reason == QLatin1String("Downloads::folderScan") || reason == QLatin1String("MediaKit::recoverExhausted")
        || reason == QLatin1String("MediaKitHlsProxy::manifest"))
        return false;
    if (report) {
        // Errors from the image service are skipped whatever their text says, whereas rendering
        // errors are skipped only for overflows.
        if (report->library == QLatin1String("image resource service"))
            return true;
        if (report->library == QLatin1String("rendering library")
            && report->error.text.toLower().contains(QLatin1String("overflowed")))
            return true;
    }
    // A report's own text replaces the separate error argument. The line break keeps a needle from
    // matching across the end of the text and the start of the trace. The reason is not part of
    // the searched text.
    QString examined = report ? report->error.text : error.text;
    examined += QLatin1Char('\n');
    const std::optional<StackTrace>& trace = report && report->stack ? report->stack : stack;
    // toString resolves a captured stack, so callers on the UI thread pass only resolved ones or
    // none.
    if (trace)
        examined += trace->toString();
    // Both forms are needed, as toolkit class names are matched in their own case. Frames count as
    // well: a stack line naming QMovie is enough to skip the error as an image failure.
    const QString lower = examined.toLower();
    return isImageLoadError(examined, lower) || isFailedHostLookup(lower) || isDisposedPlayer(lower)
        || isExpectedPlayerNetworkError(lower) || isExpectedNetworkError(lower);
}

// Resets the reporter's own state only. Custom keys stay set in the analytics client, and reports
// still being resolved are not cancelled.
void CrashReporter::resetForTests()
{
    auto& r = crash_reporter_detail::reporter();
    r.breadcrumbs.clear();
    r.collectionEnabled = true;
    r.userIdentifier.clear();
}
