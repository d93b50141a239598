// velmora-test: timeout=180
// Account editing over the fake backend: the name rules and its save by Enter, the avatar choices
// and the upload checks (size limit, extensions, the cache-busting query for a replaced picture),
// and the password dialog (length and repeat checks, the passwords emptied when the dialog closes,
// after a change and when the account changes). Typing and clicks go to the real widgets.
#include <QBuffer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QUrlQuery>
#include <QtTest>

#include "../admin/console_world.h"
#include "components/buttons/app_button.h"
#include "components/dialogs/dialogs.h"
#include "components/dialogs/text_dialog.h"
#include "components/kit_circular_progress.h"
#include "components/text_field.h"
#include "home_page/providers/auth_provider.h"
#include "home_page/widgets/main_drawer.h"
#include "settings_fixture.h"
#include "settings_page/providers/change_password_provider.h"
#include "settings_page/widgets/file_picker.h"
#include "settings_page/widgets/new_password_dialog.h"
#include "settings_page/widgets/profile_settings.h"
#include "user_profile_page/profile_registration.h"
#include "user_profile_page/providers/profile_provider.h"
#include "user_profile_page/screens/profile_page.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/async.h"
#include "utils/my_theme.h"

using testsupport::FakeAnswer;

namespace account_editing_test_detail {

// Stands in for the system's file dialog: the path is fixed at construction and pickImage hands it
// back without asking anyone, so an upload case runs unattended.
class FixturePicker : public FilePicker {
public:
    explicit FixturePicker(std::optional<QString> path) : path_(std::move(path)) {}
    QCoro::Task<std::optional<QString>> pickImage() override { co_return path_; }

private:
    std::optional<QString> path_;
};

// Fills the file with the letter x, so its content is no picture and the upload cases rest on the
// name and the size alone. The QFile closes on return, which flushes the bytes before the caller
// hands the path on.
QString writeFile(const QString& dir, const QString& name, qint64 size)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(size, 'x'));
    return path;
}

// Pixels in the error colour under the field's box, as the field shows on screen (what the
// dialog's card lets through included).
int errorInkUnderTheBox(AppTextField* field)
{
    // The whole window is grabbed and not just the field, so whatever is painted over or behind
    // the field counts as it does on screen.
    QWidget* top = field->window();
    const QImage shot = top->grab().toImage();
    const QColor error = MyTheme::current().errorColor;
    // The box is given in the field's coordinates and the shot in the window's, so the field's
    // offset is added. The pixel lookups below take one pixel per coordinate unit, which holds at
    // a device pixel ratio of 1.
    const QRect box = field->boxRect().toAlignedRect().translated(field->mapTo(top, QPoint(0, 0)));
    // Inside the field's own rectangle: a field given no room for its message shows none.
    const QRect below = QRect(box.left(), box.bottom() + 3, box.width(), 22) & QRect(field->mapTo(top, QPoint(0, 0)), field->size());
    int ink = 0;
    // The strip starts 3 pixels under the box and is up to 22 high. A box from y 10 with height 40
    // has bottom() 49, so rows 52 to 73 are read. If the field ends above the strip, the
    // intersection is empty, the loop does not run and the result is 0.
    for (int y = below.top(); y <= below.bottom() && y < shot.height(); ++y)
        for (int x = below.left(); x <= below.right() && x < shot.width(); ++x) {
            // A difference of up to 39 in each channel is accepted, so the softened edges of
            // letters count too. For a channel of 200 that means 161 to 239.
            const QColor c = shot.pixelColor(x, y);
            if (qAbs(c.red() - error.red()) < 40 && qAbs(c.green() - error.green()) < 40 && qAbs(c.blue() - error.blue()) < 40)
                ++ink;
        }
    return ink;
}

// Serves both as an entry of the "UserAvatars" list and as the answer to an upload. Using the same
// id in both, such as 40, makes the upload a replacement; a new id, such as 77, makes it an
// addition.
QJsonObject avatarJson(qint64 id)
{
    return QJsonObject{{"id", id}, {"image", QStringLiteral("https://img.example/%1.png").arg(id)}};
}

} // namespace account_editing_test_detail

using namespace account_editing_test_detail;

// Every case, and every row of a data-driven case, gets its own fixture from init() and loses it
// in cleanup(). Cases set the backend's answers first and open screens afterwards, since opening a
// screen starts its loading. The two helpers above the slots are ordinary members, so QtTest does
// not run them as cases.
class TestAccountEditing : public QObject {
    Q_OBJECT

