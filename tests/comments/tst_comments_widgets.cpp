// The comment widgets offscreen over the real holder and the fake backend: the list's states per
// holder flag, the menus per role (admin, author, other, guest × comment, reply), replies opening
// and closing through the toggle, the forms (200 ms expand rules, the 500-unit limit for typing and
// paste, a double send making one request, a refused edit keeping its text, an edit draft outliving
// its card), a guest's like row doing nothing, a card busy from a like, mark removal or report
// until its answer, and the covers (spoiler, reported then spoiler); the "Спойлер" label, the
// answer form's growth and its 250 ms focus hand-over, a half-typed answer surviving its card's
// recycling in the tab, and the crowns over an author's avatar and above a reply; the shown add-comment
// card owning the new-comment focus beside the hidden tab card, the counter following the title,
// the author taps and their pause rules, a long comment's edit field, a mark tap while one runs; a
// reveal whose scroll runs past its time limit keeping the paging off until that scroll ends, and a
// reveal that ends within reach of the list's end (or at it) loading the next page by itself, the
// wheel over the list carrying it on.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>
#include <QtTest>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/comments_provider.h"
#include "anime_description_page/title_page_hosts.h"
#include "anime_description_page/widgets/comments/comment_alerts.h"
#include "anime_description_page/widgets/comments/comment_cards.h"
#include "anime_description_page/widgets/comments/comment_forms.h"
#include "anime_description_page/widgets/comments/comment_text.h"
#include "anime_description_page/widgets/comments/comments_list.h"
#include "anime_description_page/widgets/comments/like_dislike_buttons.h"
#include "components/popup_item.h"
#include "comments_fixture.h"
#include "support/popup_menu_checks.h"
#include "components/animation/animated_size_box.h"
#include "components/animation/grow_in_switcher.h"
#include "components/buttons/kit_icon_button.h"
#include "components/buttons/rounded_rect_icon_button.h"
#include "components/icons/app_icon.h"
#include "components/kit_linear_progress.h"
#include "components/pager/tab_controller.h"
#include "anime_description_page/widgets/description_layout.h"
#include "anime_description_page/widgets/text_placeholder.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_position.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/clock.h"

// The platform's entry for input events (its header is not installed here; the function is
// exported by QtGui). Events it takes are delivered spontaneously, as a real wheel's are.
class QWindowSystemInterface {
public:
    static bool handleWheelEvent(QWindow* window, const QPointF& local, const QPointF& global, QPoint pixelDelta,
                                 QPoint angleDelta, Qt::KeyboardModifiers mods, Qt::ScrollPhase phase,
                                 Qt::MouseEventSource source);
};

using namespace comments_test;
using testsupport::FakeAnswer;

namespace comments_widgets_test {

QStringList menuLabels(const QList<CommentMenuEntry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.label + (e.color ? QStringLiteral("*") : QString());
    return out;
}

// A window of the given width holding `content`.
std::unique_ptr<QWidget> windowWith(QWidget* content, int width = 1280, int height = 800)
{
    auto w = std::make_unique<QWidget>();
    auto* col = new QVBoxLayout(w.get());
    col->addWidget(content);
    w->resize(width, height);
    w->show();
    return w;
}

void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// One notch of the mouse wheel over `target` (negative: down the list).
void wheel(QWidget* target, int angleY)
{
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, angleY), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// One notch of the wheel over the middle of `target`, handed to the platform's input entry: the
// window delivers it to the widget under the pointer and up its parents, as a real wheel's is.
void platformWheel(QWidget* target, int angleY)
{
    QWidget* window = target->window();
    const QPoint at = target->mapTo(window, target->rect().center());
    QWindowSystemInterface::handleWheelEvent(window->windowHandle(), QPointF(at), QPointF(window->mapToGlobal(at)),
                                             QPoint(), QPoint(0, angleY), Qt::NoModifier, Qt::NoScrollPhase,
                                             Qt::MouseEventNotSynthesized);
    QCoreApplication::processEvents();
}

// Opens `button`'s menu with a click and chooses the entry labelled `label`.
void choose(QWidget* owner, QWidget* button, const QString& label)
{
    click(button);
    QPointer<QMenu> menu = owner->findChild<QMenu*>("commentMenu");
    QVERIFY(menu);
    QWidget* window = owner->window();
    for (QAction* a : menu->actions())
        if (a->text() == label) {
            // As a click on the entry does: the menu closes, then the entry's action runs. The
            // offscreen platform does not hand the activation back from the closed popup.
            menu->setAttribute(Qt::WA_DeleteOnClose, false); // kept until its entry has run
            menu->close();
            QCoreApplication::processEvents();
            QApplication::setActiveWindow(window);
            a->trigger();
            if (menu)
                menu->deleteLater();
            return;
        }
    QFAIL(qPrintable("no menu entry " + label));
}

// Where `w` lies in its window.
QRect inWindowOf(const QWidget* w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// The crown's yellow over the crown's box in `shot`.
int crownPixels(const QImage& shot, const QRectF& box)
{
    int n = 0;
    const QRect r = box.toAlignedRect().intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 180 && c.green() > 140 && c.blue() < 110)
                ++n;
        }
    return n;
}

} // namespace comments_widgets_test

using namespace comments_widgets_test;

