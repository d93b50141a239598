// The settings screen in a real window over the real route table and the fake backend: the rows
// for a guest and for a signed-in user, review mode taking two rows away in place, a switch that
// the backend refuses going back with the error snack bar, the layout switch and the quality
// drop-down writing their keys, a stored quality name the screen does not know, and the account
// block's inert buttons while the profile loads.
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtTest>

#include "../admin/console_world.h"
#include "admin_page/providers/app_on_review_status_provider.h"
#include "components/app_dropdown.h"
#include "components/buttons/kit_icon_button.h"
#include "components/filter/filter_switch_row.h"
#include "settings_fixture.h"
#include "components/buttons/app_button.h"
#include "components/dialogs/dialogs.h"
#include "components/text_field.h"
#include "settings_page/widgets/new_password_dialog.h"
#include "settings_page/widgets/profile_settings.h"
#include "admin_page/providers/app_on_review_status_provider.h"
#include "settings_page/widgets/settings_rows.h"
#include "utils/list_layout_provider.h"

using testsupport::FakeAnswer;

class TestSettingsPage : public QObject {
    Q_OBJECT

    static QStringList rowTitles(const SettingsColumn* column)
    {
        QStringList out;
        for (QWidget* row : column->visibleRows()) {
            if (auto* r = qobject_cast<SettingsRow*>(row))
                out << r->title();
            else if (auto* header = qobject_cast<QLabel*>(row))
                out << header->text();
        }
        return out;
    }

    static void click(QWidget* w)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    SettingsPage* openSettings(consoletest::World& world)
    {
        auto* page = qobject_cast<SettingsPage*>(world.open(QStringLiteral("/settings")));
        // The profile load is scheduled once the page is made; signed in, wait for it to end.
        if (page && page->holder()->isSignedIn())
            testsupport::waitUntil([&] { return f->backend->count(QStringLiteral("User")) > 0 && !page->holder()->isProfileLoading(); });
        return page;
    }

private slots:
    void initTestCase() { consoletest::registerScreens(); }
    void cleanup() { f.reset(); }

    // While the profile loads, the account block's placeholder shows its buttons inert: clicks on
    // save, the avatar button and "Изменить пароль" send nothing and open nothing.
    void placeholderButtonsAreInertWhileTheProfileLoads()
    {
        f = std::make_unique<settingstest::Fixture>();
        User user = *SharedPrefs::instance().user();
        user.email = QStringLiteral("kira@example.com");
        testsupport::run(SharedPrefs::instance().setAuthUser(user));
        f->backend->setAnswer(QStringLiteral("User"), settingstest::userAnswer(QJsonObject{{"name", "Кира"}}).after(1500));
        consoletest::World world;
        auto* page = qobject_cast<SettingsPage*>(world.open(QStringLiteral("/settings")));
        QVERIFY(page);
        ProfileSettings* account = page->account();
        QVERIFY(testsupport::waitUntil([&] { return page->holder()->isProfileLoading() && account->isVisible(); }));
        QVERIFY(account->showsPlaceholder());
        QVERIFY(account->passwordButton()->isVisible());
        QWidget* const before = world.topPage();
        account->nameField()->controller()->setText(QStringLiteral("Новое имя"));
        for (QWidget* button : {account->saveButton(), account->avatarButton(), static_cast<QWidget*>(account->passwordButton())})
            click(button);
        QCoreApplication::processEvents();
        QCOMPARE(world.topPage(), before);
        QCOMPARE(f->backend->count(QStringLiteral("ChangeUserInformation")), 0);
        QCOMPARE(f->backend->count(QStringLiteral("UserAvatars")), 0);
        QVERIFY(!Dialogs::changePasswordDialog()->isVisible());
        // Once loaded, the same buttons work.
        QVERIFY(testsupport::waitUntil([&] { return !page->holder()->isProfileLoading() && !account->showsPlaceholder(); }));
        click(account->passwordButton());
        QVERIFY(testsupport::waitUntil([] { return Dialogs::changePasswordDialog()->isVisible(); }));
        Dialogs::changePasswordDialog()->closeDialog();
        QVERIFY(testsupport::waitUntil([] { return !Dialogs::changePasswordDialog()->isVisible(); }));
    }

