// Odd comment texts through the whole markup path (tokenise → classify → spans → tap targets →
// fold), and through the display widget: a table of malformed tokens, the comment corpus of the
// fuzz target (tests/fuzz/corpus/fuzz_comment_markup/) and a seeded mutation loop over it. Every
// text keeps its tokens concatenating back to it, never crashes, never turns white space into a
// link, never leads a tap to a route out of form or an address that is not http(s).
// The fuzz target tests/fuzz/targets/fuzz_comment_markup.cpp runs the same check for longer.
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include "anime_description_page/widgets/comments/comment_text.h"
#include "markup_hosts.h"
#include "support/test_env.h"
#include "utils/build_settings.h"
#include "utils/my_theme.h"

// Drives arbitrary text through checkMarkupPath, which reports a broken property as a message and
// success as an empty string. The start-up step installs the hosts, builds the font and loads the
// corpus, and the tests need all three before they run. Fixed malformed texts and the raw corpus
// go through the check as they are; the mutation loop takes corpus texts, damages them with a
// seeded generator and checks the outcome. Some of the mutated texts also go into a live
// CommentText, which ties the display to the tokeniser.
class TestCommentMarkupFuzz : public QObject {
    Q_OBJECT

    QFont font_;
    // Filled once in initTestCase and only read afterwards; the mutation loop copies a text out
    // before changing it.
    QStringList corpus_;

