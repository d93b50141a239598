// velmora-test: sources=catalogue_fixture.cpp timeout=300
// The filter panel parts over a real filter holder and list holder on the fake backend: genre chip
// cycles (a table), a chip fires once per tap, right click or long press, the sort buttons, the
// switches enabling Clean and Apply and tinting the filter icon, Apply reaching the backend, and
// the genre section's spinner while the genres load.
#include <QtTest>

#include "anime_description_page/widgets/app_expansion_tile.h"
#include "anime_description_page/models/anime_list_filter.h"
#include "anime_list_page/providers/anime_list_provider.h"
#include "anime_list_page/providers/filter_provider.h"
#include "anime_list_page/providers/genres_provider.h"
#include "anime_list_page/widgets/filter_panel.h"
#include "catalogue_fixture.h"
#include "components/buttons/app_button.h"
#include "components/buttons/rounded_rect_icon_button.h"
#include "components/filter/filter_switch_row.h"

using testsupport::FakeAnswer;
using testsupport::waitUntil;

namespace filter_panel_test {

// The names are derived from the id, so genre(5) built twice gives equal values in each field and
// separate calls can stand for the same genre.
Genre genre(qint64 id)
{
    return Genre{id, QStringLiteral("g%1").arg(id), QStringLiteral("Жанр %1").arg(id)};
}

// The click lands in the middle of the widget and is delivered before the call returns, so callers
// check handler results on the next line.
void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Keeps the list order, so a comparison of the result checks the order of the genres as well as
// their membership.
QList<qint64> ids(const QList<Genre>& list)
{
    QList<qint64> out;
    for (const Genre& g : list)
        out.append(g.genreId);
    return out;
}

} // namespace filter_panel_test

using namespace filter_panel_test;

