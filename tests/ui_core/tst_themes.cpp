// The three themes: every MyTheme field, cycling and persisting the selection, applying it to the
// application (palette, style, fonts).
#include <QApplication>
#include <QCheckBox>
#include <QCoroTask>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "support/fake_secure_store.h"
#include "support/test_env.h"
#include "utils/app_fonts.h"
#include "utils/app_style.h"
#include "utils/app_theme.h"
#include "utils/my_theme.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"
#include "utils/theme_provider.h"

namespace {

// One run's preference store over a folder that outlives it.
struct Prefs {
    // Members are initialized in the order of their declaration, so store, secure and prefs must
    // stay in that order: secure comes from store, and prefs is handed *secure.
    explicit Prefs(const QString& folder) : secure(store.storage()), prefs(*secure, folder)
    {
        // init() is a coroutine. Waiting for it here means that the preferences can be read as
        // soon as the constructor returns.
        QCoro::waitFor(prefs.init());
    }
    // The destructor body runs before the members are destroyed, so pending values are written
    // while the store is still there. The next run over the same folder relies on this.
    ~Prefs() { prefs.flush(); }
    // Each run starts with a new fake store, so only what was written to the folder carries over
    // from one run to the next.
    testsupport::FakeSecureStore store;
    std::unique_ptr<SecureStorage> secure;
    SharedPrefs prefs;
};

// The build passes its output folder through the environment. If the variable is not set, the path
// becomes /data/fonts at the root.
QString fontDir()
{
    return qEnvironmentVariable("VELMORA_BIN_DIR") + u"/data/fonts"_qs;
}

// Counts exact matches only, so blended pixels on smoothed edges are left out. rgb() drops the
// alpha, so only red, green and blue are compared. The loops use the image's own size, which on a
// scaled screen is larger than the widget's.
int countPixels(const QImage& image, const QColor& color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).rgb() == color.rgb() ? 1 : 0;
    return n;
}

} // namespace

// The first slots compare the theme objects with literal values; the later ones drive
// ThemeProvider, font loading and the drawing style. The current theme, the palette and the style
// belong to the whole process and outlive a slot, so a test that depends on them sets them itself
// first. Slots run in the order declared here.
class TestThemes : public QObject {
    Q_OBJECT

private slots:
    void colourFields_data();
    void colourFields();
    void textStylesAndShape();
    void componentValues();
    void providerStartsOnStoredTheme();
    void cyclingStoresAndApplies();
    void fontsLoadFromTheDataFolder();
    void missingFontsFallBack();
    void styleDrawsThemedControls();
};

