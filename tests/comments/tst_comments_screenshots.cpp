// velmora-test: xvfb
// The comment thread in a real window, dark and light, at 1280 × 720 and 400 × 800: a thread with
// a comment whose replies are open, a title chip and a maker link in the text, a spoiler, a
// reported comment and an open answer form; the first-load skeleton; and the comments tab. With
// VELMORA_SCREENSHOT_DIR set the pictures are saved there as <shot>_<theme>_<w>x<h>.png.
// Each shot also checks the layout: the window is drawn on the theme's background, the cards lie
// inside the window's width and do not overlap; and every text shown reads against what is behind
// it (contrast) and none is cut with an ellipsis, also after the theme is switched under a built thread.
// The empty thread's banner and the pending cards are looked at too, and the border of the
// "REPORTED" cover is read from the picture's pixels.
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QScreen>
#include <QWheelEvent>
#include <memory>
#include <QtMath>
#include <QVBoxLayout>

#include "anime_description_page/providers/comments_provider.h"
#include "anime_description_page/widgets/comments/comment_alerts.h"
#include "anime_description_page/widgets/comments/comment_cards.h"
#include "anime_description_page/widgets/comments/comment_forms.h"
#include "anime_description_page/widgets/comments/comment_text.h"
#include "anime_description_page/widgets/comments/comments_list.h"
#include "components/animation/animated_size_box.h"
#include "components/animation/grow_in_switcher.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "comments_fixture.h"
#include "components/pager/tab_controller.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/scroll_position.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "support/popup_menu_checks.h"
#include "support/screenshot_checks.h"
#include "utils/app_theme.h"
#include "utils/build_settings.h"
#include "utils/my_theme.h"

using namespace comments_test;
using screenshots::inWindow;
using testsupport::FakeAnswer;

namespace comments_screenshots_test {

// Comments come newest id first, and the tests pick cards by this order: index 0 is the one with
// replies and links, 1 the spoiler, 2 the reported one, while 497 is the one the answer form opens
// under. Moving an entry breaks those lookups. The test class has a slot of the same name, so its
// slots must call this one as `comments_screenshots_test::thread()`.
QJsonArray thread()
{
    // The two addresses in the text match the hosts that the `thread` slot puts into
    // BuildSettings, which is what lets it expect spans in this comment's text. The second reply
    // is written by `kUserId`, so the picture holds both a stranger's reply and the user's own.
    QJsonObject first = commentJson(500, 9,
                                    QJsonArray{replyJson(501, 500, 12, "Согласен, вторая половина сильнее."),
                                               replyJson(502, 500, kUserId, "А мне больше понравилось начало.")},
                                    "Смотрите https://velmora.tv/anime/123 и новости на tarn.dev — там подробнее.");
    QJsonObject spoiler = commentJson(499, 14, {}, "В финале главный герой погибает, а его брат становится королём.");
    spoiler["containsSpoilers"] = true;
    QJsonObject reported = commentJson(498, 15, {}, "Некрасивый комментарий");
    reported["isToxic"] = true;
    QJsonObject answered = commentJson(497, 16, {}, "Кто-нибудь знает, когда выйдет второй сезон?");
    return QJsonArray{first, spoiler, reported, answered};
}

// Sizes `window` and fills it with the theme's background.
void fillWithTheme(QWidget& window, QSize size)
{
    window.setAutoFillBackground(true);
    // `palette()` hands back a copy, so the changed one has to be set again. The colour is read
    // from the theme at the time of the call and does not follow a later switch: after switching,
    // call this again.
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, MyTheme::current().backgroundColor);
    window.setPalette(pal);
    window.resize(size);
}

// Whether `c` is nearer to `near` than to `far` (channel by channel).
bool closerTo(const QColor& c, const QColor& near, const QColor& far)
{
    // The distance is the sum of the three channel differences, alpha ignored. For c = (40,40,40),
    // near = (50,50,50) and far = (0,0,0) it compares 30 with 120 and gives true. A colour exactly
    // halfway gives false, because the comparison is strict.
    const auto d = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    return d(c, near) < d(c, far);
}

// Pixels of `shot` inside `box` (logical) near `colour`.
int pixelsNear(const QImage& shot, const QRect& box, const QColor& colour)
{
    const qreal dpr = shot.devicePixelRatio();
    // Widget coordinates are logical while the image is in device pixels: at a ratio of 2 the box
    // (10, 20, 30×40) becomes (20, 40, 60×80). Clipping to the image keeps `pixelColor` within
    // valid coordinates; a box wholly outside becomes empty, the loops do not run and the result
    // is 0.
    const QRect r = QRect(qRound(box.x() * dpr), qRound(box.y() * dpr), qRound(box.width() * dpr), qRound(box.height() * dpr))
                        .intersected(shot.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The limit is on the sum over the channels, which lets slightly blended edge pixels
            // count: 13 off in each channel makes 39 and counts, 14 off in each makes 42 and does
            // not.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 40)
                ++n;
        }
    return n;
}

