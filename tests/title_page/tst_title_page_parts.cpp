// The title page's rules that need no page: layout classes, the sliding mask, badges and chips,
// the viewers' drag and dot strip, the watch captions, the year boxes, the mark slider and speed
// dial rules, the dubs tab texts, which local background pictures may be read, built-in avatars,
// the friend list reader with the suggestion's friend ids, the dubs tab's list/player switch, the
// viewers' fade and the wrapping genre chips.
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include "anime_description_page/widgets/description_layout.h"
#include "anime_description_page/widgets/description_sections.h"
#include "anime_description_page/widgets/dubs_tab.h"
#include "anime_description_page/widgets/image_viewers.h"
#include "anime_description_page/widgets/kind_badge.h"
#include "anime_description_page/widgets/score_card.h"
#include "anime_description_page/widgets/status_controls.h"
#include "components/app_back_button.h"
#include "components/icons/app_icons.h"
#include "utils/clock.h"
#include "components/custom_app_focus.h"
#include "friends/models/friend.h"
#include "friends/services/friends_service.h"
#include "user_profile_page/widgets/profile_image.h"

// Qt Test runs the private slots in the order declared. A slot ending in _data fills a table, and
// the slot of the same name without that ending runs once for each row, fetching columns by the
// names given there; a column renamed on one side breaks the fetch. Tests of fades install a
// ScopedManualClock and move it by hand, so that moments in the middle of a fade can be checked
// without waiting.
class TestTitlePageParts : public QObject {
    Q_OBJECT
private slots:
    void layoutClasses_data();
    void layoutClasses();
    void slideOffset_data();
    void slideOffset();
    void badgeAndChips();
    void galleryDrag_data();
    void galleryDrag();
    void stripOffset_data();
    void stripOffset();
    void watchCaptions_data();
    void watchCaptions();
    void yearBoxes();
    void markRelease_data();
    void markRelease();
    void dialVisibility_data();
    void dialVisibility();
    void dubsTabTexts();
    void backgroundPaths();
    void builtInAvatars_data();
    void builtInAvatars();
    void friendReader_data();
    void friendReader();
    void suggestionFriendIds();
    void backButtonFocusNode();
    void galleryGestures();
    void stripFollowsThePage();
    void singlePictureViewer();
    void dubsTabSwitchFrames_data();
    void dubsTabSwitchFrames();
    void viewerFadesOverASecond();
    void genreChipsWrap();
    void turnedChevronIsSharp();
};

using LayoutKind = DescriptionLayoutGeometry::Kind;

// The rows sit on both sides of the breakpoints 767/768 and 1400/1401. The medium row at 1400
// expects the height of a picture 1000 wide, 562.5, and not 787.5; one pixel more gives the large
// class and 1401 * 9 / 16 = 788.06. At 2000 the picture counts as 1700 wide, which gives 956.25.
void TestTitlePageParts::layoutClasses_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qreal>("pictureHeight");
    // The small class divides by 12 instead of 16 and adds 6: 575.25 + 6 = 581.25.
    QTest::newRow("767") << 767.0 << int(LayoutKind::small) << 767.0 * 9 / 12 + 6;
    QTest::newRow("768") << 768.0 << int(LayoutKind::medium) << 768.0 * 9 / 16;
    QTest::newRow("1400") << 1400.0 << int(LayoutKind::medium) << 1000.0 * 9 / 16;
    QTest::newRow("1401") << 1401.0 << int(LayoutKind::large) << 1401.0 * 9 / 16;
    QTest::newRow("2000 capped") << 2000.0 << int(LayoutKind::large) << 1700.0 * 9 / 16;
}

void TestTitlePageParts::layoutClasses()
{
    QFETCH(qreal, width);
    QFETCH(int, kind);
    QFETCH(qreal, pictureHeight);
    QCOMPARE(int(DescriptionLayoutGeometry::kindFor(width)), kind);
    QCOMPARE(DescriptionLayoutGeometry::pictureHeight(width), pictureHeight);
}

// An empty result tells the caller to keep the offset it has: at scroll -30 an offset of -40 goes
// back to 0, but an offset already at 0 yields nothing. Up to twice the picture's height the
// result is minus half the scroll, so 200 gives -100; 1000 is the last scroll that counts for a
// picture of 500.
void TestTitlePageParts::slideOffset_data()
{
    QTest::addColumn<qreal>("scroll");
    QTest::addColumn<qreal>("picture");
    QTest::addColumn<qreal>("current");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<qreal>("next");
    QTest::newRow("over-scroll resets") << -30.0 << 500.0 << -40.0 << true << 0.0;
    QTest::newRow("over-scroll at rest stays") << -30.0 << 500.0 << 0.0 << false << 0.0;
    QTest::newRow("half speed") << 200.0 << 500.0 << 0.0 << true << -100.0;
    QTest::newRow("at the picture's end") << 1000.0 << 500.0 << -400.0 << true << -500.0;
    QTest::newRow("past twice the picture keeps the last") << 1001.0 << 500.0 << -400.0 << false << -400.0;
}