// Each row names a field by a pointer to member together with its expected ARGB value in the dark,
// light and black theme, so one check serves the whole table.
void TestThemes::colourFields_data()
{
    QTest::addColumn<QColor MyTheme::*>("field");
    QTest::addColumn<QRgb>("dark");
    QTest::addColumn<QRgb>("light");
    QTest::addColumn<QRgb>("black");

    auto row = [](const char* name, QColor MyTheme::*f, QRgb d, QRgb l, QRgb b) {
        QTest::newRow(name) << f << d << l << b;
    };
    row("outlineColor", &MyTheme::outlineColor, 0xFF464E64, 0xFF3B3B3B, 0xFF494949);
    row("backgroundColor", &MyTheme::backgroundColor, 0xFF181C24, 0xFFE4E6EF, 0xFF000000);
    row("cardColor", &MyTheme::cardColor, 0xFF2C313B, 0xFFEEEFF9, 0xFF000000);
    row("accentColor", &MyTheme::accentColor, 0xFFF0AA40, 0xFF253771, 0xFFFFBF1E);
    row("buttonColor", &MyTheme::buttonColor, 0xFF505D68, 0xFF5F94D4, 0xFF494949);
    row("foregroundColor", &MyTheme::foregroundColor, 0xFFC9CACC, 0xFF3B3B3B, 0xFFC9CACC);
    row("contrastColor", &MyTheme::contrastColor, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF);
    row("tagColor", &MyTheme::tagColor, 0xFF2A3950, 0xFFA7B8FA, 0xFF2F3756);
    row("errorColor", &MyTheme::errorColor, 0xFFFF1744, 0xFF760A1F, 0xFFFF1744);
    row("panelColor", &MyTheme::panelColor, 0xFF111519, 0xFFFFFFFF, 0xFF161A1E);
    // The leading 33 is the alpha, 51 of 255 or 20 percent. Dropping it would turn a faint overlay
    // into a solid colour.
    row("subtleColor", &MyTheme::subtleColor, 0x33C9CACC, 0x33393945, 0x33C9CACC);
    row("inputBorderColor", &MyTheme::inputBorderColor, 0xB3888E92, 0xB138393A, 0xB3888E92);
    // In the black theme both list gradient colours and the card colours equal the background, so
    // the cards there are flat and only their outline sets them apart.
    row("listCardGradientEnd", &MyTheme::listCardGradientEnd, 0xFF242A33, 0xFFE8EBF9, 0xFF000000);
    row("cardGradientEnd", &MyTheme::cardGradientEnd, 0xFF3C454C, 0xFFFAFAFA, 0xFF000000);
    row("listCardGradientStart", &MyTheme::listCardGradientStart, 0xFF1E232D, 0xFFC0C0C0, 0xFF000000);
    // Only the light theme has a translucent shadow: 96 is 150 of 255, about 59 percent of a blue
    // tone. The other two use opaque black.
    row("shadowColor", &MyTheme::shadowColor, 0xFF000000, 0x963E74A0, 0xFF000000);
    row("starColor", &MyTheme::starColor, 0xFFFF8F00, 0xFFE65100, 0xFFFF8F00);
    row("mutedIconColor", &MyTheme::mutedIconColor, 0xFFBDBDBD, 0xFF616161, 0xFFBDBDBD);
    row("positiveColor", &MyTheme::positiveColor, 0xFFB9F6CA, 0xFF00923D, 0xFFB9F6CA);
    row("negativeColor", &MyTheme::negativeColor, 0xFFFF8A80, 0xFFB20000, 0xFFFF8A80);
    row("mutedTextColor", &MyTheme::mutedTextColor, 0xFF626567, 0xFF8B8B9C, 0xFF64686B);
    row("shimmerHighlightColor", &MyTheme::shimmerHighlightColor, 0xFF181C24, 0xFAFFFAFA, 0xFF121212);
    row("shimmerBaseColor", &MyTheme::shimmerBaseColor, 0xFF1E232D, 0xFFC0C0C0, 0xFF151515);
}

void TestThemes::colourFields()
{
    QFETCH(QColor MyTheme::*, field);
    QFETCH(QRgb, dark);
    QFETCH(QRgb, light);
    QFETCH(QRgb, black);
    // The parentheses are needed because .* binds less tightly than the call that follows. Without
    // them the compiler would try to call rgba() on the pointer.
    QCOMPARE((defaultThemeExtension().*field).rgba(), dark);
    QCOMPARE((lightThemeExtension().*field).rgba(), light);
    QCOMPARE((tarnBlackThemeExtension().*field).rgba(), black);
}