// What the screen shows of `window` now (the X server's pixels, not a fresh rendering).
QImage onScreen(QWidget* window)
{
    // Pending paints must reach the window first, or the grab would return the picture from before
    // the last change. The conversion to RGB32 gives the callers one pixel format without alpha.
    QCoreApplication::processEvents();
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// How many of the `lines` bands of `box` (logical, one line high each from its top) hold at least
// `minInk` pixels that stand out from the box's dominant colour.
int inkedLines(const QImage& shot, const QRect& box, int lines, int lineHeight, int minInk = 15)
{
    const qreal dpr = shot.devicePixelRatio();
    // The background is taken once from the whole box, not per band, so that a band is judged by
    // the same colour whether it is full of text or blank.
    const QColor behind = screenshots::dominantColour(
        shot, QRect(qRound(box.x() * dpr), qRound(box.y() * dpr), qRound(box.width() * dpr), qRound(box.height() * dpr)));
    int inked = 0;
    for (int line = 0; line < lines; ++line) {
        const QRect band(box.left(), box.top() + line * lineHeight, box.width(), lineHeight);
        const QRect r = QRect(qRound(band.x() * dpr), qRound(band.y() * dpr), qRound(band.width() * dpr),
                              qRound(band.height() * dpr))
                            .intersected(shot.rect());
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (screenshots::contrastRatio(shot.pixelColor(x, y), behind) > 3)
                    ++n;
        // A few stray pixels, such as the tail of a letter reaching down from the line above,
        // should not make a blank band count as text, hence a minimum and not just one pixel.
        if (n >= minInk)
            ++inked;
    }
    return inked;
}

// The width (logical) over which pixels of `box` stand out from its dominant colour.
int inkSpan(const QImage& shot, const QRect& box)
{
    const qreal dpr = shot.devicePixelRatio();
    const QRect r = QRect(qRound(box.x() * dpr), qRound(box.y() * dpr), qRound(box.width() * dpr), qRound(box.height() * dpr))
                        .intersected(shot.rect());
    const QColor behind = screenshots::dominantColour(shot, r);
    // The bounds start crossed, one past each side of the box, so the first standing-out pixel
    // sets both. If there is none they stay crossed, which the return below turns into 0.
    int left = r.right() + 1, right = r.left() - 1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (screenshots::contrastRatio(shot.pixelColor(x, y), behind) > 3) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // This is the distance from the leftmost to the rightmost inked pixel, gaps included, not a
    // count of pixels. Device columns 20 to 119 at a ratio of 2 give 100 / 2 = 50.
    return right >= left ? qRound((right - left + 1) / dpr) : 0;
}

// A thread of the user's own one-line comment over enough others to scroll.
QJsonArray ownCommentOverOthers(const QJsonObject& own)
{
    // The own comment goes first, so it is `cards().first()` in the list. Nine others follow with
    // ids 699 down to 691, which stay below the own comment's id of 700 and do not repeat it.
    QJsonArray page{own};
    for (qint64 id = 699; id > 690; --id)
        page.append(commentJson(id, 9, {}, QStringLiteral("Ещё один комментарий к этой серии, номер %1.").arg(id)));
    return page;
}

} // namespace comments_screenshots_test

using namespace comments_screenshots_test;

// Each slot follows one path: apply the row's theme, set the fake backend's answers, load a
// CommentsProvider, build widgets on it in a shown window, wait for a state that can be observed,
// then take and check a picture. The theme comes first because colours are read while widgets are
// built, and answers must be in place before the request that needs them.
class TestCommentsScreenshots : public QObject {
    Q_OBJECT

    static QImage shoot(QWidget* window, const QString& name)
    {
        // Queued layout and update events are handled first, so the picture has the current
        // geometry. `grab()` renders the widgets anew into an image; tests that care about what
        // was really painted on the display use `onScreen` instead.
        QCoreApplication::processEvents();
        QImage image = window->grab().toImage();
        screenshots::save(image, name);
        return image;
    }

    // A failing QVERIFY2 returns from this helper alone: the test is marked as failed, but the
    // calling slot carries on with its next line.
    static void checkCards(QWidget* window, const QList<QWidget*>& cards)
    {
        for (int i = 0; i < cards.size(); ++i) {
            // `QRect::right()` is left + width - 1, so a card that ends flush with the window's
            // edge still passes: in a window 400 wide the last allowed column is 399. For the same
            // reason cards that merely touch do not count as overlapping.
            const QRect r = inWindow(cards[i]);
            QVERIFY2(r.left() >= 0 && r.right() < window->width(), qPrintable(QStringLiteral("card %1 outside").arg(i)));
            for (int j = i + 1; j < cards.size(); ++j)
                QVERIFY2(!r.intersects(inWindow(cards[j])), qPrintable(QStringLiteral("cards %1 and %2 overlap").arg(i).arg(j)));
        }
    }

    // One comment's card alone in a window of `size` filled with the theme's background, the
    // comment being the thread's only one (the backend's answer set here).
    struct OneCardWindow {
        // The order of the members matters. They are destroyed in reverse, so `window` goes first
        // and takes its child card along while the provider and the memory that the card points to
        // still exist. `card` itself owns nothing.
        CommentsProvider provider{kAnimeId, nullptr};
        CommentsListMemory memory;
        QWidget window;
        CommentCard* card = nullptr;