class TestCommentsWidgets : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Fixture> f;
    std::unique_ptr<ScopedManualClock> clock;

    std::unique_ptr<CommentsProvider> holderWith(const QJsonArray& page)
    {
        f->backend->setAnswer("AnimeCommentsForList", FakeAnswer::json(json(page)));
        auto p = std::make_unique<CommentsProvider>(kAnimeId, nullptr);
        run(p->firstLoad(nullptr, std::nullopt, std::nullopt));
        return p;
    }

    void advance(qint64 ms)
    {
        clock->clock().advance(ms);
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        clock = std::make_unique<ScopedManualClock>();
        f = std::make_unique<Fixture>();
    }
    void cleanup()
    {
        f.reset();
        clock.reset();
    }

    void listStatesFollowTheHolder()
    {
        f->backend->enqueue("AnimeCommentsForList", FakeAnswer::json(json(descendingPage(100, 3))).after(200));
        CommentsProvider p(kAnimeId, nullptr);
        auto* list = new CommentsList(&p, nullptr, false);
        auto window = windowWith(list);
        spawn(p.firstLoad(nullptr, std::nullopt, std::nullopt));
        QCOMPARE(list->state(), CommentsList::State::skeleton);
        QCOMPARE(list->findChildren<CommentCardPlaceholder*>().size(), 4);
        QVERIFY(testsupport::waitUntil([&] { return list->state() == CommentsList::State::list; }));
        QCOMPARE(list->cards().size(), 3);

        // A refresh on a wide window shows the bar above the first card.
        f->backend->enqueue("AnimeCommentsForList", FakeAnswer::json(json(QJsonArray{})).after(200));
        spawn(p.refreshList());
        QVERIFY(list->progress()->isVisible());
        QVERIFY(testsupport::waitUntil([&] { return list->state() == CommentsList::State::empty; }));
        QVERIFY(!list->progress()->isVisible());
        // The empty banner shows only on narrow windows.
        auto* banner = list->findChild<NoCommentsBanner*>();
        QVERIFY(banner && !banner->showsBanner());

        // Posting into an empty list shows nothing but the banner until the reload brings the comment.
        f->backend->setAnswer("Comments", FakeAnswer::withStatus(200).after(200));
        f->backend->setAnswer("AnimeCommentsForList", FakeAnswer::json(json(descendingPage(100, 1))));
        spawn(p.addComment("два слова", false));
        QVERIFY(testsupport::waitUntil([&] { return p.isPosting(); }));
        QCOMPARE(list->state(), CommentsList::State::empty); // nothing to show yet but the banner
        QVERIFY(testsupport::waitUntil([&] { return !p.isPosting(); }));
        QCOMPARE(list->cards().size(), 1);
    }

    void inlineListIsEmptyOnNarrowWindows()
    {
        auto p = holderWith(descendingPage(100, 2));
        auto* inlineList = new CommentsList(p.get(), nullptr, false);
        auto window = windowWith(inlineList, 400);
        QTRY_COMPARE(inlineList->state(), CommentsList::State::hidden);
        auto* tabList = new CommentsList(p.get(), nullptr, true);
        auto tabWindow = windowWith(tabList, 400);
        QCOMPARE(tabList->state(), CommentsList::State::list);
        QVERIFY(!tabList->progress()->isVisible());
    }

    void menusPerRole_data()
    {
        QTest::addColumn<int>("who"); // 0 guest, 1 other, 2 author, 3 admin
        QTest::addColumn<bool>("subscribed");
        QTest::addColumn<QStringList>("comment");
        QTest::addColumn<QStringList>("reply");
        QTest::newRow("guest") << 0 << false << QStringList{"Ответить"} << QStringList{"Ответить"};
        QTest::newRow("other") << 1 << false << QStringList{"Ответить", "Report"} << QStringList{"Ответить", "Report"};
        QTest::newRow("other subscribed") << 1 << true << QStringList{"Ответить", "Выключить", "Report"}
                                          << QStringList{"Ответить", "Report"};
        QTest::newRow("author") << 2 << false << QStringList{"Изменить", "Удалить", "Ответить"}
                                << QStringList{"Изменить", "Удалить", "Ответить"};
        QTest::newRow("author subscribed") << 2 << true << QStringList{"Изменить", "Удалить", "Ответить", "Выключить"}
                                           << QStringList{"Изменить", "Удалить", "Ответить"};
        QTest::newRow("admin") << 3 << false << QStringList{"Изменить*", "Удалить*", "Ответить", "Subscribe*", "Report"}
                               << QStringList{"Изменить*", "Удалить*", "Ответить", "Report"};
        QTest::newRow("admin subscribed") << 3 << true
                                          << QStringList{"Изменить*", "Удалить*", "Ответить", "Unsubscribe*", "Report"}
                                          << QStringList{"Изменить*", "Удалить*", "Ответить", "Report"};
    }
    void menusPerRole()
    {
        QFETCH(int, who);
        QFETCH(bool, subscribed);
        QFETCH(QStringList, comment);
        QFETCH(QStringList, reply);
        if (who == 0)
            f->signOut();
        if (who == 3)
            QCoro::waitFor(SharedPrefs::instance().setAuthUser(testUser(kUserId, true)));
        const qint64 author = who == 2 ? kUserId : 9;
        if (subscribed)
            f->hooks.subscribed.insert(100);
        auto p = holderWith(QJsonArray{commentJson(100, author, QJsonArray{replyJson(101, 100, author)})});
        CommentsListMemory memory;
        auto* card = new CommentCard(p.get(), &memory, 0, 100, nullptr);
        auto window = windowWith(card);
        QCOMPARE(menuLabels(card->buildMenuItems()), comment);
        QCOMPARE(card->menuButton() != nullptr, who != 0);
        p->setRepliesExpanded(100, true);
        advance(400);
        QCOMPARE(card->replyCards().size(), 1);
        QCOMPARE(menuLabels(card->replyCards().first()->buildMenuItems()), reply);

        if (who == 0)
            return;
        // The menu opens from the button and an entry runs its action.
        click(card->menuButton());
        auto* menu = card->findChild<QMenu*>("commentMenu");
        QVERIFY(menu);
        QStringList shown;
        for (QAction* a : menu->actions())
            shown << static_cast<PopupItem*>(static_cast<QWidgetAction*>(a)->defaultWidget())->text();
        QCOMPARE(shown.size(), comment.size());
        QAction* answer = menu->actions().at(comment.indexOf("Ответить"));
        answer->trigger();
        QVERIFY(p->commentById(100)->answerOpen);
        QVERIFY(testsupport::waitUntil([&] { return card->findChild<AnswerForm*>() != nullptr; }));
    }

    void repliesOpenAndCloseThroughTheToggle()
    {
        auto p = holderWith(QJsonArray{commentJson(100, 9, QJsonArray{replyJson(101, 100), replyJson(102, 100)}),
                                       commentJson(99)});
        CommentsListMemory memory;
        auto* card = new CommentCard(p.get(), &memory, 0, 100, nullptr);
        auto* bare = new CommentCard(p.get(), &memory, 1, 99, nullptr);
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        col->addWidget(card);
        col->addWidget(bare);
        auto window = windowWith(box);
        QVERIFY(!bare->repliesToggle());
        QVERIFY(!bare->repliesSection());
        QVERIFY(card->replyCards().isEmpty());
        // The arrow points down while folded and has turned to point up once open.
        auto arrowTurn = [&] { return card->repliesToggle()->findChild<QWidget*>("repliesArrow")->property("turn").toDouble(); };
        QCOMPARE(arrowTurn(), 0.0);
        click(card->repliesToggle());
        QVERIFY(p->commentById(100)->repliesExpanded);
        QCOMPARE(card->replyCards().size(), 2);
        advance(400);
        QCOMPARE(card->repliesValue(), 1.0);
        QCOMPARE(arrowTurn(), 180.0);
        click(card->repliesToggle());
        QVERIFY(!p->commentById(100)->repliesExpanded);
        // The reverse keeps the replies for its 300 ms, then drops them; the thread line fades out
        // with it.
        auto lineOpacity = [&] {
            QCoreApplication::processEvents();
            double opacity = -1;
            for (QWidget* w : card->findChildren<QWidget*>()) {
                if (!w->property("lineOpacity").isValid() || !w->isVisible())
                    continue;
                // The comment's own strip, not one of its replies'.
                bool inReply = false;
                for (QWidget* up = w->parentWidget(); up && up != card; up = up->parentWidget())
                    inReply = inReply || qobject_cast<ReplyCard*>(up);
                if (!inReply)
                    opacity = w->property("lineOpacity").toDouble();
            }
            return opacity;
        };
        advance(150);
        QCOMPARE(card->replyCards().size(), 2);
        QVERIFY2(lineOpacity() > 0.1 && lineOpacity() < 0.9, qPrintable(QString::number(lineOpacity())));
        advance(200);
        QVERIFY(card->replyCards().isEmpty());
        QCOMPARE(lineOpacity(), 0.0);
        // Opened again, it fades in over 300 ms.
        click(card->repliesToggle());
        advance(150);
        QVERIFY2(lineOpacity() > 0.1 && lineOpacity() < 0.9, qPrintable(QString::number(lineOpacity())));
        advance(200);
        QCOMPARE(lineOpacity(), 1.0);
    }

    void addCardExpandsAfter200MsAndKeeps500Units()
    {
        auto p = holderWith(descendingPage(100, 1));
        auto* card = new AddCommentCard(p.get(), false, 12, nullptr);
        auto window = windowWith(card);
        QApplication::setActiveWindow(window.get());
        QVERIFY(!card->isExpanded());
        card->field()->setFocus();
        QTest::keyClick(card->field(), Qt::Key_A);
        advance(199);
        QVERIFY(!card->isExpanded());
        advance(1);
        QVERIFY(card->isExpanded());
        QCOMPARE(card->sendRow()->counter()->text(), QString("1 / 500"));
        // Cleared while focused: stays open; empty and unfocused: closes.
        QTest::keyClick(card->field(), Qt::Key_Backspace);
        advance(200);
        QVERIFY(card->isExpanded());
        card->field()->clearFocus();
        advance(200);
        QVERIFY(!card->isExpanded());

        // 499 units, then a pasted emoji (two units) is cut whole; the 501st key is refused.
        card->field()->setPlainText(QString(499, QLatin1Char('x')));
        card->field()->moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(QString::fromUtf8("😀"));
        card->field()->paste();
        QCOMPARE(card->field()->length(), 499);
        QTest::keyClick(card->field(), Qt::Key_B);
        QTest::keyClick(card->field(), Qt::Key_C);
        QCOMPARE(card->field()->length(), 500);
        QVERIFY(card->field()->text().endsWith("b"));
    }

    void aDoubleSendMakesOneRequestAndEmptyTextNone()
    {
        auto p = holderWith(descendingPage(100, 1));
        f->backend->setAnswer("Comments", FakeAnswer::withStatus(200).after(200));
        auto* card = new AddCommentCard(p.get(), true, 12, nullptr);
        auto window = windowWith(card);
        card->field()->setFocus();
        QTest::keyClick(card->field(), Qt::Key_Return); // empty: nothing
        QCOMPARE(f->backend->count("Comments"), 0);
        QTest::keyClicks(card->field(), "hi there");
        advance(200);
        QTest::keyClick(card->field(), Qt::Key_Return);
        QTest::keyClick(card->field(), Qt::Key_Return);
        click(card->sendRow()->button());
        QVERIFY(testsupport::waitUntil([&] { return !card->isSending(); }));
        QCOMPARE(f->backend->count("Comments"), 1);
        QCOMPARE(f->backend->requests("Comments").first().query("text"), QString("hi there"));
        QVERIFY(card->field()->text().isEmpty());
        // Shift+Enter breaks the line instead of sending.
        QTest::keyClicks(card->field(), "a");
        QTest::keyClick(card->field(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(card->field()->text(), QString("a\n"));
        QCOMPARE(f->backend->count("Comments"), 1);
    }

    void aRefusedEditKeepsItsText()
    {
        auto p = holderWith(QJsonArray{commentJson(100, kUserId)});
        f->backend->setAnswer("Comments", FakeAnswer::withStatus(500));
        CommentsListMemory memory;
        auto* card = new CommentCard(p.get(), &memory, 0, 100, nullptr);
        auto window = windowWith(card);
        p->openEditComment(100);
        auto* form = card->findChild<EditCommentForm*>();
        QVERIFY(form);
        QCOMPARE(form->field()->text(), QString("комментарий"));
        form->field()->setPlainText("новый текст");
        click(form->sendRow()->button());
        QVERIFY(testsupport::waitUntil([&] { return f->backend->count("Comments") == 1 && !form->isSaving(); }));
        advance(300);
        QVERIFY(p->commentById(100)->editOpen);
        QCOMPARE(card->findChild<EditCommentForm*>(), form);
        QCOMPARE(form->field()->text(), QString("новый текст"));
        QCOMPARE(f->hooks.snackBars, QStringList{"error"});
    }

    // A card made again for an item whose edit form is open starts from what was typed before.
    void anEditDraftOutlivesItsCard()
    {
        auto p = holderWith(QJsonArray{commentJson(100, kUserId)});
        p->openEditComment(100);
        CommentsListMemory memory;
        {
            auto* card = new CommentCard(p.get(), &memory, 0, 100, nullptr);
            auto window = windowWith(card);
            auto* form = card->findChild<EditCommentForm*>();
            QVERIFY(form);
            form->field()->selectAll();
            QTest::keyClicks(form->field(), "fixed");
            click(form->sendRow()->spoilerLabel());
        }
        auto* again = new CommentCard(p.get(), &memory, 0, 100, nullptr);
        auto window = windowWith(again);
        auto* form = again->findChild<EditCommentForm*>();
        QVERIFY(form);
        QCOMPARE(form->field()->text(), QString("fixed"));
        QVERIFY(form->sendRow()->spoiler()->isChecked());
    }

    // On a wide window the page's card and the hidden comments-tab card both exist (the tab's
    // built after the page's, as the page builds them); the shown one holds the focus node.
    void theShownCardOwnsTheNewCommentFocus()
    {
        auto p = holderWith(QJsonArray{commentJson(100, kUserId)});
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        auto* shown = new AddCommentCard(p.get(), false, 12, nullptr);
        col->addWidget(shown);
        auto* tab = new CommentsTab(p.get(), nullptr, 12, nullptr);
        col->addWidget(tab);
        tab->hide();
        auto window = windowWith(box);
        QApplication::setActiveWindow(window.get());
        CommentTextField* field = shown->field();

        // Focusing the field closes an open edit form and opens the send row.
        p->openEditComment(100);
        QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, QPoint(8, 8));
        QVERIFY(field->hasFocus());
        QVERIFY(!p->commentById(100)->editOpen);
        advance(AddCommentCard::kInteractionDelayMs);
        QVERIFY(shown->isExpanded());
        // A press outside the field takes its focus; empty, the row closes.
        QTest::mouseClick(shown->counter(), Qt::LeftButton);
        QVERIFY(!field->hasFocus());
        advance(AddCommentCard::kInteractionDelayMs);
        QVERIFY(!shown->isExpanded());

        // A send takes the focus away for good: the card closes and stays closed.
        f->backend->setAnswer("Comments", FakeAnswer::withStatus(200));
        QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, QPoint(8, 8));
        QTest::keyClicks(field, "hi");
        advance(AddCommentCard::kInteractionDelayMs);
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(!field->hasFocus());
        QVERIFY(testsupport::waitUntil([&] { return !shown->isSending(); }));
        QVERIFY(field->text().isEmpty());
        advance(AddCommentCard::kInteractionDelayMs);
        advance(AddCommentCard::kInteractionDelayMs);
        QVERIFY(!shown->isExpanded());
        QVERIFY(!field->hasFocus());
    }

    // The counter reads the title's count from the page's title holder whenever the card is rebuilt.
    void theCounterFollowsTheTitlesCount()
    {
        auto p = holderWith(QJsonArray{commentJson(100)});
        auto anime = std::make_shared<Anime>();
        anime->commentsCount = 12;
        auto title = std::make_shared<AnimeProvider>(anime);
        auto* host = new QWidget;
        AnimeProviderScope::attach(host, title);
        auto* card = new AddCommentCard(p.get(), false, 3, nullptr);
        (new QVBoxLayout(host))->addWidget(card);
        auto window = windowWith(host);
        QCOMPARE(card->counter()->text(), QString("Комментариев: 12"));
        anime->commentsCount = 13;
        p->triggerCommentLoading(100);
        QCOMPARE(card->counter()->text(), QString("Комментариев: 13"));
    }

    void authorTapsFollowThePauseRules_data()
    {
        QTest::addColumn<QString>("target"); // "<comment|reply> <avatar|header>"
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QStringList>("playerCalls");
        QTest::addColumn<int>("pipClosed");
        const QStringList paused{"pause(closePip)"};
        QTest::newRow("comment avatar, playing") << "comment avatar" << true << paused << 1;
        QTest::newRow("comment avatar, idle") << "comment avatar" << false << QStringList{} << 1;
        QTest::newRow("comment header, playing") << "comment header" << true << paused << 1;
        QTest::newRow("comment header, idle") << "comment header" << false << QStringList{} << 1;
        QTest::newRow("reply avatar, playing") << "reply avatar" << true << paused << 0;
        QTest::newRow("reply avatar, idle") << "reply avatar" << false << paused << 0;
        QTest::newRow("reply header, playing") << "reply header" << true << QStringList{} << 0;
    }
    // A tap on an author opens the profile; the comment card pauses a playing player and closes the
    // in-app picture-in-picture, the reply's avatar always pauses, the reply's header never does.
    void authorTapsFollowThePauseRules()
    {
        QFETCH(QString, target);
        QFETCH(bool, playing);
        QFETCH(QStringList, playerCalls);
        QFETCH(int, pipClosed);
        struct PipDesktop : TitleDesktopHooks {
            int closed = 0;
            void closePip() override { ++closed; }
        } desktop;
        TitleDesktopHooks* before = TitlePageHosts::instance().desktop;
        TitlePageHosts::instance().desktop = &desktop;
        RecordingVideoPlayer player;
        player.playing = playing;
        f->backend->setAnswer("AnimeCommentsForList",
                              FakeAnswer::json(json(QJsonArray{commentJson(100, 9, QJsonArray{replyJson(101, 100, 8)})})));
        CommentsProvider p(kAnimeId, &player);
        run(p.firstLoad(nullptr, std::nullopt, std::nullopt));
        CommentsListMemory memory;
        auto* card = new CommentCard(&p, &memory, 0, 100, nullptr);
        auto window = windowWith(card);
        QWidget* w = nullptr;
        if (target.startsWith("comment")) {
            w = card->findChild<QWidget*>(target.endsWith("avatar") ? "commentAvatar" : "commentHeader");
        } else {
            click(card->repliesToggle());
            advance(CommentCard::kRepliesMs);
            ReplyCard* reply = card->replyCards().value(0);
            QVERIFY(reply);
            w = target.endsWith("avatar") ? reply->avatar() : reply->header();
        }
        QVERIFY(w);
        // A release away from the widget pressed is no tap; a right click neither.
        QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
        QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().bottomRight() + QPoint(40, 40));
        QTest::mouseClick(w, Qt::RightButton, {}, w->rect().center());
        QVERIFY(f->hooks.routes.isEmpty());
        click(w);
        TitlePageHosts::instance().desktop = before;
        QCOMPARE(f->hooks.routes, QStringList{target.startsWith("comment") ? "/profile/9" : "/profile/8"});
        QCOMPARE(player.calls, playerCalls);
        QCOMPARE(desktop.closed, pipClosed);
    }

    // "Изменить" on a long comment opens a field of five lines that shows the text from its start;
    // a press outside the field takes its focus.
    void aLongCommentsEditFieldOpensOnItsFirstLines()
    {
        const QString text = QString("слово ").repeated(74).left(442);
        auto p = holderWith(QJsonArray{commentJson(100, kUserId, {}, text)});
        CommentsListMemory memory;
        auto* card = new CommentCard(p.get(), &memory, 0, 100, nullptr);
        auto window = windowWith(card, 600);
        QApplication::setActiveWindow(window.get());
        choose(card, card->menuButton(), "Изменить");
        QVERIFY(testsupport::waitUntil([&] { return card->findChild<EditCommentForm*>() != nullptr; }));
        auto* form = card->findChild<EditCommentForm*>();
        advance(EditCommentForm::kOpenMs);
        QCoreApplication::processEvents();
        CommentTextField* field = form->field();
        QVERIFY(field->hasFocus());
        const int line = QFontMetrics(field->font()).lineSpacing();
        QVERIFY2(field->height() >= EditCommentForm::kMaxLines * line,
                 qPrintable(QString("height %1, line %2").arg(field->height()).arg(line)));
        QVERIFY(field->height() < (EditCommentForm::kMaxLines + 1) * line + 20);
        QCOMPARE(field->verticalScrollBar()->value(), 0);
        QCOMPARE(field->cursorForPosition(QPoint(4, 4)).blockNumber(), 0);
        QVERIFY(field->cursorForPosition(QPoint(4, 4)).positionInBlock() < 10);

        QTest::mouseClick(form->sendRow()->counter(), Qt::LeftButton);
        QVERIFY(!field->hasFocus());
    }

    // While a mark's request runs the row's buttons do nothing: one request, not a second that
    // would flip the busy flag and race the first.
    void aSecondMarkTapWhileTheFirstRunsDoesNothing()
    {
        auto p = holderWith(QJsonArray{commentJson(100)});
        f->backend->setAnswer("AddLike", FakeAnswer::withStatus(200).after(300));
        CommentsListMemory memory;
        auto* card = new CommentCard(p.get(), &memory, 0, 100, nullptr);
        auto window = windowWith(card);
        click(card->findChild<LikeDislikeButtons*>()->likeButton()->button());
        QVERIFY(p->commentById(100)->isBusy);
        click(card->findChild<LikeDislikeButtons*>()->likeButton()->button());
        click(card->findChild<LikeDislikeButtons*>()->dislikeButton()->button());
        QVERIFY(p->commentById(100)->isBusy);
        QVERIFY(testsupport::waitUntil([&] { return !p->commentById(100)->isBusy; }));
        QCOMPARE(f->backend->count("AnimeCommentsForList"), 2);
        QCOMPARE(f->backend->count("AddLike") + f->backend->count("CommentLike") + f->backend->count("DeleteLike"), 1);
    }

    // A comment sent from the card: while it posts, the list (or the tab) shows the pending card
    // with the user's name, "сейчас" and a skeleton for each word of the text; the reload replaces it.
    void thePendingCardStandsForTheSentComment_data()
    {
        QTest::addColumn<bool>("inTab");
        QTest::newRow("page list") << false;
        QTest::newRow("comments tab") << true;
    }
    void thePendingCardStandsForTheSentComment()
    {
        QFETCH(bool, inTab);
        auto p = holderWith(QJsonArray{commentJson(100)});
        // Slow enough for the pending card's growth to be watched while the post runs.
        f->backend->setAnswer("Comments", FakeAnswer::withStatus(200).after(1500));
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        AddCommentCard* card = nullptr;
        QWidget* list = nullptr;
        if (inTab) {
            auto* tab = new CommentsTab(p.get(), nullptr, 1, nullptr);
            card = tab->addCommentCard();
            list = tab;
        } else {
            card = new AddCommentCard(p.get(), false, 1, nullptr);
            col->addWidget(card);
            list = new CommentsList(p.get(), nullptr, false);
        }
        col->addWidget(list);
        auto window = windowWith(box, inTab ? 400 : 1280);
        QApplication::setActiveWindow(window.get());
        QTest::mouseClick(card->field()->viewport(), Qt::LeftButton, {}, QPoint(8, 8));
        QTest::keyClicks(card->field(), "three short words");
        QTest::keyClick(card->field(), Qt::Key_Return);
        QVERIFY(p->isPosting());
        auto* pending = list->findChild<CommentCardPlaceholder*>("pendingCard");
        QVERIFY(pending);
        QStringList texts;
        for (QLabel* l : pending->findChildren<QLabel*>())
            texts << l->text();
        QVERIFY2(texts.contains("Тест") && texts.contains("сейчас"), qPrintable(texts.join(", ")));
        // Three word skeletons and the like row's two.
        QCOMPARE(pending->findChildren<TextPlaceholder*>().size(), 3 + 2);

        // It grows in over 300 ms from its top edge.
        auto* grows = list->findChild<GrowInSwitcher*>("pendingSwitch");
        QVERIFY(grows);
        advance(0);
        const int full = pending->height();
        QVERIFY(full > 60);
        QCOMPARE(pending->y(), 0);
        QCOMPARE(grows->height(), 0);
        advance(CommentsList::kPendingSwitchMs / 2);
        QVERIFY2(grows->height() > 0 && grows->height() < full, qPrintable(QString::number(grows->height())));
        advance(CommentsList::kPendingSwitchMs / 2 + 16);
        QCOMPARE(grows->height(), full);
        QVERIFY(pending->isVisible());

        // Once the post is over it stays as it is for the switch's 300 ms, then goes.
        QVERIFY(testsupport::waitUntil([&] { return !p->isPosting(); }));
        advance(0);
        QPointer<CommentCardPlaceholder> leaving = pending;
        QVERIFY(leaving && leaving->isVisible());
        QCOMPARE(grows->height(), full);
        advance(CommentsList::kPendingSwitchMs - 16);
        QVERIFY(leaving && leaving->isVisible());
        QCOMPARE(grows->height(), full);
        advance(32);
        QVERIFY(!leaving);
        QCOMPARE(grows->height(), 0);
    }

    // A reply sent from the answer form: until the holder has settled, the comment shows the reply
    // placeholder (the user's name, "сейчас") under it; then the placeholder goes and the thread
    // line stands while the replies are open.
    void anAnswerShowsItsPlaceholderUntilSettled()
    {
        auto p = holderWith(QJsonArray{commentJson(100, 9, QJsonArray{replyJson(101, 100)})});
        f->backend->setAnswer("Comments", FakeAnswer::withStatus(200));
        CommentsListMemory memory;
        auto* card = new CommentCard(p.get(), &memory, 0, 100, nullptr);
        auto window = windowWith(card);
        QApplication::setActiveWindow(window.get());
        choose(card, card->menuButton(), "Ответить");
        QVERIFY(testsupport::waitUntil([&] { return card->findChild<AnswerForm*>() != nullptr; }));
        advance(AnswerForm::kOpenMs);
        auto* form = card->findChild<AnswerForm*>();
        QTest::keyClicks(form->field(), "yes");
        click(form->sendRow()->button());
        QVERIFY(testsupport::waitUntil([&] { return f->backend->count("AnimeCommentsForList") == 2; }));
        QCoreApplication::processEvents();
        auto* placeholder = card->findChild<ReplyCardPlaceholder*>();
        QVERIFY(placeholder && placeholder->isVisible());
        QStringList texts;
        for (QLabel* l : placeholder->findChildren<QLabel*>())
            texts << l->text();
        QVERIFY2(texts.contains("Тест") && texts.contains("сейчас"), qPrintable(texts.join(", ")));
        // A plain "more" icon where a reply's menu button stands: a click on it opens nothing.
        auto* more = placeholder->findChild<AppIcon*>("moreIcon");
        QVERIFY(more && more->isVisible());
        QCOMPARE(more->icon(), AppIcons::material("more-vert"));
        QVERIFY(inWindowOf(more).right() > inWindowOf(placeholder).center().x());
        click(more);
        QVERIFY(!card->findChild<QMenu*>("commentMenu"));
        advance(CommentsProvider::kAnswerSettleMs);
        QVERIFY(testsupport::waitUntil([&] { return !p->commentById(100)->answerPending; }));
        // Gone once the event loop has run (replaced widgets are deleted there).
        QVERIFY(testsupport::waitUntil([&] { return !card->findChild<ReplyCardPlaceholder*>(); }));
        QVERIFY(p->commentById(100)->repliesExpanded);
        QWidget* line = card->findChild<QWidget*>("threadLine");
        QVERIFY(line && line->isVisible());
    }

    // The order buttons: the current order's is selected and does nothing; another reloads the
    // list in its order (a guest has them too).
    void theOrderButtonsReorderTheList()
    {
        f->signOut();
        auto p = holderWith(descendingPage(100, 2));
        auto* card = new AddCommentCard(p.get(), false, 2, nullptr);
        auto window = windowWith(card);
        QVERIFY(!card->field());
        const QList<RoundedRectIconButton*> buttons = card->orderButtons();
        QCOMPARE(buttons.size(), 3);
        const int loads = f->backend->count("AnimeCommentsForList");
        click(buttons[0]); // date, the current order
        QCOMPARE(f->backend->count("AnimeCommentsForList"), loads);
        const QStringList wire{"liked", "discussed", ""};
        const QList<OrderCommentsBy> orders{OrderCommentsBy::rating, OrderCommentsBy::answers, OrderCommentsBy::date};
        for (int i = 0; i < 3; ++i) {
            click(buttons[(i + 1) % 3]);
            QVERIFY(testsupport::waitUntil([&] { return f->backend->count("AnimeCommentsForList") == loads + i + 1 && !p->isReloading(); }));
            QCOMPARE(p->order(), orders[i]);
            QCOMPARE(f->backend->requests("AnimeCommentsForList").last().query("orderBy"), wire[i]);
            // Pressed again, the now current button does nothing.
            click(buttons[(i + 1) % 3]);
            QCOMPARE(f->backend->count("AnimeCommentsForList"), loads + i + 1);
        }
    }

    // The author's name keeps to one line: a short one whole, a long one shrunk and then cut with
    // an ellipsis (the whole name in its tool tip).
    void anAuthorsNameKeepsToOneLine()
    {
        QJsonObject longName = commentJson(100);
        longName["userName"] = QString("Очень длинное имя пользователя ").repeated(4).trimmed();
        auto p = holderWith(QJsonArray{longName, commentJson(99)});
        CommentsListMemory memory;
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        auto* cut = new CommentCard(p.get(), &memory, 0, 100, nullptr);
        auto* whole = new CommentCard(p.get(), &memory, 1, 99, nullptr);
        col->addWidget(cut);
        col->addWidget(whole);
        auto window = windowWith(box, 400);
        QCoreApplication::processEvents();
        auto* name = cut->findChild<QLabel*>("userName");
        QVERIFY(name);
        QVERIFY(testsupport::waitUntil([&] { return name->text().endsWith(QChar(0x2026)); }));
        QCOMPARE(name->font().pixelSize(), 12);
        QVERIFY(QFontMetrics(name->font()).horizontalAdvance(name->text()) <= name->contentsRect().width());
        QCOMPARE(name->toolTip(), longName["userName"].toString());
        auto* shortName = whole->findChild<QLabel*>("userName");
        QCOMPARE(shortName->text(), QString("User 9"));
        QVERIFY(shortName->font().pixelSize() > 12);
        QVERIFY(shortName->toolTip().isEmpty());
    }

    void aGuestsLikeRowDoesNothing()
    {
        f->signOut();
        auto p = holderWith(descendingPage(100, 1));
        auto* row = new LikeDislikeButtons(p.get(), 100, 2, 5, std::nullopt);
        auto window = windowWith(row);
        QCOMPARE(row->likeButton()->countText(), QString("5"));
        QCOMPARE(row->dislikeButton()->countText(), QString("2"));
        click(row->likeButton()->button());
        click(row->dislikeButton()->button());
        QTest::qWait(100);
        QCOMPARE(f->backend->count("AddLike"), 0);
    }

    void aSignedInLikeTapAsksTheHolder()
    {
        QJsonObject c = commentJson(100);
        c["userLike"] = "like";
        auto p = holderWith(QJsonArray{c});
        f->backend->setAnswer("DeleteLike", FakeAnswer::withStatus(200));
        auto* row = new LikeDislikeButtons(p.get(), 100, 2, 5, true);
        auto window = windowWith(row);
        click(row->likeButton()->button());
        QVERIFY(f->backend->waitForCount("DeleteLike", 1));
        // The counts do not change on the tap itself.
        QCOMPARE(row->likeButton()->countText(), QString("5"));
    }

    void aCardStaysBusyUntilItsActionIsAnswered_data()
    {
        QTest::addColumn<QString>("action"); // the like tapped without a mark, with one, or "Report"
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("refusalSnackBars");
        QTest::newRow("like") << "like" << "AddLike" << QStringList{"error"};
        QTest::newRow("mark removal") << "unlike" << "DeleteLike" << QStringList{};
        QTest::newRow("report") << "report" << "AddReport" << QStringList{"error"};
    }
    // The busy strip shows from the tap until the server's answer, here a refusal.
    void aCardStaysBusyUntilItsActionIsAnswered()
    {
        QFETCH(QString, action);
        QFETCH(QString, method);
        QFETCH(QStringList, refusalSnackBars);
        QJsonObject c = commentJson(100);
        if (action == "unlike")
            c["userLike"] = "like";
        auto p = holderWith(QJsonArray{c});
        f->backend->setAnswer(method, FakeAnswer::hangForever());
        CommentsListMemory memory;
        auto* card = new CommentCard(p.get(), &memory, 0, 100, nullptr);
        auto window = windowWith(card);
        QVERIFY(!card->findChild<QWidget*>("busyStrip"));
        if (action == "report")
            choose(card, card->menuButton(), "Report");
        else
            click(card->findChild<LikeDislikeButtons*>()->likeButton()->button());
        QVERIFY(f->backend->waitForCount(method, 1));
        QVERIFY(card->findChild<QWidget*>("busyStrip"));
        f->backend->setAnswer(method, FakeAnswer::withStatus(500));
        f->backend->dropConnections();
        QVERIFY(testsupport::waitUntil([&] { return !card->findChild<QWidget*>("busyStrip"); }));
        QCOMPARE(f->hooks.snackBars, refusalSnackBars);
        QCOMPARE(f->backend->count("AnimeCommentsForList"), 1); // nothing reloaded
    }

    void reportedThenSpoilerCovers()
    {
        QCoro::waitFor(SharedPrefs::instance().setHideReported(true));
        QJsonObject c = commentJson(100, 9, {}, "тайна");
        c["containsSpoilers"] = true;
        c["isToxic"] = true;
        auto p = holderWith(QJsonArray{c});
        CommentsListMemory memory;
        auto* card = new CommentCard(p.get(), &memory, 0, 100, nullptr);
        auto window = windowWith(card);
        CommentBody* body = card->body();
        QVERIFY(body->reported()->isCovering());
        QVERIFY(!body->spoiler()->revealed());
        click(body->reported()->cover());
        advance(450);
        QVERIFY(!body->reported()->isCovering());
        QVERIFY(!body->spoiler()->revealed()); // the spoiler cover stays
        click(body->spoiler()->cover());
        QVERIFY(body->spoiler()->revealed());
        QVERIFY(memory.item(100).spoilerDismissed && memory.item(100).reportDismissed);
        // A card made again for the same item comes back uncovered.
        auto* again = new CommentCard(p.get(), &memory, 0, 100, nullptr);
        auto window2 = windowWith(again);
        QVERIFY(!again->body()->reported()->isCovering());
        QVERIFY(again->body()->spoiler()->revealed());
    }

    // "Развернуть" and "Скрыть" clicked: the text is laid out at its new height at once, standing at
    // the top of its block, and the block's height follows from the old height to the new one over
    // 130 ms (cutting the text off below while it is the smaller).
    void aLongTextUnfoldsAndFoldsOver130MsFromItsTop()
    {
        QString text;
        for (int i = 1; i <= 60; ++i)
            text += QStringLiteral("слово%1 ").arg(i);
        auto p = holderWith(QJsonArray{commentJson(100, 9, {}, text.trimmed())});
        CommentsListMemory memory;
        auto* card = new CommentCard(p.get(), &memory, 0, 100, nullptr);
        auto window = windowWith(card, 800, 900);
        advance(16);
        CommentText* shown = card->body()->text();
        QWidget* block = card->body()->sizeBox();
        QVERIFY(shown->isFolded());
        const int folded = block->height();
        QCOMPARE(shown->height(), folded);

        // Clicks the toggle; answers the text's new height.
        const auto toggle = [&](const QString& label) {
            [&] {
                QCOMPARE(shown->toggleText(), label);
                QTest::mouseClick(shown, Qt::LeftButton, {}, shown->toggleRect().center().toPoint());
                advance(0);
            }();
            return shown->height();
        };
        // The block's height over the 130 ms, and the text at its top all the time.
        const auto follows = [&](int from, int to) {
            QCOMPARE(shown->y(), 0);
            QCOMPARE(block->height(), from);
            advance(CommentBody::kResizeMs / 2);
            QVERIFY2(block->height() > std::min(from, to) && block->height() < std::max(from, to),
                     qPrintable(QStringLiteral("%1 between %2 and %3").arg(block->height()).arg(from).arg(to)));
            QCOMPARE(shown->y(), 0);
            advance(CommentBody::kResizeMs / 2 + 16);
            QCOMPARE(block->height(), to);
        };
        const int open = toggle(QStringLiteral("Развернуть"));
        QVERIFY(open > folded + 40);
        follows(folded, open);
        QCOMPARE(toggle(QStringLiteral("Скрыть")), folded);
        follows(open, folded);
    }

    // A reveal whose scroll to its comment outlasts the reveal's 8 s limit: the limit ends the
    // reveal, yet the list's own scroll to the comment takes no page while it runs on, even within
    // reach of the end; once it has ended there, the next page loads without another scroll, and
    // the wheel, as the platform delivers it over the list, carries the list on to its new end and
    // the page after. The limit's timer runs on a clock of its own, so the limit passes while the
    // scroll stands.
    void aRevealScrollingPastItsLimitHoldsPagingUntilItEnds()
    {
        f->backend->setHandler("AnimeCommentsForList", [](const testsupport::RecordedRequest& r) {
            const int skip = r.query("skip").toInt();
            const int take = r.query("take").toInt();
            return FakeAnswer::json(json(descendingPage(1000 - skip, std::clamp(400 - skip, 0, take))));
        });
        auto p = std::make_unique<CommentsProvider>(kAnimeId, nullptr);
        run(p->firstLoad(nullptr, std::nullopt, std::nullopt));
        QCOMPARE(p->comments().size(), 150);
        TabController tabs(3, 2);
        auto* tab = new CommentsTab(p.get(), &tabs, 400);
        auto window = windowWith(tab, 400, 800);
        QVERIFY(testsupport::waitUntil([&] {
            return p->tabScrollController() == tab->controller() && tab->list()->builtItem(0);
        }));
        ScrollPosition* position = tab->controller()->position();
        QVERIFY(position);
        const int asked = f->backend->count("AnimeCommentsForList");

        ManualClock limitClock;
        Clock::setInstance(&limitClock);
        p->jumpToCommentsId(p->comments().at(147).id);
        Clock::setInstance(&clock->clock());
        QVERIFY(p->isRevealing());
        QVERIFY(limitClock.pendingTimers() >= 1);
        // The scroll jumps near the comment and starts its last animation, which stands still…
        QVERIFY(testsupport::waitUntil([&] { return position->activity() == ScrollActivity::DrivenAnimation; }));
        // …while the limit passes.
        limitClock.advance(CommentsProvider::kRevealLimitMs);
        QVERIFY(!p->isRevealing());
        bool withinReach = false;
        for (int frame = 0; frame < 100 && position->activity() == ScrollActivity::DrivenAnimation; ++frame) {
            QVERIFY2(!p->isLoadingMore(), qPrintable(QStringLiteral("a page asked for at frame %1").arg(frame)));
            advance(16);
            withinReach = withinReach
                          || position->pixels() >= position->maxScrollExtent() - CommentsProvider::kLoadMoreExtent;
        }
        QVERIFY(position->activity() == ScrollActivity::Idle);
        QVERIFY(withinReach);
        QVERIFY(testsupport::waitUntil([&] { return p->comments().size() == 300; }));
        QCOMPARE(f->backend->count("AnimeCommentsForList"), asked + 1);
        QCOMPARE(f->backend->requests("AnimeCommentsForList").last().query("skip"), QString("150"));
        // The new page's cards, measured as they come in, take no page more while the list is far
        // from its new end.
        advance(100);
        QTest::qWait(50);
        QCOMPARE(f->backend->count("AnimeCommentsForList"), asked + 1);

        // Notches a few frames apart, each moving the list, until the page after is asked for.
        int notches = 0;
        while (!p->isLoadingMore() && p->comments().size() == 300) {
            QVERIFY2(++notches <= 200, "the wheel never brought the end within reach");
            const double before = position->pixels();
            platformWheel(tab->list()->viewport(), -120);
            for (int frame = 0; frame < 6 && !p->isLoadingMore(); ++frame)
                advance(16);
            QVERIFY2(position->pixels() > before, qPrintable(QStringLiteral("notch %1 did not move the list at %2 of %3")
                                                                  .arg(notches)
                                                                  .arg(before)
                                                                  .arg(position->maxScrollExtent())));
            QVERIFY(position->pixels() <= position->maxScrollExtent() - CommentsProvider::kLoadMoreExtent
                    || p->isLoadingMore() || p->comments().size() > 300);
        }
        QVERIFY(testsupport::waitUntil([&] { return p->comments().size() == 400; }));
        QCOMPARE(f->backend->requests("AnimeCommentsForList").last().query("skip"), QString("300"));
        QCOMPARE(f->backend->count("AnimeCommentsForList"), asked + 2);
    }

    // A reply revealed near the end of the tab's list leaves the list at its very end, where a
    // wheel towards the end has nothing to move: the next page loads once the reveal is over, and
    // the wheel then moves the list on.
    void aReplyRevealEndingAtTheListsEndLoadsTheNextPage()
    {
        f->backend->setHandler("AnimeCommentsForList", [](const testsupport::RecordedRequest& r) {
            const int skip = r.query("skip").toInt();
            QJsonArray page;
            for (int i = 0; i < std::clamp(300 - skip, 0, r.query("take").toInt()); ++i) {
                const qint64 id = 1000 - skip - i;
                QJsonArray replies;
                if (id == 1000 - 147)
                    for (qint64 reply = 1; reply <= 3; ++reply)
                        replies.append(replyJson(id * 10 + reply, id));
                page.append(commentJson(id, 9, replies));
            }
            return FakeAnswer::json(json(page));
        });
        auto p = std::make_unique<CommentsProvider>(kAnimeId, nullptr);
        run(p->firstLoad(nullptr, std::nullopt, std::nullopt));
        TabController tabs(3, 2);
        auto* tab = new CommentsTab(p.get(), &tabs, 300);
        auto window = windowWith(tab, 400, 800);
        QVERIFY(testsupport::waitUntil([&] {
            return p->tabScrollController() == tab->controller() && tab->list()->builtItem(0);
        }));
        ScrollPosition* position = tab->controller()->position();
        const qint64 parent = p->comments().at(147).id;
        p->jumpToCommentsId(parent * 10 + 2, parent);
        for (int frame = 0; frame < 300 && p->isRevealing(); ++frame)
            advance(16);
        QVERIFY(!p->isRevealing());
        // The reply at a quarter of the viewport is past what the list can show: it stands at its end.
        QVERIFY(position->pixels() >= position->maxScrollExtent() - 1);
        QVERIFY(testsupport::waitUntil([&] { return p->comments().size() == 300; }));
        // The new cards, measured as they are built, shift the list under the viewport: the list is
        // far from its new end, so nothing more is asked for.
        advance(100);
        QTest::qWait(50);
        QCOMPARE(f->backend->count("AnimeCommentsForList"), 2);
        QCOMPARE(f->backend->requests("AnimeCommentsForList").last().query("skip"), QString("150"));
        for (int notch = 0; notch < 3; ++notch) {
            const double before = position->pixels();
            platformWheel(tab->list()->viewport(), -120);
            for (int frame = 0; frame < 30; ++frame)
                advance(16);
            QVERIFY(position->pixels() > before);
        }
    }

    void theSpoilerLabelTicksItsBox()
    {
        auto p = holderWith(descendingPage(100, 1));
        auto* card = new AddCommentCard(p.get(), false, 12, nullptr);
        auto window = windowWith(card);
        QApplication::setActiveWindow(window.get());
        card->field()->setFocus();
        QTest::keyClick(card->field(), Qt::Key_A);
        advance(AddCommentCard::kInteractionDelayMs);
        QVERIFY(card->isExpanded());
        advance(AddCommentCard::kSendRowMs);
        QCheckBox* box = card->sendRow()->spoiler();
        click(card->sendRow()->spoilerLabel());
        QVERIFY(box->isChecked());
        click(card->sendRow()->spoilerLabel());
        QVERIFY(!box->isChecked());
        // Ticked through the label, the flag keeps an empty, unfocused card open.
        click(card->sendRow()->spoilerLabel());
        QTest::keyClick(card->field(), Qt::Key_Backspace);
        card->field()->clearFocus();
        advance(AddCommentCard::kInteractionDelayMs);
        QVERIFY(card->isExpanded());
        // The answer form's row works the same way.
        auto p2 = holderWith(QJsonArray{commentJson(100)});
        CommentsListMemory memory;
        auto* comment = new CommentCard(p2.get(), &memory, 0, 100, nullptr);
        auto window2 = windowWith(comment);
        QApplication::setActiveWindow(window2.get());
        p2->openAnswerComment(100);
        auto* form = comment->findChild<AnswerForm*>();
        QVERIFY(form);
        advance(0);
        advance(AnswerForm::kOpenMs);
        click(form->sendRow()->spoilerLabel());
        QVERIFY(form->sendRow()->spoiler()->isChecked());
        // A reload that changes the card while the user types keeps the form, its text and focus.
        QVERIFY(form->field()->hasFocus());
        QTest::keyClicks(form->field(), "typing");
        QJsonObject liked = commentJson(100);
        liked["likes"] = 7;
        f->backend->setAnswer("AnimeCommentsForList", FakeAnswer::json(json(QJsonArray{liked})));
        run(p2->refreshList());
        QCOMPARE(p2->commentById(100)->likes, 7);
        QVERIFY(comment->findChild<AnswerForm*>() == form);
        QVERIFY(form->field()->hasFocus());
        QCOMPARE(form->field()->text(), QString("typing"));
    }

    void theAnswerFormGrowsOpenTakesTheFocusAfter250MsAndShrinks()
    {
        auto p = holderWith(QJsonArray{commentJson(100, 9, QJsonArray{replyJson(101, 100)})});
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        auto* add = new AddCommentCard(p.get(), false, 1, box);
        CommentsListMemory memory;
        auto* card = new CommentCard(p.get(), &memory, 0, 100, nullptr, box);
        col->addWidget(add);
        col->addWidget(card);
        auto window = windowWith(box);
        QApplication::setActiveWindow(window.get());
        click(card->repliesToggle());
        advance(CommentCard::kRepliesMs);
        QCOMPARE(card->replyCards().size(), 1);
        // The new-comment field has the focus when the reply's "Ответить" is chosen.
        click(add->field());
        QVERIFY(add->field()->hasFocus());
        ReplyCard* reply = card->replyCards().first();
        choose(reply, reply->menuButton(), "Ответить");
        QVERIFY(!add->field()->hasFocus());
        auto* form = card->findChild<AnswerForm*>();
        QVERIFY(form);
        advance(0); // the form's first frame
        const int natural = form->sizeHint().height();
        QVERIFY(natural > 40);
        advance(AnswerForm::kOpenMs / 2);
        QVERIFY2(std::abs(form->height() - natural / 2) <= natural / 8 + 1,
                 qPrintable(QStringLiteral("%1 of %2").arg(form->height()).arg(natural)));
        advance(AnswerForm::kOpenMs / 2 - 1);
        QVERIFY(!form->field()->hasFocus());
        advance(1);
        QVERIFY(form->field()->hasFocus());
        QVERIFY(testsupport::waitUntil([&] { return form->height() >= natural - 2; }));
        // The close button shrinks it over 250 ms, then it goes.
        click(form->findChild<QPushButton*>("closeForm"));
        advance(AnswerForm::kOpenMs / 2);
        QVERIFY(form->height() < natural * 3 / 4 && form->height() > 0);
        QPointer<AnswerForm> gone = form;
        advance(AnswerForm::kOpenMs / 2);
        QVERIFY(testsupport::waitUntil([&] { return gone.isNull(); }));
        QVERIFY(!p->commentById(100)->replies.first().answerOpen);
    }

    void aHalfTypedAnswerSurvivesItsCardBeingRecycled()
    {
        QJsonArray page = descendingPage(100, 40);
        auto p = holderWith(page);
        TabController tabs(3, 2);
        auto* tab = new CommentsTab(p.get(), &tabs, 40);
        auto window = windowWith(tab, 400, 800);
        QApplication::setActiveWindow(window.get());
        QVERIFY(testsupport::waitUntil([&] { return tab->list()->builtItem(0) != nullptr; }));
        auto* first = qobject_cast<CommentCard*>(tab->list()->builtItem(0));
        QVERIFY(first && first->commentId() == 100);
        choose(first, first->menuButton(), "Ответить");
        advance(AnswerForm::kOpenMs);
        auto* form = first->findChild<AnswerForm*>();
        QVERIFY(form);
        QTest::keyClicks(form->field(), "half of it");
        click(form->sendRow()->spoilerLabel());
        // Far down the list the card of comment 100 is handed to another comment…
        for (int i = 0; i < 60 && tab->list()->builtItem(0); ++i) {
            wheel(tab->list(), -120);
            advance(500);
        }
        QVERIFY(!tab->list()->builtItem(0));
        // The title background behind the tab slides up with the tab's scrolling.
        QVERIFY(tab->background()->offset() < 0);
        // …and back at the top a card shows it again with the form as it was left.
        for (int i = 0; i < 80 && tab->controller()->position()->pixels() > 0; ++i) {
            wheel(tab->list(), 120);
            advance(500);
        }
        QVERIFY(testsupport::waitUntil([&] { return tab->list()->builtItem(0) != nullptr; }));
        auto* again = qobject_cast<CommentCard*>(tab->list()->builtItem(0));
        QVERIFY(again && again->commentId() == 100);
        auto* restored = again->findChild<AnswerForm*>();
        QVERIFY(restored);
        QCOMPARE(restored->field()->text(), QString("half of it"));
        QVERIFY(restored->sendRow()->spoiler()->isChecked());
        QCOMPARE(restored->sendRow()->counter()->text(), QString("10 / 500"));
        // Closed, the draft goes: the next answer form starts empty.
        advance(AnswerForm::kOpenMs);
        click(restored->findChild<QPushButton*>("closeForm"));
        advance(AnswerForm::kOpenMs);
        QVERIFY(testsupport::waitUntil([&] { return !again->findChild<AnswerForm*>(); }));
        choose(again, again->menuButton(), "Ответить");
        auto* fresh = again->findChild<AnswerForm*>();
        QVERIFY(fresh);
        QVERIFY(fresh->field()->text().isEmpty());
        QVERIFY(!fresh->sendRow()->spoiler()->isChecked());
    }

    void crownsStandAboveTheAvatarAndAboveACrownedReply()
    {
        const QJsonArray crown{1.0, 1.0, 0.3, 0.4, 0.5};
        QJsonObject c = commentJson(100, 9, QJsonArray{replyJson(101, 100), [&] {
                                                           QJsonObject r = replyJson(102, 100);
                                                           r["crown"] = crown;
                                                           return r;
                                                       }()});
        c["crown"] = crown;
        auto p = holderWith(QJsonArray{commentJson(101), c});
        CommentsListMemory memory;
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        auto* above = new CommentCard(p.get(), &memory, 0, 101, nullptr, box);
        auto* card = new CommentCard(p.get(), &memory, 1, 100, nullptr, box);
        col->addWidget(above);
        col->addWidget(card);
        auto window = windowWith(box);
        QCoreApplication::processEvents();
        QList<CommentCard::CrownMark> crowns = card->crowns();
        QCOMPARE(crowns.size(), 1); // the replies are folded
        // The author's crown lies inside the card, over the avatar's upper edge, and shows.
        QWidget* avatar = card->findChild<ProfileImage*>("commentAvatar");
        QVERIFY(avatar);
        const QRect avatarBox(avatar->mapTo(card, QPoint(0, 0)), avatar->size());
        QVERIFY(crowns[0].box.top() >= 0 && crowns[0].box.bottom() <= avatarBox.top());
        QVERIFY(crownPixels(card->grab().toImage(), crowns[0].box) > 20);
        QVERIFY(above->crowns().isEmpty());
        // Opened, the crowned reply wears its crown above its card's corner.
        click(card->repliesToggle());
        advance(CommentCard::kRepliesMs);
        QCoreApplication::processEvents();
        crowns = card->crowns();
        QCOMPARE(crowns.size(), 2);
        ReplyCard* crowned = nullptr;
        for (ReplyCard* r : card->replyCards())
            if (r->replyId() == 102)
                crowned = r;
        QVERIFY(crowned);
        const QPoint corner = crowned->mapTo(card, QPoint(0, 0));
        QVERIFY(crowns[1].box.top() < corner.y() && crowns[1].box.left() >= corner.x() - 1);
        QVERIFY(crownPixels(card->grab().toImage(), crowns[1].box) > 10);
    }

    void cardsStayWithTheirCommentsWhenCommentsComeAbove_data()
    {
        QTest::addColumn<bool>("inTab");
        QTest::newRow("inline list") << false;
        QTest::newRow("comments tab") << true;
    }
    // Replies open under one comment and an answer half typed under another; a like tap, whose
    // reload brings a new comment on top, moves the comments down a place: the open replies stay
    // open without opening again, and the answer form is the same form, open, with its text.
    void cardsStayWithTheirCommentsWhenCommentsComeAbove()
    {
        QFETCH(bool, inTab);
        // Read by the backend's handlers, which may outlive this function.
        const auto newOnTop = std::make_shared<bool>(false);
        f->backend->setHandler("AnimeCommentsForList", [newOnTop](const testsupport::RecordedRequest&) {
            QJsonArray page;
            if (*newOnTop)
                page.append(commentJson(101));
            page.append(commentJson(100, 9, QJsonArray{replyJson(1001, 100), replyJson(1002, 100)}));
            page.append(commentJson(99));
            page.append(commentJson(98));
            return FakeAnswer::json(json(page));
        });
        f->backend->setHandler("AddLike", [newOnTop](const testsupport::RecordedRequest&) {
            *newOnTop = true;
            return FakeAnswer::withStatus(200);
        });
        auto p = std::make_unique<CommentsProvider>(kAnimeId, nullptr);
        run(p->firstLoad(nullptr, std::nullopt, std::nullopt));
        TabController tabs(3, 2);
        CommentsList* list = nullptr;
        CommentsTab* tab = nullptr;
        std::unique_ptr<QWidget> window;
        if (inTab) {
            tab = new CommentsTab(p.get(), &tabs, 4);
            window = windowWith(tab, 400, 800);
        } else {
            // Made in its wide window (a list made alone takes its own width for the window's).
            window = windowWith(new QWidget);
            list = new CommentsList(p.get(), nullptr, false, window.get());
            window->layout()->addWidget(list);
        }
        QApplication::setActiveWindow(window.get());
        const auto cardOf = [&](qint64 id) -> CommentCard* {
            QList<CommentCard*> cards;
            if (list)
                cards = list->cards();
            else
                for (int index : tab->list()->builtIndexes())
                    if (auto* card = qobject_cast<CommentCard*>(tab->list()->builtItem(index)))
                        cards << card;
            for (CommentCard* card : cards)
                if (card->commentId() == id && card->isVisible())
                    return card;
            return nullptr;
        };
        QVERIFY(testsupport::waitUntil([&] { return cardOf(100) && cardOf(99) && cardOf(98); }));
        click(cardOf(100)->repliesToggle());
        advance(CommentCard::kRepliesMs + 100);
        QCOMPARE(cardOf(100)->repliesValue(), 1.0);
        click(cardOf(99)->menuButton());
        QVERIFY(testsupport::clickPopupEntry(cardOf(99)->findChild<QMenu*>("commentMenu"), "Ответить"));
        QPointer<AnswerForm> form;
        QVERIFY(testsupport::waitUntil([&] {
            form = cardOf(99) ? cardOf(99)->findChild<AnswerForm*>() : nullptr;
            return form && form->isVisible();
        }));
        advance(AnswerForm::kOpenMs + 100);
        QVERIFY(form->field()->hasFocus());
        QTest::keyClicks(form->field(), "half");

        click(cardOf(98)->findChild<LikeDislikeButtons*>()->likeButton()->button());
        QVERIFY(testsupport::waitUntil([&] { return p->comments().size() == 4 && !p->comments().at(3).isBusy; }));
        QVERIFY(testsupport::waitUntil([&] { return cardOf(101) && cardOf(100) && cardOf(99); }));
        // No time has passed: whatever had to open again would still stand at its start.
        QCOMPARE(cardOf(100)->repliesValue(), 1.0);
        QCOMPARE(cardOf(100)->replyCards().size(), 2);
        QVERIFY(form);
        QCOMPARE(cardOf(99)->findChild<AnswerForm*>(), form.data());
        QVERIFY(form->isVisible());
        QCOMPARE(form->openValue(), 1.0);
        QCOMPARE(form->field()->text(), QStringLiteral("half"));
        QVERIFY(cardOf(101)->replyCards().isEmpty());
    }

    // Two order buttons clicked one after the other: the first order's answer, coming last, is
    // dropped, and the list stands in the order of the button shown selected.
    void aSecondOrderClickOutrunsTheFirstsLateAnswer()
    {
        auto p = holderWith(descendingPage(100, 3));
        auto* card = new AddCommentCard(p.get(), false, 3, nullptr);
        auto window = windowWith(card);
        f->backend->enqueue("AnimeCommentsForList",
                            FakeAnswer::json(json(QJsonArray{commentJson(98), commentJson(100), commentJson(99)})).after(600));
        f->backend->enqueue("AnimeCommentsForList", FakeAnswer::json(json(descendingPage(100, 3))));
        const auto button = [&](OrderCommentsBy order) {
            for (RoundedRectIconButton* b : card->orderButtons())
                if (OrderCommentsBy(b->property("order").toInt()) == order)
                    return b;
            return static_cast<RoundedRectIconButton*>(nullptr);
        };
        const quint64 key = p->listKey();
        click(button(OrderCommentsBy::rating));
        QCOMPARE(p->order(), OrderCommentsBy::rating);
        click(button(OrderCommentsBy::date));
        QCOMPARE(p->order(), OrderCommentsBy::date);
        // Both reloads over (each renews the list's key when it ends), the late one last.
        QVERIFY(testsupport::waitUntil([&] { return p->listKey() == key + 2; }));
        QCOMPARE(f->backend->requests("AnimeCommentsForList").at(1).query("orderBy"), QString("liked"));
        QVERIFY(button(OrderCommentsBy::date)->isSelected());
        QList<qint64> ids;
        for (const Comment& c : p->comments())
            ids << c.id;
        QCOMPARE(ids, (QList<qint64>{100, 99, 98}));
    }

    void aReplyMenuEntryLeavesItsMenuAndCardStanding_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<qint64>("author");
        QTest::newRow("Удалить on an own reply") << "Удалить" << kUserId;
        QTest::newRow("Изменить on an own reply") << "Изменить" << kUserId;
        QTest::newRow("Ответить on an own reply") << "Ответить" << kUserId;
        QTest::newRow("Report on another's reply") << "Report" << qint64(9);
    }
    // An entry of a reply's menu, clicked in the comments tab, makes the holder notify at once, and
    // the notification rebuilds the comment card that holds the reply. The menu and the reply's
    // card (the menu's owner) are still there when Qt's menu has run the entry (it goes on using
    // itself afterwards), and go once the event loop is back; the entry does its work.
    void aReplyMenuEntryLeavesItsMenuAndCardStanding()
    {
        QFETCH(QString, entry);
        QFETCH(qint64, author);
        // Read by the backend's handlers, which may outlive this function.
        const auto deleted = std::make_shared<bool>(false);
        f->backend->setHandler("AnimeCommentsForList", [deleted, author](const testsupport::RecordedRequest&) {
            QJsonArray replies;
            if (!*deleted)
                replies.append(replyJson(101, 100, author, QStringLiteral("мой ответ")));
            replies.append(replyJson(102, 100));
            return FakeAnswer::json(json(QJsonArray{commentJson(100, 9, replies), commentJson(99)}));
        });
        f->backend->setHandler("Comments", [deleted](const testsupport::RecordedRequest& r) {
            *deleted = *deleted || r.verb == "DELETE";
            return FakeAnswer::withStatus(200);
        });
        f->backend->setAnswer("AddReport", FakeAnswer::withStatus(200));
        auto p = std::make_unique<CommentsProvider>(kAnimeId, nullptr);
        run(p->firstLoad(nullptr, std::nullopt, std::nullopt));
        TabController tabs(3, 2);
        auto* tab = new CommentsTab(p.get(), &tabs, 2);
        auto window = windowWith(tab, 400, 800);
        QApplication::setActiveWindow(window.get());
        CommentCard* card = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            card = qobject_cast<CommentCard*>(tab->list()->builtItem(0));
            return card && card->isVisible() && card->repliesToggle();
        }));
        click(card->repliesToggle());
        advance(CommentCard::kRepliesMs);
        const auto replyCard = [&](qint64 id) -> ReplyCard* {
            for (ReplyCard* r : card->replyCards())
                if (r->replyId() == id)
                    return r;
            return nullptr;
        };
        QPointer<ReplyCard> reply = replyCard(101);
        QVERIFY(reply && reply->menuButton());
        click(reply->menuButton());
        QPointer<QMenu> menu = reply->findChild<QMenu*>("commentMenu");
        QVERIFY(menu && menu->isVisible());
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == entry)
                chosen = a;
        QVERIFY(chosen);
        // Looked at right after the entry's own action, still inside the menu's handling of the click.
        bool ran = false, menuThere = false, cardThere = false;
        connect(chosen, &QAction::triggered, chosen, [&] {
            ran = true;
            menuThere = !menu.isNull();
            cardThere = !reply.isNull();
        });
        QVERIFY(testsupport::clickPopupEntry(menu, entry));
        QVERIFY(ran);
        QVERIFY(menuThere);
        QVERIFY(cardThere);
        QVERIFY(testsupport::waitUntil([&] { return menu.isNull() && reply.isNull(); }));

        if (entry == "Удалить") {
            QVERIFY(testsupport::waitUntil([&] { return !p->commentById(100)->replyById(101); }));
            QVERIFY(testsupport::waitUntil([&] { return !replyCard(101) && replyCard(102); }));
            QCOMPARE(f->backend->requests("Comments").last().verb, QByteArray("DELETE"));
        } else if (entry == "Изменить") {
            QVERIFY(testsupport::waitUntil([&] {
                auto* form = replyCard(101) ? replyCard(101)->findChild<EditCommentForm*>() : nullptr;
                return form && form->isVisible() && form->field()->text() == QStringLiteral("мой ответ");
            }));
        } else if (entry == "Ответить") {
            QVERIFY(testsupport::waitUntil([&] {
                auto* form = replyCard(101) ? replyCard(101)->findChild<AnswerForm*>() : nullptr;
                return form && form->isVisible();
            }));
        } else {
            QVERIFY(testsupport::waitUntil([&] { return p->commentById(100)->replyById(101)->isToxic; }));
            QVERIFY(f->hooks.snackBars.contains(QStringLiteral("error:Жалоба отправлена")));
        }
    }
};

QTEST_MAIN(TestCommentsWidgets)
#include "tst_comments_widgets.moc"
