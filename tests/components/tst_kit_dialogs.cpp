// The dialogs of the kit over a real root navigator: results, the "close first, then run once"
// rule of confirm actions, closing by the × button, a press outside, Escape and a swipe, the
// nickname and rules dialogs' validation, line breaks and scrolling in low windows, the push-message
// content and its dialog, the rank table from the backend, and the library-repair dialog.
#include <QCheckBox>
#include <QLineEdit>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/widgets/reset_episode_status_dialog.h"
#include "components/buttons/soft_icon_button.h"
#include "components/dialogs/dialogs.h"
#include "components/kit_linear_progress.h"
#include "components/kit_text.h"
#include "components/text_field.h"
#include "downloads/components/downloads_issues_dialog.h"
#include "downloads/providers/watch_offline_provider.h"
#include "kit_fixture.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/test_ca.h"
#include "user_profile_page/profile_service.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

using kittest::click;

namespace kit_dialogs_test {

// Opens each dialog on a fresh root navigator, presses its controls as a user would, and checks
// the result, the depth of the page stack and how often a callback ran. Most tests follow one
// path: create the dialog, open it through the fixture, wait until the control has a size, click,
// then wait for the fixture to receive the result. The wait for a size matters because click
// points are computed from the laid-out geometry. Static helpers such as the rank order and the
// route of a message are checked directly, without a window.
RemoteNotificationMessage message(std::optional<QString> title, std::optional<QString> body,
                                  QMap<QString, QString> data = {})
{
    RemoteNotificationMessage m;
    // A fixed id, which the notification test expects back as the dialog's dismiss key.
    m.messageId = QStringLiteral("m1");
    // With neither title nor body the notification stays unset, which differs from a notification
    // with two empty fields; a message that carries only data takes this form.
    if (title || body)
        m.notification = RemoteNotificationMessage::Notification{title, body};
    m.data = data;
    return m;
}

// Writes each segment as its tone number and text, joined by a bar, so one string comparison
// covers the order, tone and wording. No segments give an empty string.
QString tones(const AppNotificationContent& c)
{
    QStringList out;
    for (const auto& s : c.segments)
        out << QStringLiteral("%1:%2").arg(int(s.tone)).arg(s.text);
    return out.join(QLatin1Char('|'));
}

} // namespace kit_dialogs_test

using namespace kit_dialogs_test;

// Holds one navigator window per test function and data row, so page depth starts at 1 each time
// and no dialog carries over.
class TestKitDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<kittest::NavWindow> w_;