        OneCardWindow(Fixture& f, const QJsonObject& comment, QSize size)
        {
            // The answer is set before the load, and `run` waits for the load to end, so the
            // comment is already in the provider when the card is built from its id below.
            f.backend->setAnswer("AnimeCommentsForList", FakeAnswer::json(json(QJsonArray{comment})));
            run(provider.firstLoad(nullptr, std::nullopt, std::nullopt));
            fillWithTheme(window, size);
            auto* col = new QVBoxLayout(&window);
            card = new CommentCard(&provider, &memory, 0, comment.value(QStringLiteral("id")).toInteger(), nullptr);
            col->addWidget(card);
            // The stretch takes up the spare height, leaving the card at its own height at the top
            // of the window. Without it the layout would hand that space to the card.
            col->addStretch(1);
            // The window is shown but perhaps not yet exposed when the constructor returns; tests
            // wait for that themselves before they click or take a picture.
            window.show();
        }
    };

private slots:
    // Qt Test runs this after each data row, also after a failed one, so a theme applied by one
    // row does not carry over into the next.
    void cleanup() { AppTheme::defaultTheme().apply(); }

    void thread_data() { screenshots::addThemeAndSizeRows(); }
    void thread()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        Fixture f;
        // BuildSettings is one shared instance, and the hosts are set before any card is built so
        // that the links in the first comment's text are recognised when it is laid out.
        BuildSettings& settings = BuildSettings::instance();
        settings.productSiteHost = QStringLiteral("velmora.tv");
        settings.webHost = QStringLiteral("app.velmora.tv");
        settings.makerWebHost = QStringLiteral("tarn.dev");
        // Hiding must be on for the reported comment to come up under its cover, which is checked
        // at the end of this slot.
        QCoro::waitFor(SharedPrefs::instance().setHideReported(true));

        QWidget window;
        fillWithTheme(window, size);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        SmoothAutoScrollController scroll;
        auto* area = new SmoothScrollArea(&scroll, Qt::Vertical, &window);
        outer->addWidget(area);
        auto* column = new QWidget;
        auto* col = new QVBoxLayout(column);
        col->setContentsMargins(0, 0, 0, 0);

        // The skeleton of the first load.
        f.backend->enqueue("AnimeCommentsForList", FakeAnswer::json(json(comments_screenshots_test::thread())).after(300));
        // The queued answer above is delayed, which leaves time to photograph the skeleton. This
        // one has no delay and stands for later requests of the same list.
        f.backend->setAnswer("AnimeCommentsForList", FakeAnswer::json(json(comments_screenshots_test::thread())));
        CommentsProvider p(kAnimeId, nullptr);
        auto* add = new AddCommentCard(&p, true, 4, column);
        col->addWidget(add);
        auto* list = new CommentsList(&p, &scroll, true, column);
        col->addWidget(list);
        col->addStretch(1);
        area->setContent(column);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Started with `spawn` and not `run`: the call returns while the answer is still on its
        // way, so the next line can find the list in its skeleton state. `run` would come back
        // with the comments already loaded.
        spawn(p.firstLoad(nullptr, std::nullopt, std::nullopt));
        QCOMPARE(list->state(), CommentsList::State::skeleton);
        QImage image = shoot(&window, QStringLiteral("comments_skeleton_") + suffix);
        // A pixel close to the bottom right corner has no content over it and so shows whether the
        // theme's background reaches the edge of the window. The coordinates are the image's own
        // device pixels.
        QCOMPARE(image.pixelColor(image.width() - 2, image.height() - 2), MyTheme::current().backgroundColor);