    void answerProfile(qint64 avatarId = 3, const QString& image = QStringLiteral("https://img.example/3.png"))
    {
        // Replaces the "User" answer the fixture set in its constructor. It has to come before the
        // settings screen is opened, or the screen would load the fixture's answer, which has no
        // avatar.
        f->backend->setAnswer(QStringLiteral("User"),
                              settingstest::userAnswer(QJsonObject{{"name", "Кира"}, {"avatarId", avatarId}, {"imageUrl", image}}));
    }
    // Returns null when the route gives a different widget, which the callers turn into a failure
    // with QVERIFY(page). The wait lets a case begin with the loaded profile and not with the
    // state before the backend has answered.
    SettingsPage* openSettings(consoletest::World& world)
    {
        auto* page = qobject_cast<SettingsPage*>(world.open(QStringLiteral("/settings")));
        if (page)
            testsupport::waitUntil([&] { return page->holder()->profile().has_value(); });
        return page;
    }

private slots:
    // Registration is done once for the program, before a world opens "/settings" or "/profile".
    void initTestCase()
    {
        consoletest::registerScreens();
        registerProfileScreens();
    }
    void init()
    {
        // The fixture comes before the holders and screens of a case, because its constructor
        // installs the account calls and resets the provider container they use.
        f = std::make_unique<settingstest::Fixture>();
        // Saving a name or an avatar succeeds by default; a case that needs a refusal sets 500
        // over it.
        f->backend->setAnswer(QStringLiteral("ChangeUserInformation"), FakeAnswer::withStatus(200));
    }
    // The picker is global and would carry over into the next case, and its file lies in the
    // fixture's directory, so it goes first. Dropping the fixture then waits for running exchanges
    // before the providers are reset.
    void cleanup()
    {
        FilePicker::setInstance(nullptr);
        f.reset();
    }