// Checks the five text styles, the corner radii and the numbering of the themes. The array index
// doubles as the theme number, so the order dark, light, black must match the IDs.
void TestThemes::textStylesAndShape()
{
    struct Style {
        ThemeTextStyle MyTheme::*field;
        QRgb dark, light, black;
        qreal size;
        int weight;
        const char* family;
    };
    const Style styles[] = {
        {&MyTheme::headlineTextStyle, 0xFFC9CACC, 0xFF363638, 0xFFC9CACC, 24, 800, "Rubik"},
        {&MyTheme::bodyTextStyle, 0xFFC9CACC, 0xFF393945, 0xFFC9CACC, 20, 400, "Rubik"},
        {&MyTheme::secondaryTextStyle, 0xFF888E92, 0xFF5D5D69, 0xFF888E92, 20, 400, "Rubik"},
        {&MyTheme::titleTextStyle, 0xFFFFFFFF, 0xFF131322, 0xFFFFFFFF, 24, 600, "Nunito"},
        {&MyTheme::dialogTextStyle, 0xFFABACAE, 0xFF484848, 0xFFABACAE, 18, 400, "Rubik"},
    };
    // Storing addresses works because the three functions return references to objects that stay
    // alive, which the identity check further down relies on.
    const MyTheme* themes[] = {&defaultThemeExtension(), &lightThemeExtension(), &tarnBlackThemeExtension()};
    for (const Style& s : styles) {
        const QRgb colors[] = {s.dark, s.light, s.black};
        for (int i = 0; i < 3; ++i) {
            const ThemeTextStyle& ts = themes[i]->*s.field;
            QCOMPARE(ts.color.rgba(), colors[i]);
            QCOMPARE(ts.size, s.size);
            QCOMPARE(ts.weight, s.weight);
            QCOMPARE(ts.family, QString::fromLatin1(s.family));
        }
    }
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(themes[i]->borderRadius, 10.0);
        QCOMPARE(themes[i]->smallBorderRadius, 8.0);
        QCOMPARE(themes[i]->themeID, i);
        QCOMPARE(themes[i]->isLight, i == 1);
        QCOMPARE(themes[i]->toString(), u"ThemeID: %1"_qs.arg(i));
        // Addresses are compared, not values: looking up a theme by number must give the same
        // shared object and not a copy.
        QCOMPARE(&MyTheme::forThemeId(i), themes[i]);
    }
    // Only the requested font is examined here, not the one Qt finds, so this passes without the
    // font files. The DejaVu entry must be in the list so that missing families have a fallback.
    const QFont title = defaultThemeExtension().titleTextStyle.font();
    QCOMPARE(title.families().first(), u"Nunito"_qs);
    QVERIFY(title.families().contains(u"DejaVu Sans"_qs));
    QCOMPARE(title.pixelSize(), 24);
    // Weight 600 is Qt's DemiBold, so the theme's number reaches the font unchanged.
    QCOMPARE(title.weight(), QFont::DemiBold);
}

// The component values are derived from the theme fields, so several checks compare with the field
// and not with a literal. A changed base colour then needs no edit in those lines.
void TestThemes::componentValues()
{
    const ComponentTheme dark = AppTheme::defaultTheme().components();
    const ComponentTheme light = AppTheme::lightTheme().components();
    const ComponentTheme black = AppTheme::tarnBlackTheme().components();
    QVERIFY(AppTheme::defaultTheme().isDark() && !AppTheme::lightTheme().isDark() && AppTheme::tarnBlackTheme().isDark());
    // Text-field borders: 1 / 1.5 focused, on the light theme 1.6 / 2.
    QCOMPARE(dark.inputBorderWidth, 1.0);
    QCOMPARE(dark.inputFocusedBorderWidth, 1.5);
    QCOMPARE(light.inputBorderWidth, 1.6);
    QCOMPARE(light.inputFocusedBorderWidth, 2.0);
    QCOMPARE(dark.inputFocusedBorderColor, defaultThemeExtension().accentColor);
    // QMargins takes left, top, right, bottom, so the right side gets no inner space.
    QCOMPARE(dark.inputContentPadding, QMargins(6, 9, 0, 9));
    // Only the light theme colours its app bars and its shadows.
    QVERIFY(!dark.appBarIconColor && !dark.appBarTitleStyle && !black.appBarIconColor);
    // The app bar values are optional and set for the light theme only, so the dereference is
    // valid here but would not be for the dark theme.
    QCOMPARE(*light.appBarIconColor, lightThemeExtension().foregroundColor);
    QCOMPARE(*light.appBarTitleStyle, lightThemeExtension().titleTextStyle);
    QCOMPARE(light.shadowColor.rgba(), QRgb(0x963E74A0));
    QCOMPARE(dark.shadowColor.rgba(), QRgb(0xFF000000));
    // Menus and snack bars on the panel colour; check boxes with an accent fill and a panel tick.
    QCOMPARE(black.snackBarColor.rgba(), QRgb(0xFF161A1E));
    QCOMPARE(black.popupMenuColor.rgba(), QRgb(0xFF161A1E));
    QCOMPARE(dark.snackBarRadius, 12.0);
    QCOMPARE(dark.popupMenuRadius, 4.0);
    // This is the light theme's accent colour, and the tick in the next check is its white panel
    // colour.
    QCOMPARE(light.checkBoxFill.rgba(), QRgb(0xFF253771));
    QCOMPARE(light.checkBoxTick.rgba(), QRgb(0xFFFFFFFF));
    QCOMPARE(dark.checkBoxRadius, 4.5);
    QCOMPARE(dark.headlineSmall, defaultThemeExtension().dialogTextStyle);
    QCOMPARE(dark.bodyMedium, defaultThemeExtension().secondaryTextStyle);
}