class TestFilterPanel : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this before each test function and each data row, so request counts start from a
    // new backend each time.
    void init()
    {
        // Assigning alone would build the new fixture while the old one still exists; the reset
        // ends the old one first.
        f_.reset();
        f_ = std::make_unique<catalogue_test::Fixture>();
        f_->backend().setAnswer("ListAnime", FakeAnswer::json(catalogue_test::json(catalogue_test::titles(2))));
    }

    void chipCycles_data()
    {
        QTest::addColumn<QList<qint64>>("included");
        QTest::addColumn<QList<qint64>>("excluded");
        QTest::addColumn<QList<qint64>>("includedAfter");
        QTest::addColumn<QList<qint64>>("excludedAfter");
        // The rows cycle genre 5 and use other ids as bystanders. Here 5 joins at the end, so {2}
        // becomes {2, 5}.
        QTest::newRow("neither becomes included") << QList<qint64>{2} << QList<qint64>{} << QList<qint64>{2, 5} << QList<qint64>{};
        QTest::newRow("included becomes excluded") << QList<qint64>{5, 2} << QList<qint64>{} << QList<qint64>{2} << QList<qint64>{5};
        QTest::newRow("excluded becomes neither") << QList<qint64>{} << QList<qint64>{5, 3} << QList<qint64>{} << QList<qint64>{3};
        // A genre found in both lists counts as included: it leaves the included list and must
        // appear just once among the excluded ones.
        QTest::newRow("in both lists ends banned only") << QList<qint64>{5} << QList<qint64>{5} << QList<qint64>{} << QList<qint64>{5};
    }
    void chipCycles()
    {
        QFETCH(QList<qint64>, included);
        QFETCH(QList<qint64>, excluded);
        QFETCH(QList<qint64>, includedAfter);
        QFETCH(QList<qint64>, excludedAfter);
        AnimeListFilter filter;
        for (qint64 id : included)
            filter.genres.append(genre(id));
        for (qint64 id : excluded)
            filter.bannedGenres.append(genre(id));
        // The genre passed in is a fresh value, so the cycle has to find its match in the lists by
        // content.
        GenresFilter::cycle(filter, genre(5));
        QCOMPARE(ids(filter.genres), includedAfter);
        QCOMPARE(ids(filter.bannedGenres), excludedAfter);

        // Three cycles bring a chip back, and the filter compares equal again.
        AnimeListFilter fresh;
        AnimeListFilter cycled;
        for (int i = 0; i < 3; ++i)
            GenresFilter::cycle(cycled, genre(7));
        QVERIFY(cycled == fresh);
    }

    void chipFiresOncePerGesture()
    {
        int fired = 0;
        FilterGenre chip(QStringLiteral("Драма"), false, false, [&] { ++fired; });
        // No layout sizes the chip here, and mouseClick without a position aims at the centre of
        // the widget.
        chip.resize(chip.sizeHint());
        chip.show();
        QTest::mouseClick(&chip, Qt::LeftButton);
        QCOMPARE(fired, 1);
        // Press and release are sent apart, but the count may rise by only one for the pair.
        QTest::mousePress(&chip, Qt::RightButton);
        QTest::mouseRelease(&chip, Qt::RightButton);
        QCOMPARE(fired, 2);
        QTest::mousePress(&chip, Qt::LeftButton);
        // The button stays down while waiting, so the third call has to come from the hold itself
        // and not from a release.
        QVERIFY(waitUntil([&] { return fired == 3; })); // the long press
        QTest::mouseRelease(&chip, Qt::LeftButton);
        QCOMPARE(fired, 3); // and the release after it is no tap
    }

    void sortButtons()
    {
        QStringList chosen;
        FilterSortButtons sort(QStringLiteral("popularity"), [&](const QString& key) { chosen.append(key); }, false);
        QCOMPARE(sort.labelText(), QStringLiteral("По популярности"));
        // The selected button has no handler, so tapping the current sort cannot choose it again.
        QVERIFY(sort.buttons()[0]->isSelected() && !sort.buttons()[0]->hasOnPressed());
        QVERIFY(sort.buttons()[1]->hasOnPressed());
        click(sort.buttons()[2]);
        QCOMPARE(chosen, QStringList{QStringLiteral("datenew")});
        // An unknown key clears the label and the selection; the earlier "popularity" must not
        // stay highlighted.
        sort.setSort(QStringLiteral("bogus"));
        QCOMPARE(sort.labelText(), QString());
        for (auto* b : sort.buttons())
            QVERIFY(!b->isSelected());
        QCOMPARE(FilterSortButtons::keys(true).first(), QStringLiteral("latest"));
        QCOMPARE(FilterSortButtons::label(QStringLiteral("latest")), QStringLiteral("Недавние"));
    }

    void switchesEnableCleanAndApplyAndTintTheIcon()
    {
        AnimeListProvider list;
        FilterProvider holder(std::make_shared<AnimeListFilter>(), &list);
        const auto notify = [&] { holder.notify(); };
        // The switches edit the same filter object the holder owns, and notify is what makes the
        // holder tell the buttons and the icon about the edit.
        FilterStatusTypesButtons switches(holder.filter, notify);
        FilterApplyButtons buttons(&holder);
        AnimeListFilterIcon icon(&holder);
        QVERIFY(!buttons.cleanButton()->hasOnPressed() && !buttons.applyButton()->hasOnPressed());
        QVERIFY(!icon.isTinted());

        KitSwitch* ongoing = switches.switches()[1]->switchWidget();
        click(ongoing);
        QVERIFY(!holder.filter->ongoing);
        QVERIFY(buttons.cleanButton()->hasOnPressed() && buttons.applyButton()->hasOnPressed());
        QVERIFY(icon.isTinted());
        // The enabled state follows the filter's value, not the fact that something was touched,
        // so a second flip undoes the first.
        click(ongoing); // back to the default: both off, no tint
        QVERIFY(holder.filter->ongoing);
        QVERIFY(!buttons.cleanButton()->hasOnPressed() && !buttons.applyButton()->hasOnPressed());
        QVERIFY(!icon.isTinted());

        click(ongoing);
        click(buttons.applyButton());
        // The request is counted before its answer has been handled, so the wait also covers
        // isLoading. A count of exactly 1 shows that the three switch clicks sent nothing by
        // themselves.
        QVERIFY(waitUntil([&] { return f_->backend().count("ListAnime") == 1 && !list.isLoading; }));
        // The default status is "ongoing,anons,released"; with ongoing switched off the other two
        // remain, in the same order.
        QCOMPARE(f_->backend().requests("ListAnime").last().query("status"), QStringLiteral("anons,released"));
        // The two buttons compare against different things: Apply against what was last applied,
        // Clean against the defaults.
        QVERIFY(!buttons.applyButton()->hasOnPressed()); // applied
        QVERIFY(buttons.cleanButton()->hasOnPressed());  // still not the default
        click(buttons.cleanButton());
        QVERIFY(holder.filter->ongoing);
        QVERIFY(!icon.isTinted());
        QVERIFY(waitUntil([&] { return f_->backend().count("ListAnime") == 2 && !list.isLoading; })); // applied at once
    }

    void genreSectionShowsASpinnerWhileLoading()
    {
        GenresProvider genres;
        // Set by hand before the section is built, so the loading state is there without any
        // request being started.
        genres.isLoading = true;
        AnimeListProvider list;
        FilterProvider holder(std::make_shared<AnimeListFilter>(), &list);
        GenresFilter section(holder.filter, [&] { holder.notify(); }, &genres);
        section.resize(340, 400);
        section.show();
        QVERIFY(!section.tile()->isExpanded()); // collapsed at first
        section.tile()->toggle();
        QVERIFY(section.showsSpinner());
        genres.isLoading = false; // a failed load: no chips
        // Changing the plain field tells nobody; the section learns of the new state through this
        // call.
        genres.notifyListeners();
        // Waits for the tile's content as well as the end of the spinner, so the chips are counted
        // only after the section has been rebuilt.
        QVERIFY(waitUntil([&] { return !section.showsSpinner() && section.tile()->content(); }));
        QCOMPARE(section.chips().size(), genres.genres().size());
    }

private:
    std::unique_ptr<catalogue_test::Fixture> f_;
};

// The tests create real widgets, which need the application object this macro sets up.
QTEST_MAIN(TestFilterPanel)
#include "tst_filter_panel.moc"
