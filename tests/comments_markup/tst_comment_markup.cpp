// Comment markup without a widget: tokens over Unicode white space, which tokens become chips and
// links (exact hosts only: lookalike hosts, a host in the path, query or user name stay plain),
// where a tap leads (in-app route only for the web app's title and profile pages), and the fold
// measure at 5 and 6 lines.
#include <QFont>
#include <QTest>

#include "anime_description_page/logic/comment_markup.h"
#include "markup_hosts.h"
#include "utils/build_settings.h"
#include "utils/my_theme.h"

using Kind = CommentSpanKind;
using Target = CommentLinkTarget::Kind;

// Each table test is a pair of slots: Qt Test calls the one ending in _data to fill the rows, then
// runs its partner once per row. The only state kept between tests is font_, and the settings
// object that is shared by the whole process.
class TestCommentMarkup : public QObject {
    Q_OBJECT

    QFont font_;

private slots:
    // Qt Test runs this once before the other slots. The hosts have to be in the settings by then,
    // because the next test changes only webHost and expects the rest from here. The font is fixed
    // at size 16 and weight 400, since the wrapping rows depend on it.
    void initTestCase()
    {
        markuptest::installHosts(BuildSettings::instance());
        font_ = MyTheme::current().bodyTextStyle.withSize(16).withWeight(400).font();
    }

    void hostsComeFromTheBuildSettings()
    {
        BuildSettings& s = BuildSettings::instance();
        // A full copy, so that the shared settings can be put back after one field is changed.
        const BuildSettings saved = s;
        // Capitals and a port are given on purpose: the host that comes out must be lower case and
        // without ":8443".
        s.webHost = QStringLiteral("App.Velmora.TV:8443");
        const CommentLinkHosts hosts = CommentLinkHosts::fromBuildSettings();
        // Restored before the first comparison, because a failing QCOMPARE returns from the
        // function at once and would leave the changed host to the tests that follow.
        s = saved;
        QCOMPARE(hosts.productWebAppHost, QStringLiteral("app.velmora.tv"));
        // The web app host and the chat host are not in this list; the bare domain stands for the
        // product.
        QCOMPARE(hosts.linkHosts(), (QStringList{"velmora.tv", "quillory.io", "tarn.dev"}));
        // Each handle gives two entries, short link first and then the @ form, in the order of the
        // settings and in lower case, so TarnDev becomes "t.me/tarndev" and "@tarndev".
        QCOMPARE(hosts.chatHandles(), (QStringList{"t.me/tarnteam", "@tarnteam", "t.me/tarndev", "@tarndev",
                                                   "t.me/velmora_chat", "@velmora_chat", "t.me/tarn_news", "@tarn_news"}));
        // Without the chat host no handle is a link, and empty hosts match nothing.
        CommentLinkHosts bare;
        bare.makerChatHandles = {QStringLiteral("tarnteam")};
        QVERIFY(bare.chatHandles().isEmpty());
        // An unset host is an empty string, and this pins that it does not act as a match for
        // every address.
        QCOMPARE(CommentMarkup::classify(QStringLiteral("https://anything.com/anime/1"), bare).kind, Kind::plain);
        QCOMPARE(CommentMarkup::classify(QStringLiteral("@tarnteam"), bare).kind, Kind::plain);
    }