private slots:
    void init() { w_ = std::make_unique<kittest::NavWindow>(); }
    // Qt Test calls this after a failed test too, so a dialog that a failure left open goes away
    // with its window.
    void cleanup() { w_.reset(); }

    // The action records the page depth at the moment it runs, which is how the order of closing
    // and running becomes visible from outside.
    void confirmClosesFirstThenRunsOnce()
    {
        int runs = 0;
        int depthAtRun = -1;
        auto* dialog = Dialogs::deleteDownloadedFolderConfirmationDialog(QStringLiteral("Удалить папку?"), [&] {
            ++runs;
            depthAtRun = w_->depth();
        });
        w_->open(dialog);
        // The root page counts as 1 and the dialog as 2.
        QCOMPARE(w_->depth(), 2);
        KitButton* action = dialog->actionButton();
        // The press point comes from the button's rectangle, which is of no use until the button
        // has been laid out.
        QVERIFY(testsupport::waitUntil([&] { return action->isVisible() && action->width() > 0; }));
        click(action);
        click(action); // a second press finds the dialog closed
        QVERIFY(w_->waitClosed());
        QCOMPARE(runs, 1);
        QCOMPARE(depthAtRun, 1); // the dialog had closed when the action ran
        // A confirm dialog hands its answer to the callback, so the navigator gets an invalid
        // QVariant and not a true or false.
        QVERIFY(!w_->result.isValid());
    }

    // Each row closes the same dialog in another way; the callback must stay unused in all of
    // them.
    void closingNeverRunsTheAction_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "close";
        QTest::newRow("press outside") << "outside";
        QTest::newRow("escape") << "escape";
    }
    void closingNeverRunsTheAction()
    {
        QFETCH(QString, how);
        int runs = 0;
        auto* dialog = Dialogs::cancelDownloadsConfirmationDialog(QStringLiteral("Остановить?"), [&] { ++runs; });
        w_->open(dialog);
        QVERIFY(testsupport::waitUntil([&] { return dialog->card()->height() > 0; }));
        if (how == QLatin1String("close")) {
            auto* close = dialog->findChild<KitIconButton*>();
            QVERIFY(close);
            click(close);
        } else if (how == QLatin1String("outside")) {
            // The dialog widget reaches beyond its card, so a point near its corner is a press
            // outside the card.
            click(dialog, QPoint(3, 3));
        } else {
            // The key goes to the dialog's parent, so closing on Escape must not depend on the
            // dialog having the focus.
            QTest::keyClick(dialog->parentWidget(), Qt::Key_Escape);
        }
        QVERIFY(w_->waitClosed());
        QCOMPARE(runs, 0);
        QCOMPARE(w_->depth(), 1);
    }

    void swipeClosesLikeTheCloseButton()
    {
        auto* dialog = Dialogs::exitDialog();
        QCOMPARE(dialog->dismissKey(), QStringLiteral("exitDialog"));
        w_->open(dialog);
        QVERIFY(testsupport::waitUntil([&] { return dialog->card()->height() > 0; }));
        // Created after the wait for the layout; from here on the timing of the drag is set by the
        // advance calls alone.
        ScopedManualClock clock;
        QWidget* card = dialog->card();
        // Grabs the card in the middle of its width, 8 px below its top edge.
        const QPoint start(card->width() / 2, 8);
        QTest::mousePress(card, Qt::LeftButton, Qt::NoModifier, start);
        // Drags down over the card's height in steps of 10 px, each taking 16 ms of the manual
        // clock.
        for (int dy = 10; dy <= card->height(); dy += 10) {
            clock->advance(16);
            // The local point stays at the start and only the global one moves, as for a card that
            // follows the pointer. The swipe therefore has to be measured in global coordinates;
            // local ones would show no movement.
            QMouseEvent move(QEvent::MouseMove, QPointF(start.x(), start.y()), card->mapToGlobal(QPointF(start.x(), start.y() + dy)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(card, &move);
        }
        QTest::mouseRelease(card, Qt::LeftButton, Qt::NoModifier, start);
        // Timed work after the release stands still until the clock is moved on.
        clock->advance(400);
        QVERIFY(w_->waitClosed());
        QCOMPARE(w_->depth(), 1);
    }

    void textDialogHasNoButton()
    {
        // Without any button the dialog can only be left from outside its card, which the press
        // near the corner does.
        auto* dialog = Dialogs::textDialog();
        QVERIFY(dialog->findChildren<KitButton*>().isEmpty());
        QVERIFY(dialog->findChildren<KitIconButton*>().isEmpty());
        // Shown on its three lines, however wide the card.
        QCOMPARE(dialog->findChild<KitText*>()->linesFor(2000).size(), 3);
        w_->open(dialog);
        QVERIFY(testsupport::waitUntil([&] { return dialog->card()->height() > 0; }));
        click(dialog, QPoint(2, 2));
        QVERIFY(w_->waitClosed());
    }

    // Each row selects a dialog by number: 0 for the rules, 1 for the ranks and any other value
    // for the episode reset.
    void lowWindowScrollsInsteadOfSqueezing_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("rules") << 0;
        QTest::newRow("ranks") << 1;
        QTest::newRow("reset") << 2;
    }
    void lowWindowScrollsInsteadOfSqueezing()
    {
        QFETCH(int, which);
        w_->window.resize(700, 300);
        // The navigator is sized by hand along with the window, so that the dialog is laid out in
        // the low area at once.
        w_->nav->setGeometry(0, 0, 700, 300);
        KitDialog* dialog = nullptr;
        QList<UserRank> ladder;
        // Six ranks from 0 to 500 points give the table enough rows to exceed a height of 300 px.
        for (int i = 0; i < 6; ++i) {
            UserRank r;
            r.nameRus = QStringLiteral("Ранг %1").arg(i);
            r.requiredMMR = i * 100;
            ladder << r;
        }
        // The rank dialog is built here with its own loader, which returns the ladder directly, so
        // this test needs no backend.
        if (which == 0)
            dialog = Dialogs::applicationRulesDialog([] {});
        else if (which == 1)
            dialog = new RankHintDialog([ladder]() -> QCoro::Task<std::optional<QList<UserRank>>> { co_return ladder; });
        else
            dialog = Dialogs::resetEpisodeStatusDialog(Anime{}, AnimeEpisode{});
        w_->open(dialog);
        QVERIFY(testsupport::waitUntil([&] { return dialog->card()->height() > 0; }));
        // The table replaces the loading state later; measuring before it exists would only test
        // the empty dialog.
        if (auto* ranks = qobject_cast<RankHintDialog*>(dialog))
            QVERIFY(testsupport::waitUntil([&] { return ranks->table() != nullptr; }));
        QApplication::processEvents();
        QVERIFY(dialog->card()->geometry().bottom() < 300);
        // No text is squeezed below the height its lines need (texts would overlap).
        for (KitText* t : dialog->card()->findChildren<KitText*>())
            if (t->isVisible() && !t->text().isEmpty())
                QVERIFY2(t->height() >= t->heightForWidth(t->width()), qPrintable(t->text().left(30)));
        dialog->closeDialog();
        QVERIFY(w_->waitClosed());
    }

    // The button is disabled by having no press handler, so hasOnPressed tells whether it can be
    // used. Ticking the box installs the handler and clearing it takes it away again.
    void rulesNeedTheBoxTicked()
    {
        int continued = 0;
        auto* dialog = Dialogs::applicationRulesDialog([&] { ++continued; });
        w_->open(dialog);
        QVERIFY(!dialog->continueButton()->hasOnPressed());
        dialog->checkBox()->setChecked(true);
        QVERIFY(dialog->continueButton()->hasOnPressed());
        dialog->checkBox()->setChecked(false);
        QVERIFY(!dialog->continueButton()->hasOnPressed());
        // The link opens the help page above the dialog, which stays open beneath it.
        QVERIFY(testsupport::waitUntil([&] { return dialog->rulesLink()->width() > 0; }));
        click(dialog->rulesLink());
        // Root page, dialog and help page make 3.
        QVERIFY(testsupport::waitUntil([&] { return w_->depth() == 3; }));
        QCOMPARE(w_->nav->currentRouteName(), std::optional<QString>(QStringLiteral("/help")));
        w_->nav->pop();
        dialog->checkBox()->setChecked(true);
        // The help page has to be gone before the click, or it would still lie over the dialog;
        // depth 2 shows that the dialog is on top again.
        QVERIFY(testsupport::waitUntil([&] { return dialog->continueButton()->width() > 0 && w_->depth() == 2; }));
        click(dialog->continueButton());
        QVERIFY(w_->waitClosed());
        // Following the link and toggling the box must not count as continuing.
        QCOMPARE(continued, 1);
    }

    // Two checks work at different times: an empty field disables the button at once, while a name
    // that is too short is only rejected when the button is pressed.
    void nicknameValidation()
    {
        QStringList submitted;
        auto* dialog = Dialogs::appleNicknameDialog(QStringLiteral("apple-1"), [&](QString id, QString name) -> QCoro::Task<void> {
            // Records id and name together, so the final comparison proves both the values and the
            // number of submissions.
            submitted << id + QLatin1Char('/') + name;
            co_return;
        });
        w_->open(dialog);
        QLineEdit* edit = dialog->nameField()->controller();
        QVERIFY(!dialog->submitButton()->hasOnPressed()); // empty field
        // Three letters are enough to enable the button but one short of the minimum of 4.
        edit->setText(QStringLiteral("Кир"));
        QVERIFY(dialog->submitButton()->hasOnPressed());
        QVERIFY(testsupport::waitUntil([&] { return dialog->submitButton()->width() > 0; }));
        click(dialog->submitButton());
        QCOMPARE(dialog->errorText(), std::optional<QString>(QStringLiteral("Минимум 4 символа")));
        // The dialog and its field have to show the same error, and the depth below proves that
        // the rejected press left the dialog open.
        QCOMPARE(dialog->nameField()->errorText(), dialog->errorText());
        QCOMPARE(w_->depth(), 2);
        edit->setText(QStringLiteral("Кира"));
        // Any message from the last press is dropped as soon as the text changes, before the new
        // text is submitted.
        QVERIFY(!dialog->errorText());
        edit->setText(QString(50, QLatin1Char('x'))); // a paste is cut to 40
        QCOMPARE(edit->text().size(), 40);
        edit->setText(QStringLiteral("Кира"));
        click(dialog->submitButton());
        QVERIFY(w_->waitClosed());
        // A single entry: the press with the short name never reached the callback.
        QCOMPARE(submitted, QStringList{QStringLiteral("apple-1/Кира")});
    }

    // Three dialogs are opened in turn on the same navigator: a plain reset, a reset of the season
    // and a press outside. Each must be closed before the next one opens.
    void resetEpisodeResults()
    {
        Anime anime;
        anime.name = QStringLiteral("Frieren");
        anime.russianName = QStringLiteral("Фрирен");
        AnimeEpisode episode;
        episode.name = QStringLiteral("12 серия");
        {
            auto* dialog = Dialogs::resetEpisodeStatusDialog(anime, episode);
            QVERIFY(dialog->findChildren<KitText*>().size() > 3);
            // The short number must stand in a text of its own, which is why the texts are
            // compared whole and not searched for a part.
            bool sawShort = false;
            for (KitText* t : dialog->findChildren<KitText*>())
                sawShort = sawShort || t->text() == QStringLiteral("12");
            QVERIFY(sawShort);
            w_->open(dialog);
            QVERIFY(testsupport::waitUntil([&] { return dialog->resetButton()->width() > 0; }));
            click(dialog->resetButton());
            QVERIFY(w_->waitClosed());
            // The raw result is a QVariant map; readResult turns it into two flags, and a missing
            // or odd value counts as false.
            const auto d = ResetEpisodeStatusDialog::readResult(w_->result);
            QVERIFY(d.reset);
            QVERIFY(!d.season);
        }
        {
            auto* dialog = Dialogs::resetEpisodeStatusDialog(anime, episode);
            w_->open(dialog);
            QVERIFY(testsupport::waitUntil([&] { return dialog->seasonText()->width() > 0; }));
            click(dialog->seasonText()); // tapping the text inverts the flag
            QVERIFY(dialog->seasonFlag());
            QVERIFY(dialog->seasonCheckBox()->isChecked());
            click(dialog->resetButton());
            QVERIFY(w_->waitClosed());
            // Compares the raw map, since its key names are what readResult relies on.
            QCOMPARE(w_->result.toMap(), (QVariantMap{{"reset", true}, {"season", true}}));
        }
        {
            auto* dialog = Dialogs::resetEpisodeStatusDialog(anime, episode);
            w_->open(dialog);
            QVERIFY(testsupport::waitUntil([&] { return dialog->card()->height() > 0; }));
            click(dialog, QPoint(2, 2));
            QVERIFY(w_->waitClosed());
            // A press outside returns no map, and reading that must give no reset.
            QVERIFY(!ResetEpisodeStatusDialog::readResult(w_->result).reset);
        }
        // A name without an episode number is returned unchanged, where "12 серия" is cut to "12".
        QCOMPARE(ResetEpisodeStatusDialog::shortEpisodeName(QStringLiteral("Фильм")), QStringLiteral("Фильм"));
        // Values that merely convert to true are refused: the string "yes" and the integer 1 both
        // read as false, so only a real bool can start a reset.
        const auto odd = ResetEpisodeStatusDialog::readResult(QVariantMap{{"reset", "yes"}, {"season", 1}});
        QVERIFY(!odd.reset && !odd.season);
    }

    void disclaimerResultAndHeight()
    {
        auto* dialog = Dialogs::animeEnhancementDisclaimerDialog();
        // The upper bound is 32 px less than the height given: 600 - 32 = 568.
        QCOMPARE(AnimeEnhancementDisclaimerDialog::heightBoundsFor(QSize(800, 600)).second, 568);
        QVERIFY(dialog->cardGeometryFor(QSize(800, 600)).height() <= 568);
        QVERIFY(dialog->cardGeometryFor(QSize(800, 150)).bottom() < 150); // stays in a tiny window
        w_->open(dialog);
        QVERIFY(testsupport::waitUntil([&] { return dialog->okButton()->isVisible() && dialog->okButton()->width() > 0; }));
        click(dialog->okButton());
        QVERIFY(w_->waitClosed());
        // Confirming returns true, which sets it apart from the invalid result of a dialog that
        // was merely dismissed.
        QCOMPARE(w_->result, QVariant(true));
    }

    // Expected segments use the form made by tones(): a number for the tone, a colon and the text,
    // with bars between segments. Rows cover the three shapes of a message, which are reply, new
    // episode and plain, and what happens when only part of a shape matches.
    void notificationContentTable_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<std::optional<QString>>("body");
        QTest::addColumn<QString>("displayTitle");
        QTest::addColumn<QString>("segments");
        const std::optional<QString> none;
        // Without a notification the title falls back to a general word and there are no segments.
        QTest::newRow("no notification") << none << none << "Уведомление" << "";
        // The text after the fixed prefix moves to a second title line. The body is turned round:
        // the author comes first, then the name of the title on a new line.
        QTest::newRow("reply") << std::optional<QString>("Новый ответ под комментарием Отличная серия")
                               << std::optional<QString>("Аниме - Фрирен, Автор - Кира")
                               << "Новый ответ под комментарием\nОтличная серия"
                               << "1:Автор ответа: |2:Кира|0:\nФрирен";
        // The name may itself contain the author marker, so the last one counts: "A, Автор - B"
        // stays the name and C is the author.
        QTest::newRow("reply, author split at the last marker")
            << std::optional<QString>("Новый ответ под комментарием x")
            << std::optional<QString>("Аниме - A, Автор - B, Автор - C") << "Новый ответ под комментарием\nx"
            << "1:Автор ответа: |2:C|0:\nA, Автор - B";
        // The title alone makes it a reply; a body that does not fit the pattern is passed on
        // whole in tone 0.
        QTest::newRow("reply, other body") << std::optional<QString>("Новый ответ под комментарием x")
                                           << std::optional<QString>("что-то") << "Новый ответ под комментарием\nx"
                                           << "0:что-то";
        QTest::newRow("reply, empty body") << std::optional<QString>("Новый ответ под комментарием x") << none
                                           << "Новый ответ под комментарием\nx" << "";
        // The prefix includes its trailing space, so this title is not a reply and is shown
        // unchanged.
        QTest::newRow("not a reply without the space") << std::optional<QString>("Новый ответ под комментарием")
                                                       << std::optional<QString>("b") << "Новый ответ под комментарием"
                                                       << "0:b";
        // The title holds the episode and the name, and the body that does not match is dropped. A
        // no-break space ties the number to its word, so a line break cannot part them.
        QTest::newRow("episode title only") << std::optional<QString>("Добавлен 5 эпизод Фрирен")
                                            << std::optional<QString>("непонятно") << "Фрирен"
                                            << QStringLiteral("0:Добавлен |2:5\u00A0эпизод");
        // The match is found in the body here, and the name taken from it replaces the message's
        // own title.
        QTest::newRow("episode body only") << std::optional<QString>("Новое")
                                           << std::optional<QString>("Добавлен 7 эпизод аниме Фрирен в озвучке AniDub")
                                           << "Фрирен" << QStringLiteral("0:Добавлен |2:7\u00A0эпизод|0: в озвучке |3:AniDub");
        // The name contains a line break, so the pattern has to match across lines; it also covers
        // a player in place of a dubbing studio.
        QTest::newRow("multi-line body matches") << std::optional<QString>("t")
                                                 << std::optional<QString>("Добавлен 1 эпизод аниме A\nB в плеере K")
                                                 << "A\nB" << QStringLiteral("0:Добавлен |2:1\u00A0эпизод|0: в плеере |3:K");
        QTest::newRow("plain") << std::optional<QString>("Привет") << std::optional<QString>("мир") << "Привет" << "0:мир";
    }
    void notificationContentTable()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(std::optional<QString>, body);
        QFETCH(QString, displayTitle);
        QFETCH(QString, segments);
        const auto content = AppNotificationContent::fromMessage(message(title, body));
        QCOMPARE(content.title, displayTitle);
        QCOMPARE(tones(content), segments);
    }

    void notificationDialogOpens()
    {
        // Without an animeId in the data there is no page to open, and the route is empty.
        QVERIFY(!AppNotificationDialog::openRoute(message(QStringLiteral("t"), QStringLiteral("b"))));
        QCOMPARE(*AppNotificationDialog::openRoute(message({}, {}, {{"animeId", "12"}})), QStringLiteral("/anime/12"));
        // No route means no open button. This dialog is never opened, so nothing else takes it
        // over and the test deletes it.
        auto* without = new AppNotificationDialog(message(QStringLiteral("t"), {}));
        QVERIFY(!without->openButton());
        delete without;
        AppNotificationDialog noId{RemoteNotificationMessage{}}; // an empty message id still swipes away
        QVERIFY(noId.isSwipeable());
        // With a parentId beside the animeId the route leads to the comment and not just to the
        // title page.
        auto* dialog = Dialogs::notificationDialog(message(QStringLiteral("Новый ответ под комментарием ok"),
                                                           QStringLiteral("Аниме - A, Автор - B"),
                                                           {{"animeId", "12"}, {"parentId", "40"}}));
        QCOMPARE(dialog->dismissKey(), QStringLiteral("m1"));
        // The comment starts on the title's second line, the title's name on the body's second.
        QCOMPARE(dialog->titleText()->linesFor(2000).size(), 2);
        // At a width of 2000 the short text does not wrap, so two lines can only come from a line
        // break in the text itself.
        QCOMPARE(dialog->bodyText()->linesFor(2000).size(), 2);
        w_->open(dialog);
        QVERIFY(testsupport::waitUntil([&] { return dialog->openButton()->width() > 0; }));
        QCOMPARE(dialog->card()->y(), 64);
        click(dialog->openButton());
        QVERIFY(w_->waitClosed());
        // The dialog had depth 2 as well, so this is only meaningful after waitClosed: the stack
        // goes from 2 to 1 and back to 2 with the new page.
        QVERIFY(testsupport::waitUntil([&] { return w_->depth() == 2; }));
        QCOMPARE(w_->nav->currentRouteName(), std::optional<QString>(QStringLiteral("/anime/12/comment/40")));
    }

    // Runs the dialog against a local backend, first with a valid answer and then with status 500.
    // Certificate trust, preferences and the API address must be in place before the dialog asks
    // for its ranks.
    void rankTableFromTheBackend()
    {
        testsupport::trustTestCa();
        testsupport::TempDir dir;
        testsupport::FakeSecureStore secure;
        auto storage = secure.storage();
        // The preferences refer to the storage object on this stack, so the global instance must
        // not be used once the function has ended.
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(*storage, dir.path()));
        QCoro::waitFor(SharedPrefs::instance().init());
        testsupport::FakeBackend backend;
        testsupport::pointApiAt(backend);
        // The ranks arrive as 0, 1000 and -1 points, so the order expected below has to come from
        // the dialog. The colours differ too: null, a pair, and none.
        backend.setAnswer(QStringLiteral("Ranks"), testsupport::FakeAnswer::json(QByteArray("[ {\"rankId\":1,\"nameEng\":\"Zero\",\"nameRus\":\"Ноль\",\"requiredMMR\":0,\"commentLength\":100,\"firstColor\":null}, {\"rankId\":2,\"nameEng\":\"Top\",\"nameRus\":\"Вершина\",\"requiredMMR\":1000,\"commentLength\":900,\"firstColor\":\"#FFFF0000\",\"secondColor\":\"#FF0000FF\"}, {\"rankId\":3,\"nameEng\":\"Low\",\"nameRus\":\"Низ\",\"requiredMMR\":-1,\"commentLength\":50}]")));
        auto* dialog = Dialogs::rankHintDialog();
        QVERIFY(dialog->progressBar());
        w_->open(dialog);
        QVERIFY(testsupport::waitUntil([&] { return !dialog->isLoading(); }, 10000));
        QVERIFY(dialog->table());
        QVERIFY(!dialog->progressBar());
        // One opening makes one request.
        QCOMPARE(backend.count(QStringLiteral("Ranks")), 1);
        QStringList names, points;
        // Cells are found by object name and read through their accessible name, so the test does
        // not depend on how a cell draws its text.
        for (QWidget* cell : dialog->table()->findChildren<QWidget*>(QStringLiteral("rankName")))
            names << cell->accessibleName();
        for (QWidget* cell : dialog->table()->findChildren<QWidget*>(QStringLiteral("rankPoints")))
            points << cell->accessibleName();
        QCOMPARE(names, (QStringList{"Вершина", "Ноль", "Низ"}));
        // A requirement below zero stands for ranks under the start and is shown as "< 0", not as
        // "> -1".
        QCOMPARE(points, (QStringList{"> 1000", "> 0", "< 0"}));
        QCOMPARE(RankHintDialog::pointsText(-1), QStringLiteral("< 0"));
        QCOMPARE(RankHintDialog::pointsText(0), QStringLiteral("> 0"));
        QCOMPARE(RankHintDialog::pointsText(1000), QStringLiteral("> 1000"));
        // A failed request leaves the bar; the rest still works.
        backend.setAnswer(QStringLiteral("Ranks"), testsupport::FakeAnswer::withStatus(500));
        // The first dialog is closed before the second opens, since the fixture keeps only one
        // result and one done flag.
        click(dialog->closeButton());
        QVERIFY(w_->waitClosed());
        auto* failed = Dialogs::rankHintDialog();
        w_->open(failed);
        QVERIFY(testsupport::waitUntil([&] { return !failed->isLoading(); }, 10000));
        // Loading has ended although the bar is still there: after a failure isLoading is false,
        // so the bar alone does not tell whether a request is running.
        QVERIFY(failed->progressBar());
        QVERIFY(!failed->table());
        QVERIFY(testsupport::waitUntil([&] { return failed->closeButton()->width() > 0; }));
        click(failed->closeButton());
        QVERIFY(w_->waitClosed());
        // Drops the global preferences while the storage they refer to still exists; locals are
        // destroyed only after this line.
        SharedPrefs::setInstance(nullptr);
    }

    // Sorts from the highest requirement to the lowest: 0, 1000 and -1 become 1000, 0 and -1, with
    // the negative rank last.
    void rankOrder()
    {
        UserRank a, b, c;
        a.requiredMMR = 0;
        a.nameRus = QStringLiteral("a");
        b.requiredMMR = 1000;
        b.nameRus = QStringLiteral("b");
        c.requiredMMR = -1;
        c.nameRus = QStringLiteral("c");
        const auto sorted = RankHintDialog::sortedRanks({a, b, c});
        QCOMPARE(sorted[0].nameRus, QStringLiteral("b"));
        QCOMPARE(sorted[1].nameRus, QStringLiteral("a"));
        QCOMPARE(sorted[2].nameRus, QStringLiteral("c"));
    }

    void repairLeavesRunningDownloadsAlone()
    {
        const QString composed = QStringLiteral("Фриpен й"); // й composed
        // The same text with the last letter written as a base letter and a combining breve; it
        // looks alike but compares unequal as a QString.
        const QString decomposed = QStringLiteral("Фриpен и\u0306");
        // Traced by entry: the first has a path of its own, which wins over folder and file. The
        // second has none, so folder and file are joined to /d/y.mp4. The third lacks the folder
        // as well and yields nothing. The last two differ only in Unicode form and merge into the
        // composed one, so five entries leave three paths.
        const QSet<QString> paths = DownloadsIssuesDialog::activePathsToKeep({
            {QStringLiteral("a.velmoradl"), QStringLiteral("/d"), QStringLiteral("x.mp4")},
            {QString(), QStringLiteral("/d"), QStringLiteral("y.mp4")},
            {QString(), QString(), QStringLiteral("z.mp4")},
            {decomposed, QString(), QString()},
            {composed, QString(), QString()},
        });
        QCOMPARE(paths, (QSet<QString>{QStringLiteral("a.velmoradl"), QStringLiteral("/d/y.mp4"), composed}));
    }

    // The dialog gets pointers to two providers on this stack, so it has to be closed before the
    // function returns.
    void issuesDialogFollowsTheLibrary()
    {
        WatchOfflineProvider library(nullptr, {});
        DownloadProvider downloads;
        auto* dialog = new DownloadsIssuesDialog(&library, &downloads);
        QCOMPARE(dialog->summaryText()->text(), QStringLiteral("Найдены проблемы."));
        // Asks isHidden because the dialog is not on screen yet: isVisible would be false for each
        // child, whether hidden on purpose or not.
        QVERIFY(dialog->brokenNote()->isHidden());
        w_->open(dialog);
        QVERIFY(testsupport::waitUntil([&] { return dialog->fixButton()->width() > 0; }));
        click(dialog->fixButton());
        QVERIFY(w_->waitClosed()); // closed before the repair runs
    }
};

QTEST_MAIN(TestKitDialogs)
#include "tst_kit_dialogs.moc"