void TestTitlePageParts::slideOffset()
{
    QFETCH(qreal, scroll);
    QFETCH(qreal, picture);
    QFETCH(qreal, current);
    QFETCH(bool, changes);
    QFETCH(qreal, next);
    const auto got = DescriptionLayoutGeometry::slideOffset(scroll, picture, current);
    QCOMPARE(got.has_value(), changes);
    if (changes)
        QCOMPARE(*got, next);
}

void TestTitlePageParts::badgeAndChips()
{
    QCOMPARE(BadgePainter::shortName(228), QStringLiteral("TV"));
    QCOMPARE(BadgePainter::shortName(std::nullopt), QStringLiteral("---"));
    QCOMPARE(BadgePainter::fontSize(48), 12.0);
    QVERIFY(qAbs(BadgePainter::fontSize(65) - 14.125) < 1e-9);
    QCOMPARE(ScoreCard::ratingText(7), QStringLiteral("7.00"));
    QCOMPARE(ScoreCard::ratingText(8.5), QStringLiteral("8.50"));
    QCOMPARE(ScoreCard::popularity(0).text, QStringLiteral("0"));
}

// Distance or speed alone is enough to close, and their signs do not matter: -40 at speed -801
// closes just as 40 at 900 does. Opacity is 1 - |offset| / 300 * 0.8 and scale 1 - |offset| /
// 1000, so 100 gives 0.733 and 0.9.
void TestTitlePageParts::galleryDrag_data()
{
    QTest::addColumn<qreal>("offset");
    QTest::addColumn<qreal>("velocity");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<qreal>("opacity");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("100 slow springs back") << 100.0 << 50.0 << false << 1 - 100.0 / 300 * 0.8 << 0.9;
    QTest::newRow("130 closes") << 130.0 << 0.0 << true << 1 - 130.0 / 300 * 0.8 << 0.87;
    QTest::newRow("quick flick closes") << 40.0 << 900.0 << true << 1 - 40.0 / 300 * 0.8 << 0.96;
    QTest::newRow("upward flick closes") << -40.0 << -801.0 << true << 1 - 40.0 / 300 * 0.8 << 0.96;
    QTest::newRow("150: 0.6 and 85 %") << 150.0 << 0.0 << true << 0.6 << 0.85;
    // Both values have a floor: 400 would give -0.067 and 0.6, and is held at 0.2 and 0.85.
    QTest::newRow("300 and beyond: 0.2") << 400.0 << 0.0 << true << 0.2 << 0.85;
}

void TestTitlePageParts::galleryDrag()
{
    QFETCH(qreal, offset);
    QFETCH(qreal, velocity);
    QFETCH(bool, closes);
    QFETCH(qreal, opacity);
    QFETCH(qreal, scale);
    QCOMPARE(ViewerDrag::closes(offset, velocity), closes);
    QVERIFY(qAbs(ViewerDrag::opacity(offset) - opacity) < 1e-9);
    QVERIFY(qAbs(ViewerDrag::scale(offset) - scale) < 1e-9);
    // A zoomed picture ignores drags altogether.
    QVERIFY(ViewerDrag::ignored(1.02));
    QVERIFY(!ViewerDrag::ignored(1.01));
}

// The offset centres the chosen dot: its middle at index * 24 + 12, less half the strip's width,
// held between 0 and maxExtent. Index 30 gives 732 - 200 = 532; index 49 gives 988 and stops at
// 600; index 1 gives -164 and stops at 0.
void TestTitlePageParts::stripOffset_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("maxExtent");
    QTest::addColumn<qreal>("offset");
    QTest::newRow("all dots fit") << 2 << 400.0 << 0.0 << 0.0;
    QTest::newRow("middle of a long strip") << 30 << 400.0 << 600.0 << 30 * 24 - 200 + 12.0;
    QTest::newRow("clamped at the end") << 49 << 400.0 << 600.0 << 600.0;
    QTest::newRow("clamped at the start") << 1 << 400.0 << 600.0 << 0.0;
}

void TestTitlePageParts::stripOffset()
{
    QFETCH(int, index);
    QFETCH(qreal, width);
    QFETCH(qreal, maxExtent);
    QFETCH(qreal, offset);
    QCOMPARE(GalleryStrip::offset(index, width, maxExtent), offset);
}

