// The profile page offscreen over the real holders and the fake backend: which controls each window
// size, own or other profile and signed-in state offers; the not-found and blocked bodies; the
// add-friend button leaving at once; the menu's Block turning the page into the banner and Unblock
// bringing the profile back; the sections' texts; the last comments loading once on first expansion;
// one opening asking for the profile and each chart's statistics once; the own profile covered by a
// pushed page while the window narrows, drawn in its narrow layout once the page closes.
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QGuiApplication>
#include <QJsonArray>
#include <QWheelEvent>
#include <QMenu>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <climits>
#include <cmath>

#include "profile_fixture.h"
#include "profile_page_fixture.h"
#include "support/popup_menu_checks.h"
#include "admin_page/providers/app_on_review_status_provider.h"
#include "components/buttons/kit_icon_button.h"
#include "components/custom_app_focus.h"
#include "components/fitted_text.h"
#include "components/kit_linear_progress.h"
#include "components/kit_text.h"
#include "components/dialogs/rank_hint_dialog.h"
#include "components/popup_item.h"
#include "components/smooth_scroll/scroll_position.h"
#include "components/smooth_scroll/scroll_view_base.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "utils/app_theme.h"
#include "utils/my_theme.h"
#include "anime_description_page/widgets/anime_poster.h"
#include "anime_description_page/widgets/app_expansion_tile.h"
#include "anime_description_page/widgets/comments/comment_alerts.h"
#include "anime_description_page/widgets/comments/comment_text.h"
#include "anime_description_page/widgets/description_layout.h"
#include "anime_description_page/widgets/description_sections.h"
#include "anime_description_page/widgets/image_viewers.h"
#include "anime_description_page/widgets/text_placeholder.h"
#include "home_page/providers/auth_provider.h"
#include "provider_container.h"
#include "user_profile_page/widgets/activity/user_activity_section.h"
#include "user_profile_page/widgets/charts/profile_stats_charts.h"
#include "friends/friends_registration.h"
#include "user_profile_page/profile_registration.h"
#include "user_profile_page/providers/profile_provider.h"
#include "user_profile_page/screens/profile_page.h"
#include "user_profile_page/widgets/profile_image.h"
#include "user_profile_page/widgets/profile_sections.h"
#include "navigation/nav_route.h"
#include "components/app_back_button.h"
#include "components/animation/hero_flight.h"
#include "navigation/main_nav_observer.h"
#include "navigation/responsive_scaffold.h"
#include "support/nav_window.h"

// The platform's entry for input events (its header is not installed here; the function is
// exported by QtGui). Events it takes are delivered spontaneously, as a real wheel's are.
class QWindowSystemInterface {
public:
    static bool handleWheelEvent(QWindow* window, const QPointF& local, const QPointF& global, QPoint pixelDelta,
                                 QPoint angleDelta, Qt::KeyboardModifiers mods, Qt::ScrollPhase phase,
                                 Qt::MouseEventSource source);
};

using profiletest::run;
using testsupport::FakeAnswer;

namespace profile_page_test {
QByteArray profileBody(qint64 id, const std::function<void(QJsonObject&)>& edit = {})
{
    QJsonObject o = profiletest::profileJson(id);
    if (edit)
        edit(o);
    return profiletest::body(o);
}

// Clicks the menu button; gives the open menu's entries as their icon-and-label rows show them
// (empty when no menu opened; "<plain>" for an entry drawn without its 48-high row).
QStringList openMenu(ProfileMenuButton* button)
{
    if (!button)
        return {QStringLiteral("<no button>")};
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QMenu* menu = button->openMenu();
    if (!menu || !testsupport::waitUntil([menu] { return menu->isVisible(); }, 1000))
        return {};
    return testsupport::popupRows(menu, PopupItem::kHeight);
}

// Chooses `label` in the button's open menu by clicking its row.
bool choose(ProfileMenuButton* button, const QString& label)
{
    return testsupport::clickPopupEntry(button ? button->openMenu() : nullptr, label);
}
} // namespace profile_page_test

using namespace profile_page_test;

