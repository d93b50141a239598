// Comment texts as the backend hands them over, through the whole markup path (tokenise →
// classify → spans → tap targets → fold at 300 px): the tokens concatenate back to the text, white
// space never becomes a link, a tap leads only to "/anime/<id>" or "/profile/<id>" or to an
// http(s) address, the fold measure stays within its cap. The input is read as UTF-8 and, to reach
// lone surrogates, as raw UTF-16 too. tests/comments_markup/tst_comment_markup_fuzz runs the same
// check over this target's corpus in the ordinary test suite.
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QString>
#include <cstdint>

#include "../../comments_markup/markup_hosts.h"
#include "fuzz_check.h"
#include "fuzz_qt.h"

namespace fuzz_comment_markup_detail {
QFont* font = nullptr;
CommentLinkHosts* hosts = nullptr;

void check(const QString& text)
{
    const QString failure = markuptest::checkMarkupPath(text, *hosts, *font, 300);
    if (!failure.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(failure));
    FUZZ_CHECK(failure.isEmpty());
}
} // namespace fuzz_comment_markup_detail

// Fontconfig keeps its font caches until the process ends (the Qt font database never releases
// them): not a finding of the markup path.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using namespace fuzz_comment_markup_detail;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(fuzzqt::quietMessages);
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    font = new QFont(QStringLiteral("DejaVu Sans"));
    font->setPixelSize(16);
    hosts = new CommentLinkHosts(markuptest::hosts());
    // The first measure loads the font database (a scan of the system's fonts that takes seconds on
    // a busy machine): done here, before any input runs against its time limit.
    check(QStringLiteral("font database warm-up https://example.com/"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_comment_markup_detail;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    check(QString::fromUtf8(bytes));
    check(QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2));
    return 0;
}
