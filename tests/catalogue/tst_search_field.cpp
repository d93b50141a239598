// velmora-test: sources=catalogue_fixture.cpp timeout=300
// The catalogue's search field over the fake backend, with the typing pause on the injected clock:
// the latest searches for short texts, the fast find for longer ones (nothing on failure, older
// answers dropped), choosing a suggestion, removing a history entry, the clear button, and no
// search button in a small window.
#include <QLineEdit>
#include <QtTest>

#include "anime_description_page/models/anime_list_filter.h"
#include "anime_list_page/providers/anime_list_provider.h"
#include "anime_list_page/providers/filter_provider.h"
#include "anime_list_page/services/search_history.h"
#include "anime_list_page/widgets/search_field.h"
#include "catalogue_fixture.h"
#include "components/buttons/kit_icon_button.h"
#include "utils/shared_prefs.h"

using testsupport::FakeAnswer;
using testsupport::waitUntil;

// Each test function builds its own Screen on the stack and drives the field with simulated keys,
// clicks and clock steps. Results are checked in three places: the dropdown, the requests recorded
// by the fake backend and the stored preferences.
class TestSearchField : public QObject {
    Q_OBJECT

    struct Screen {
        // Members are initialised in declaration order, so list has to stay declared above holder,
        // which is given its address. The window is shown last, so the field, created as its
        // child, becomes visible with it.
        explicit Screen(QSize size = QSize(1000, 600))
            : history(SharedPrefs::instance())
            , holder(std::make_shared<AnimeListFilter>(), &list)
        {
            window.resize(size);
            field = new AnimeListSearchField(&holder, &history, &window);
            field->setGeometry(20, 20, 440, field->sizeHint().height());
            window.show();
        }
        QWidget window;
        SearchHistory history;
        AnimeListProvider list;
        FilterProvider holder;
        AnimeListSearchField* field = nullptr;
    };

    // Lets the typing pause pass and waits for the dropdown to show `expected`.
    static bool offers(ManualClock& clock, const Screen& s, const QStringList& expected)
    {
        // Advances by exactly one full pause, then polls, because an answer from the backend still
        // needs the event loop to arrive. The comparison covers the order as well as the texts.
        clock.advance(SearchField::kDebounceMs);
        return waitUntil([&] { return s.field->shownSuggestions() == expected; });
    }

private slots:
    void init()
    {
        // Assigning the new fixture directly would construct it while the old one still exists.
        // The reset ends the old one first, so two never overlap.
        f_.reset();
        f_ = std::make_unique<catalogue_test::Fixture>();
        // An empty list is the standing answer, so tests that trigger a list load need no setup of
        // their own.
        f_->backend().setAnswer("ListAnime", FakeAnswer::json(catalogue_test::json(QJsonArray())));
    }

    void shortTextsOfferHistoryLongerOnesFastFind()
    {
        ScopedManualClock clock;
        Screen s;
        // Seven entries exceed the five that are offered: entries 7 to 3 must show, newest first,
        // while 1 and 2 stay out.
        for (int i = 1; i <= 7; ++i)
            s.history.addSearch(QStringLiteral("поиск %1").arg(i));
        const QStringList latest{QStringLiteral("поиск 7"), QStringLiteral("поиск 6"), QStringLiteral("поиск 5"),
                                 QStringLiteral("поиск 4"), QStringLiteral("поиск 3")};
        s.window.activateWindow();
        s.field->controller()->setFocus();
        QVERIFY(waitUntil([&] { return s.field->controller()->hasFocus(); }));
        // Stops one millisecond short of the pause and runs pending events, so a dropdown opened
        // too early would be caught here.
        clock->advance(SearchField::kDebounceMs - 1);
        QCoreApplication::processEvents();
        QVERIFY(!s.field->dropdownShown()); // not before the pause
        QVERIFY(offers(clock.clock(), s, latest));

        QTest::keyClicks(s.field->controller(), QStringLiteral("abc"));
        QVERIFY(offers(clock.clock(), s, latest)); // not filtered by the text
        // Three characters still count as short, so no request may have gone out.
        QCOMPARE(f_->backend().count("AnimeFastFind"), 0);

        f_->backend().setAnswer("AnimeFastFind", FakeAnswer::json(QByteArray("[\"abcd one\",\"abcd two\"]")));
        // The fourth character makes the text "abcd", which crosses over to the fast find.
        QTest::keyClicks(s.field->controller(), QStringLiteral("d"));
        QVERIFY(offers(clock.clock(), s, (QStringList{QStringLiteral("abcd one"), QStringLiteral("abcd two")})));
        QCOMPARE(f_->backend().requests("AnimeFastFind").last().query("name"), QStringLiteral("abcd"));

        // A failure offers nothing; an older, slower answer is dropped.
        f_->backend().setAnswer("AnimeFastFind", FakeAnswer::withStatus(500));
        QTest::keyClicks(s.field->controller(), QStringLiteral("e"));
        clock->advance(SearchField::kDebounceMs);
        // Counts are cumulative: the first request was for "abcd", the second is for "abcde".
        QVERIFY(f_->backend().waitForCount("AnimeFastFind", 2));
        QVERIFY(waitUntil([&] { return !s.field->dropdownShown(); }));
        // Queued answers are handed out in order: "abcdef" gets the delayed one, "abcdefg" the
        // immediate one.
        f_->backend().enqueue("AnimeFastFind", FakeAnswer::json(QByteArray("[\"old\"]")).after(300));
        f_->backend().enqueue("AnimeFastFind", FakeAnswer::json(QByteArray("[\"new\"]")));
        QTest::keyClicks(s.field->controller(), QStringLiteral("f"));
        clock->advance(SearchField::kDebounceMs);
        // The request for "abcdef" must reach the backend before the next key is typed, otherwise
        // the two requests might not take their answers in the intended order.
        QVERIFY(f_->backend().waitForCount("AnimeFastFind", 3));
        QTest::keyClicks(s.field->controller(), QStringLiteral("g"));
        QVERIFY(offers(clock.clock(), s, QStringList{QStringLiteral("new")}));
        // A negated wait: it runs its full 600, past the 300 delay of the older answer, and fails
        // if "old" shows at any moment.
        QVERIFY(!waitUntil([&] { return s.field->shownSuggestions() == QStringList{QStringLiteral("old")}; }, 600));
    }