// Each block stands for one run of the application. The braces matter: leaving a block destroys
// its Prefs, which flushes, before the next block reads the folder.
void TestThemes::providerStartsOnStoredTheme()
{
    testsupport::TempDir dir;
    {
        Prefs run(dir.path());
        ThemeProvider provider(run.prefs);
        QCOMPARE(provider.themeNumber(), 0); // nothing stored: default dark theme
        QCOMPARE(provider.selectedTheme().themeID(), 0);
        QCOMPARE(provider.themes().size(), 3);
        // Constructing the provider is enough to set the process-wide theme; no separate apply
        // call is made.
        QCOMPARE(MyTheme::current().themeID, 0);
        // The number is written straight to the preferences, past the provider, so this run keeps
        // its theme and only the next provider picks up the change.
        QCoro::waitFor(run.prefs.setTheme(2));
    }
    {
        Prefs run(dir.path());
        ThemeProvider provider(run.prefs);
        QCOMPARE(provider.themeNumber(), 2);
        QCOMPARE(&MyTheme::current(), &tarnBlackThemeExtension());
        // The palette is already switched when the constructor returns, so windows created
        // afterwards start in the right colours.
        QCOMPARE(QApplication::palette().color(QPalette::Window).rgba(), QRgb(0xFF000000));
        // The preferences accept 7 as it is; the fallback to theme 0 happens when the next
        // provider reads it.
        QCoro::waitFor(run.prefs.setTheme(7));
    }
    {
        // A stored number that names no theme selects the default theme.
        Prefs run(dir.path());
        ThemeProvider provider(run.prefs);
        QCOMPARE(provider.themeNumber(), 0);
    }
}

// Starts from an empty folder, so from theme 0, and steps three times: 1, 2 and back to 0. After
// each step the number, the stored value, the signal count, the palette, an existing widget and
// the system bar colours must agree.
void TestThemes::cyclingStoresAndApplies()
{
    testsupport::TempDir dir;
    Prefs run(dir.path());
    ThemeProvider provider(run.prefs);
    QSignalSpy changed(&provider, &ChangeNotifier::changed);

    // Every widget hears of the new theme.
    struct PaletteWatcher : QWidget {
        int paletteChanges = 0;
        void changeEvent(QEvent* e) override
        {
            if (e->type() == QEvent::PaletteChange)
                ++paletteChanges;
            // The base class still has to see the event, or the widget would skip its own reaction
            // to it.
            QWidget::changeEvent(e);
        }
    } widget;

    // The colours the application root hands to the title bar, read when notified.
    QList<std::tuple<QRgb, QRgb, bool>> titleBar;
    // The lambda reads the current theme at the moment of the signal, so the provider must switch
    // the theme before it notifies. The other way round, the first entry would hold the dark
    // colours and not the light ones expected below.
    connect(&provider, &ChangeNotifier::changed, this, [&] {
        const MyTheme& t = MyTheme::current();
        titleBar.append({t.backgroundColor.rgba(), t.foregroundColor.rgba(), t.isLight});
    });

    const int expected[] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        provider.selectNextTheme();
        QCOMPARE(provider.themeNumber(), expected[i]);
        // The new number must be readable straight after the step, without waiting for the write
        // to finish.
        QCOMPARE(run.prefs.theme(), expected[i]);
        QCOMPARE(changed.count(), i + 1);
        const MyTheme& t = provider.selectedExtension();
        QCOMPARE(&MyTheme::current(), &t);
        QCOMPARE(QApplication::palette().color(QPalette::Window), t.backgroundColor);
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), t.accentColor);
        // Existing widgets follow (the change reaches them through the event loop).
        QTRY_COMPARE(widget.palette().color(QPalette::Window), t.backgroundColor);
        // At least one palette change per step is required; an exact count would fail if Qt
        // delivers more than one for a single switch.
        QVERIFY(widget.paletteChanges >= i + 1);
        QCOMPARE(provider.systemUiStyle().navigationBarColor, t.backgroundColor);
        QCOMPARE(provider.systemUiStyle().navigationBarIconsDark, t.isLight);
    }
    QCOMPARE(titleBar.first(), std::make_tuple(QRgb(0xFFE4E6EF), QRgb(0xFF3B3B3B), true));
    QVERIFY(dynamic_cast<AppStyle*>(QApplication::style()));

    // The last choice (0) is on disk for the next run.
    QVERIFY(run.prefs.flush());
    Prefs next(dir.path());
    QCOMPARE(next.prefs.theme(), 0);
}