// In these rows an announced title gets its own caption: with a date the month, in the case
// Russian needs after the preposition, and without one a plain "soon". While loading, the normal
// caption is used even though status and date are already set.
void TestTitlePageParts::watchCaptions_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QString>("caption");
    QTest::newRow("released") << "released" << "2021-07-01T00:00:00" << false << "СМОТРЕТЬ";
    QTest::newRow("anons with a date") << "anons" << "2027-03-01T00:00:00" << false << "НАЧАЛО В МАРТЕ";
    QTest::newRow("anons without a date") << "anons" << "" << false << "СКОРО";
    QTest::newRow("anons while loading") << "anons" << "2027-03-01T00:00:00" << true << "СМОТРЕТЬ";
}

void TestTitlePageParts::watchCaptions()
{
    QFETCH(QString, status);
    QFETCH(QString, date);
    QFETCH(bool, loading);
    QFETCH(QString, caption);
    Anime a;
    a.status = status;
    if (!date.isEmpty())
        a.date = QDateTime::fromString(date, Qt::ISODate);
    QCOMPARE(DescriptionTexts::playCaption(a, loading), caption);
}

void TestTitlePageParts::yearBoxes()
{
    // A new Anime has neither date nor status, so the boxes fall back to placeholders. The small
    // label names the season once there is a date, while the year value is a separate decision:
    // for 1 January 1999 the label is winter, yet both year values stay placeholders.
    Anime a;
    QCOMPARE(DescriptionTexts::smallYearLabel(a), QStringLiteral("Год"));
    QCOMPARE(DescriptionTexts::smallYearValue(a), QStringLiteral("--"));
    QCOMPARE(DescriptionTexts::largeYearValue(a), QStringLiteral("??"));
    QCOMPARE(DescriptionTexts::statusValue(a), QStringLiteral("--"));
    a.date = QDateTime(QDate(1999, 1, 1), QTime(0, 0));
    QCOMPARE(DescriptionTexts::smallYearLabel(a), QStringLiteral("Зима"));
    QCOMPARE(DescriptionTexts::smallYearValue(a), QStringLiteral("--"));
    QCOMPARE(DescriptionTexts::largeYearValue(a), QStringLiteral("??"));
    a.date = QDateTime(QDate(2021, 8, 3), QTime(0, 0));
    a.status = QStringLiteral("ongoing");
    QCOMPARE(DescriptionTexts::smallYearLabel(a), QStringLiteral("Лето"));
    QCOMPARE(DescriptionTexts::smallYearValue(a), QStringLiteral("2021"));
    QCOMPARE(DescriptionTexts::quarterOf(8), 3);
    QCOMPARE(DescriptionTexts::statusValue(a), QStringLiteral("ONGOING"));
    // 4 lines stay whole, 5 collapse on small windows only, until shown.
    QVERIFY(!DescriptionTexts::collapsesDescription(4, false, true));
    // The arguments are the line count, whether the full text has already been shown, and whether
    // the window is small. Having been shown, or a window that is not small, is enough to keep a
    // long text whole.
    QVERIFY(DescriptionTexts::collapsesDescription(5, false, true));
    QVERIFY(!DescriptionTexts::collapsesDescription(5, true, true));
    QVERIFY(!DescriptionTexts::collapsesDescription(9, false, false));
}

// Releasing on 0 means clearing, which does something only if a mark above 0 was stored: 7 leads
// to removeStatus, while a stored 0 and no mark at all both lead to nothing.
void TestTitlePageParts::markRelease_data()
{
    QTest::addColumn<int>("mark");
    QTest::addColumn<int>("userRating"); // -1: none
    QTest::addColumn<int>("result");
    using R = StatusControls::MarkRelease;
    QTest::newRow("8 sets completed") << 8 << 0 << int(R::setCompleted);
    QTest::newRow("0 on mark 7 removes") << 0 << 7 << int(R::removeStatus);
    QTest::newRow("0 without mark: nothing") << 0 << 0 << int(R::nothing);
    QTest::newRow("0 with no mark at all: nothing") << 0 << -1 << int(R::nothing);
}

void TestTitlePageParts::markRelease()
{
    QFETCH(int, mark);
    QFETCH(int, userRating);
    QFETCH(int, result);
    std::optional<qint64> rating;
    // The column is a plain int and cannot be empty, so -1 leaves the optional unset; 0 is passed
    // on as a real value.
    if (userRating >= 0)
        rating = userRating;
    QCOMPARE(int(StatusControls::onMarkReleased(mark, rating)), result);
}

// Tabs are 0 player, 1 description and 2 comments. On a small window the dial shows on the
// description only; 1280 falls in the medium class, where the player tab keeps it, and 1500 in the
// large class, where even the description has none.
void TestTitlePageParts::dialVisibility_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("visible");
    QTest::newRow("small description") << 400.0 << 1 << true;
    QTest::newRow("small player") << 400.0 << 0 << false;
    QTest::newRow("small comments") << 400.0 << 2 << false;
    QTest::newRow("medium player") << 1280.0 << 0 << true;
    QTest::newRow("large") << 1500.0 << 1 << false;
}