class TestProfilePage : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture = std::make_unique<profiletest::Fixture>();
        registerProfileScreens();
        registerFriendsScreens(); // the profile's friend request goes through the friends service
    }
    void cleanup() { fixture.reset(); }

    void controlsBySizeAndViewer_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("addFriend");
        QTest::addColumn<bool>("share");
        QTest::newRow("small own") << 400 << true << true << true << false << false << true;
        QTest::newRow("small other") << 400 << false << true << false << true << true << true;
        QTest::newRow("small other signed out") << 400 << false << false << false << false << false << true;
        QTest::newRow("medium own") << 1000 << true << true << false << false << false << true;
        QTest::newRow("medium other") << 1000 << false << true << false << false << true << true;
        QTest::newRow("large other") << 1500 << false << true << false << false << false << false;
    }
    void controlsBySizeAndViewer()
    {
        QFETCH(int, width);
        QFETCH(bool, own);
        QFETCH(bool, signedIn);
        QFETCH(bool, settings);
        QFETCH(bool, menu);
        QFETCH(bool, addFriend);
        QFETCH(bool, share);
        if (signedIn)
            fixture->signIn(7);
        const qint64 id = own ? 7 : 9;
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(id)));
        profiletest::ShownProfile shown(id, {width, 800});
        ProfilePage* page = shown.page;
        QCOMPARE(page->holder() == &shown.holder, own);
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        QCOMPARE(page->settingsButton() != nullptr, settings);
        QCOMPARE(page->menuButton() != nullptr, menu);
        QCOMPARE(page->shareButton() != nullptr, share);
        QCOMPARE(page->addFriendButton() && page->addFriendButton()->isVisibleTo(page), addFriend);
        QCOMPARE(shown.window->windowTitle(), QStringLiteral("V E L M O R A - Мика %1").arg(id));
        const auto tiles = page->findChild<FriendAndMyListButtonSection*>()->tileLabels();
        QCOMPARE(tiles.contains(QStringLiteral("Поделиться")), width > 1400);
        QCOMPARE(tiles.contains(QStringLiteral("Советы друзей")), own);
        QVERIFY(tiles.contains(QStringLiteral("Друзья")));
    }

    // One opening of the own profile, whose holder already shows the stored profile, asks for the
    // profile once and for each chart's statistics once (the charts of the body shown before the
    // page's own load began leave theirs to the loaded page's charts).
    void anOpeningAsksForEachAnswerOnce()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(7)));
        fixture->backend->setAnswer("GetPentagram", FakeAnswer::json(QByteArray("[]")));
        fixture->backend->setAnswer("ScoreStats", FakeAnswer::json(QByteArray("[]")));
        ProfileProvider ownHolder;
        run(ownHolder.fetchProfile());
        QCOMPARE(fixture->backend->count("User"), 1);
        QWidget window;
        window.resize(1500, 800);
        auto* page = new ProfilePage(std::nullopt, &ownHolder, &window);
        page->resize(1500, 800);
        window.show();
        QVERIFY(testsupport::waitUntil([&] {
            return fixture->backend->count("User") == 2 && page->body() == ProfilePage::Body::Full
                && ownHolder.genresPentagram && ownHolder.scoreStats;
        }));
        // The loaded page's charts ask (or not) on the next turn of the event loop.
        QCoreApplication::processEvents();
        QVERIFY(testsupport::waitForExchangesToEnd(10000));
        QCOMPARE(fixture->backend->count("User"), 2);
        QCOMPARE(fixture->backend->count("GetPentagram"), 1);
        QCOMPARE(fixture->backend->count("ScoreStats"), 1);
    }

    // The own profile's tiles: the counts and the drawn "+N" badge follow the holder (a reload, an
    // answered request), and a click on each tile (and on the settings button) opens its screen.
    void ownTilesFollowTheHolderAndOpenTheirScreens()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(7)));
        profiletest::ShownProfile shown(7, {400, 800}, &fixture->navWindow.window);
        ProfilePage* page = shown.page;
        QVERIFY(testsupport::waitUntil([&] { return page->body() == ProfilePage::Body::Full && !shown.holder.isLoading; }));
        auto* section = page->findChild<FriendAndMyListButtonSection*>();
        ProfileIconButton* friends = section->tile(QStringLiteral("Друзья"));
        ProfileIconButton* suggests = section->tile(QStringLiteral("Советы друзей"));
        QVERIFY(friends && suggests);
        const auto values = [&] {
            return QStringList{friends->value().value_or(QString()), friends->badge().value_or(QString()),
                               suggests->value().value_or(QString())};
        };
        QCOMPARE(values(), (QStringList{"12", "+3", "4"}));
        // The badge is drawn: accent ink in the tile's top-right corner.
        const QImage look = friends->grab().toImage();
        const QRectF badge = friends->badgeRect();
        QCOMPARE(look.pixelColor(QPointF(badge.left() + 2, badge.center().y()).toPoint()).rgb(), MyTheme::current().accentColor.rgb());
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(7, [](QJsonObject& o) {
                                                                 o["friendCount"] = 13;
                                                                 o["inviteCount"] = 1;
                                                                 o["suggestedCount"] = 6;
                                                             })));
        run(shown.holder.reload());
        QCOMPARE(values(), (QStringList{"13", "+1", "6"}));
        shown.holder.minusFriendsRequestCount();
        QCOMPARE(values(), (QStringList{"13", "", "6"}));
        QVERIFY(friends->badgeRect().isEmpty());

        QStringList pushed;
        connect(fixture->navWindow.nav, &AppNavigator::stackChanged, this, [&] {
            if (NavRoute* r = fixture->navWindow.nav->topRoute())
                pushed << r->settings().name.value_or(QString());
        });
        for (const QString& label : {QStringLiteral("Аниме лист"), QStringLiteral("Друзья"), QStringLiteral("Советы друзей")}) {
            ProfileIconButton* tile = section->tile(label);
            QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, ProfileIconButton::kTileHeight / 2));
        }
        QVERIFY(page->settingsButton());
        QTest::mouseClick(page->settingsButton(), Qt::LeftButton, {}, page->settingsButton()->rect().center());
        QVERIFY(testsupport::waitUntil([&] { return pushed.size() >= 4; }));
        QCOMPARE(pushed, (QStringList{"/myAnimeList/7", "/friendsList/7", "/friendSuggests", "/settings"}));
        // "Аниме лист" is reached by the keyboard too: focused, Enter opens the list.
        ProfileIconButton* list = section->tile(QStringLiteral("Аниме лист"));
        QCOMPARE(list->focusPolicy(), Qt::StrongFocus);
        QVERIFY(CustomAppFocusNode::of(list));
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(testsupport::waitUntil([&] { return pushed.size() >= 5; }));
        QCOMPARE(pushed.last(), QStringLiteral("/myAnimeList/7"));
    }

    // A click on the rank's name or on the points opens the rank hint; the last-online text's
    // tooltip holds the exact moment in local time.
    void rankHintAndLastOnlineMoment()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        fixture->backend->setAnswer("Ranks", FakeAnswer::json(QByteArray("[]")));
        profiletest::ShownProfile shown(9, {1000, 800}, &fixture->navWindow.window);
        ProfilePage* page = shown.page;
        QWidget* window = shown.window;
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        auto* info = page->findChild<MainProfileInfo*>();
        const QDateTime online = QDateTime::fromString(QStringLiteral("2026-01-01T08:30:00Z"), Qt::ISODate);
        const QString moment = online.toLocalTime().toString(QStringLiteral("d.M.yyyy HH:mm"));
        QCOMPARE(info->lastOnlineMoment(), moment);
        QCOMPARE(MainProfileInfo::exactMoment(std::nullopt), QStringLiteral("Неизвестно"));

        // Thin rules, not text, stand between the rank's name, the points and the last-online text,
        // 8 from each neighbour.
        QVERIFY(!info->pointsText()->text().contains(QLatin1Char('|')));
        QVERIFY(!info->onlineText()->text().contains(QLatin1Char('|')));
        const QList<RankRowRule*> rules = info->findChildren<RankRowRule*>();
        QCOMPARE(rules.size(), 2);
        const auto leftIn = [info](QWidget* w) { return w->mapTo(info, QPoint(0, 0)).x(); };
        const auto rightIn = [info](QWidget* w) { return w->mapTo(info, QPoint(w->width(), 0)).x(); };
        for (RankRowRule* rule : rules)
            QCOMPARE(rule->size(), QSize(RankRowRule::kWidth, RankRowRule::kHeight));
        QCOMPARE(leftIn(rules[0]) - rightIn(info->rankNameText()), RankRowRule::kGap);
        QCOMPARE(leftIn(info->pointsText()) - rightIn(rules[0]), RankRowRule::kGap);
        QCOMPARE(leftIn(rules[1]) - rightIn(info->pointsText()), RankRowRule::kGap);
        QCOMPARE(leftIn(info->onlineText()) - rightIn(rules[1]), RankRowRule::kGap);

        // The pointer on the second rule and the time: the exact moment fades in above them, at 18
        // semi-bold, and fades out when the pointer leaves.
        QWidget* part = info->lastOnlinePart();
        QTest::mouseMove(window, window->mapFromGlobal(part->mapToGlobal(part->rect().center())));
        LastOnlineTooltip* tip = nullptr;
        QVERIFY(testsupport::waitUntil([&] { return (tip = info->lastOnlineTooltip()) && tip->isVisible(); }));
        QCOMPARE(tip->text(), moment);
        QCOMPARE(tip->font().pixelSize(), LastOnlineTooltip::kTextSize);
        QCOMPARE(tip->font().weight(), QFont::DemiBold);
        QVERIFY(tip->geometry().bottom() < part->mapToGlobal(QPoint(0, 0)).y());
        QVERIFY(testsupport::waitUntil([&] { return tip->windowOpacity() == 1.0; }, 1000));
        QTest::mouseMove(window, window->mapFromGlobal(part->mapToGlobal(QPoint(part->width() / 2, part->height() + 120))));
        QVERIFY(testsupport::waitUntil([&] { return !tip->isVisible(); }, 1000));
        for (QWidget* tappable : {static_cast<QWidget*>(info->rankNameText()), static_cast<QWidget*>(info->pointsText())}) {
            QTest::mouseClick(tappable, Qt::RightButton, {}, tappable->rect().center());
            QVERIFY(!window->findChild<RankHintDialog*>() || !window->findChild<RankHintDialog*>()->isVisible());
            QTest::mouseClick(tappable, Qt::LeftButton, {}, tappable->rect().center());
            RankHintDialog* hint = nullptr;
            QVERIFY(testsupport::waitUntil([&] { return (hint = window->findChild<RankHintDialog*>()) && hint->isVisible(); }));
            hint->closeDialog();
            QVERIFY(testsupport::waitUntil([&] { return !window->findChild<RankHintDialog*>() || !window->findChild<RankHintDialog*>()->isVisible(); }));
        }
    }

    // The share icon: a click copies "Пользователь «name» " and the profile link; a press held past
    // the long-press time copies the link alone, and its release shares nothing more.
    // The own profile under a pushed page with a blurred app bar (as the settings page is) while
    // the window narrows to another size class: the bar's backdrop picture makes Qt deliver the
    // covered profile's resize, and the profile rebuilds inside it. Closed by its back button
    // (after its slide-in, or while it still slides in), the page uncovers the profile drawn in
    // its narrow layout, not the bare background.
    void aCoveredProfileNarrowedIsDrawnWhenUncovered_data()
    {
        QTest::addColumn<bool>("whileSliding");
        QTest::newRow("back after the slide-in") << false;
        QTest::newRow("narrowed and back during the slide-in") << true;
    }
    void aCoveredProfileNarrowedIsDrawnWhenUncovered()
    {
        QFETCH(bool, whileSliding);
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(7)));
        ProfileProvider holder;
        testsupport::NavWindow nav;
        // The shell's observer: the back control goes back once a page is pushed.
        nav.nav->addObserver(std::make_shared<MainNavObserver>(GlobalNavigator::instance()));
        const auto resize = [&](QSize size) {
            nav.window.resize(size);
            nav.nav->setGeometry(QRect(QPoint(0, 0), size));
        };
        resize({1280, 720});
        QVERIFY(QTest::qWaitForWindowExposed(&nav.window));
        QPointer<ProfilePage> page;
        nav.nav->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/profile"), {}}, [&](QWidget*) {
            page = new ProfilePage(7, &holder);
            return page.data();
        }));
        QVERIFY(testsupport::waitUntil([&] { return page && page->body() == ProfilePage::Body::Full; }));

        AppNavigator::setTransitionDuration(300);
        auto restoreDuration = qScopeGuard([] { AppNavigator::setTransitionDuration(0); });
        QPointer<AppAppBar> bar;
        nav.nav->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/settings"), {}}, [&](QWidget*) {
            auto* list = new QLabel(QStringLiteral("Настройки").repeated(40));
            list->setWordWrap(true);
            bar = AppAppBar::withTitle(QStringLiteral("Настройки"));
            auto* scaffold = new ResponsiveScaffold(bar, list);
            bar->setBackdropSource(list);
            return scaffold;
        }));
        if (!whileSliding)
            QVERIFY(testsupport::waitUntil([&] { return !nav.nav->isAnimating(); }));
        resize({600, 800});
        // The bar is drawn again at the new width (its backdrop picture with it).
        QVERIFY(testsupport::waitUntil([&] { return bar && bar->width() == 600 && page->width() == 600; }));
        QTest::qWait(50);
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("ProfileSettingsButton"))); // the narrow layout is built

        auto* back = bar->findChild<AppBackButton*>();
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        QVERIFY(testsupport::waitUntil([&] { return nav.nav->depth() == 2 && !nav.nav->isAnimating(); }));
        QTest::qWait(100);
        // What the window shows where the name stands: the name's pixels, not one flat colour.
        auto* name = page->findChild<QWidget*>(QStringLiteral("ProfileName"));
        QVERIFY(name && name->isVisible());
        const QImage shown = nav.window.screen()->grabWindow(nav.window.winId()).toImage();
        const QRect at(name->mapTo(&nav.window, QPoint(0, 0)), name->size());
        QSet<QRgb> colours;
        for (int y = at.top(); y <= at.bottom(); y += 2)
            for (int x = at.left(); x <= at.right(); x += 2)
                colours.insert(shown.pixel(x, y));
        QVERIFY2(colours.size() > 2, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));
    }

    void shareClickAndHold()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        profiletest::ShownProfile shown(9, {400, 800});
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        QWidget* share = shown.page->shareButton();
        QVERIFY(share);
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("-"));
        const QString link = ProfileProvider::profileLink(9);
        QTest::mousePress(share, Qt::LeftButton, {}, share->rect().center());
        QCOMPARE(clipboard->text(), QStringLiteral("-")); // a press alone is no share yet
        QVERIFY(testsupport::waitUntil([&] { return clipboard->text() == link; }, KitIconButton::kLongPressMs * 4));
        QTest::mouseRelease(share, Qt::LeftButton, {}, share->rect().center());
        QCOMPARE(clipboard->text(), link);
        QTest::mouseClick(share, Qt::LeftButton, {}, share->rect().center());
        QCOMPARE(clipboard->text(), QStringLiteral("Пользователь «Мика 9» ") + link);
    }

    // Small windows: a click on the band over the page's picture (where nothing else of the section
    // lies) opens the title the picture comes from; wider windows have no band.
    void smallWindowBandOpensThePictureTitle()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9, [](QJsonObject& o) { o["screenshotAnimeId"] = 321; })));
        profiletest::ShownProfile shown(9, {400, 800});
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        auto* info = shown.page->findChild<MainProfileInfo*>();
        QWidget* band = info->screenshotBand();
        QVERIFY(band);
        QCOMPARE(band->geometry(), QRect(0, 0, info->width(), int(info->width() * 15.0 / 32.0) - MainProfileInfo::kBandLead));
        QStringList pushed;
        connect(fixture->navWindow.nav, &AppNavigator::stackChanged, this, [&] {
            if (NavRoute* r = fixture->navWindow.nav->topRoute())
                pushed << r->settings().name.value_or(QString());
        });
        const QPoint corner(4, 4);
        QCOMPARE(info->childAt(corner), band);
        QTest::mouseClick(band, Qt::RightButton, {}, corner);
        QTest::mouseClick(band, Qt::LeftButton, {}, corner);
        QVERIFY(testsupport::waitUntil([&] { return !pushed.isEmpty(); }));
        QCOMPARE(pushed, QStringList{"/anime/321"});
        shown.resize({1000, 800});
        QVERIFY(testsupport::waitUntil([&] {
            auto* wide = shown.page->findChild<MainProfileInfo*>();
            return wide && wide->isVisible() && !wide->screenshotBand();
        }));
    }

    // The name: bold Nunito, 40 on wider windows, with a light shadow; a long one shrinks until two
    // lines fit in the 60-high box.
    void longNameShrinksIntoItsBox()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9, [](QJsonObject& o) {
                                        o["name"] = "Очень длинное имя пользователя, которое никак не помещается в строку";
                                    })));
        profiletest::ShownProfile shown(9, {1000, 800});
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        FittedText* name = shown.page->findChild<MainProfileInfo*>()->nameText();
        QCOMPARE(name->style().family, QStringLiteral("Nunito"));
        QCOMPARE(name->style().weight, 700);
        QCOMPARE(name->style().size, 40.0);
        QVERIFY(name->shadowColor().isValid());
        QVERIFY(testsupport::waitUntil([&] {
            const FittedTextLayout& fit = name->currentLayout();
            const qreal tall = QFontMetricsF(name->style().withSize(fit.fontSize).font()).lineSpacing() * fit.lines.size();
            return name->isVisible() && fit.fontSize < 40 && fit.lines.size() <= 2 && tall <= MainProfileInfo::kNameMaxHeight &&
                   name->height() <= MainProfileInfo::kNameMaxHeight && name->width() <= MainProfileInfo::kNameMaxWidth;
        }));
    }

    // A spoiler among the last comments lies under the spoiler cover: a click on the cover shows the
    // text and opens nothing; a click on the card then opens the title at the comment.
    void spoilerCommentIsRevealedByAClick()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        fixture->backend->setAnswer("GetPostedComments", FakeAnswer::json(QByteArray(R"([
            {"id":95,"text":"Он выживет","animeId":1234,"animeNameRuss":"Тетрадь","date":"2026-01-01T10:00:00Z","parentId":0,"containsSpoilers":true}])")));
        profiletest::ShownProfile shown(9, {1000, 900});
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        profiletest::clickTileHeader(shown.page->findChild<LastCommentsSection*>()->tile());
        SpoilerAlert* spoiler = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            spoiler = shown.page->findChild<SpoilerAlert*>();
            return spoiler && spoiler->cover()->isVisible() && spoiler->cover()->width() > 0;
        }));
        QCOMPARE(spoiler->findChild<CommentText*>()->text(), QStringLiteral("Он выживет"));
        QStringList pushed;
        connect(fixture->navWindow.nav, &AppNavigator::stackChanged, this, [&] {
            if (NavRoute* r = fixture->navWindow.nav->topRoute())
                pushed << r->settings().name.value_or(QString());
        });
        QTest::mouseClick(spoiler->cover(), Qt::LeftButton, {}, spoiler->cover()->rect().center());
        QVERIFY(spoiler->revealed());
        QVERIFY(!spoiler->cover()->isVisible());
        QCoreApplication::processEvents();
        QVERIFY(pushed.isEmpty());
        auto* card = shown.page->findChild<LastCommentCard*>();
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 8));
        QVERIFY(testsupport::waitUntil([&] { return !pushed.isEmpty(); }));
        QCOMPARE(pushed, QStringList{"/anime/1234/comment/95"});
    }

    void unreadableOtherProfileIsNotFound()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(QByteArray("{\"userId\":9}")));
        profiletest::ShownProfile shown(9, {1000, 800});
        ProfilePage* page = shown.page;
        QVERIFY(shown.waitFor(ProfilePage::Body::NotFound));
        QVERIFY(profiletest::textsOf(page).contains(QStringLiteral("Профиль не найден")));
        QCOMPARE(shown.window->windowTitle(), QStringLiteral("V E L M O R A"));
    }

    void addFriendButtonLeavesAtOnceAndReturnsOnRefusal()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        fixture->backend->setAnswer("AddPendingFriend", FakeAnswer::withStatus(500).after(200));
        profiletest::ShownProfile shown(9, {400, 800});
        ProfilePage* page = shown.page;
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        QWidget* button = page->addFriendButton();
        QVERIFY(button->isVisible());
        // A round button in the accent colour that names its action.
        QCOMPARE(button->toolTip(), QStringLiteral("Добавить в друзья"));
        const QImage look = button->grab().toImage();
        const QRectF circle = static_cast<ProfileAddFriendButton*>(button)->circle();
        const QColor accent = MyTheme::current().accentColor;
        QCOMPARE(look.pixelColor(QPointF(circle.left() + 4, circle.center().y()).toPoint()).rgb(), accent.rgb());
        QCOMPARE(look.pixelColor(QPointF(circle.center().x(), circle.top() + 4).toPoint()).rgb(), accent.rgb());
        QVERIFY(look.pixelColor(QPointF(circle.left() + 2, circle.top() + 2).toPoint()).rgb() != accent.rgb()); // corner: outside the circle
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(!page->addFriendButton()->isVisible());
        QVERIFY(testsupport::waitUntil([&] { return page->addFriendButton()->isVisible(); }));
        QVERIFY(fixture->takeSnackBars().join('|').contains(QStringLiteral("Что-то пошло не так")));
    }

    void blockFromTheMenuThenUnblock()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        fixture->backend->setAnswer("BlockUser", FakeAnswer::withStatus(200));
        fixture->backend->setAnswer("UnBLockUser", FakeAnswer::withStatus(200));
        profiletest::ShownProfile shown(9, {400, 800});
        ProfilePage* page = shown.page;
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        ProfileMenuButton* more = page->menuButton();
        QCOMPARE(openMenu(more), (QStringList{"Report", "Block"}));
        QVERIFY(choose(more, QStringLiteral("Block")));
        QVERIFY(shown.waitFor(ProfilePage::Body::Blocked));
        QVERIFY(profiletest::textsOf(page).contains(QStringLiteral("Профиль недоступен")));
        // The block symbol carries the smaller symbol at its lower right corner.
        QWidget* symbol = page->findChild<QWidget*>(QStringLiteral("BlockedSymbol"));
        QWidget* badge = page->findChild<QWidget*>(QStringLiteral("BlockedBadge"));
        QVERIFY(symbol && badge && badge->isVisible());
        QCOMPARE(badge->size(), QSize(UserBlockedBanner::kBlockBadgeSize, UserBlockedBanner::kBlockBadgeSize));
        QCOMPARE(badge->geometry().bottomRight(), symbol->rect().bottomRight());
        QCOMPARE(fixture->backend->requests("BlockUser").last().query("otherUserId"), QStringLiteral("9"));
        // The banner's text keeps room for both its lines.
        QVERIFY(testsupport::waitUntil([&] {
            for (const KitText* text : page->findChildren<KitText*>())
                if (text->text() == QStringLiteral("Профиль недоступен") && text->isVisible())
                    return text->height() >= text->heightForWidth(text->width());
            return false;
        }));

        auto* unblock = page->findChild<ProfileMenuButton*>(QStringLiteral("ProfileMenuButton"));
        QCOMPARE(openMenu(unblock), QStringList{"Unblock"});
        QVERIFY(choose(unblock, QStringLiteral("Unblock")));
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        QCOMPARE(fixture->backend->count("UnBLockUser"), 1);
    }

    // The menu's Report: the snack bar tells what the backend answered; a refused report is not
    // shown as sent.
    void reportFromTheMenuTellsTheOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("notShown");
        QTest::newRow("taken") << 200 << QStringLiteral("Жалоба отправлена") << QStringLiteral("Что-то пошло не так");
        QTest::newRow("refused") << 500 << QStringLiteral("Что-то пошло не так") << QStringLiteral("Жалоба отправлена");
    }
    void reportFromTheMenuTellsTheOutcome()
    {
        QFETCH(int, status);
        QFETCH(QString, shown);
        QFETCH(QString, notShown);
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        // The answer comes late: nothing may be told before it.
        fixture->backend->setAnswer("ReportUser", FakeAnswer::withStatus(status).after(300));
        profiletest::ShownProfile profile(9, {400, 800});
        QVERIFY(profile.waitFor(ProfilePage::Body::Full));
        fixture->takeSnackBars();
        ProfileMenuButton* more = profile.page->menuButton();
        QCOMPARE(openMenu(more), (QStringList{"Report", "Block"}));
        QVERIFY(choose(more, QStringLiteral("Report")));
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("ReportUser") == 1; }));
        QCOMPARE(fixture->backend->requests("ReportUser").last().query("otherUserId"), QStringLiteral("9"));
        QStringList bars;
        QVERIFY(testsupport::waitUntil([&] {
            bars += fixture->takeSnackBars();
            return !bars.isEmpty();
        }));
        QCOMPARE(bars.size(), 1);
        QVERIFY2(bars.first().contains(shown), qPrintable(bars.first()));
        QVERIFY2(!bars.first().contains(notShown), qPrintable(bars.first()));
        // The page stays as it was.
        QCOMPARE(profile.page->body(), ProfilePage::Body::Full);
    }

    void sectionsShowTheProfile()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9, [](QJsonObject& o) {
                                        o.remove("days");
                                        o["name"] = "<b>Мика</b>";
                                    })));
        fixture->backend->setAnswer("GetPostedComments", FakeAnswer::json(QByteArray(R"([
            {"id":90,"text":"первый","animeId":1234,"animeNameRuss":"Тетрадь","date":"2026-01-01T10:00:00Z","parentId":523,"containsSpoilers":false},
            {"id":91,"text":"второй","animeId":1234,"animeNameEng":"Note","date":"2026-01-01T10:00:00Z","parentId":0,"containsSpoilers":false}])")));
        profiletest::ShownProfile shown(9, {1000, 900});
        ProfilePage* page = shown.page;
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        const QString texts = profiletest::textsOf(page);
        QVERIFY(texts.contains(QStringLiteral("<b>Мика</b>"))); // plain text, as written
        QVERIFY(texts.contains(QStringLiteral("Знаток")));
        // The stat boxes are the title page's fact boxes.
        QStringList boxes;
        for (const InfoBox* box : page->findChildren<InfoBox*>())
            boxes << box->label() + QLatin1Char('=') + box->value();
        QCOMPARE(boxes, (QStringList{"Дней=--", "Средняя=7.46", "Эпизодов=900"}));

        // The last comments are a collapsible tile of the title page; the first opening loads them.
        auto* comments = page->findChild<LastCommentsSection*>();
        QVERIFY(qobject_cast<AppExpansionTile*>(comments->tile()));
        profiletest::clickTileHeader(comments->tile());
        QVERIFY(testsupport::waitUntil([&] { return page->findChildren<LastCommentCard*>().size() == 2; }));
        // Each card shows the title's poster.
        QCOMPARE(page->findChild<LastCommentCard*>()->findChildren<AnimePoster*>().size(), 1);
        auto* tile = static_cast<AppExpansionTile*>(comments->tile());
        profiletest::clickTileHeader(tile);
        QVERIFY(testsupport::waitUntil([&] { return !tile->isAnimating(); }));
        profiletest::clickTileHeader(tile);
        QVERIFY(testsupport::waitUntil([&] { return page->findChildren<LastCommentCard*>().size() == 2; }));
        QCOMPARE(fixture->backend->count("GetPostedComments"), 1);
        // The section rebuilds its cards after the toggles; wait for the shown ones.
        QVERIFY(testsupport::waitUntil([&] {
            auto* reply = page->findChild<LastCommentCard*>(QStringLiteral("LastCommentCard90"));
            return reply && profiletest::textsOf(reply).contains(QStringLiteral("• Ответ"));
        }));
        // A click on a card opens the title at the comment: a reply at its thread's top comment.
        QStringList pushed;
        connect(fixture->navWindow.nav, &AppNavigator::stackChanged, this, [&] {
            if (NavRoute* r = fixture->navWindow.nav->topRoute())
                pushed << r->settings().name.value_or(QString());
        });
        for (const char* name : {"LastCommentCard90", "LastCommentCard91"}) {
            auto* card = page->findChild<LastCommentCard*>(QLatin1String(name));
            QVERIFY2(card, name);
            QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 8));
        }
        QVERIFY(testsupport::waitUntil([&] { return pushed.size() >= 2; }));
        QCOMPARE(pushed, (QStringList{"/anime/1234/comment/523", "/anime/1234/comment/91"}));
    }

    void pageStandsOnTheTitlePicture()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9, [](QJsonObject& o) {
                                        o["fullScreenshotLink"] = "https://127.0.0.1:1/shot.jpg";
                                    })));
        profiletest::ShownProfile shown(9, {1000, 800});
        ProfilePage* page = shown.page;
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        QCOMPARE(page->findChildren<AnimeBackground*>().size(), 1);
        QCOMPARE(page->findChildren<SlidingBackground*>().size(), 1);
        // A tap on the avatar opens its picture full screen.
        QWidget* avatar = page->findChild<QWidget*>(QStringLiteral("ProfileAvatar"));
        QVERIFY(avatar);
        QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
        QVERIFY(testsupport::waitUntil([] {
            for (QWidget* w : QApplication::allWidgets())
                if (qobject_cast<ImageFullScreen*>(w))
                    return true;
            return false;
        }));
    }

    // The avatar flies between the page and the full-screen picture a tap on it opens, and back
    // when the picture closes: a picture of it moves in the window from one rectangle to the other
    // while the avatar itself is hidden, and goes when it lands.
    void avatarFliesToThePictureAndBack()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        profiletest::ShownProfile shown(9, {1000, 800}, &fixture->navWindow.window);
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        QWidget* window = &fixture->navWindow.window;
        QWidget* avatar = shown.page->findChild<QWidget*>(QStringLiteral("ProfileAvatar"));
        QVERIFY(avatar);
        QPointer<ProfileImage> image = avatar->findChild<ProfileImage*>();
        QVERIFY(image);
        const QRectF onPage(image->mapTo(window, QPoint(0, 0)), QSizeF(image->size()));

        // Samples the flight's rectangle until it has landed; false when none flew.
        const auto follow = [&](QList<QRectF>& samples) {
            bool hidden = true;
            const bool landed = testsupport::waitUntil([&] {
                auto* flight = window->findChild<HeroFlight*>();
                if (!flight)
                    return !samples.isEmpty();
                if (flight->isVisible() && (samples.isEmpty() || samples.last() != QRectF(flight->geometry())))
                    samples << QRectF(flight->geometry());
                hidden = hidden && image && !image->isVisible();
                return false;
            });
            return landed && hidden;
        };
        // How far along the way from `a` to `b` the rectangle `r` is (by its centre and width).
        const auto along = [](const QRectF& a, const QRectF& b, const QRectF& r) {
            const QLineF way(a.center(), b.center());
            const QLineF done(a.center(), r.center());
            return std::max(done.length() / way.length(),
                            std::abs(r.width() - a.width()) / std::abs(b.width() - a.width()));
        };
        const auto checkWay = [&](const QList<QRectF>& samples, const QRectF& from, const QRectF& to) {
            QVERIFY2(samples.size() >= 3, qPrintable(QString::number(samples.size())));
            QVERIFY2(along(from, to, samples.first()) < 0.5, "the flight starts where the picture was");
            for (qsizetype i = 1; i < samples.size(); ++i)
                QVERIFY(along(from, to, samples[i]) >= along(from, to, samples[i - 1]) - 0.01);
            const QRectF last = samples.last();
            const QPointF miss = last.center() - to.center();
            QVERIFY2(std::abs(miss.x()) <= 2 && std::abs(miss.y()) <= 2 && std::abs(last.width() - to.width()) <= 2,
                     "the flight lands where the picture goes");
        };

        QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
        QList<QRectF> out;
        QVERIFY2(follow(out), "no flight to the picture, or the avatar stayed on the page");
        auto* viewer = fixture->navWindow.nav->findChild<ImageFullScreen*>();
        QVERIFY(viewer);
        QVERIFY(viewer->hasPicture());
        // The built-in avatar is square: it fills the viewer's height, centred.
        const int side = std::min(viewer->width(), viewer->height());
        const QRectF picture(QPointF(viewer->mapTo(window, QPoint(0, 0))) +
                                 QPointF((viewer->width() - side) / 2.0, (viewer->height() - side) / 2.0),
                             QSizeF(side, side));
        checkWay(out, onPage, picture);
        QVERIFY(image && image->isVisible());
        QVERIFY(!viewer->heroFlight());

        QTest::keyClick(viewer, Qt::Key_Escape);
        QList<QRectF> back;
        QVERIFY2(follow(back), "no flight back to the avatar");
        checkWay(back, picture, onPage);
        QVERIFY(image && image->isVisible());
        QVERIFY(testsupport::waitUntil([&] { return !fixture->navWindow.nav->findChild<ImageFullScreen*>(); }));
        QVERIFY(!window->findChild<HeroFlight*>());
    }

    void loadingShowsTheSectionSkeletons_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("own");
        QTest::newRow("small own") << 400 << true;
        QTest::newRow("large other") << 1500 << false;
    }
    void loadingShowsTheSectionSkeletons()
    {
        QFETCH(int, width);
        QFETCH(bool, own);
        fixture->signIn(7);
        const qint64 id = own ? 7 : 9;
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(id)).after(1500));
        profiletest::ShownProfile shown(id, {width, 800});
        ProfilePage* page = shown.page;
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("User") == 1; }));
        QCOMPARE(page->body(), ProfilePage::Body::Loading);
        QVERIFY(page->findChild<MainProfileInfoPlaceholder*>());
        QVERIFY(page->findChild<UserCommentStatsPlaceholder*>());
        QVERIFY(page->findChild<ProfileStatsChartsPlaceholder*>());
        QVERIFY(page->findChildren<TextPlaceholder*>().size() >= 5);
        QStringList boxes;
        for (const InfoBox* box : page->findChildren<InfoBox*>())
            boxes << box->label() + QLatin1Char('=') + box->value();
        QCOMPARE(boxes, (QStringList{"Дней=", "Средняя=", "Эпизодов="}));
        QStringList tiles;
        for (const SectionTilePlaceholder* tile : page->findChildren<SectionTilePlaceholder*>())
            tiles << tile->title();
        QCOMPARE(tiles, (QStringList{"Последние комментарии", "Активность"}));
        QStringList buttons = page->findChild<FriendAndMyListButtonSectionPlaceholder*>()->tileLabels();
        QCOMPARE(buttons.contains(QStringLiteral("Поделиться")), width > 1400);
        QCOMPARE(buttons.contains(QStringLiteral("Советы друзей")), own);
        // The tiles are skeletons (the large windows' "Поделиться" stays live); the counts shimmer.
        QStringList skeletons;
        for (const ProfileIconButtonPlaceholder* tile : page->findChildren<ProfileIconButtonPlaceholder*>())
            skeletons << tile->label() + (tile->valueBlock() ? QStringLiteral("=…") : QString());
        const QStringList wanted = own ? QStringList{"Аниме лист", "Друзья=…", "Советы друзей=…"} : QStringList{"Аниме лист", "Друзья=…"};
        QCOMPARE(skeletons, wanted);
        // Small windows: the charts' skeleton marks its first tab with a 50 × 5 indicator.
        auto* charts = page->findChild<ProfileStatsChartsPlaceholder*>();
        if (width < 768) {
            QVERIFY(testsupport::waitUntil([&] { return charts->width() > 0 && !charts->indicatorRect().isEmpty(); }));
            const QRectF indicator = charts->indicatorRect();
            QCOMPARE(indicator.size(), QSizeF(ProfileStatsChartsPlaceholder::kIndicatorWidth, ProfileStatsChartsPlaceholder::kIndicatorHeight));
            QCOMPARE(indicator.left(), charts->width() / 6.0 - ProfileStatsChartsPlaceholder::kIndicatorWidth / 2);
            QImage look(charts->size(), QImage::Format_ARGB32_Premultiplied);
            look.fill(Qt::transparent);
            charts->render(&look, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            QCOMPARE(look.pixelColor(indicator.center().toPoint()).rgb(), MyTheme::current().secondaryTextStyle.color.rgb());
        } else {
            QVERIFY(charts->indicatorRect().isEmpty());
        }
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        QVERIFY(!page->findChild<MainProfileInfoPlaceholder*>() || !page->findChild<MainProfileInfoPlaceholder*>()->isVisible());
    }

    // A sign-out while the own profile loads: the load belongs to the user who left, and the own
    // page does not stay on its skeleton.
    void signOutDuringTheOwnLoadLeavesTheSkeleton()
    {
        resetProvidersForTests();
        const auto reset = qScopeGuard([] { resetProvidersForTests(); });
        fixture->signIn(7);
        fixture->backend->setAnswer("RefreshToken", FakeAnswer::withStatus(500)); // the stored session stays
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(7)).after(1500));
        AuthProvider* auth = providers().authProvider();
        QVERIFY(testsupport::waitUntil([&] { return auth->isSignedIn(); }));
        ProfileProvider* own = providers().userProfileProvider();
        QWidget window;
        window.resize(400, 800);
        auto* page = new ProfilePage(std::nullopt, own, &window);
        page->resize(window.size());
        window.show();
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("User") == 1; }));
        QCOMPARE(page->body(), ProfilePage::Body::Loading);
        run(auth->logOut());
        QVERIFY(testsupport::waitUntil([&] { return !own->isLoading && page->body() != ProfilePage::Body::Loading; }));
        QVERIFY(testsupport::waitForExchangesToEnd());
        QCoreApplication::processEvents();
        QVERIFY(!own->isLoading);
        QVERIFY(page->body() != ProfilePage::Body::Loading);
        delete page;
    }

    // A reload whose crown has the same count of numbers but other values shows the new crown.
    void reloadWithOtherCrownNumbersShowsTheNewCrown()
    {
        fixture->signIn(7);
        const auto withCrown = [](QJsonArray crown) {
            return FakeAnswer::json(profileBody(9, [crown](QJsonObject& o) { o["crown"] = crown; }));
        };
        fixture->backend->setAnswer("User", withCrown(QJsonArray{1.0, 1.0, 0.6, 0.5, 0.3}));
        profiletest::ShownProfile shown(9, {1500, 900});
        ProfilePage* page = shown.page;
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        QVERIFY(testsupport::waitUntil([&] { return page->findChild<Crown*>() != nullptr; }));
        const QRectF before = page->findChild<Crown*>()->crownRect();
        fixture->backend->setAnswer("User", withCrown(QJsonArray{0.5, 0.7, 0.6, 0.5, 0.3}));
        run(page->holder()->reload());
        QVERIFY(testsupport::waitUntil([&] {
            const QList<Crown*> crowns = page->findChildren<Crown*>();
            return crowns.size() == 1 && crowns.first()->crownRect() != before;
        }));
    }

    void reviewModeHidesTheShareIcon()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        fixture->backend->setAnswer("IsOnCheck", FakeAnswer::json(QByteArray("true")));
        AppOnReviewStatusProvider* review = providers().appOnReviewStatusRiverpod();
        run(review->checkStatus());
        QVERIFY(review->isOnReview());
        profiletest::ShownProfile shown(9, {400, 800});
        ProfilePage* page = shown.page;
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        QVERIFY(!page->shareButton());
        // The flag clears while the page is shown: the share icon comes back.
        fixture->backend->setAnswer("IsOnCheck", FakeAnswer::json(QByteArray("false")));
        run(review->checkStatus());
        QVERIFY(testsupport::waitUntil([&] { return page->shareButton() != nullptr; }));
    }

    void activityPagesTurnByDragging()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        fixture->backend->setAnswer("GetActivityHistory", FakeAnswer::json(QByteArray(
            R"([{"monthNum":1,"days":[{"date":10,"episodeCount":2,"month":1}]},{"monthNum":2,"days":[{"date":10,"episodeCount":1,"month":2}]}])")));
        profiletest::ShownProfile shown(9, {400, 800});
        ProfilePage* page = shown.page;
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        auto* section = page->findChild<UserActivitySection*>();
        QVERIFY(qobject_cast<AppExpansionTile*>(section->tile()));
        profiletest::clickTileHeader(section->tile());
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("GetActivityHistory") == 1 && !page->holder()->isActivityLoading; }));
        ActivityPager* pager = section->pager();
        QVERIFY(pager);
        QVERIFY(testsupport::waitUntil([&] { return pager->isVisible() && pager->width() > 100; }));
        const auto drag = [&](int dx) {
            const QPoint from(pager->width() / 2 - dx / 2, pager->height() / 2);
            QTest::mousePress(pager, Qt::LeftButton, {}, from);
            for (int step = 1; step <= 4; ++step)
                QTest::mouseMove(pager, from + QPoint(dx * step / 4, 0));
            QTest::mouseRelease(pager, Qt::LeftButton, {}, from + QPoint(dx, 0));
        };
        // A short drag springs back.
        drag(pager->width() / 5);
        QCOMPARE(section->page(), 0);
        // A tapped day grows; the next month shown in the same grid starts with no day grown.
        ActivityGrid* grid = section->grids().first();
        QVERIFY(!grid->isPlaceholder());
        const QPoint day = grid->mapTo(pager, grid->dayRect(10).center().toPoint());
        QTest::mouseClick(pager, Qt::RightButton, {}, day);
        QCOMPARE(grid->enlargement(10), 0.0);
        QTest::mouseClick(pager, Qt::LeftButton, {}, day);
        QVERIFY(testsupport::waitUntil([&] { return grid->enlargement(10) == 1.0; }));
        // Dragging right brings the previous month in (already loaded: two months a batch).
        drag(pager->width() / 2);
        QCOMPARE(section->page(), 1);
        QCOMPARE(section->grids().first(), grid);
        QCOMPARE(grid->enlargement(10), 0.0);
        QCOMPARE(fixture->backend->count("GetActivityHistory"), 1);
        // The next page's month has not been asked for: the next batch loads.
        drag(pager->width() / 2);
        QCOMPARE(section->page(), 2);
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("GetActivityHistory") == 2; }));
        QCOMPARE(fixture->backend->requests("GetActivityHistory").last().query("monthBack"), QStringLiteral("2"));
        // Dragging left goes back to newer months, never past the newest.
        drag(-pager->width() / 2);
        QCOMPARE(section->page(), 1);
        drag(-pager->width() / 2);
        drag(-pager->width() / 2);
        QCOMPARE(section->page(), 0);
    }


    // Large windows between 1400 and 1660 wide: the charts stand in one row inside the main column;
    // where the row is wider, a sideways wheel brings the last chart and then the first back in
    // whole. Each chart has its heading with the 4-high bar under it.
    void chartsStayWholeOnLargeWindows_data()
    {
        QTest::addColumn<int>("width");
        for (int width : {1401, 1460, 1520, 1600, 1660})
            QTest::newRow(qPrintable(QString::number(width))) << width;
    }
    void chartsStayWholeOnLargeWindows()
    {
        QFETCH(int, width);
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(7)));
        profiletest::ShownProfile shown(7, {width, 900});
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        auto* row = shown.page->findChild<ScrollViewBase*>(QStringLiteral("ChartsRow"));
        auto* column = shown.page->findChild<ScrollViewBase*>(QStringLiteral("ProfileScroll"));
        QVERIFY(row && column);
        QVERIFY(testsupport::waitUntil([&] { return row->isVisible() && row->width() > 0 && row->position()->hasContentDimensions(); }));
        const QRect inColumn(row->mapTo(column, QPoint(0, 0)), row->size());
        QVERIFY2(inColumn.left() >= 0 && inColumn.right() < column->width(), qPrintable(QString::number(inColumn.right())));
        const QList<ProfileChart*> charts = shown.page->findChildren<ProfileChart*>();
        QCOMPARE(charts.size(), 3);
        const auto whole = [&](const QWidget* w) {
            const QRect r(w->mapTo(row, QPoint(0, 0)), w->size());
            return r.left() >= 0 && r.right() < row->width() && r.top() >= 0 && r.bottom() < row->height();
        };
        QVERIFY(whole(charts.first()));
        // The page scrolled down to the charts, so that they are on screen.
        auto* page = shown.page->findChild<SmoothScrollArea*>(QStringLiteral("ProfileScroll"));
        page->controller()->jumpTo(row->mapTo(page->content(), QPoint(0, 0)).y());
        QVERIFY(testsupport::waitUntil([&] { return shown.window->rect().contains(QRect(row->mapTo(shown.window, QPoint(0, 0)), row->size())); }));
        // A sideways notch as the platform delivers it, over the row's middle chart.
        const auto wheel = [&](int dx) {
            QWidget* window = shown.window;
            const QPoint at = charts.at(1)->mapTo(window, charts.at(1)->rect().center());
            QWindowSystemInterface::handleWheelEvent(window->windowHandle(), QPointF(at), QPointF(window->mapToGlobal(at)), QPoint(),
                                                     QPoint(dx, 0), Qt::NoModifier, Qt::NoScrollPhase, Qt::MouseEventNotSynthesized);
        };
        for (int turn = 0; turn < 40 && !whole(charts.last()); ++turn) {
            wheel(-120);
            testsupport::waitUntil([&] { return whole(charts.last()); }, 50);
        }
        QVERIFY(whole(charts.last()));
        for (int turn = 0; turn < 40 && !whole(charts.first()); ++turn) {
            wheel(120);
            testsupport::waitUntil([&] { return whole(charts.first()); }, 50);
        }
        QVERIFY(whole(charts.first()));
        const QList<ChartHeading*> headings = shown.page->findChildren<ChartHeading*>();
        QCOMPARE(headings.size(), 3);
        for (ChartHeading* heading : headings) {
            const QRectF bar = heading->barRect();
            QCOMPARE(bar.size(), QSizeF(ChartHeading::kBarMaxWidth, ChartHeading::kBarHeight));
            QImage look(heading->size(), QImage::Format_ARGB32_Premultiplied);
            look.fill(Qt::transparent);
            heading->render(&look, QPoint(), QRegion(), QWidget::DrawChildren);
            QCOMPARE(look.pixelColor(bar.center().toPoint()).rgb(), MyTheme::current().secondaryTextStyle.color.rgb());
            QCOMPARE(look.pixelColor(QPoint(int(bar.center().x()), int(bar.bottom()) + 3)).alpha(), 0);
        }
    }

    // A tapped day shows its count: in the body text colour with a soft shadow in the theme's
    // shadow colour while the day's level is low, in the background colour without one on a full
    // day. Read from the grabbed grid: a shadow's pixels lie off the blend of fill and text.
    void activityCountShadow_data()
    {
        QTest::addColumn<int>("themeId");
        QTest::newRow("dark") << 0;
        QTest::newRow("light") << 1;
    }
    void activityCountShadow()
    {
        QFETCH(int, themeId);
        (themeId == 1 ? AppTheme::lightTheme() : AppTheme::defaultTheme()).apply();
        const auto restore = qScopeGuard([] { AppTheme::defaultTheme().apply(); });
        const MyTheme& t = MyTheme::current();
        UserActivity month = UserActivity::fromDate(QDate(2026, 3, 1));
        month.days[9].episodeCount = 1;  // day 10: a low level, the count in the text colour
        month.days[11].episodeCount = 9; // day 12: a full day, the count in the background colour
        QWidget window;
        auto* grid = new ActivityGrid(&window);
        grid->setMonth(month, 2026, 3, false, 420);
        window.resize(grid->size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int day : {10, 12}) {
            QTest::mouseClick(grid, Qt::LeftButton, {}, grid->dayRect(day).center().toPoint());
            QVERIFY(testsupport::waitUntil([&] { return grid->enlargement(day) == 1.0; }));
        }
        const QImage look = grid->grab().toImage();
        // Pixels of the day's box that are no blend of its fill and its count's colour.
        const auto offBlend = [&](int day, const QColor& ink) {
            const QRectF box = grid->dayRect(day);
            const QRect inner = box.adjusted(box.width() * 0.18, box.height() * 0.18, -box.width() * 0.18, -box.height() * 0.18).toRect();
            const QColor fill = look.pixelColor(inner.left(), inner.top());
            const double fx = fill.red(), fy = fill.green(), fz = fill.blue();
            const double dx = ink.red() - fx, dy = ink.green() - fy, dz = ink.blue() - fz;
            const double len2 = dx * dx + dy * dy + dz * dz;
            int off = 0;
            for (int y = inner.top(); y <= inner.bottom(); ++y)
                for (int x = inner.left(); x <= inner.right(); ++x) {
                    const QColor c = look.pixelColor(x, y);
                    const double a = std::clamp(((c.red() - fx) * dx + (c.green() - fy) * dy + (c.blue() - fz) * dz) / len2, 0.0, 1.0);
                    const double ex = c.red() - (fx + a * dx), ey = c.green() - (fy + a * dy), ez = c.blue() - (fz + a * dz);
                    if (std::sqrt(ex * ex + ey * ey + ez * ez) > 8)
                        ++off;
                }
            return off;
        };
        const int shaded = offBlend(10, t.bodyTextStyle.color);
        QVERIFY2(shaded >= 10, qPrintable(QString::number(shaded)));
        const int full = offBlend(12, t.backgroundColor);
        QVERIFY2(full <= 2, qPrintable(QString::number(full)));
    }

    // A tapped day's count keeps to one line inside its square: a short count at the body size, a
    // long one in a narrow cell stepped down until it fits, never below 6 (a number too long even
    // then is cut at the square's edges). Read from the grabbed grid: on a full day the count is
    // drawn in the background colour on the accent square, so its ink shows its line and width.
    void activityCountFitsOneLine_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expect");
        QTest::newRow("short count, wide cell") << 420.0 << 9 << "body";
        QTest::newRow("long count, narrow cell") << 180.0 << 123 << "shrunk";
        QTest::newRow("too long even at the smallest size") << 150.0 << 1234567 << "smallest";
    }
    void activityCountFitsOneLine()
    {
        QFETCH(qreal, width);
        QFETCH(int, count);
        QFETCH(QString, expect);
        const MyTheme& t = MyTheme::current();
        UserActivity month = UserActivity::fromDate(QDate(2026, 3, 1));
        month.days[11].episodeCount = count; // day 12
        QWidget window;
        auto* grid = new ActivityGrid(&window);
        grid->setMonth(month, 2026, 3, false, width);
        window.resize(grid->size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->dayRect(12).center().toPoint());
        QVERIFY(testsupport::waitUntil([&] { return grid->enlargement(12) == 1.0; }));
        const QImage look = grid->grab().toImage();
        const qreal size = grid->shownCountSize(12);
        const QString text = QString::number(count);
        const QFontMetricsF metrics(t.bodyTextStyle.withSize(size).font());
        const QRectF cell = grid->dayRect(12);
        const qreal side = 0.8 * cell.width() - 1; // the enlarged inner square
        if (expect == QLatin1String("body")) {
            QCOMPARE(size, t.bodyTextStyle.size);
        } else if (expect == QLatin1String("shrunk")) {
            QVERIFY2(size > ActivityGrid::kCountMinFontSize && size < t.bodyTextStyle.size, qPrintable(QString::number(size)));
            QVERIFY(metrics.horizontalAdvance(text) <= side);
        } else {
            QCOMPARE(size, ActivityGrid::kCountMinFontSize);
        }

        // The count's ink (nearer the background colour than the accent) in the square's middle
        // band, clear of its rounded corners.
        const QRectF square(cell.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        const auto dist = [](const QColor& a, const QColor& b) {
            return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
        };
        int top = INT_MAX, bottom = INT_MIN, left = INT_MAX, right = INT_MIN;
        for (int y = int(std::ceil(square.top() + side / 6)); y < int(square.bottom() - side / 6); ++y)
            for (int x = int(std::ceil(square.left())); x < int(square.right()); ++x) {
                const QColor c = look.pixelColor(x, y);
                if (dist(c, t.backgroundColor) < dist(c, t.accentColor)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        QVERIFY2(top <= bottom, "no count drawn");
        // One line of digits of the laid-out size.
        const qreal digits = metrics.tightBoundingRect(text).height();
        const int inkHeight = bottom - top + 1;
        QVERIFY2(inkHeight >= digits - 2 && inkHeight <= digits + 1,
                 qPrintable(QStringLiteral("ink %1, digits %2 at size %3").arg(inkHeight).arg(digits).arg(size)));
        if (expect != QLatin1String("smallest")) {
            // The whole number shows: its ink is about as wide as its digits, well inside the square.
            const int inkWidth = right - left + 1;
            const qreal digitsWidth = metrics.tightBoundingRect(text).width();
            QVERIFY2(inkWidth >= digitsWidth - 2 && inkWidth <= side - 1,
                     qPrintable(QStringLiteral("ink %1, digits %2, square %3").arg(inkWidth).arg(digitsWidth).arg(side)));
        }
    }

    // The activity's months stand in a box of the page's background at 38 %; while a month loads
    // (and on a month not loaded) a strip runs at the grid's top; a loaded month has none.
    void activityBoxAndLoadingStrip()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        fixture->backend->setAnswer("GetActivityHistory", FakeAnswer::json(QByteArray(
            R"([{"monthNum":1,"days":[{"date":10,"episodeCount":2,"month":1}]},{"monthNum":2,"days":[]}])")).after(600));
        profiletest::ShownProfile shown(9, {1000, 900});
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        auto* section = shown.page->findChild<UserActivitySection*>();
        profiletest::clickTileHeader(section->tile());
        QVERIFY(testsupport::waitUntil([&] { return section->pager() && shown.page->holder()->isActivityLoading && !section->grids().isEmpty(); }));
        QVERIFY(testsupport::waitUntil([&] { return section->grids().first()->loadingStrip()->isVisible(); }));
        QVERIFY(testsupport::waitUntil([&] { return !shown.page->holder()->isActivityLoading && !shown.page->holder()->userActivity.isEmpty(); }));
        QVERIFY(testsupport::waitUntil([&] { return !section->grids().first()->loadingStrip()->isVisible(); }));
        QWidget* box = section->pagerBox();
        QVERIFY(box);
        QImage look(box->size(), QImage::Format_ARGB32_Premultiplied);
        look.fill(Qt::transparent);
        box->render(&look, QPoint(), QRegion(), QWidget::RenderFlags());
        const QColor fill = look.pixelColor(UserActivitySection::kBoxPadding / 2, box->height() / 2);
        QVERIFY2(qAbs(fill.alpha() - qRound(UserActivitySection::kBoxAlpha * 255)) <= 1, qPrintable(fill.name(QColor::HexArgb)));
        const QColor bg = MyTheme::current().backgroundColor;
        QVERIFY(qAbs(fill.red() - bg.red()) <= 2 && qAbs(fill.green() - bg.green()) <= 2 && qAbs(fill.blue() - bg.blue()) <= 2);
    }

    // Long titles on the smallest window: a card's title shrinks and wraps to two lines, ends with
    // an ellipsis, and stays inside the window while it is resized down; the tile's own title wraps
    // in its header.
    void longTitlesFitTheSmallestWindow()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        const QString longTitle = QStringLiteral("Невероятно длинное название тайтла, которое никак не умещается в одну "
                                                 "строку маленького окна и даже в две строки");
        fixture->backend->setAnswer("GetPostedComments", FakeAnswer::json(QByteArray(R"([
            {"id":90,"text":"первый","animeId":1234,"animeNameRuss":")" + longTitle.toUtf8() + R"(","date":"2026-01-01T10:00:00Z","parentId":0,"containsSpoilers":false}])")));
        profiletest::ShownProfile shown(9, {400, 800});
        ProfilePage* page = shown.page;
        QVERIFY(shown.waitFor(ProfilePage::Body::Full));
        profiletest::clickTileHeader(page->findChild<LastCommentsSection*>()->tile());
        QVERIFY(testsupport::waitUntil([&] { return page->findChild<FittedText*>(QStringLiteral("LastCommentTitle")); }));
        const auto titleFits = [&](int width) {
            auto* title = page->findChild<FittedText*>(QStringLiteral("LastCommentTitle"));
            auto* card = page->findChild<LastCommentCard*>();
            if (!title || !card || !title->isVisible())
                return false;
            const FittedTextLayout& fit = title->currentLayout();
            const QRect inWindow(title->mapTo(shown.window, QPoint(0, 0)), title->size());
            const QRect cardInWindow(card->mapTo(shown.window, QPoint(0, 0)), card->size());
            return fit.lines.size() == FittedText::kMaxLines && fit.fontSize >= FittedText::kMinSize &&
                   fit.fontSize < LastCommentCard::kSmallCardTitleSize && fit.lines.last().endsWith(QChar(0x2026)) &&
                   title->height() >= title->heightForWidth(title->width()) && inWindow.right() < width &&
                   cardInWindow.right() < width;
        };
        QVERIFY(testsupport::waitUntil([&] { return titleFits(400); }));
        // The tile's own title, too long for one line of its header, wraps into two.
        auto* tile = static_cast<AppExpansionTile*>(page->findChild<LastCommentsSection*>()->tile());
        QCOMPARE(tile->titleLines(), (QStringList{"Последние", "комментарии"}));
        constexpr int kSmallestWidth = 240;
        shown.resize({kSmallestWidth, 800});
        QVERIFY(testsupport::waitUntil([&] { return titleFits(kSmallestWidth); }));
        // Where even a word no longer fits, the last line the header holds ends with an ellipsis.
        QVERIFY(testsupport::waitUntil([&] {
            const QStringList lines = tile->titleLines();
            return lines.size() == 2 && lines.first() == QStringLiteral("Последние") && lines.last().endsWith(QChar(0x2026)) &&
                   QRect(tile->header()->mapTo(shown.window, QPoint(0, 0)), tile->header()->size()).right() < kSmallestWidth;
        }));
    }

    // No comments: the text stands 16 pixels inside the opened tile, not against its border.
    void noCommentsTextIsPaddedInItsTile()
    {
        auto shown = openLastComments(QJsonArray());
        auto* tile = lastCommentsTile(*shown);
        QVERIFY(tile);
        KitText* none = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            for (KitText* t : tile->findChildren<KitText*>())
                if (t->text() == QStringLiteral("Нет комментариев") && t->isVisible())
                    none = t;
            // The tile takes the text's height once the page has laid it out anew.
            return none && !tile->isAnimating() && none->mapTo(tile, QPoint(0, none->height())).y() <= tile->height() - 16;
        }));
        QCOMPARE(none->mapTo(tile, QPoint()).x(), 16);
    }

    // Large windows: five long comments scroll inside a box of 35 % of the window's height, moved
    // by the mouse wheel over it.
    void lastCommentsScrollInTheirBoxOnLargeWindows()
    {
        QJsonArray five;
        for (int i = 0; i < 5; ++i)
            five.append(QJsonObject{{"id", 90 + i}, {"text", QString(QStringLiteral("длинный комментарий ")).repeated(20)},
                                    {"animeId", 1234}, {"animeNameRuss", "Тетрадь"}, {"date", "2026-01-01T10:00:00Z"},
                                    {"parentId", 0}, {"containsSpoilers", false}});
        auto shown = openLastComments(five);
        auto* tile = lastCommentsTile(*shown);
        QVERIFY(tile);
        ProfilePage* page = shown->page;
        QWidget& window = *shown->window;
        ScrollViewBase* box = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            box = page->findChild<ScrollViewBase*>(QStringLiteral("LastCommentsScroll"));
            return box && page->findChildren<LastCommentCard*>().size() == 5 && !tile->isAnimating() && box->isVisible();
        }));
        const int cap = int(900 * LastCommentsSection::kLargeScrollShare);
        QVERIFY(testsupport::waitUntil([&] { return box->height() > 0 && box->height() <= cap; }));
        QVERIFY(box->position()->maxScrollExtent() > 0);
        auto* pageScroll = page->findChild<ScrollViewBase*>(QStringLiteral("ProfileScroll"));
        const double pageAt = pageScroll->position()->pixels();
        // A notch of the wheel as the platform delivers it, over the middle of the box: the widget
        // under the pointer (a comment's text) gets it first and it travels up to the box.
        // The sections below the grown tile move down on the next layout pass; the wheel goes where
        // the box shows once they have.
        QPoint at;
        QVERIFY(testsupport::waitUntil([&] {
            at = box->mapTo(&window, QPoint(box->width() / 2, box->height() / 2));
            QWidget* under = window.childAt(at);
            return under && (under == box || box->isAncestorOf(under));
        }));
        QWindowSystemInterface::handleWheelEvent(window.windowHandle(), QPointF(at), QPointF(window.mapToGlobal(at)), QPoint(),
                                                 QPoint(0, -120), Qt::NoModifier, Qt::NoScrollPhase,
                                                 Qt::MouseEventNotSynthesized);
        QVERIFY(testsupport::waitUntil([&] { return box->position()->pixels() > 0; }));
        QCOMPARE(pageScroll->position()->pixels(), pageAt); // the page itself stays
        // The box follows the window's height.
        shown->resize({1500, 1000});
        QVERIFY(testsupport::waitUntil([&] { return box->maximumHeight() == int(1000 * LastCommentsSection::kLargeScrollShare); }));
    }

private:
    // User 9's profile, seen by user 7, at 1500 × 900 with `comments` posted; once the page is
    // loaded, a click on the last-comments tile's header opens it.
    std::unique_ptr<profiletest::ShownProfile> openLastComments(const QJsonArray& comments)
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        fixture->backend->setAnswer("GetPostedComments", FakeAnswer::json(profiletest::body(comments)));
        auto shown = std::make_unique<profiletest::ShownProfile>(9, QSize(1500, 900));
        if (shown->waitFor(ProfilePage::Body::Full))
            profiletest::clickTileHeader(shown->page->findChild<LastCommentsSection*>()->tile());
        return shown;
    }
    // The opened last-comments tile (null when the page never loaded).
    static AppExpansionTile* lastCommentsTile(const profiletest::ShownProfile& shown)
    {
        if (shown.page->body() != ProfilePage::Body::Full)
            return nullptr;
        return static_cast<AppExpansionTile*>(shown.page->findChild<LastCommentsSection*>()->tile());
    }

    std::unique_ptr<profiletest::Fixture> fixture;
};

QTEST_MAIN(TestProfilePage)
#include "tst_profile_page.moc"