    // A name is valid from 4 characters after trimming, and it can be changed when it is valid and
    // differs from the saved one. "  Лен  " has 7 characters as typed but 3 after trimming, so it
    // fails. Blocked words are found whatever their capitals or outer spaces, while the comparison
    // with the saved name does tell capitals apart.
    void nameRules_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("canChange");
        QTest::newRow("saved name") << QStringLiteral("User 7") << true << false;
        QTest::newRow("case differs") << QStringLiteral("user 7") << true << true;
        QTest::newRow("3 characters") << QStringLiteral("Кир") << false << false;
        QTest::newRow("4 characters after trimming") << QStringLiteral("  Лена ") << true << true;
        QTest::newRow("3 characters between spaces") << QStringLiteral("  Лен  ") << false << false;
        QTest::newRow("blocked word, capitals and spaces") << QStringLiteral(" ADMIN ") << false << false;
        QTest::newRow("blocked word in Cyrillic") << QStringLiteral("Администратор") << false << false;
    }
    void nameRules()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(bool, canChange);
        SettingsPageProvider holder(SharedPrefs::instance(), nullptr, true);
        // The name comes from the stored user: no profile is loaded here, and the backend would
        // have answered "Кира". The first two rows rest on this value.
        QCOMPARE(holder.initialName(), QStringLiteral("User 7"));
        holder.nameController()->setText(typed);
        QCOMPARE(holder.nameValid(), valid);
        QCOMPARE(holder.canChangeName(), canChange);
    }

    // Follows a name from the keyboard to the request, the holder and the stored user, then tries
    // a refusal and an invalid name. The request count tells whether Enter sent something: 1 after
    // the save, 2 after the refusal, and still 2 after the invalid name.
    void enterSavesTheNameAsTyped()
    {
        answerProfile();
        consoletest::World world;
        SettingsPage* page = openSettings(world);
        QVERIFY(page);
        QLineEdit* edit = page->account()->nameField()->controller();
        edit->setFocus();
        // Typing replaces the selection, so the field ends up with just "Mira", which at 4
        // characters has the shortest valid length.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Mira"));
        QVERIFY(page->account()->saveEnabled());
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(testsupport::waitUntil([&] { return f->backend->count(QStringLiteral("ChangeUserInformation")) == 1; }));
        // The request count is awaited first. Not saving is also true before a save begins, so on
        // its own this wait could end too early.
        QVERIFY(testsupport::waitUntil([&] { return !page->holder()->isNameSaving(); }));
        const QUrlQuery form(QString::fromUtf8(f->backend->requests(QStringLiteral("ChangeUserInformation")).first().body));
        QCOMPARE(form.queryItemValue(QStringLiteral("name")), QStringLiteral("Mira"));
        QCOMPARE(page->holder()->initialName(), QStringLiteral("Mira"));
        QCOMPARE(SharedPrefs::instance().user()->name, QStringLiteral("Mira"));
        QVERIFY(!page->account()->saveEnabled()); // the saved name again

        // A refusal keeps the saved name; Enter on an invalid name puts the saved one back.
        f->backend->setAnswer(QStringLiteral("ChangeUserInformation"), FakeAnswer::withStatus(500));
        // Added to the saved name this gives "MiraX", valid and different, so Enter does send it
        // and meets the 500.
        QTest::keyClicks(edit, QStringLiteral("X"));
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(testsupport::waitUntil([&] { return f->backend->count(QStringLiteral("ChangeUserInformation")) == 2; }));
        QVERIFY(testsupport::waitUntil([&] { return world.snackText().contains(QStringLiteral("Что-то пошло не так")); }));
        QCOMPARE(page->holder()->initialName(), QStringLiteral("Mira"));
        edit->selectAll();
        // Two characters are too few, so Enter must restore the text without a request.
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text(), QStringLiteral("Mira"));
        QCOMPARE(f->backend->count(QStringLiteral("ChangeUserInformation")), 2);
    }

    // A saved name and a chosen avatar reach the session's user at once: the drawer's header shows
    // them without a new sign-in.
    void savedNameAndAvatarReachTheDrawer()
    {
        answerProfile(3);
        // With no uploaded avatars the choices are the ten built-in ones.
        f->backend->setAnswer(QStringLiteral("UserAvatars"), FakeAnswer::json(QByteArray("[]")));
        f->backend->setAnswer(QStringLiteral("RefreshToken"), FakeAnswer::withStatus(500)); // the stored session stays
        consoletest::World world;
        SettingsPage* page = openSettings(world);
        QVERIFY(page);
        AuthProvider* auth = providers().authProvider();
        // The page's holder and the drawer are not handed this provider by the test, so it first
        // makes sure that the current provider is the container's one, whose user is read below.
        QCOMPARE(AuthProvider::current(), auth);
        QVERIFY(testsupport::waitUntil([&] { return auth->isSignedIn(); }));
        // The drawer gets a window of its own and is owned by it. Declared after the world, this
        // window is destroyed first, while the world still exists.
        QWidget drawerWindow;
        auto* drawer = new MainDrawer(&drawerWindow);
        drawerWindow.show();
        QCOMPARE(drawer->headerName(), QStringLiteral("User 7"));

        QLineEdit* edit = page->account()->nameField()->controller();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Mira"));
        QTest::keyClick(edit, Qt::Key_Return);
        // The end of saving alone would also fit a refusal; the new initial name shows that the
        // save was accepted.
        QVERIFY(testsupport::waitUntil([&] { return !page->holder()->isNameSaving() && page->holder()->initialName() == "Mira"; }));
        QCOMPARE(auth->user()->name, QStringLiteral("Mira"));
        QVERIFY(testsupport::waitUntil([&] { return drawer->headerName() == QLatin1String("Mira"); }));

        QTest::mouseClick(page->account()->avatarButton(), Qt::LeftButton);
        AvatarsDialog* dialog = nullptr;
        // The dialog is looked up again at each poll, because it may appear some time after the
        // click. The tile count keeps the wait going until the choices are filled in.
        QVERIFY(testsupport::waitUntil([&] { return (dialog = world.window->findChild<AvatarsDialog*>()) && dialog->tiles().size() == 10; }));
        // Built-in ids start at 1 and nothing uploaded stands before them, so index 5 is avatar 6.
        QTest::mouseClick(dialog->tiles().at(5), Qt::LeftButton);
        // The name save above was request 1, so the avatar choice is request 2.
        QVERIFY(testsupport::waitUntil([&] { return f->backend->count(QStringLiteral("ChangeUserInformation")) == 2 && !page->holder()->isAvatarsBusy(); }));
        // A built-in avatar is held as its id in text, not as a web address.
        QCOMPARE(auth->user()->image, std::optional<QString>(QStringLiteral("6")));
        QVERIFY(testsupport::waitUntil([&] {
            // Searched anew at each poll, so the check still holds if the header swaps its picture
            // widget for another.
            auto* avatar = drawer->findChild<ProfileImage*>();
            return avatar && avatar->imageUrl() == std::optional<QString>(QStringLiteral("6"));
        }));
    }

    // One uploaded avatar and ten built-in ones make 11 tiles, the uploaded one in front. Index 0
    // is therefore id 40, and an index from 1 to 10 equals the built-in id, so index 3 is the
    // current avatar and index 5 is avatar 5.
    void avatarChoicesAndAChoiceByTap()
    {
        answerProfile(3);
        // The uploaded avatar's picture is served here, so its tile fades it in.
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::green);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A buffer has no file name from which the format could be taken, so it is named here.
        picture.save(&buffer, "PNG");
        f->backend->setPathAnswer(QStringLiteral("/img/40.png"),
                                  FakeAnswer(FakeAnswer::text(png)).withHeader("content-type", "image/png"));
        // The address points at the fake backend, unlike those from avatarJson, so the picture can
        // really be fetched and its fade observed.
        f->backend->setAnswer(QStringLiteral("UserAvatars"),
                              FakeAnswer::json(QJsonArray{QJsonObject{{"id", 40}, {"image", f->backend->url("/img/40.png").toString()}}}));
        consoletest::World world;
        SettingsPage* page = openSettings(world);
        QVERIFY(page);
        QTest::mouseClick(page->account()->avatarButton(), Qt::LeftButton);
        AvatarsDialog* dialog = nullptr;
        QVERIFY(testsupport::waitUntil([&] { return (dialog = world.window->findChild<AvatarsDialog*>()) && dialog->tiles().size() == 11; }));
        QCOMPARE(dialog->tiles().first()->avatar().id, 40);
        QCOMPARE(dialog->tiles().at(3)->avatar().id, 3);
        QVERIFY(dialog->tiles().at(3)->isSelected());
        QCOMPARE(dialog->tiles().at(3)->pictureOpacity(), 1.0); // a built-in picture shows at once
        AvatarBox* uploaded = dialog->tiles().first();
        // This wait must catch the opacity strictly between 0 and 1, which tells a fade from a
        // picture that appears at once. The next one waits for the end of the fade.
        QVERIFY(testsupport::waitUntil([&] { return uploaded->pictureOpacity() > 0.0 && uploaded->pictureOpacity() < 1.0; }, 3000));
        QVERIFY(testsupport::waitUntil([&] { return uploaded->pictureOpacity() == 1.0; }, 3000));
        // The tap sets the holder busy before its request leaves; the tile it ran in outlives it,
        // and the tiles are kept (the uploaded picture does not fade in again).
        QPointer<AvatarBox> tapped = dialog->tiles().at(5);
        // A QPointer becomes null when its widget is deleted. A rebuilt set of tiles therefore
        // fails the comparisons below, where a plain pointer could match a new tile at the same
        // address.
        QPointer<AvatarBox> kept = uploaded;
        QTest::mouseClick(tapped, Qt::LeftButton);
        QVERIFY2(tapped, "the tapped tile was deleted inside its own click");
        QVERIFY(page->holder()->isAvatarsBusy());
        QVERIFY(dialog->ring()->isVisible());
        QVERIFY(testsupport::waitUntil([&] { return f->backend->count(QStringLiteral("ChangeUserInformation")) == 1; }));
        QVERIFY(testsupport::waitUntil([&] { return !page->holder()->isAvatarsBusy(); }));
        const QUrlQuery form(QString::fromUtf8(f->backend->requests(QStringLiteral("ChangeUserInformation")).first().body));
        QCOMPARE(form.queryItemValue(QStringLiteral("avatarId")), QStringLiteral("5"));
        QCOMPARE(page->holder()->profile()->avatarId, std::optional<qint64>(5));
        QCOMPARE(SharedPrefs::instance().user()->image, std::optional<QString>(QStringLiteral("5")));
        // The selection is awaited on the tiles themselves, as they may be updated after the
        // holder stops being busy.
        QVERIFY(testsupport::waitUntil([&] { return dialog->tiles().size() == 11 && dialog->tiles().at(5)->isSelected(); }));
        QVERIFY(!dialog->tiles().at(3)->isSelected());
        QCOMPARE(dialog->tiles().at(5), tapped.data());
        QCOMPARE(dialog->tiles().first(), kept.data());
        QCOMPARE(kept->pictureOpacity(), 1.0);
        // The list was requested once, on opening; the choice updates the selection without
        // loading it again.
        QCOMPARE(f->backend->count(QStringLiteral("UserAvatars")), 1);
    }

    // The avatar's round settings button is on screen over the avatar's lower right corner, and a
    // click on that spot of the window (whatever widget is there) opens the choices.
    void avatarButtonIsReachedByAClickOnTheScreen()
    {
        answerProfile(3);
        f->backend->setAnswer(QStringLiteral("UserAvatars"), FakeAnswer::json(QJsonArray{avatarJson(40)}));
        consoletest::World world;
        SettingsPage* page = openSettings(world);
        QVERIFY(page);
        // The button's position is measured only after the placeholder is gone, so the spot
        // belongs to the loaded account block.
        QVERIFY(testsupport::waitUntil([&] { return !page->account()->showsPlaceholder(); }));
        QWidget* button = page->account()->avatarButton();
        QVERIFY(button->isVisible());
        const QPoint spot = button->mapTo(world.window.get(), button->rect().center());
        // childAt returns the topmost visible child at that point, so a widget lying over the
        // button would be found in its place. Clicking the button object directly would pass even
        // if it were covered.
        QWidget* hit = world.window->childAt(spot);
        QVERIFY(hit);
        QVERIFY(hit == button || button->isAncestorOf(hit));
        // The spot is in the window's coordinates, but mouseClick expects those of the widget that
        // receives the click.
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(world.window.get(), spot));
        QVERIFY(testsupport::waitUntil([&] { return f->backend->count(QStringLiteral("UserAvatars")) == 1; }));
        AvatarsDialog* dialog = nullptr;
        QVERIFY(testsupport::waitUntil([&] { return (dialog = world.window->findChild<AvatarsDialog*>()) && dialog->isVisible(); }));
    }

    // A crowned user's own profile stays under the settings screen (a small window opens the
    // settings from the profile); choosing another avatar reloads that profile, whose main info
    // replaces its avatar and the crown beside it.
    void avatarChangeUnderTheCrownedOwnProfile()
    {
        const QJsonObject rank{{"rankId", 3}, {"nameEng", "Adept"}, {"nameRus", "Знаток"}, {"requiredMMR", 500},
                               {"commentLength", 500}, {"firstColor", "#FF8800"}, {"secondColor", "#2266FF"}};
        // One text fills both avatar members: "3" gives imageUrl "3" and avatarId 3, so the two
        // agree. Both answers also carry a crown, so the reload has one to show again.
        const auto profileWith = [&](const QString& image) {
            return FakeAnswer::json(QJsonDocument(QJsonObject{{"userId", 7}, {"name", "Кира"}, {"imageUrl", image},
                                                              {"avatarId", image.toInt()}, {"rank", rank},
                                                              {"lastOnline", "2026-01-01T08:30:00Z"}, {"isBanned", false},
                                                              {"askedToRate", true},
                                                              {"crown", QJsonArray{1.0, 1.0, 0.6, 0.5, 0.3}}})
                                        .toJson());
        };
        f->backend->setAnswer(QStringLiteral("User"), profileWith(QStringLiteral("3")));
        f->backend->setAnswer(QStringLiteral("UserAvatars"), FakeAnswer::json(QByteArray("[]")));
        consoletest::World world(QSize(400, 800));
        auto* profile = qobject_cast<ProfilePage*>(world.open(QStringLiteral("/profile")));
        QVERIFY(profile);
        // The settings button is part of the condition because it is clicked right afterwards.
        QVERIFY(testsupport::waitUntil([&] { return profile->body() == ProfilePage::Body::Full && profile->settingsButton(); }));
        QVERIFY(testsupport::waitUntil([&] { return profile->findChild<Crown*>() != nullptr; }));
        QTest::mouseClick(profile->settingsButton(), Qt::LeftButton, {}, profile->settingsButton()->rect().center());
        SettingsPage* page = nullptr;
        QVERIFY(testsupport::waitUntil([&] { return (page = world.top<SettingsPage>()) && page->holder()->profile(); }));
        QTest::mouseClick(page->account()->avatarButton(), Qt::LeftButton);
        AvatarsDialog* dialog = nullptr;
        QVERIFY(testsupport::waitUntil([&] { return (dialog = world.window->findChild<AvatarsDialog*>()) && dialog->tiles().size() == 10; }));
        // The answer changes only now, after the profile and the settings have loaded avatar 3, so
        // the new picture can reach the profile only through another load.
        f->backend->setAnswer(QStringLiteral("User"), profileWith(QStringLiteral("5")));
        // Both screens load "User", so the case compares with the count before the click and not
        // with a fixed number.
        const int loads = f->backend->count(QStringLiteral("User"));
        // No uploaded avatar stands in front, so index 4 is built-in avatar 5, matching the new
        // answer.
        QTest::mouseClick(dialog->tiles().at(4), Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return f->backend->count(QStringLiteral("User")) > loads; }));
        QVERIFY(testsupport::waitUntil([&] {
            return profile->holder()->profile && profile->holder()->profile->imageUrl == std::optional<QString>(QStringLiteral("5"));
        }));
        QVERIFY(testsupport::waitForExchangesToEnd());
        // Runs what is still queued after the last exchange, so the counts below see the settled
        // widgets. Exactly one of each means that the old crown and avatar were replaced and not
        // left beside the new ones.
        QCoreApplication::processEvents();
        QCOMPARE(profile->findChildren<Crown*>().size(), 1);
        QCOMPARE(profile->findChildren<ProfileImage*>().size(), 1);
    }

    // The size limit is inclusive: 2,000,000 bytes go out and one byte more does not. The
    // extension is matched without regard to capitals. An empty message marks the row where a
    // TextDialog is expected in place of a snack message.
    void uploadChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("message");
        QTest::newRow("exactly 2,000,000 bytes") << QStringLiteral("a.png") << qint64(2000000) << true << QStringLiteral("Аватар добавлен");
        QTest::newRow("2,000,001 bytes") << QStringLiteral("a.png") << qint64(2000001) << false << QStringLiteral("Аватар слишком много весит");
        QTest::newRow("capital extension") << QStringLiteral("a.JPG") << qint64(10) << true << QStringLiteral("Аватар добавлен");
        QTest::newRow("bitmap") << QStringLiteral("a.bmp") << qint64(10) << false << QString();
    }
    void uploadChecks()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(bool, sent);
        QFETCH(QString, message);
        answerProfile();
        f->backend->setAnswer(QStringLiteral("UserAvatars"), FakeAnswer::json(QByteArray("[]")));
        // Id 77 is not in the empty list, so an accepted upload counts as a new avatar.
        f->backend->setPathAnswer(QStringLiteral("/api/AnimeAvatar"),
                                  FakeAnswer::json(avatarJson(77)));
        // The size check needs a real file of the row's exact size. setInstance takes the picker
        // over, and cleanup() removes it.
        FilePicker::setInstance(std::make_unique<FixturePicker>(writeFile(f->dir.path(), name, size)));
        consoletest::World world;
        SettingsPage* page = openSettings(world);
        QVERIFY(page);
        QTest::mouseClick(page->account()->avatarButton(), Qt::LeftButton);
        AvatarsDialog* dialog = nullptr;
        QVERIFY(testsupport::waitUntil([&] { return (dialog = world.window->findChild<AvatarsDialog*>()) && dialog->tiles().size() == 10; }));
        QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
        // 2 MB through TLS on loopback: about 2.5 s in a sanitizer build on a busy machine.
        QVERIFY(testsupport::waitUntil([&] { return !page->holder()->isAvatarsBusy(); }, 30000));
        // A count of 0 proves that nothing was sent only when no exchange is still on its way.
        QVERIFY(testsupport::waitForExchangesToEnd());
        QCOMPARE(f->backend->countPath(QStringLiteral("/api/AnimeAvatar")), sent ? 1 : 0);
        if (!message.isEmpty())
            QVERIFY(testsupport::waitUntil([&] { return world.snackText().contains(message); }));
        else
            QVERIFY(testsupport::waitUntil([&] { return world.window->findChild<TextDialog*>(); }));
        // A new avatar goes to the front of the list. Without an upload the first entry is
        // built-in avatar 1.
        QCOMPARE(page->holder()->avatars().first().id, sent ? 77 : 1);
    }

    // The upload answers with the id and the address the list already has. Without the added query
    // the address would stay the same, and a picture cached under it could go on being shown.
    void replacedPictureGetsANewAddress()
    {
        // The separator depends on the address: "?" when it has no query yet, "&" when it has one.
        QCOMPARE(SettingsPageProvider::urlWithHash(QStringLiteral("https://a/b.png"), 42), QStringLiteral("https://a/b.png?hash=42"));
        QCOMPARE(SettingsPageProvider::urlWithHash(QStringLiteral("https://a/b.png?v=1"), 42),
                 QStringLiteral("https://a/b.png?v=1&hash=42"));

        const QString image = QStringLiteral("https://img.example/40.png");
        answerProfile(40, image);
        f->backend->setAnswer(QStringLiteral("UserAvatars"), FakeAnswer::json(QJsonArray{avatarJson(40)}));
        f->backend->setPathAnswer(QStringLiteral("/api/AnimeAvatar"), FakeAnswer::json(avatarJson(40)));
        FilePicker::setInstance(std::make_unique<FixturePicker>(writeFile(f->dir.path(), QStringLiteral("b.webp"), 100)));
        SettingsPageProvider holder(SharedPrefs::instance(), nullptr, true);
        // Profile and list are loaded before the upload, because the replacement is judged against
        // both: id 40 is in the list and is also the current avatar.
        QVERIFY(testsupport::run(holder.loadProfile()));
        QVERIFY(testsupport::run(holder.loadAvatars()));
        QVERIFY(testsupport::run(holder.uploadAvatar()));
        // The hash value is not fixed, so only the start is compared here. The next two checks
        // then require the profile and the stored user to hold exactly the same address as the
        // list.
        QVERIFY(holder.avatars().first().image.startsWith(image + QStringLiteral("?hash=")));
        QCOMPARE(holder.profile()->imageUrl, holder.avatars().first().image);
        QCOMPARE(SharedPrefs::instance().user()->image, holder.avatars().first().image);
        QCOMPARE(holder.avatars().size(), 11); // replaced, not added
    }

    // Picture 40 was uploaded earlier and built-in avatar 3 is the current one: replacing picture 40
    // renews its tile only; the session, the drawer and the account block keep avatar 3.
    void replacingAnotherUploadedPictureKeepsTheAvatar()
    {
        // This address differs from the one in the list, so it is expected back unchanged, without
        // a hash query.
        const QString replaced = QStringLiteral("https://img.example/40-new.png");
        answerProfile(3, QStringLiteral("3"));
        f->backend->setAnswer(QStringLiteral("UserAvatars"), FakeAnswer::json(QJsonArray{avatarJson(40)}));
        f->backend->setPathAnswer(QStringLiteral("/api/AnimeAvatar"),
                                  FakeAnswer::json(QJsonObject{{"id", 40}, {"image", replaced}}));
        f->backend->setAnswer(QStringLiteral("RefreshToken"), FakeAnswer::withStatus(500)); // the stored session stays
        FilePicker::setInstance(std::make_unique<FixturePicker>(writeFile(f->dir.path(), QStringLiteral("c.png"), 100)));
        consoletest::World world;
        SettingsPage* page = openSettings(world);
        QVERIFY(page);
        AuthProvider* auth = providers().authProvider();
        QVERIFY(testsupport::waitUntil([&] { return auth->isSignedIn(); }));
        QWidget drawerWindow;
        auto* drawer = new MainDrawer(&drawerWindow);
        drawerWindow.show();
        // The values before the upload are remembered and compared afterwards, so the case does
        // not depend on which picture the stored user has.
        const std::optional<QString> stored = SharedPrefs::instance().user()->image;
        const auto drawerImage = [&]() -> std::optional<QString> {
            auto* avatar = drawer->findChild<ProfileImage*>();
            // No picture widget gives an empty value, which would then have to be the same before
            // and after.
            return avatar ? avatar->imageUrl() : std::nullopt;
        };
        const std::optional<QString> shownInDrawer = drawerImage();

        QTest::mouseClick(page->account()->avatarButton(), Qt::LeftButton);
        AvatarsDialog* dialog = nullptr;
        QVERIFY(testsupport::waitUntil([&] { return (dialog = world.window->findChild<AvatarsDialog*>()) && dialog->tiles().size() == 11; }));
        QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
        // A replacement has its own message; an added picture reports "Аватар добавлен".
        QVERIFY(testsupport::waitUntil([&] { return world.snackText().contains(QStringLiteral("Аватар изменен")); }));
        QVERIFY(testsupport::waitUntil([&] { return !page->holder()->isAvatarsBusy(); }));
        // Gives an unwanted change of the session or the drawer the time to arrive before the
        // checks that nothing changed.
        QVERIFY(testsupport::waitForExchangesToEnd());
        QCoreApplication::processEvents();
        QCOMPARE(page->holder()->avatars().first().image, replaced);
        QCOMPARE(page->holder()->avatars().size(), 11);
        QCOMPARE(page->holder()->profile()->avatarId, std::optional<qint64>(3));
        QCOMPARE(page->holder()->profile()->imageUrl, std::optional<QString>(QStringLiteral("3")));
        QCOMPARE(SharedPrefs::instance().user()->image, stored);
        QCOMPARE(auth->user()->image, stored);
        QCOMPARE(drawerImage(), shownInDrawer);
        QVERIFY(dialog->tiles().at(3)->isSelected()); // built-in 3, after the uploaded picture
    }

    // Takes one dialog object through three openings: the field rules with a refusal, a successful
    // change, and the success view that is still there. Later steps build on the texts and
    // messages left by earlier ones, so their order matters.
    void passwordDialogRulesAndClearing()
    {
        f->backend->setAnswer(QStringLiteral("ChangePassword"), FakeAnswer::withStatus(400));
        consoletest::World world;
        world.open(QStringLiteral("/settings"));
        world.window->activateWindow();
        // Focus is checked below, and hasFocus() is true only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(world.window.get()));
        NewPasswordDialog* dialog = Dialogs::changePasswordDialog();
        // The task is started and left running, because the case has to go on typing while the
        // dialog is open.
        spawn(GlobalNavigator::instance().openDialog(dialog));
        QVERIFY(testsupport::waitUntil([&] { return dialog->isVisible(); }));
        ChangePasswordProvider* p = dialog->provider();
        QLineEdit* oldEdit = dialog->oldField()->controller();
        QLineEdit* newEdit = dialog->newField()->controller();
        QLineEdit* repeatEdit = dialog->repeatField()->controller();

        oldEdit->setFocus();
        // Three characters are one too few, as the password must have more than 3.
        QTest::keyClicks(oldEdit, QStringLiteral("abc"));
        QTest::keyClick(oldEdit, Qt::Key_Return); // checks and moves on
        QCOMPARE(p->oldError(), std::optional<QString>(QStringLiteral("Должен быть больше 3 символов")));
        // Enter moves on to the next field even though the old password has just been marked
        // wrong.
        QVERIFY(newEdit->hasFocus());
        // The message is written under the field, not only its border turned red.
        QVERIFY(testsupport::waitUntil([&] { return errorInkUnderTheBox(dialog->oldField()) > 20; }));
        // The untouched field has no such pixels, so the count above comes from the message and
        // not from the card's normal look.
        QCOMPARE(errorInkUnderTheBox(dialog->newField()), 0);
        QTest::keyClicks(newEdit, QStringLiteral("new pass"));
        QCOMPARE(newEdit->text(), QStringLiteral("newpass")); // no spaces
        QTest::keyClick(newEdit, Qt::Key_Return);
        // One letter short of "newpass", so the repeat differs.
        QTest::keyClicks(repeatEdit, QStringLiteral("newpas"));
        QTest::keyClick(repeatEdit, Qt::Key_Return);
        QCOMPARE(p->repeatError(), std::optional<QString>(QStringLiteral("Повтор пароля не совпадает")));
        QVERIFY(testsupport::waitUntil([&] { return errorInkUnderTheBox(dialog->repeatField()) > 20; }));
        QVERIFY(!p->canChange());
        newEdit->setFocus();
        // Selecting with the keyboard lets the new text replace the old one, as a user would do
        // it.
        QTest::keyClick(newEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(newEdit, QStringLiteral("newpass"));
        QTest::keyClick(newEdit, Qt::Key_Return);
        // The fields are completed to "newpass" and "abcd". The repeat now matches and the old
        // password has 4 characters, so the change is allowed.
        QTest::keyClicks(repeatEdit, QStringLiteral("s"));
        QTest::keyClicks(oldEdit, QStringLiteral("d"));
        QVERIFY(p->canChange());

        // A refusal shows the server's message and keeps the texts.
        QTest::mouseClick(dialog->changeButton(), Qt::LeftButton);
        // Waiting for the message and for the end of the work together means that the texts are
        // checked in their final state.
        QVERIFY(testsupport::waitUntil([&] { return p->serverError().has_value() && !p->isBusy(); }));
        QCOMPARE(dialog->serverErrorLabel()->text(), QStringLiteral("Неправельный старый пароль"));
        QCOMPARE(oldEdit->text(), QStringLiteral("abcd"));

        // With the server's message and a message under every field the form still fits its card:
        // each message shows under its field and the button shows whole.
        const auto retype = [](QLineEdit* edit, const QString& text) {
            // Enter at the end of the retyping makes the field check itself, which brings up its
            // message.
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
        };
        // "abc" and "new" have 3 characters and "ne" does not match "new", so three field errors
        // join the server's message from the refusal: the tallest form this case builds.
        retype(oldEdit, QStringLiteral("abc"));
        retype(newEdit, QStringLiteral("new"));
        retype(repeatEdit, QStringLiteral("ne"));
        QVERIFY(p->oldError() && p->newError() && p->repeatError() && p->serverError());
        for (AppTextField* field : {dialog->oldField(), dialog->newField(), dialog->repeatField()})
            QVERIFY2(testsupport::waitUntil([&] { return errorInkUnderTheBox(field) > 20; }), qPrintable(field->label()));
        // The button's rectangle is moved into the card's coordinates, since contains() must
        // compare both in the same system. It is true only if the whole button lies inside.
        const QRect button(dialog->changeButton()->mapTo(dialog->card(), QPoint(0, 0)), dialog->changeButton()->size());
        QVERIFY(dialog->card()->rect().contains(button));

        // Closing empties the passwords and their messages; the server's message stays.
        dialog->closeDialog();
        QVERIFY(testsupport::waitUntil([&] { return !dialog->isVisible(); }));
        for (QLineEdit* e : {oldEdit, newEdit, repeatEdit})
            QVERIFY(e->text().isEmpty());
        // The provider's controllers are checked besides the dialog's line edits, so no password
        // stays behind in the part that outlives the opening.
        QVERIFY(p->oldController()->text().isEmpty() && p->newController()->text().isEmpty());
        QVERIFY(!p->oldError() && !p->repeatError());

        // A successful change empties them too and shows the success view, kept for the next opening.
        f->backend->setAnswer(QStringLiteral("ChangePassword"), FakeAnswer::withStatus(200));
        // The same object is opened again, so what it kept from the first round is still in it,
        // including the server's message that the successful change has to remove.
        spawn(GlobalNavigator::instance().openDialog(dialog));
        QVERIFY(testsupport::waitUntil([&] { return dialog->isVisible(); }));
        oldEdit->setFocus();
        QTest::keyClicks(oldEdit, QStringLiteral("abcd"));
        // Text goes straight to the given line edit, so no focus change is needed between the
        // fields.
        QTest::keyClicks(newEdit, QStringLiteral("wxyz"));
        QTest::keyClicks(repeatEdit, QStringLiteral("wxyz"));
        QTest::keyClick(repeatEdit, Qt::Key_Return); // the repeat sends when it can
        // Stage 2 is the success view; it appears after the backend has accepted the change.
        QVERIFY(testsupport::waitUntil([&] { return dialog->stage() == 2; }));
        QVERIFY(p->newController()->text().isEmpty() && p->repeatController()->text().isEmpty());
        QVERIFY(!p->serverError());
        // The last request is read, as the first one belongs to the refused attempt.
        const QUrlQuery form(QString::fromUtf8(f->backend->requests(QStringLiteral("ChangePassword")).last().body));
        QCOMPARE(form.queryItemValue(QStringLiteral("newPassword")), QStringLiteral("wxyz"));
        QTest::mouseClick(dialog->successMark(), Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return !dialog->isVisible(); }));
        spawn(GlobalNavigator::instance().openDialog(dialog));
        QVERIFY(testsupport::waitUntil([&] { return dialog->isVisible(); }));
        QCOMPARE(dialog->stage(), 2);
        dialog->closeDialog();
        QVERIFY(testsupport::waitUntil([&] { return !dialog->isVisible(); }));
    }

    // Works on the provider without a dialog. It gets an AuthProvider of its own, so the case can
    // announce an account change by itself.
    void accountChangeForgetsEverything()
    {
        f->backend->setAnswer(QStringLiteral("ChangePassword"), FakeAnswer::withStatus(400));
        AuthProvider auth(SharedPrefs::instance(), {});
        ChangePasswordProvider p(nullptr, &auth);
        p.oldController()->setText(QStringLiteral("abcd"));
        p.newController()->setText(QStringLiteral("wxyz"));
        // The wrong repeat is checked before it is corrected, so the form has been through an
        // error. The corrected text then lets changePassword() send, and the 400 leaves a server
        // message to forget.
        p.repeatController()->setText(QStringLiteral("wxy"));
        p.validateRepeat();
        p.repeatController()->setText(QStringLiteral("wxyz"));
        QVERIFY(testsupport::run(p.changePassword()));
        QVERIFY(p.serverError());
        // Emitting the signal by hand stands for a change of account. The checks follow at once,
        // with no wait, so the clearing has to happen within the signal's delivery.
        emit auth.userChanged();
        QVERIFY(!p.serverError() && !p.isChanged());
        QVERIFY(p.oldController()->text().isEmpty() && p.newController()->text().isEmpty()
                && p.repeatController()->text().isEmpty());
        QVERIFY(!p.repeatError());
    }

private:
    // QtTest uses one object for the whole run, so the fixture is held by pointer: init() makes a
    // new one and cleanup() drops it.
    std::unique_ptr<settingstest::Fixture> f;
};

// The cases use real widgets, focus and screen grabs, so they need the full application object
// that this macro creates.
QTEST_MAIN(TestAccountEditing)
#include "tst_account_editing.moc"