void TestTitlePageParts::dialVisibility()
{
    QFETCH(qreal, width);
    QFETCH(int, tab);
    QFETCH(bool, visible);
    QCOMPARE(StatusControls::dialVisible(width, tab), visible);
}

// Either the flag or a trailer in the list turns the heading from dubs to trailers, and each is
// tried without the other. The header is 70 high, or 148 while a countdown card adds its 78.
void TestTitlePageParts::dubsTabTexts()
{
    Anime a;
    QCOMPARE(DubsTabTexts::title(a, false), QStringLiteral("Озвучки"));
    QCOMPARE(DubsTabTexts::title(a, true), QStringLiteral("Трейлеры"));
    AnimeTrailer t;
    t.url = QStringLiteral("https://example.org/t");
    a.trailers << t;
    QCOMPARE(DubsTabTexts::title(a, false), QStringLiteral("Трейлеры"));
    QCOMPARE(DubsTabTexts::headerHeight(a), 70);
    a.nextEpisodeAt = QDateTime::currentDateTime().addDays(3).addSecs(3600).toString(Qt::ISODate);
    QCOMPARE(DubsTabTexts::headerHeight(a), 148);
    // A countdown in the past hides the card.
    a.nextEpisodeAt = QDateTime::currentDateTime().addDays(-3).toString(Qt::ISODate);
    QCOMPARE(DubsTabTexts::headerHeight(a), 70);
    QCOMPARE(DubsTabTexts::nextEpisodeLabel(QStringLiteral("сегодня")), QStringLiteral("Новый эпизод"));
    QCOMPARE(DubsTabTexts::nextEpisodeLabel(QStringLiteral("3 дня")), QStringLiteral("Новый эпизод через"));
}

// Resolution takes a link and a list of allowed root folders. A local picture is accepted, by
// plain path or file URL, if the file it really leads to is under one of the roots; of the remote
// schemes tried, only https is passed on as network.
void TestTitlePageParts::backgroundPaths()
{
    QTemporaryDir root;
    QTemporaryDir outside;
    QVERIFY(root.isValid() && outside.isValid());
    QDir(root.path()).mkpath(QStringLiteral("cache"));
    const QString inside = root.filePath(QStringLiteral("cache/bg.jpg"));
    const QString secret = outside.filePath(QStringLiteral("secret.jpg"));
    // Both files exist, so a refused path is refused for where it lies and not because nothing is
    // there.
    for (const QString& f : {inside, secret}) {
        QFile file(f);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    const QString link = root.filePath(QStringLiteral("cache/link.jpg"));
    QVERIFY(QFile::link(secret, link));
    const QStringList roots{root.path()};
    using BackgroundSource::Kind;
    struct Row {
        QString link;
        Kind kind;
    };
    // The row with cache/../../ begins with the root's path as text but climbs to the folder above
    // it. Both temporary folders share that parent, so it ends at the existing secret.jpg outside;
    // comparing path prefixes without resolving them would take it for a file inside.
    const QList<Row> rows{
        {inside, Kind::localFile},
        {QUrl::fromLocalFile(inside).toString(), Kind::localFile},
        {secret, Kind::none},
        {link, Kind::none}, // a symbolic link that leads out
        {root.filePath(QStringLiteral("cache/../../")) + QFileInfo(outside.path()).fileName() + QStringLiteral("/secret.jpg"),
         Kind::none},
        {QStringLiteral("https://example.org/bg.jpg"), Kind::network},
        {QStringLiteral("ftp://example.org/bg.jpg"), Kind::none},
        {QStringLiteral("data:image/png;base64,AAAA"), Kind::none},
        {QString(), Kind::none},
    };
    for (const Row& r : rows) {
        const auto got = BackgroundSource::resolve(r.link, roots);
        QVERIFY2(got.kind == r.kind, qPrintable(r.link));
        // The location is the canonical path, which can differ from the one written above when the
        // temporary folder is itself reached through a link. Both local rows name the same file.
        if (r.kind == Kind::localFile)
            QCOMPARE(got.location, QFileInfo(inside).canonicalFilePath());
    }
}

// The rows accept 0, 7 and 10 and refuse 11. "07" is refused although it reads as 7: the reference
// goes unchanged into the asset name, so it would ask for 07.jpg.
void TestTitlePageParts::builtInAvatars_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("builtIn");
    QTest::newRow("0") << "0" << true;
    QTest::newRow("7") << "7" << true;
    QTest::newRow("10") << "10" << true;
    QTest::newRow("11") << "11" << false;
    QTest::newRow("07") << "07" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("link") << "https://example.org/a.png" << false;
}