    void choosingRemovingAndClearing()
    {
        ScopedManualClock clock;
        Screen s;
        s.history.addSearch(QStringLiteral("Наруто"));
        s.history.addSearch(QStringLiteral("Ван-Пис"));
        s.window.activateWindow();
        s.field->controller()->setFocus();
        QVERIFY(waitUntil([&] { return s.field->controller()->hasFocus(); }));
        QVERIFY(offers(clock.clock(), s, (QStringList{QStringLiteral("Ван-Пис"), QStringLiteral("Наруто")})));

        // Removing an entry from the dropdown removes it from the stored history.
        auto tiles = s.field->dropdown()->findChildren<SuggestionTile*>();
        // Newest comes first, so tiles[1] is the entry added first, "Наруто".
        QCOMPARE(tiles.size(), 2);
        QVERIFY(tiles[1]->removeButton());
        QTest::mouseClick(tiles[1]->removeButton(), Qt::LeftButton, {}, tiles[1]->removeButton()->rect().center());
        QVERIFY(waitUntil([&] { return s.field->shownSuggestions() == QStringList{QStringLiteral("Ван-Пис")}; }));
        QCOMPARE(SharedPrefs::instance().userSearchHistory(), QStringList{QStringLiteral("Ван-Пис")});

        // Choosing a suggestion with the mouse searches for exactly that text.
        SuggestionTile* chosen = s.field->dropdown()->findChildren<SuggestionTile*>().first();
        QTest::mouseClick(chosen, Qt::LeftButton, {}, QPoint(40, chosen->height() / 2));
        QCOMPARE(s.field->text(), QStringLiteral("Ван-Пис"));
        QVERIFY(!s.field->controller()->hasFocus());
        // A count of exactly one also shows that focusing the field and removing an entry loaded
        // no list. Waiting for isLoading to drop keeps this load from overlapping the one that
        // clearing starts.
        QVERIFY(waitUntil([&] { return f_->backend().count("ListAnime") == 1 && !s.list.isLoading; }));
        QCOMPARE(f_->backend().requests("ListAnime").last().query("name"), QStringLiteral("Ван-Пис"));
        QVERIFY(waitUntil([&] { return !s.field->dropdownShown(); }));

        // Clear: an empty box, the list again without a search, the history unchanged.
        QVERIFY(s.field->clearButton()->isVisible());
        QTest::mouseClick(s.field->clearButton(), Qt::LeftButton, {}, s.field->clearButton()->rect().center());
        QVERIFY(s.field->text().isEmpty());
        QVERIFY(waitUntil([&] { return f_->backend().count("ListAnime") == 2 && !s.list.isLoading; }));
        QVERIFY(f_->backend().requests("ListAnime").last().query("name").isEmpty());
        // Choosing an entry already in the history has not duplicated it either.
        QCOMPARE(SharedPrefs::instance().userSearchHistory(), QStringList{QStringLiteral("Ван-Пис")});
        QVERIFY(!s.field->clearButton()->isVisible());
    }

    void enterStoresTheSearchAndSmallWindowsHaveNoSearchButton()
    {
        // No manual clock here: the test checks nothing that depends on the typing pause.
        Screen wide;
        QVERIFY(wide.field->searchButton()->isVisible());
        QTest::keyClicks(wide.field->controller(), QStringLiteral("Berserk"));
        QTest::keyClick(wide.field->controller(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return f_->backend().count("ListAnime") == 1 && !wide.list.isLoading; }));
        QCOMPARE(wide.history.searchHistory().first(), QStringLiteral("Berserk"));

        // The field is 440 wide in both screens, so only the window size can account for the
        // difference. The window is already shown, so isVisible() being false means the button
        // itself is hidden.
        Screen small(QSize(400, 800));
        QVERIFY(!small.field->searchButton()->isVisible());
    }

private:
    // Replaced before every test function; the last fixture lives until the test object is
    // destroyed.
    std::unique_ptr<catalogue_test::Fixture> f_;
};

QTEST_MAIN(TestSearchField)
#include "tst_search_field.moc"