    // White space is kept as tokens of its own, one per run, so that joining the tokens gives the
    // text back unchanged.
    void tokensSplitAtUnicodeWhiteSpace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        // No text means no tokens at all, not one empty token.
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("ascii") << "a b  c" << QStringList{"a", " ", "b", "  ", "c"};
        QTest::newRow("leading and trailing") << " a\t" << QStringList{" ", "a", "\t"};
        QTest::newRow("no-break space") << QString::fromUtf8("a\u00A0b") << QStringList{"a", QString::fromUtf8("\u00A0"), "b"};
        QTest::newRow("ideographic space") << QString::fromUtf8("а\u3000б") << QStringList{QString::fromUtf8("а"), QString::fromUtf8("\u3000"), QString::fromUtf8("б")};
        QTest::newRow("line and paragraph separators")
            << QString::fromUtf8("a\u2028\u2029b") << QStringList{"a", QString::fromUtf8("\u2028\u2029"), "b"};
        // A run may mix different breaks: these three characters form a single token.
        QTest::newRow("line breaks") << "x\r\n\ny" << QStringList{"x", "\r\n\n", "y"};
        // A surrogate without its partner is not white space, so it neither splits the word nor
        // gets dropped or replaced.
        QTest::newRow("lone surrogate stays in its word")
            << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral(" b")) << QStringList{QStringLiteral("a") + QChar(0xD800), " ", "b"};
    }
    void tokensSplitAtUnicodeWhiteSpace()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tokens);
        QCOMPARE(CommentMarkup::tokenize(text), tokens);
        QCOMPARE(CommentMarkup::tokenize(text).join(QString()), text);
    }

    void aTitleLinkBetweenWordsGivesFiveSpans()
    {
        const QList<CommentSpan> spans =
            CommentMarkup::buildSpans(QStringLiteral("Смотри app.velmora.tv/anime/123 !"), markuptest::hosts());
        QCOMPARE(spans.size(), 5);
        QCOMPARE(spans[0].token, QStringLiteral("Смотри"));
        QCOMPARE(spans[1].token, QStringLiteral(" "));
        QCOMPARE(spans[2].kind, Kind::productChip);
        QCOMPARE(spans[2].chipText(), QStringLiteral("АНИМЕ#123"));
        // Offsets count UTF-16 units, not bytes: six Cyrillic letters and one space put the chip
        // at 7, where UTF-8 bytes would give 13.
        QCOMPARE(spans[2].start, 7);
        QCOMPARE(spans[3].token, QStringLiteral(" "));
        QCOMPARE(spans[4].token, QStringLiteral("!"));
        QCOMPARE(spans[4].kind, Kind::plain);
    }

    // Kinds pass through the table as int and are compared as int. An empty chipText means that
    // the text of the chip is not checked for that row.
    void tokensClassify_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("chipText");
        const int plain = int(Kind::plain), product = int(Kind::productChip), sibling = int(Kind::siblingChip),
                  link = int(Kind::link);
        // Product and sibling chips.
        QTest::newRow("web app title, no scheme") << "app.velmora.tv/anime/123" << product << "АНИМЕ#123";
        QTest::newRow("site profile, https") << "https://velmora.tv/profile/7" << product << "ПРОФИЛЬ#7";
        QTest::newRow("http scheme") << "http://velmora.tv/anime/9" << product << "АНИМЕ#9";
        QTest::newRow("upper-case host") << "https://VELMORA.TV/anime/9" << product << "АНИМЕ#9";
        QTest::newRow("with a query") << "velmora.tv/anime/9?ep=2" << product << "АНИМЕ#9";
        // The sign is accepted here, so the token becomes a chip, but the tap table below shows
        // that such an id never becomes an in-app route.
        QTest::newRow("negative id still an integer") << "velmora.tv/anime/-5" << product << "АНИМЕ#-5";
        // The sibling site has its own sections: top, user and manga make chips there, while anime
        // does not.
        QTest::newRow("sibling top") << "quillory.io/top/5" << sibling << "ТОП#5";
        QTest::newRow("sibling user") << "https://quillory.io/user/7" << sibling << "ПРОФИЛЬ#7";
        QTest::newRow("sibling manga") << "quillory.io/manga/12" << sibling << "МАНГА#12";
        // Product links that stay text.
        QTest::newRow("only the segment anime") << "velmora.tv/anime" << plain << "";
        QTest::newRow("id not a number") << "velmora.tv/anime/abc" << plain << "";
        // The id must be the whole segment, so "5," is not a number and the punctuation turns the
        // entire token into text.
        QTest::newRow("trailing comma") << "velmora.tv/anime/5," << plain << "";
        // Thirty digits do not fit a 64-bit integer, whose largest signed value has 19.
        QTest::newRow("30-digit id") << "velmora.tv/anime/123456789012345678901234567890" << plain << "";
        QTest::newRow("unknown section") << "velmora.tv/news/5" << plain << "";
        QTest::newRow("bare host") << "velmora.tv" << plain << "";
        QTest::newRow("sibling anime section") << "quillory.io/anime/5" << plain << "";
        // Exact hosts only.
        QTest::newRow("lookalike suffix") << "evilvelmora.tv/anime/1" << plain << "";
        QTest::newRow("lookalike prefix") << "velmora.tv.evil.com/anime/1" << plain << "";
        QTest::newRow("host in the path") << "evil.com/velmora.tv/anime/1" << plain << "";
        QTest::newRow("host in the query") << "https://evil.com/?to=velmora.tv/anime/1" << plain << "";
        QTest::newRow("host in the fragment") << "evil.com#velmora.tv/anime/1" << plain << "";
        // In a URL the part before @ is a user name, so the host here is evil.com although the
        // token begins with the product's domain.
        QTest::newRow("site@evil") << "velmora.tv@evil.com/anime/1" << plain << "";
        // Here the host is the right one, yet a user name in front of it is enough to keep the
        // token plain.
        QTest::newRow("user name before the real host") << "https://evil@velmora.tv/anime/1" << plain << "";
        QTest::newRow("other scheme") << "ftp://velmora.tv/anime/1" << plain << "";
        QTest::newRow("script scheme") << "javascript:alert(1)//velmora.tv/anime/1" << plain << "";
        QTest::newRow("bare scheme") << "https://" << plain << "";
        QTest::newRow("markup in the path") << "velmora.tv/anime/1<b>" << plain << "";
        // The maker's site and chat handles.
        QTest::newRow("maker site") << "https://tarn.dev/about" << link << "";
        QTest::newRow("maker subdomain") << "blog.tarn.dev" << link << "";
        QTest::newRow("maker lookalike") << "tarn.dev.evil.com" << plain << "";
        QTest::newRow("handle") << "@tarnteam" << link << "";
        QTest::newRow("handle in another case") << "@TARNDEV" << link << "";
        QTest::newRow("handle short link") << "t.me/Velmora_Chat" << link << "";
        // Handles match only as a whole token in one of their two forms, "@name" or "t.me/name",
        // ignoring case; a scheme or a trailing comma breaks the match.
        QTest::newRow("handle with scheme") << "https://t.me/tarnteam" << plain << "";
        QTest::newRow("handle with punctuation") << "@tarnteam," << plain << "";
        QTest::newRow("unknown handle") << "@someone" << plain << "";
        QTest::newRow("lone @") << "@" << plain << "";
    }
    void tokensClassify()
    {
        QFETCH(QString, token);
        QFETCH(int, kind);
        QFETCH(QString, chipText);
        const CommentSpan span = CommentMarkup::classify(token, markuptest::hosts());
        QCOMPARE(int(span.kind), kind);
        QCOMPARE(span.token, token);
        // Link and plain rows leave the column empty, so their chip text is not pinned down by
        // this test.
        if (!chipText.isEmpty())
            QCOMPARE(span.chipText(), chipText);
    }

    void tapsLeadToRoutesOnlyForTheWebAppPages_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");
        const int route = int(Target::route), url = int(Target::url);
        QTest::newRow("title page") << "app.velmora.tv/anime/123" << route << "/anime/123";
        QTest::newRow("profile page") << "https://app.velmora.tv/profile/7" << route << "/profile/7";
        // The route is written from the parsed number, not copied from the text, so 007 gives
        // /anime/7.
        QTest::newRow("leading zeros") << "app.velmora.tv/anime/007" << route << "/anime/7";
        QTest::newRow("site, not the web app") << "velmora.tv/anime/123" << url << "https://velmora.tv/anime/123";
        // Subdomains count as links but not as the web app, whose host has to match exactly for a
        // route.
        QTest::newRow("subdomain of the web app") << "x.app.velmora.tv/anime/1" << url << "https://x.app.velmora.tv/anime/1";
        // Ids start at 1 for routes; 0 and negative ids remain links to the web page.
        QTest::newRow("id 0") << "app.velmora.tv/anime/0" << url << "https://app.velmora.tv/anime/0";
        QTest::newRow("negative id") << "app.velmora.tv/anime/-5" << url << "https://app.velmora.tv/anime/-5";
        // A query alone is enough to refuse the route, so its content never reaches in-app
        // navigation.
        QTest::newRow("query") << "app.velmora.tv/anime/5?next=/settings" << url << "https://app.velmora.tv/anime/5?next=/settings";
        // The path goes out as typed, with the ".." segments not resolved.
        QTest::newRow("longer path") << "app.velmora.tv/anime/5/../../settings" << url
                                     << "https://app.velmora.tv/anime/5/../../settings";
        QTest::newRow("sibling chip") << "quillory.io/top/5" << url << "https://quillory.io/top/5";
        QTest::newRow("maker site") << "https://tarn.dev/about" << url << "https://tarn.dev/about";
        // Matching ignores case, but the address keeps the capitals that the user typed.
        QTest::newRow("handle") << "@TarnDev" << url << "https://t.me/TarnDev";
        QTest::newRow("handle short link") << "t.me/tarnteam" << url << "https://t.me/tarnteam";
    }
    void tapsLeadToRoutesOnlyForTheWebAppPages()
    {
        QFETCH(QString, token);
        QFETCH(int, kind);
        QFETCH(QString, value);
        const CommentSpan span = CommentMarkup::classify(token, markuptest::hosts());
        // Targets are asked for interactive spans only, the same order that checkMarkupPath keeps.
        QVERIFY(span.isInteractive());
        const CommentLinkTarget target = CommentMarkup::tapTarget(span, markuptest::hosts());
        QCOMPARE(int(target.kind), kind);
        QCOMPARE(target.value, value);
    }

    void foldCountsLinesAtTheWidth_data()
    {
        QTest::addColumn<QString>("text");
        // Qt Test checks the type of each value against its column, so the widths are written as
        // 400.0; a plain 400 would be an int and stop the run.
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("isLong");
        QTest::newRow("5 lines") << "1\n2\n3\n4\n5" << 400.0 << 5 << false;
        // The first length that counts as long: five lines still fit, six do not.
        QTest::newRow("6 lines") << "1\n2\n3\n4\n5\n6" << 400.0 << 6 << true;
        // Five breaks of four kinds give six lines; \r\n has to count once, or the result would be
        // too high.
        QTest::newRow("windows and old mac breaks") << "1\r\n2\r3\u20284\u20295\r\n6" << 400.0 << 6 << true;
        // The empty line after the last break counts too: one line with text and five blank ones.
        QTest::newRow("blank lines count") << "1\n\n\n\n\n" << 400.0 << 6 << true;
        // Forty breaks would make 41 lines, but the count is capped at 6.
        QTest::newRow("counting stops after 6") << QString(40, QLatin1Char('\n')) << 400.0 << 6 << true;
        QTest::newRow("one short line") << "привет" << 400.0 << 1 << false;
        QTest::newRow("wide window keeps words on one line") << QStringLiteral("слово ").repeated(12) << 2000.0 << 1 << false;
        // The same twelve words as in the row above, so only the width makes the difference
        // between one line and the cap.
        QTest::newRow("narrow width wraps them") << QStringLiteral("слово ").repeated(12) << 60.0 << 6 << true;
        // There is no space to wrap at, so the count reaches 6 only if lines may break inside a
        // word.
        QTest::newRow("100 kB word breaks anywhere") << QString(100000, QLatin1Char('w')) << 300.0 << 6 << true;
    }
    void foldCountsLinesAtTheWidth()
    {
        QFETCH(QString, text);
        QFETCH(qreal, width);
        QFETCH(int, lines);
        QFETCH(bool, isLong);
        QCOMPARE(CommentMarkup::countLines(text, font_, width), lines);
        QCOMPARE(CommentMarkup::isLong(text, font_, width), isLong);
    }
};

// Measuring text needs a GUI application object, which this macro creates before it runs the
// slots. The include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestCommentMarkup)
#include "tst_comment_markup.moc"