    void rowsForAGuestAndForASignedInUser()
    {
        f = std::make_unique<settingstest::Fixture>(0);
        {
            consoletest::World world;
            SettingsPage* page = openSettings(world);
            QVERIFY(page);
            QVERIFY(!page->signOutButton()->isVisible());
            QVERIFY(!page->accountSlot()->isVisible());
            QCOMPARE(rowTitles(page->column()),
                     (QStringList{"Отображать аниме в списках карточками", "Скрыть комментарии с жалобами", "Плеер",
                                  "Приоритет качества", "Веб плеер по умолчанию"}));
            // The rows work and persist for a guest too.
            click(page->column()->gridRow()->switchWidget());
            QVERIFY(providers().listLayoutProvider()->isGrid());
            QVERIFY(page->column()->gridRow()->switchWidget()->value());
            QVERIFY(testsupport::waitUntil([] { return SharedPrefs::instance().isGridLayout(); }));
            click(page->column()->hideReportedRow()->switchWidget());
            QVERIFY(testsupport::waitUntil([] { return SharedPrefs::instance().hideReported(); }));
            QCOMPARE(f->backend->count(QStringLiteral("User")), 0);
        }
        f.reset(); // the old world goes before the new one is made
        f = std::make_unique<settingstest::Fixture>(7);
        consoletest::World world;
        SettingsPage* page = openSettings(world);
        QVERIFY(page);
        QVERIFY(page->signOutButton()->isVisible());
        QCOMPARE(rowTitles(page->column()).first(), QStringLiteral("Отображать хентай"));
        QCOMPARE(rowTitles(page->column()).size(), 6);
        // The profile's adult-content value comes with the page.
        QVERIFY(testsupport::waitUntil([&] { return page->column()->hentaiRow()->switchWidget()->value(); }));
        QCOMPARE(f->backend->requests(QStringLiteral("User")).last().query(QStringLiteral("id")), QStringLiteral("7"));
    }

    void reviewModeTakesTwoRowsAway()
    {
        f = std::make_unique<settingstest::Fixture>(7);
        consoletest::World world;
        SettingsPage* page = openSettings(world);
        QVERIFY(page);
        f->backend->setAnswer(QStringLiteral("IsOnCheck"), FakeAnswer::json(QByteArray("true")));
        QVERIFY(testsupport::run(providers().appOnReviewStatusRiverpod()->checkStatus()));
        QCOMPARE(rowTitles(page->column()),
                 (QStringList{"Отображать аниме в списках карточками", "Скрыть комментарии с жалобами", "Плеер",
                              "Приоритет качества"}));
        f->backend->setAnswer(QStringLiteral("IsOnCheck"), FakeAnswer::json(QByteArray("null")));
        QVERIFY(testsupport::run(providers().appOnReviewStatusRiverpod()->checkStatus()));
        QCOMPARE(rowTitles(page->column()).size(), 6);
    }

    void refusedAdultContentSwitchGoesBack()
    {
        f = std::make_unique<settingstest::Fixture>(7);
        f->backend->setAnswer(QStringLiteral("User"), settingstest::userAnswer(QJsonObject{{"name", "Кира"}, {"hentai", false}}));
        f->backend->setAnswer(QStringLiteral("ChangeHentai"), FakeAnswer::withStatus(500).after(100));
        consoletest::World world;
        SettingsPage* page = openSettings(world);
        QVERIFY(page);
        KitSwitch* control = page->column()->hentaiRow()->switchWidget();
        QVERIFY(!control->value());
        click(control);
        QVERIFY(control->value()); // on while the backend decides
        click(control);            // a second tap while it runs sends nothing
        QVERIFY(testsupport::waitUntil([&] { return !page->holder()->isHentaiBusy(); }));
        QVERIFY(!control->value());
        QVERIFY(!SharedPrefs::instance().hentai());
        QCOMPARE(f->backend->count(QStringLiteral("ChangeHentai")), 1);
        QVERIFY(testsupport::waitUntil([&] { return world.snackText().contains(QStringLiteral("Что-то пошло не так")); }));
    }

    void qualityDropDown()
    {
        f = std::make_unique<settingstest::Fixture>(0);
        QVERIFY(testsupport::run(SharedPrefs::instance().setPreferredQuality(QStringLiteral("ultra"))));
        consoletest::World world;
        SettingsPage* page = openSettings(world);
        QVERIFY(page);
        QComboBox* combo = page->column()->qualityDropdown()->comboBox();
        QCOMPARE(combo->currentText(), QStringLiteral("Среднее"));
        QCOMPARE(page->column()->qualityDropdown()->width(), SettingsColumn::kQualityWidth);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down); // the next choice: "Худшее"
        QVERIFY(testsupport::waitUntil([] { return SharedPrefs::instance().preferredQuality() == QLatin1String("worst"); }));
        QCOMPARE(combo->currentText(), QStringLiteral("Худшее"));

        // Every choice fits the box whole: the label's field holds its full text.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i)
            QVERIFY2(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) <= field.width(),
                     qPrintable(QStringLiteral("%1: %2 wide, the field %3")
                                    .arg(combo->itemText(i))
                                    .arg(combo->fontMetrics().horizontalAdvance(combo->itemText(i)))
                                    .arg(field.width())));
    }

private:
    std::unique_ptr<settingstest::Fixture> f;
};

QTEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