void TestTitlePageParts::builtInAvatars()
{
    QFETCH(QString, reference);
    QFETCH(bool, builtIn);
    QCOMPARE(BuiltInPictures::isDefaultAvatar(reference), builtIn);
    QCOMPARE(ImageFullScreen::builtInAsset(reference).isEmpty(), !builtIn);
    if (builtIn) {
        QCOMPARE(ImageFullScreen::builtInAsset(reference), QStringLiteral("assets/images/") + reference + ".jpg");
        QVERIFY(!BuiltInPictures::avatar(reference, 64).isNull());
    }
}

// Status text is matched exactly: "friend" in lower case gives none, and the entry stays readable.
// A crown may be absent or null, both giving an empty list, but a text inside it makes the entry
// unreadable, as do a null name and a date that cannot be parsed. The 0 values in unreadable rows
// are never compared.
void TestTitlePageParts::friendReader_data()
{
    QTest::addColumn<QString>("patch"); // a JSON object merged into a valid entry
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("crownSize");
    QTest::newRow("friend") << "{\"friendStatus\":\"Friend\"}" << true << int(FriendStatus::friend_) << 0;
    QTest::newRow("I invited") << "{\"friendStatus\":\"I invited\"}" << true << int(FriendStatus::request) << 0;
    QTest::newRow("He invited") << "{\"friendStatus\":\"He invited\"}" << true << int(FriendStatus::invite) << 0;
    QTest::newRow("other case") << "{\"friendStatus\":\"friend\"}" << true << int(FriendStatus::none) << 0;
    QTest::newRow("crown reals") << "{\"crown\":[1.0,2.5]}" << true << int(FriendStatus::none) << 2;
    QTest::newRow("crown null") << "{\"crown\":null}" << true << int(FriendStatus::none) << 0;
    QTest::newRow("crown text") << "{\"crown\":[\"1\"]}" << false << 0 << 0;
    QTest::newRow("missing name") << "{\"name\":null}" << false << 0 << 0;
    QTest::newRow("bad date") << "{\"lastOnline\":\"yesterday\"}" << false << 0 << 0;
}

void TestTitlePageParts::friendReader()
{
    QFETCH(QString, patch);
    QFETCH(bool, readable);
    QFETCH(int, status);
    QFETCH(int, crownSize);
    // The base entry has no friendStatus and no crown, so a row that patches one of them also
    // tests the default of the other.
    QJsonObject entry = QJsonDocument::fromJson(
                            "{\"userId\":12,\"name\":\"Аня\",\"genderId\":1,\"avatarId\":0,\"imageUrl\":\"3\","
                            "\"lastOnline\":\"2026-01-02T10:00:00\",\"rank\":{\"rankId\":1,\"nameEng\":\"r\","
                            "\"nameRus\":\"р\",\"requiredMMR\":0,\"commentLength\":100},\"isBestFriend\":false}")
                            .object();
    const QJsonObject p = QJsonDocument::fromJson(patch.toUtf8()).object();
    for (auto it = p.begin(); it != p.end(); ++it)
        entry.insert(it.key(), it.value());
    const auto list = Friend::fromJsonList(QJsonArray{entry});
    QCOMPARE(list.has_value(), readable);
    if (!readable)
        return;
    QCOMPARE(list->size(), 1);
    QCOMPARE(int(list->first()->friendStatus), status);
    QCOMPARE(list->first()->crown.size(), crownSize);
    QVERIFY(!list->first()->isLoading);
    // Not a list: nothing.
    QVERIFY(!Friend::fromJsonList(QJsonValue(entry)).has_value());
}

void TestTitlePageParts::suggestionFriendIds()
{
    QList<FriendPtr> friends;
    // The ids are in neither rising nor falling order, so a sort in joinIds() would show. With no
    // friends the text is empty, without a stray comma.
    for (qint64 id : {12, 40, 7}) {
        auto f = std::make_shared<Friend>();
        f->userId = id;
        friends << f;
    }
    QCOMPARE(FriendsService::joinIds(friends), QStringLiteral("12,40,7"));
    QCOMPARE(FriendsService::joinIds({}), QString());
}

void TestTitlePageParts::backButtonFocusNode()
{
    // The button is never shown, so its focus node has to be attached during construction, already
    // with index 0 and marked as the start of a row.
    AppBackButton back;
    CustomAppFocusNode* node = CustomAppFocusNode::of(&back);
    QVERIFY(node);
    QCOMPARE(node->index(), 0);
    QVERIFY(node->rowStart());
}