    // Returns an empty string when the text passes. On failure the escaped text is appended, so
    // that control characters and lone surrogates stay readable in the test log.
    QString check(const QString& text)
    {
        const QString failure = markuptest::checkMarkupPath(text, markuptest::hosts(), font_, 300);
        return failure.isEmpty() ? failure : failure + QStringLiteral(" | text: ") + markuptest::escaped(text);
    }

private slots:
    // A failed QVERIFY in here makes Qt Test skip the test functions, so none of them runs with a
    // half-loaded corpus.
    void initTestCase()
    {
        // The hosts have to be in the build settings before the first check, because markup is
        // classified against them.
        markuptest::installHosts(BuildSettings::instance());
        font_ = MyTheme::current().bodyTextStyle.withSize(16).withWeight(400).font();
        const QDir dir(testsupport::sourceDir() + QStringLiteral("/tests/fuzz/corpus/fuzz_comment_markup"));
        // Sorting by name fixes the order of corpus_. The mutation loop picks texts by index, so a
        // different order would give different texts for the same seed.
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Bytes that are not valid UTF-8 turn into replacement characters here, so lone
            // surrogates have to be built from code units elsewhere in the tests.
            corpus_ << QString::fromUtf8(file.readAll());
        }
        // An empty corpus would let the corpus test pass without checking anything and would leave
        // the mutation loop no text to index.
        QVERIFY2(corpus_.size() >= 10, "the comment corpus is missing");
    }

    void malformedTokensStayPlainOrWellFormed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("bare scheme") << "https://";
        QTest::newRow("scheme and host only") << "https://app.velmora.tv";
        QTest::newRow("lone @") << "@";
        QTest::newRow("lone #") << "#";
        QTest::newRow("30-digit id") << "app.velmora.tv/anime/123456789012345678901234567890";
        // This is 2^63, one more than a signed 64-bit integer holds; the next row is 2^63 - 1, the
        // last value that fits.
        QTest::newRow("id past 64 bits") << "app.velmora.tv/anime/9223372036854775808";
        QTest::newRow("largest id") << "app.velmora.tv/anime/9223372036854775807";
        QTest::newRow("percent-encoded slash") << "app.velmora.tv/anime%2F5";
        QTest::newRow("encoded id") << "app.velmora.tv/anime/%35";
        QTest::newRow("bad percent") << "app.velmora.tv/anime/%zz";
        QTest::newRow("port out of range") << "https://app.velmora.tv:99999/anime/5";
        QTest::newRow("empty port") << "https://app.velmora.tv:/anime/5";
        QTest::newRow("ipv6 host") << "https://[::1]/anime/5";
        QTest::newRow("broken ipv6") << "https://[::1/anime/5";
        QTest::newRow("idn host") << "https://аниме.velmora.tv/anime/5";
        QTest::newRow("punycode lookalike") << "https://xn--velmora-9za.tv/anime/5";
        QTest::newRow("backslashes") << "https:\\\\app.velmora.tv\\anime\\5";
        QTest::newRow("double scheme") << "https://https://app.velmora.tv/anime/5";
        // Joined from QStrings because a plain C string literal would end at the NUL and lose the
        // path after it.
        QTest::newRow("nul in host") << (QStringLiteral("app.velmora") + QChar(0) + QStringLiteral(".tv/anime/5"));
        QTest::newRow("lone high surrogate") << (QStringLiteral("app.velmora.tv/anime/5") + QChar(0xD800));
        QTest::newRow("lone low surrogate at start") << (QString(QChar(0xDC00)) + QStringLiteral("@tarnteam"));
        QTest::newRow("object replacement") << QString(QChar(QChar::ObjectReplacementCharacter)).repeated(3);
        QTest::newRow("bidi override") << QString::fromUtf8("\u202Eapp.velmora.tv/anime/5");
        QTest::newRow("control characters") << QString::fromUtf8("\x01\x02\x1b[0m\x7f");
        QTest::newRow("only white space") << QString::fromUtf8(" \u00A0\u3000\n\t");
        QTest::newRow("100 kB word") << QString(100000, QLatin1Char('x'));
        // The 23 characters repeated 4000 times make 92,000 characters with 4000 separate links,
        // where the row above is one single token.
        QTest::newRow("100 kB of links") << QStringLiteral("app.velmora.tv/anime/1 ").repeated(4000);
    }
    void malformedTokensStayPlainOrWellFormed()
    {
        QFETCH(QString, text);
        const QString failure = check(text);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void corpusTextsHoldEveryProperty()
    {
        for (const QString& text : corpus_) {
            const QString failure = check(text);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
    }

    void mutatedTextsHoldEveryProperty()
    {
        // Pieces the mutations splice in: separators, host names, path parts, odd code units.
        const QStringList pieces = {
            QStringLiteral(" "), QStringLiteral("\n"), QString::fromUtf8("\u00A0"), QString::fromUtf8("\u3000"),
            QString::fromUtf8("\u2028"), QStringLiteral("/"), QStringLiteral("@"), QStringLiteral("."),
            QStringLiteral(":"), QStringLiteral("#"), QStringLiteral("?"), QStringLiteral("%"),
            QStringLiteral("https://"), QStringLiteral("http://"), QStringLiteral("velmora.tv"),
            QStringLiteral("app."), QStringLiteral("quillory.io"), QStringLiteral("tarn.dev"),
            QStringLiteral("t.me/"), QStringLiteral("tarnteam"), QStringLiteral("anime/"), QStringLiteral("profile/"),
            QStringLiteral("top/"), QStringLiteral("0"), QStringLiteral("-"), QStringLiteral("123"),
            QString(QChar(0xD800)), QString(QChar(0xDFFF)), QString(QChar(0)), QString(QChar(0xFFFC)),
            QString::fromUtf8("\u202E"), QString::fromUtf8("😀"),
        };
        // A constant seed makes a failing round repeatable: the message gives the round number,
        // and the same corpus and pieces lead to the same text again.
        QRandomGenerator random(20261216);
        CommentText widget;
        widget.resize(320, 200);
        for (int round = 0; round < 3000; ++round) {
            QString text = corpus_[random.bounded(int(corpus_.size()))];
            // Gives 1 to 4 mutations, each applied to the result of the one before.
            const int mutations = 1 + random.bounded(4);
            for (int m = 0; m < mutations; ++m) {
                // The upper bound is exclusive, so adding 1 lets the position equal the length,
                // which makes an insertion append.
                const int at = text.isEmpty() ? 0 : random.bounded(int(text.size()) + 1);
                switch (random.bounded(4)) {
                case 0: text.insert(at, pieces[random.bounded(int(pieces.size()))]); break;
                // Removes 0 to 7 code units; QString::remove cuts the count at the end of the
                // text. It may split a surrogate pair.
                case 1: text.remove(at, random.bounded(8)); break;
                // Copies up to 39 code units from a random place in the same text. mid() returns
                // its own string, so the insertion does not read from the text it is changing.
                case 2: text.insert(at, text.mid(random.bounded(int(text.size()) + 1), random.bounded(40))); break;
                // Overwrites one code unit with a value from 0 to 0xFFFF. The position can equal
                // the length, so it is clamped to the last index: for length 5, position 5 becomes
                // 4.
                default: if (!text.isEmpty()) text[qMin<qsizetype>(at, text.size() - 1)] = QChar(ushort(random.bounded(0x10000))); break;
                }
            }
            const QString failure = check(text);
            QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("round %1: ").arg(round) + failure));
            // Rendering is done for rounds 0, 25, 50 up to 2975, which is 120 of the 3000.
            if (round % 25 == 0) {
                // The display takes the same text without losing any of it.
                widget.setText(text);
                // The widget has to keep one span for each token, even where a token is odd or
                // folded out of sight.
                QCOMPARE(widget.spans().size(), CommentMarkup::tokenize(text).size());
                QVERIFY(widget.visibleLineCount() >= 0);
                QVERIFY(!widget.grab().isNull());
            }
        }
    }
};

QTEST_MAIN(TestCommentMarkupFuzz)
#include "tst_comment_markup_fuzz.moc"