void TestThemes::fontsLoadFromTheDataFolder()
{
    // Without installed font files there is nothing to load, so the test is skipped and does not
    // fail.
    if (QDir(fontDir()).entryList({u"*.woff"_qs, u"*.ttf"_qs, u"*.otf"_qs}, QDir::Files).isEmpty())
        QSKIP("no fonts were installed into the build's data folder");
    const QStringList families = AppFonts::load(fontDir());
    QVERIFY2(families.contains(u"Rubik"_qs), qPrintable(families.join(u", "_qs)));
    QVERIFY2(families.contains(u"Nunito"_qs), qPrintable(families.join(u", "_qs)));
    // A second call for the same folder must return the same list and not an empty one, so callers
    // need not track whether the fonts were loaded.
    QCOMPARE(AppFonts::load(fontDir()), families); // once per folder
    QVERIFY(AppFonts::hasFamily(u"Rubik"_qs));
    // The styles now resolve to the loaded families, Cyrillic included.
    const QFont title = defaultThemeExtension().titleTextStyle.font();
    // QFontInfo reports the font Qt really uses, while QFont only holds the request, so this is
    // what proves that the loaded file is found.
    QCOMPARE(QFontInfo(title).family(), u"Nunito"_qs);
    QCOMPARE(QFontInfo(defaultThemeExtension().bodyTextStyle.font()).family(), u"Rubik"_qs);
    QVERIFY(QFontMetrics(title).inFont(QChar(u'Ж')));
    QVERIFY(QFontDatabase::styles(u"Rubik"_qs).size() >= 1);
}

// An empty folder and one that does not exist give the same empty list, so a missing data folder
// is no error. The fallback check needs DejaVu Sans to be known to Qt.
void TestThemes::missingFontsFallBack()
{
    testsupport::TempDir empty;
    QCOMPARE(AppFonts::load(empty.path()), QStringList{});
    QCOMPARE(AppFonts::load(empty.filePath(u"absent"_qs)), QStringList{});
    // A family that is not available resolves to the DejaVu fall-back, which draws Cyrillic.
    ThemeTextStyle s;
    s.family = u"No Such Family"_qs;
    const QFont f = s.font();
    QCOMPARE(QFontInfo(f).family(), u"DejaVu Sans"_qs);
    QVERIFY(QFontMetrics(f).inFont(QChar(u'Ж')));
}

void TestThemes::styleDrawsThemedControls()
{
    // The theme left behind by an earlier test is process-wide, so the one needed here is applied
    // before the colours are read and the widgets are created.
    AppTheme::defaultTheme().apply();
    const MyTheme& t = MyTheme::current();

    // A checked, enabled check box is filled with the accent colour; an unchecked one is not.
    QCheckBox box;
    box.resize(40, 30);
    box.setChecked(true);
    // grab() renders the widget without showing it, so no visible window is needed.
    const QImage checked = box.grab().toImage();
    // The limit is far below the area of the box, because the tick and the smoothed edges take
    // pixels away from the exact accent colour.
    QVERIFY(countPixels(checked, t.accentColor) > 20);
    box.setChecked(false);
    QCOMPARE(countPixels(box.grab().toImage(), t.accentColor), 0);

    // Text fields get their inner space: 9 pixels above and below, 6 on the left.
    QLineEdit field;
    const QSize hint = field.sizeHint();
    QVERIFY(AppStyle::isThemedLineEdit(&field));
    // The 18 are the 9 pixels above plus the 9 below. The comparison is a minimum because a frame
    // may add to the height.
    QVERIFY(hint.height() >= QFontMetrics(field.font()).height() + 18);

    // Popup menus are drawn on a transparent window with their own rounded panel.
    QMenu menu;
    menu.addAction(u"Копировать"_qs);
    // Polishing normally waits until a widget is first shown. It is forced here so that the
    // attribute can be checked without opening the menu.
    menu.ensurePolished();
    QVERIFY(menu.testAttribute(Qt::WA_TranslucentBackground));
}

// The palette, the style and the widgets need a QApplication, which this main creates before the
// first slot runs.
QTEST_MAIN(TestThemes)
#include "tst_themes.moc"