        // The thread: replies open, an answer form open under the last comment.
        QVERIFY(testsupport::waitUntil([&] { return list->state() == CommentsList::State::list; }));
        p.setRepliesExpanded(500, true);
        p.openAnswerComment(497);
        // Both changes are made through the provider, so the widgets are awaited, not assumed:
        // four cards, two reply cards under the first, its replies fully unfolded (a value of 1)
        // and the answer form open. An earlier picture would catch the unfolding halfway.
        QVERIFY(testsupport::waitUntil([&] {
            return list->cards().size() == 4 && list->cards().first()->replyCards().size() == 2
                   && list->cards().first()->repliesValue() >= 1.0 && list->findChild<AnswerForm*>()
                   && list->findChild<AnswerForm*>()->isOpen();
        }, 5000));
        // The conditions above are about state and say nothing of geometry, so the layout gets a
        // little more time to come to rest.
        QTest::qWait(400);
        image = shoot(&window, QStringLiteral("comments_thread_") + suffix);
        // Fails if the window did not keep the row's size, for example because content with a
        // large minimum width pushed a 400 wide window wider. The image is divided by its ratio to
        // compare logical sizes.
        QCOMPARE(image.size() / image.devicePixelRatio(), size);
        QList<QWidget*> cards;
        // Cards that start below the window's bottom edge are not in the picture and are left out
        // of the layout check. In the low or narrow sizes this may leave fewer than four.
        for (CommentCard* c : list->cards())
            if (inWindow(c).top() < window.height())
                cards << c;
        checkCards(&window, cards);
        QString why;
        QVERIFY2(screenshots::textsReadable(&window, image, &why), qPrintable(why));
        QVERIFY(list->cards().at(1)->body() && !list->cards().at(1)->body()->spoiler()->revealed());
        QVERIFY(list->cards().at(2)->body()->reported()->isCovering());
        QVERIFY(!list->cards().first()->body()->text()->spans().isEmpty());
    }

    // Qt Test pairs a `_data` slot with the test of the same name. The number is the theme id, 0
    // for dark and 1 for light, which lets the test get the opposite theme as 1 - `fromTheme`.
    void themeSwitch_data()
    {
        QTest::addColumn<int>("fromTheme");
        QTest::newRow("dark to light") << 0;
        QTest::newRow("light to dark") << 1;
    }
    // The thread and the add-comment card built in one theme and shown after a switch to the other:
    // the counter, the author names, dates and reply counts take the new theme's colours.
    void themeSwitch()
    {
        QFETCH(int, fromTheme);
        const QSize size(1280, 720);
        screenshots::applyRowTheme(fromTheme, size);
        Fixture f;
        f.backend->setAnswer("AnimeCommentsForList", FakeAnswer::json(json(comments_screenshots_test::thread())));
        CommentsProvider p(kAnimeId, nullptr);
        run(p.firstLoad(nullptr, std::nullopt, std::nullopt));
        // The open state of the replies is held by the provider, so it can be set before the list
        // exists, and the cards are built with it.
        p.setRepliesExpanded(500, true);
        QWidget window;
        fillWithTheme(window, size);
        auto* col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        SmoothAutoScrollController scroll;
        col->addWidget(new AddCommentCard(&p, true, 4, &window));
        auto* list = new CommentsList(&p, &scroll, true, &window);
        col->addWidget(list);
        col->addStretch(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(testsupport::waitUntil([&] { return list->cards().size() == 4 && list->cards().first()->repliesValue() >= 1.0; }, 5000));
        // The widgets stay as they were built; just the theme changes under them. A widget that
        // had stored a colour at construction would now show the old one, and the contrast check
        // at the end would catch it where it no longer reads against the new background.
        const QString to = screenshots::switchBuiltTheme(1 - fromTheme);
        // The window's palette still holds the old theme's background. It has to be refreshed
        // before the picture, or the new text colours would be judged against the wrong
        // background.
        fillWithTheme(window, size);
        QCoreApplication::processEvents();
        screenshots::saveAndCheck(&window, window.grab().toImage(), QStringLiteral("comments_switched_to_") + to);
    }

    void longComment_data()
    {
        QTest::addColumn<int>("themeId");
        QTest::newRow("dark") << 0;
        QTest::newRow("light") << 1;
    }
    // A long comment folded to five lines under "Развернуть", then opened by a click on it to its
    // whole text under "Скрыть".
    void longComment()
    {
        QFETCH(int, themeId);
        const QSize size(800, 600);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        Fixture f;
        QString text;
        // Sixty numbered words make far more than five lines at this window's width. Each ends in
        // a space, and the last one is trimmed when the comment is built.
        for (int i = 1; i <= 60; ++i)
            text += QStringLiteral("слово%1 ").arg(i);
        OneCardWindow shown(f, commentJson(600, 9, {}, text.trimmed()), size);
        QWidget& window = shown.window;
        CommentCard* card = shown.card;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CommentText* body = card->body()->text();
        QVERIFY(testsupport::waitUntil([&] { return body->isLong(); }));
        QCOMPARE(body->toggleText(), QStringLiteral("Развернуть"));
        // The text's block has taken the text's height (it follows it over 130 ms): the whole
        // toggle line shows under the five lines.
        const auto settled = [&] {
            // `sizeBox()` may still be null, which counts as not settled. Comparing the heights as
            // well as the animation flag covers the moment when the text has already grown but its
            // block has not yet begun to follow.
            const AnimatedSizeBox* block = card->body()->sizeBox();
            return block && !block->isAnimating() && block->height() == body->height();
        };
        QVERIFY(testsupport::waitUntil([&] { return body->height() >= body->toggleRect().bottom() && settled(); }));
        // Kept as the measure for the opened state: after the click the text has to be higher than
        // this.
        const int folded = body->height();
        screenshots::saveAndCheck(&window, shoot(&window, QStringLiteral("comment_long_folded_") + suffix),
                                  QStringLiteral("comment_long_folded_") + suffix);
        // The toggle is a part painted by the text widget and not a child of its own, so the click
        // goes to `body` at the middle of the toggle's rectangle, in the body's coordinates.
        QTest::mouseClick(body, Qt::LeftButton, {}, body->toggleRect().center().toPoint());
        QVERIFY(testsupport::waitUntil(
            [&] { return body->toggleText() == QStringLiteral("Скрыть") && body->height() > folded && settled(); }));
        screenshots::saveAndCheck(&window, shoot(&window, QStringLiteral("comment_long_open_") + suffix),
                                  QStringLiteral("comment_long_open_") + suffix);
    }

    void reportedCover_data()
    {
        QTest::addColumn<int>("themeId");
        QTest::newRow("dark") << 0;
        QTest::newRow("light") << 1;
    }
    // A reported comment under its "REPORTED" cover: the cover is filled with the background colour
    // and framed by the theme's outline colour on every side.
    void reportedCover()
    {
        QFETCH(int, themeId);
        const QSize size(800, 400);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        Fixture f;
        // Set before the card is built, so that the comment is covered from the start.
        QCoro::waitFor(SharedPrefs::instance().setHideReported(true));
        QJsonObject reported = commentJson(498, 15, {}, "Некрасивый комментарий");
        reported["isToxic"] = true;
        OneCardWindow shown(f, reported, size);
        QWidget& window = shown.window;
        CommentCard* card = shown.card;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ReportedAlert* alert = card->body()->reported();
        QVERIFY(alert->isCovering());
        const QImage image = shoot(&window, QStringLiteral("comment_reported_") + suffix);
        const MyTheme& theme = MyTheme::current();
        const QRect cover = inWindow(alert->cover());
        // The samples below need some room: the fill is read 5 pixels in from the left, and the
        // top and bottom edges a quarter of the width away from the middle.
        QVERIFY(cover.width() > 40 && cover.height() > 20);
        // Turns a logical point into the first device pixel it covers. Rounding down keeps the
        // last column and row inside the image: x = 299 at a ratio of 1.5 is 448.5 and reads
        // column 448, where rounding up could step past the end.
        const auto at = [&](int x, int y) {
            const qreal dpr = image.devicePixelRatio();
            return image.pixelColor(qFloor(x * dpr), qFloor(y * dpr));
        };
        // The outermost pixels halfway along each side are the border's; a few pixels inside, the fill.
        const QPoint mid = cover.center();
        // `right()` and `bottom()` are the last pixels inside the rectangle, hence on the border.
        // The top and bottom points sit a quarter of the width left of the middle: a cover at x =
        // 100 and 200 wide has its centre at 199, so they are read at 149.
        const QList<std::pair<QString, QPoint>> edges{{"left", {cover.left(), mid.y()}},
                                                      {"right", {cover.right(), mid.y()}},
                                                      {"top", {mid.x() - cover.width() / 4, cover.top()}},
                                                      {"bottom", {mid.x() - cover.width() / 4, cover.bottom()}}};
        for (const auto& [side, point] : edges) {
            const QColor c = at(point.x(), point.y());
            // Nearness to one of the two theme colours is asked for, not equality, since an edge
            // pixel can be blended with what lies next to it.
            QVERIFY2(closerTo(c, theme.outlineColor, theme.backgroundColor),
                     qPrintable(QStringLiteral("%1 edge: %2").arg(side, c.name())));
        }
        const QColor inside = at(cover.left() + 5, mid.y());
        QVERIFY2(closerTo(inside, theme.backgroundColor, theme.outlineColor), qPrintable(inside.name()));
        QString why;
        QVERIFY2(screenshots::textsReadable(&window, image, &why), qPrintable(why));
    }

    void emptyAndPending_data()
    {
        QTest::addColumn<int>("themeId");
        QTest::newRow("dark") << 0;
        QTest::newRow("light") << 1;
    }
    // The narrow tab of an empty thread (the banner: a comment outline with a bold mark in it over
    // its text), then a wide list while a comment is being posted (the pending card) and a reply
    // sent (the reply placeholder with its "more" icon under the comment's open replies).
    void emptyAndPending()
    {
        QFETCH(int, themeId);
        const QSize narrow(400, 800);
        const QString suffix = screenshots::applyRowTheme(themeId, narrow);
        Fixture f;
        f.backend->setAnswer("AnimeCommentsForList", FakeAnswer::json(json(QJsonArray{})));
        {
            // The first half has a block of its own, so its window and provider are gone before
            // the second half loads another thread from the same backend.
            CommentsProvider p(kAnimeId, nullptr);
            run(p.firstLoad(nullptr, std::nullopt, std::nullopt));
            TabController tabs(3, 2);
            QWidget window;
            fillWithTheme(window, narrow);
            auto* col = new QVBoxLayout(&window);
            col->setContentsMargins(0, 0, 0, 0);
            auto* tab = new CommentsTab(&p, &tabs, 0, &window);
            col->addWidget(tab);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            NoCommentsBanner* banner = nullptr;
            // The banner is looked up again on each try, because it may not exist yet on the first
            // ones. The captured pointer is then used below, where it is known to be set.
            QVERIFY(testsupport::waitUntil([&] {
                banner = tab->findChild<NoCommentsBanner*>();
                return banner && banner->showsBanner();
            }));
            QWidget* illustration = banner->findChild<QWidget*>("noCommentsIllustration");
            QVERIFY(illustration && illustration->isVisible());
            const QImage image = shoot(&window, QStringLiteral("comments_empty_") + suffix);
            // Both drawings show in the secondary icon colour: the outline along its left side and
            // the mark in the middle of its bubble.
            const QRect box = inWindow(illustration);
            const QColor ink = MyTheme::current().mutedIconColor;
            // The strip is the left sixth of the drawing, 20 pixels for one 120 wide, and is meant
            // to meet the outline without the mark.
            QVERIFY(pixelsNear(image, QRect(box.left(), box.top(), box.width() / 6, box.height()), ink) > 20);
            // A 20×20 square that starts 10 left of and 14 above the centre: it is centred across,
            // but lies about four pixels high, since the bubble's middle is above that of the
            // whole drawing.
            QVERIFY(pixelsNear(image, QRect(box.center() - QPoint(10, 14), QSize(20, 20)), ink) > 20);
            QString why;
            QVERIFY2(screenshots::textsReadable(&window, image, &why), qPrintable(why));
        }

        const QSize wide(1280, 720);
        f.backend->setAnswer("AnimeCommentsForList",
                             FakeAnswer::json(json(QJsonArray{commentJson(500, 9, QJsonArray{replyJson(501, 500, 12, "Согласен.")},
                                                                          "Кто-нибудь знает, когда выйдет второй сезон?")})));
        CommentsProvider p(kAnimeId, nullptr);
        run(p.firstLoad(nullptr, std::nullopt, std::nullopt));
        p.setRepliesExpanded(500, true);
        QWidget window;
        fillWithTheme(window, wide);
        auto* col = new QVBoxLayout(&window);
        SmoothAutoScrollController scroll;
        auto* list = new CommentsList(&p, &scroll, false, &window);
        col->addWidget(list);
        col->addStretch(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The long delay keeps both posts below unanswered while the picture is taken; with a
        // quick answer the pending card and the reply placeholder would be gone. It must be set
        // before they are sent.
        f.backend->setAnswer("Comments", FakeAnswer::withStatus(200).after(10000));
        // Neither call is waited for, as each would come back just after its answer. The list
        // shows them as pending in the meantime.
        spawn(p.addComment(QStringLiteral("Мой новый комментарий о сериале"), false));
        spawn(p.answer(QStringLiteral("ответ"), 500, false));
        QVERIFY(testsupport::waitUntil([&] {
            // The switch grows to make room for the pending card, so its height reaching the
            // card's tells that the card is no longer cut off.
            return list->pendingCard() && list->pendingSwitch()->height() >= list->pendingCard()->height()
                   && list->findChild<ReplyCardPlaceholder*>() && !list->cards().isEmpty()
                   && list->cards().first()->repliesValue() >= 1.0;
        }, 5000));
        QTest::qWait(300);
        // `suffix` was made for the narrow size, so just its theme part is kept: "dark_400x800"
        // gives "dark", to which this window's own size is added.
        const QImage image = shoot(&window, QStringLiteral("comments_pending_") + suffix.section(QLatin1Char('_'), 0, 0)
                                                + QStringLiteral("_1280x720"));
        auto* placeholder = list->findChild<ReplyCardPlaceholder*>();
        QWidget* more = placeholder->findChild<QWidget*>("moreIcon");
        QVERIFY(more && more->isVisible());
        // The icon must lie in the right half of the placeholder and still inside the window.
        QVERIFY(inWindow(more).right() < wide.width() && inWindow(more).left() > inWindow(placeholder).center().x());
        checkCards(&window, {list->pendingCard(), list->cards().first()});
        QString why;
        QVERIFY2(screenshots::textsReadable(&window, image, &why), qPrintable(why));
        // Both posts are still waiting for their delayed answers here, so the provider is disposed
        // of explicitly before the slot ends.
        p.dispose();
    }

    void spoilerLines_data()
    {
        QTest::addColumn<int>("themeId");
        QTest::newRow("dark") << 0;
        QTest::newRow("light") << 1;
    }
    // The user edits a comment to four lines marked "Спойлер", reveals it with a click, wheels the
    // list down and back, then answers it: every time, the screen shows all four lines.
    void spoilerLines()
    {
        QFETCH(int, themeId);
        const QSize size(900, 700);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        Fixture f;
        // Read by the backend's handlers, which may outlive this function.
        const auto edited = std::make_shared<QJsonObject>();
        const QJsonObject own = commentJson(700, kUserId, {}, QStringLiteral("Одна строка."));
        // An empty object means that nothing has been edited yet. Once a PUT has filled it, later
        // loads of the list return the edited comment in place of the original, as a real backend
        // would.
        f.backend->setHandler("AnimeCommentsForList", [edited, own](const testsupport::RecordedRequest&) {
            return FakeAnswer::json(json(ownCommentOverOthers(edited->isEmpty() ? own : *edited)));
        });
        const QStringList lines{QStringLiteral("The first line of the spoiler"), QStringLiteral("The second line of it"),
                                QStringLiteral("The third line of it"), QStringLiteral("And the fourth, its last line")};
        f.backend->setHandler("Comments", [edited, own, lines](const testsupport::RecordedRequest& r) {
            // The edit and the answer share this handler, told apart by the verb: only a PUT
            // changes the stored comment. The request's body is not read; the stored text is built
            // from `lines`.
            if (r.verb == "PUT") {
                QJsonObject c = own;
                c["text"] = lines.join(QLatin1Char('\n'));
                c["containsSpoilers"] = true;
                *edited = c;
            }
            return FakeAnswer::withStatus(200);
        });
        CommentsProvider p(kAnimeId, nullptr);
        run(p.firstLoad(nullptr, std::nullopt, std::nullopt));
        QWidget window;
        fillWithTheme(window, size);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        SmoothAutoScrollController scroll;
        auto* area = new SmoothScrollArea(&scroll, Qt::Vertical, &window);
        outer->addWidget(area);
        auto* list = new CommentsList(&p, &scroll, false);
        area->setContent(list);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A widget has keyboard focus only in the active window, and a bare X server may have no
        // window manager to activate one. The waits for `hasFocus()` below depend on this.
        QApplication::setActiveWindow(&window);
        QVERIFY(testsupport::waitUntil([&] { return !list->cards().isEmpty() && list->cards().first()->menuButton(); }));
        // The pointer is used to the end of the test, so the test also relies on the list keeping
        // this card through the edit, the scrolling and the reload.
        CommentCard* card = list->cards().first();

        // "Изменить": four lines (Shift+Enter between them), "Спойлер" ticked, saved.
        QTest::mouseClick(card->menuButton(), Qt::LeftButton);
        QVERIFY(testsupport::clickPopupEntry(card->findChild<QMenu*>("commentMenu"), QStringLiteral("Изменить")));
        EditCommentForm* form = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            form = card->findChild<EditCommentForm*>();
            return form && form->isVisible() && form->openValue() >= 1.0 && form->field()->hasFocus();
        }));
        // With everything selected, the first typed character replaces the old text instead of
        // adding to it.
        QTest::keySequence(form->field(), QKeySequence::SelectAll);
        for (int i = 0; i < lines.size(); ++i) {
            // The break goes before each line but the first: three breaks for four lines and none
            // at the end, which matches the `join` that the text is compared with later.
            if (i > 0)
                QTest::keyClick(form->field(), Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(form->field(), lines[i]);
        }
        // The click goes to the label, and the next line checks the box, so the label has to work
        // as a part of the checkbox.
        QTest::mouseClick(form->sendRow()->spoilerLabel(), Qt::LeftButton);
        QVERIFY(form->sendRow()->spoiler()->isChecked());
        QTest::mouseClick(form->sendRow()->button(), Qt::LeftButton);
        // The edit is over when the card shows the new text, covered again as a spoiler, and the
        // form has been removed. Waiting for the text alone could let the next click land while
        // the form is still there.
        QVERIFY(testsupport::waitUntil([&] {
            return card->body() && card->body()->isVisible() && card->body()->text()->text() == lines.join(QLatin1Char('\n'))
                   && !card->body()->spoiler()->revealed() && !card->findChild<EditCommentForm*>();
        }));

        // Revealed with a click on its cover.
        QWidget* cover = card->body()->spoiler()->cover();
        QTest::mouseClick(cover, Qt::LeftButton, {}, cover->rect().center());
        QVERIFY(card->body()->spoiler()->revealed());
        const auto allLinesShow = [&] {
            // The body is fetched anew on each try, since a reload may replace it or leave the
            // card without one for a moment; that counts as not shown yet.
            CommentText* text = card->body() ? card->body()->text() : nullptr;
            if (!text || !text->isVisible())
                return false;
            const QFont font = MyTheme::current().bodyTextStyle.withSize(text->fontSize()).withWeight(400).font();
            // Bands need a whole number of pixels, so the spacing is rounded down. With 19.6 the
            // fourth band starts at 57 where the line starts at 58.8, a drift small enough for the
            // line to stay mostly in its own band.
            const int height = qFloor(QFontMetricsF(font).lineSpacing());
            return inkedLines(onScreen(&window), inWindow(text), int(lines.size()), height) == lines.size();
        };
        QVERIFY(testsupport::waitUntil(allLinesShow, 3000));
        screenshots::save(onScreen(&window), QStringLiteral("comment_spoiler_revealed_") + suffix);

        // Wheeled down a little and back.
        ScrollPosition* position = scroll.position();
        QVERIFY(position);
        // One wheel notch is 120: negative scrolls down, positive back up. Waiting for the
        // position to go idle after each keeps the second notch from landing in the middle of the
        // first one's animation.
        for (int angle : {-120, 120}) {
            QWheelEvent wheel(QPointF(area->width() / 2.0, area->height() / 2.0),
                              area->mapToGlobal(QPointF(area->width() / 2.0, area->height() / 2.0)), QPoint(),
                              QPoint(0, angle), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area, &wheel);
            QVERIFY(testsupport::waitUntil([&] { return position->activity() == ScrollActivity::Idle; }, 3000));
        }
        QVERIFY2(testsupport::waitUntil(allLinesShow, 3000), "lines lost after the wheel");
        screenshots::save(onScreen(&window), QStringLiteral("comment_spoiler_scrolled_") + suffix);

        // Answered: the reply is posted and the thread reloaded.
        QTest::mouseClick(card->menuButton(), Qt::LeftButton);
        QVERIFY(testsupport::clickPopupEntry(card->findChild<QMenu*>("commentMenu"), QStringLiteral("Ответить")));
        AnswerForm* answer = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            answer = card->findChild<AnswerForm*>();
            return answer && answer->isVisible() && answer->field()->hasFocus();
        }));
        QTest::keyClicks(answer->field(), "yes");
        QTest::mouseClick(answer->sendRow()->button(), Qt::LeftButton);
        // Two requests to "Comments" are expected in all, the PUT of the edit and the post of this
        // answer. The count alone shows that the answer was sent; `answerPending` being cleared
        // shows that the provider has finished with it.
        QVERIFY(testsupport::waitUntil([&] { return f.backend->count("Comments") == 2 && !p.commentById(700)->answerPending; }, 5000));
        QVERIFY2(testsupport::waitUntil(allLinesShow, 3000), "lines lost after the answer");
        screenshots::save(onScreen(&window), QStringLiteral("comment_spoiler_answered_") + suffix);
    }

    void editField_data()
    {
        QTest::addColumn<int>("themeId");
        QTest::newRow("dark") << 0;
        QTest::newRow("light") << 1;
    }
    // "Изменить" opens the edit field on the comment's text: its first line shows whole on the
    // screen before anything is typed.
    void editField()
    {
        QFETCH(int, themeId);
        const QSize size(900, 600);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        Fixture f;
        const QString text = QStringLiteral("Мой комментарий о первой серии");
        OneCardWindow shown(f, commentJson(700, kUserId, {}, text), size);
        QWidget& window = shown.window;
        CommentCard* card = shown.card;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        QTest::mouseClick(card->menuButton(), Qt::LeftButton);
        QVERIFY(testsupport::clickPopupEntry(card->findChild<QMenu*>("commentMenu"), QStringLiteral("Изменить")));
        EditCommentForm* form = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            form = card->findChild<EditCommentForm*>();
            return form && form->isVisible() && form->openValue() >= 1.0 && form->field()->hasFocus();
        }));
        CommentTextField* field = form->field();
        const int lineHeight = QFontMetrics(field->font()).lineSpacing();
        // The width the text should take in the field's own font; the amount of ink found on the
        // screen is held against it.
        const int textWidth = QFontMetrics(field->font()).horizontalAdvance(text);
        const auto firstLineShows = [&] {
            const QRect viewport = inWindow(field->viewport());
            // Looks at the first line plus 6 pixels for the field's top margin, and asks for ink
            // over at least 80% of the expected width: a text of 250 pixels needs 200. The slack
            // allows for side bearings and for faint pixels at the ends.
            return inkSpan(onScreen(&window), QRect(viewport.left(), viewport.top(), viewport.width(), lineHeight + 6))
                   >= textWidth * 8 / 10;
        };
        // The result is kept and checked after the picture is saved, so a failing run leaves its
        // picture too.
        const bool shows = testsupport::waitUntil(firstLineShows, 3000);
        screenshots::save(onScreen(&window), QStringLiteral("comment_edit_field_") + suffix);
        QVERIFY(shows);
        // Opening the form must not have changed the comment's text.
        QCOMPARE(field->text(), text);
    }

    void tab_data()
    {
        QTest::addColumn<int>("themeId");
        QTest::newRow("dark") << 0;
        QTest::newRow("light") << 1;
    }
    void tab()
    {
        QFETCH(int, themeId);
        const QSize size(400, 800);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        Fixture f;
        f.backend->setAnswer("AnimeCommentsForList", FakeAnswer::json(json(comments_screenshots_test::thread())));
        CommentsProvider p(kAnimeId, nullptr);
        run(p.firstLoad(nullptr, std::nullopt, std::nullopt));
        TabController tabs(3, 2);
        QWidget window;
        fillWithTheme(window, size);
        auto* col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        auto* tab = new CommentsTab(&p, &tabs, 4, &window);
        col->addWidget(tab);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The tab hands its scroll controller to the provider. Once both name the same one the tab
        // is connected, and the next wait makes sure that the lazy list has built at least one
        // item to photograph.
        QVERIFY(testsupport::waitUntil([&] { return p.tabScrollController() == tab->controller(); }));
        QVERIFY(testsupport::waitUntil([&] { return !tab->list()->builtIndexes().empty(); }));
        QTest::qWait(300);
        const QImage image = shoot(&window, QStringLiteral("comments_tab_") + suffix);
        QCOMPARE(image.pixelColor(image.width() - 2, image.height() - 2), MyTheme::current().backgroundColor);
        // At 400 wide the add-comment card has to fit as well; it is checked by itself, as this
        // slot does not go through `checkCards`.
        QVERIFY(inWindow(tab->addCommentCard()).right() < size.width());
        QString why;
        QVERIFY2(screenshots::textsReadable(&window, image, &why), qPrintable(why));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its generated moc code has to be included
// after it; without that include its meta-object would be undefined and the test would not link.
QTEST_MAIN(TestCommentsScreenshots)
#include "tst_comments_screenshots.moc"