// One gallery runs through all gestures in turn, and each stage depends on the state the last one
// left: page 3 after the dot check, an unzoomed picture before the final drag, and the close at
// the very end.
void TestTitlePageParts::galleryGestures()
{
    QList<int> synced;
    // Links that are not http/https are never fetched: their pages show the error mark.
    FullScreenScreenshots gallery({QStringLiteral("file:///a"), QStringLiteral("file:///b"), QStringLiteral("ftp://c"),
                                   QStringLiteral("d")},
                                  2, [&](int i) { synced << i; });
    gallery.resize(400, 800);
    gallery.show();
    QCOMPARE(gallery.currentIndex(), 2);
    QVERIFY(gallery.hasError(2));
    QVERIFY(gallery.stripPlaced());
    QCOMPARE(gallery.stripOffset(), 0.0); // all dots fit
    gallery.goTo(3);
    // The starting page is reported too, so the callback gets 2 before the move to 3.
    QCOMPARE(synced, (QList<int>{2, 3}));
    for (int i = 0; i < 4; ++i)
        gallery.rotate();
    QCOMPARE(gallery.quarterTurns(), 0);
    // A tap hides the controls: the rotate and close buttons stop taking taps at once and fade out
    // over 200 ms (with the dot strip); a second tap brings them back the same way.
    {
        // The manual clock lives only in this block; the spring-back after it runs in real time,
        // which is why that part waits with qWaitFor().
        ScopedManualClock clock;
        auto* rotate = gallery.findChild<QWidget*>(QStringLiteral("viewerRotate"));
        auto* close = gallery.findChild<QWidget*>(QStringLiteral("viewerClose"));
        gallery.toggleControls();
        QVERIFY(rotate->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(close->testAttribute(Qt::WA_TransparentForMouseEvents));
        clock->advance(PictureViewerBase::kControlsFadeMs / 2);
        QVERIFY(gallery.controlsOpacity() > 0.1 && gallery.controlsOpacity() < 0.9);
        QVERIFY(rotate->isVisible());
        clock->advance(PictureViewerBase::kControlsFadeMs / 2 + 20); // the fade starts on the next frame
        QCOMPARE(gallery.controlsOpacity(), 0.0);
        QVERIFY(!rotate->isVisible() && !close->isVisible());
        gallery.toggleControls();
        // Taps are accepted as soon as the controls start to return, before the fade has moved.
        QVERIFY(rotate->isVisible() && !rotate->testAttribute(Qt::WA_TransparentForMouseEvents));
        clock->advance(PictureViewerBase::kControlsFadeMs + 20);
        QCOMPARE(gallery.controlsOpacity(), 1.0);

        // The page's dot turns white and the previous one grey over 300 ms.
        gallery.goTo(2);
        // 0.5 is grey and 1.0 white. Right after goTo() both dots still have their old values,
        // since no time has passed on the clock.
        QCOMPARE(gallery.dotAlpha(2), 0.5);
        QCOMPARE(gallery.dotAlpha(3), 1.0);
        clock->advance(FullScreenScreenshots::kDotColourMs / 2);
        QVERIFY(gallery.dotAlpha(2) > 0.5 && gallery.dotAlpha(2) < 1.0);
        QVERIFY(gallery.dotAlpha(3) > 0.5 && gallery.dotAlpha(3) < 1.0);
        clock->advance(FullScreenScreenshots::kDotColourMs / 2 + 20);
        QCOMPARE(gallery.dotAlpha(2), 1.0);
        QCOMPARE(gallery.dotAlpha(3), 0.5);
        QCOMPARE(gallery.dotAlpha(0), 0.5);
        // Goes back to page 3 and lets its colour change finish while the manual clock is still in
        // place.
        gallery.goTo(3);
        clock->advance(FullScreenScreenshots::kDotColourMs + 20);
    }
    // 100 px released slowly springs back; the backdrop returns to black.
    gallery.dragBy(100);
    QVERIFY(qAbs(gallery.backdropOpacity() - (1 - 100.0 / 300 * 0.8)) < 1e-9);
    gallery.endDrag(50);
    QVERIFY(!gallery.isClosed());
    QVERIFY(QTest::qWaitFor([&] { return gallery.dragOffset() == 0; }, 2000));
    QCOMPARE(gallery.backdropOpacity(), 1.0);
    // Zoomed in: drags neither move nor close.
    gallery.endZoom(1.5);
    // 400 at speed 2000 would close an unzoomed viewer on either count, so only the zoom can be
    // holding it.
    gallery.dragBy(400);
    gallery.endDrag(2000);
    QCOMPARE(gallery.dragOffset(), 0.0);
    QVERIFY(!gallery.isClosed());
    gallery.endZoom(1.0);
    gallery.dragBy(130);
    gallery.endDrag(0);
    QVERIFY(gallery.isClosed());
}

void TestTitlePageParts::stripFollowsThePage()
{
    ScopedManualClock clock;
    QStringList images;
    for (int i = 0; i < 50; ++i)
        images << QStringLiteral("file:///%1").arg(i);
    FullScreenScreenshots gallery(images, 0, {});
    gallery.resize(400, 800);
    gallery.show();
    // With 24 for each dot, as in the stripOffset rows, this is 1200 + 40 - 400 = 840. Page 30
    // then aims for 532, and page 49 for 988, which is cut to 840.
    const qreal maxExtent = 50 * GalleryStrip::kDotExtent + 40 - 400;
    QCOMPARE(gallery.stripOffset(), 0.0);
    gallery.goTo(30);
    const qreal target = GalleryStrip::offset(30, 400, maxExtent);
    QVERIFY(target > 0);
    clock->advance(FullScreenScreenshots::kStripPageMs / 2);
    QVERIFY(gallery.stripOffset() > 0 && gallery.stripOffset() < target);
    clock->advance(FullScreenScreenshots::kStripPageMs / 2 + 20);
    QCOMPARE(gallery.stripOffset(), target);
    // Near the end the strip stops at its full extent.
    gallery.goTo(49);
    clock->advance(FullScreenScreenshots::kStripPageMs + 20);
    QCOMPARE(gallery.stripOffset(), maxExtent);
}

void TestTitlePageParts::singlePictureViewer()
{
    // A built-in avatar has its picture at once, before show(). A file link gives no picture and
    // starts no request either, as the missing reply shows.
    ImageFullScreen avatar(QStringLiteral("7"), QStringLiteral("7"));
    QVERIFY(avatar.hasPicture());
    ImageFullScreen local(QStringLiteral("file:///etc/hostname"), QStringLiteral("x"));
    QVERIFY(!local.hasPicture());
    QVERIFY(!local.fallbackReply());
}

void TestTitlePageParts::dubsTabSwitchFrames_data()
{
    // All three values follow one eased amount v: opacity is v, offset 80 * (1 - v) and scale 0.96
    // + 0.04 * v. The sign of the offset depends on playerOpens and not on which view moves, so
    // both views travel on the same side: positive when the player opens, negative when the list
    // does.
    QTest::addColumn<double>("progress");
    QTest::addColumn<bool>("playerOpens");
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("offset"); // of a tab 1000 high
    QTest::addColumn<double>("scale");
    // The player comes in from below (8 % of the height), small and transparent; the list from above.
    QTest::newRow("player in, start") << 0.0 << true << true << 0.0 << 80.0 << 0.96;
    QTest::newRow("player in, end") << 1.0 << true << true << 1.0 << 0.0 << 1.0;
    QTest::newRow("list in, start") << 0.0 << false << true << 0.0 << -80.0 << 0.96;
    // At half time the new view is mostly in (ease-out-cubic) and the old one mostly gone (its
    // ease-in-cubic run backwards).
    QTest::newRow("player in, half") << 0.5 << true << true << 0.875 << 10.0 << 0.995;
    // Here v is 0.145, giving 80 * 0.855 = 68.4 and 0.96 + 0.0058 = 0.9658. A plain cube of 0.5
    // would be 0.125, which the opacity tolerance of 0.01 does not accept.
    QTest::newRow("list out, half") << 0.5 << true << false << 0.145 << 68.4 << 0.9658;
    QTest::newRow("list out, start") << 0.0 << true << false << 1.0 << 0.0 << 1.0;
    QTest::newRow("list out, end") << 1.0 << true << false << 0.0 << 80.0 << 0.96;
    QTest::newRow("player out, end") << 1.0 << false << false << 0.0 << -80.0 << 0.96;
}

void TestTitlePageParts::dubsTabSwitchFrames()
{
    QFETCH(double, progress);
    QFETCH(bool, playerOpens);
    QFETCH(bool, incoming);
    QFETCH(double, opacity);
    QFETCH(double, offset);
    QFETCH(double, scale);
    const DubsTabSwitch::Frame f = incoming ? DubsTabSwitch::incoming(progress, 1000, playerOpens)
                                            : DubsTabSwitch::outgoing(progress, 1000, playerOpens);
    QVERIFY2(qAbs(f.opacity - opacity) < 0.01, qPrintable(QString::number(f.opacity)));
    QVERIFY2(qAbs(f.offset - offset) < 1.0, qPrintable(QString::number(f.offset)));
    QVERIFY2(qAbs(f.scale - scale) < 0.001, qPrintable(QString::number(f.scale)));
}

void TestTitlePageParts::viewerFadesOverASecond()
{
    ScopedManualClock clock;
    ImageFullScreen viewer(QStringLiteral("7"), QStringLiteral("7"));
    viewer.resize(400, 300);
    viewer.show();
    // Not opened over a page: shown at once, no fade.
    QCOMPARE(viewer.appearance(), 1.0);
    QVERIFY(!viewer.graphicsEffect());
    viewer.fadeIn();
    QCOMPARE(viewer.appearance(), 0.0);
    clock->advance(PictureViewerBase::kTransitionMs / 2);
    QVERIFY2(qAbs(viewer.appearance() - 0.5) < 0.05, qPrintable(QString::number(viewer.appearance())));
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(viewer.graphicsEffect());
    QVERIFY(effect);
    // The effect is what fades the widget on screen, so its opacity has to follow appearance().
    QCOMPARE(effect->opacity(), viewer.appearance());
    clock->advance(PictureViewerBase::kTransitionMs / 2 + 50);
    QCOMPARE(viewer.appearance(), 1.0);
    QVERIFY(!viewer.graphicsEffect()); // fully shown: drawn without the effect
    // Closing fades it out over the same second; it counts as closed at once.
    viewer.closeViewer();
    QVERIFY(viewer.isClosed());
    clock->advance(PictureViewerBase::kTransitionMs / 2);
    QVERIFY(qAbs(viewer.appearance() - 0.5) < 0.05);
    clock->advance(PictureViewerBase::kTransitionMs / 2 + 50);
    QCOMPARE(viewer.appearance(), 0.0);
    // A slow short drag springs back over 200 ms on the same clock.
    ImageFullScreen other(QStringLiteral("7"), QStringLiteral("7"));
    other.dragBy(100);
    other.endDrag(0);
    clock->advance(PictureViewerBase::kSpringBackMs / 2);
    QVERIFY(other.dragOffset() > 0 && other.dragOffset() < 50); // ease-out: most of the way back
    clock->advance(PictureViewerBase::kSpringBackMs / 2 + 20);
    QCOMPARE(other.dragOffset(), 0.0);
    QCOMPARE(other.backdropOpacity(), 1.0);
}

void TestTitlePageParts::genreChipsWrap()
{
    QWidget window;
    window.resize(400, 800);
    auto* col = new QVBoxLayout(&window);
    QList<Genre> genres;
    for (const char* name : {"Экшен", "Приключения", "Фэнтези", "Драма", "Комедия", "Повседневность"})
        genres << Genre{0, {}, QString::fromUtf8(name)};
    auto* row = new GenresRow(genres, &window);
    col->addWidget(row);
    col->addStretch(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QList<QPushButton*> tags = row->tags();
    QCOMPARE(tags.size(), genres.size());
    QSet<int> lines;
    for (QPushButton* tag : tags) {
        // A chip's own position is relative to its parent; mapping it to the window makes the
        // containment check valid however deep the chip is nested.
        const QRect r(tag->mapTo(&window, QPoint(0, 0)), tag->size());
        QVERIFY2(window.rect().contains(r), qPrintable(tag->text()));
        QCOMPARE(tag->size(), tag->sizeHint()); // never squeezed
        // Chips on one line share their top edge, so the number of different tops is the number of
        // lines.
        lines << r.top();
    }
    QVERIFY(lines.size() > 1); // a phone-wide row wraps
    // The row is as tall as its lines: the last chip ends 45 above the row's bottom.
    QCOMPARE(row->height() - 45, tags.last()->mapTo(row, QPoint(0, tags.last()->height())).y());
}

void TestTitlePageParts::turnedChevronIsSharp()
{
    // An open section tile turns its chevron half a turn: the icon must come out as the upright one
    // mirrored, not as a blur of a one-pixel picture.
    auto draw = [](qreal turns) {
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.translate(24, 24);
        p.rotate(360.0 * turns);
        AppIcons::paint(p, QRectF(-18, -18, 36, 36), AppIcons::expandMore(), Qt::black);
        return image;
    };
    // A flip from top to bottom equals half a turn only for an icon that is the same left and
    // right, so the comparison suits this chevron and not just any icon.
    const QImage upright = draw(0).mirrored(false, true);
    const QImage turned = draw(0.5);
    int differing = 0;
    // Only alpha is compared, since the icon is black on transparent. Smoothed edges may differ by
    // up to 64 of 255 without counting, and up to 19 of the 2304 pixels may differ by more.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            if (qAbs(qAlpha(upright.pixel(x, y)) - qAlpha(turned.pixel(x, y))) > 64)
                ++differing;
    QVERIFY2(differing < 20, qPrintable(QString::number(differing)));
}

// Provides main() with an application object, which the widgets need. The include below it holds
// the meta-object code for the Q_OBJECT class, as that class is declared in a source file and not
// in a header.
QTEST_MAIN(TestTitlePageParts)
#include "tst_title_page_parts.moc"
