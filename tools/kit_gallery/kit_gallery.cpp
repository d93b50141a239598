// The kit gallery: shows every shared interface component of the application, in each of the
// three themes.
//
//   kit_gallery                      a window; the theme button cycles default → light → black
//   kit_gallery --screenshot <dir>   writes <dir>/kit-gallery-<theme>.png for the three themes and
//                                    <dir>/kit-gallery.png with all three side by side, then exits
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "components/animated_gradient_container.h"
#include "components/app_dropdown.h"
#include "components/authorized.h"
#include "components/banners/banners.h"
#include "components/blurred_material.h"
#include "components/buttons/app_button.h"
#include "components/buttons/app_long_button.h"
#include "components/buttons/circle_icon_button.h"
#include "components/buttons/rounded_rect_icon_button.h"
#include "components/buttons/soft_button.h"
#include "components/buttons/soft_icon_button.h"
#include "components/custom_speed_dial/mark_slider.h"
#include "components/dialogs/dialogs.h"
#include "components/filter/filter_switch_row.h"
#include "components/gradient_card.h"
#include "components/gradient_shadow.h"
#include "components/icons/app_icon.h"
#include "components/item_list_card.h"
#include "components/kit_circular_progress.h"
#include "components/kit_linear_progress.h"
#include "components/kit_text.h"
#include "components/shadow_gradient.h"
#include "components/sliced_icon_button.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "components/snack_bar_contents.h"
#include "components/text_field.h"
#include "components/tv_noise_box.h"
#include "utils/app_fonts.h"
#include "utils/app_theme.h"

namespace kit_gallery {

// Works on a copy of the theme's title style, so the larger size and weight stay local. Font and
// colour are fixed at creation: a label made under one theme keeps its look after another is
// applied, which is why a theme change needs a new page.
QLabel* heading(const QString& text)
{
    auto* l = new QLabel(text);
    ThemeTextStyle style = MyTheme::current().titleTextStyle;
    style.size = 18;
    style.weight = 700;
    l->setFont(style.font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, style.color);
    l->setPalette(pal);
    return l;
}

// A titled tile of the gallery.
QWidget* tile(const QString& title, QWidget* content, int minWidth = 0)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(heading(title));
    layout->addWidget(content);
    // Takes up the spare height, so title and content stay at the top when a neighbour makes the
    // grid row taller.
    layout->addStretch(1);
    // Zero leaves the width to the content.
    if (minWidth > 0)
        box->setMinimumWidth(minWidth);
    return box;
}

// The layout makes the widgets children of the returned one, so the caller only has to place that.
// The closing stretch keeps them packed to the left instead of spread over the full width.
QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = 8)
{
    auto* w = new QWidget;
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* c : widgets)
        layout->addWidget(c);
    layout->addStretch(1);
    return w;
}

// Like row() but vertical and without a closing stretch, since tile() already adds one below its
// content.
QWidget* column(std::initializer_list<QWidget*> widgets, int spacing = 8)
{
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* c : widgets)
        layout->addWidget(c);
    return w;
}

// Borrows the label builder of the snack bars, so sample text in cards and panels has the same
// look as there.
QLabel* body(const QString& text)
{
    return snack_bar_contents::bodyLabel(text, nullptr);
}

// A label that takes the font and colour of what holds it (a button's text style).
QLabel* plain(const QString& text)
{
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// A dialog shown inline in a box of its own (as it would sit in a window of that size).
QWidget* dialogBox(KitDialog* dialog, QSize size)
{
    auto* frame = new QWidget;
    frame->setFixedSize(size);
    // Without this the palette's window colour would not be painted and the dimming would be lost.
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    // Black at 138 of 255, about 54 percent, so the page behind the frame shows through darkened.
    pal.setColor(QPalette::Window, QColor(0, 0, 0, 138));
    frame->setPalette(pal);
    // Reparenting turns the dialog from a window into a plain child, drawn inside the frame and
    // deleted with it. No layout is involved: the frame's size is fixed, so the geometry set next
    // stays right.
    dialog->setParent(frame);
    dialog->setGeometry(QRect(QPoint(0, 0), size));
    return frame;
}

// Gives the content the panel colour and margins of a snack bar without showing a real one. The
// fixed width leaves 420 - 2 * 16 = 388 pixels for the content, which is what a long message has
// to cope with.
QWidget* snackBar(QWidget* content)
{
    auto* bar = new QWidget;
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, MyTheme::current().panelColor);
    bar->setPalette(pal);
    auto* layout = new QVBoxLayout(bar);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(content);
    bar->setFixedWidth(420);
    return bar;
}

// Shows the blurred bar over a list that can scroll beneath it. Both are placed by hand, as they
// overlap and a layout would set them apart.
QWidget* listUnderBar()
{
    auto* host = new QWidget;
    host->setFixedSize(360, 220);
    auto* list = new LazyListView(nullptr, Qt::Vertical, host);
    list->setGeometry(host->rect());
    list->setItemExtent(64);
    // The top padding of 60 is the bar's height of 56 plus 4, so the first row starts clear of the
    // bar while later ones can pass under it.
    list->setPadding(QMarginsF(8, 60, 8, 8));
    list->setSpacing(6);
    // Makes a new card for the index it is given. Indexes start at 0 and labels at 1, so index 0
    // reads as row 1.
    list->setItemBuilder([](int i) {
        return new ItemListCard(body(QStringLiteral("  Строка %1 длинного списка").arg(i + 1)), [] {});
    });
    list->setItemCount(10000);
    // Created after the list, so it is stacked above it among the host's children.
    auto* bar = new BlurredMaterial(body(QStringLiteral("  Размытая панель")), 12.0, 0.75, 7, host);
    bar->setGeometry(0, 0, 360, 56);
    return host;
}

// Supplies fixed ranks in the form the rank dialog asks for. It awaits nothing and always returns
// a filled list, so the gallery needs no server for it.
QCoro::Task<std::optional<QList<UserRank>>> sampleRanks()
{
    QList<UserRank> ranks;
    // Each entry is a name, the required rating and two colours, ordered from the highest rating
    // down to the one below zero.
    const QList<std::tuple<QString, qint64, QColor, QColor>> data = {
        {QStringLiteral("Легенда"), 5000, QColor(0xFF, 0xD5, 0x4F), QColor(0xFF, 0x6F, 0x00)},
        {QStringLiteral("Знаток"), 1000, QColor(0x8E, 0x7C, 0xFF), QColor(0xE2, 0x5B, 0xB5)},
        {QStringLiteral("Зритель"), 0, QColor(0x4F, 0xC3, 0xF7), QColor(0x01, 0x57, 0x9B)},
        {QStringLiteral("Тролль"), -1, QColor(0x9E, 0x9E, 0x9E), QColor(0, 0, 0)}};
    for (const auto& [name, mmr, a, b] : data) {
        UserRank r;
        r.nameRus = name;
        r.requiredMMR = mmr;
        r.firstColor = a;
        r.secondColor = b;
        ranks.append(r);
    }
    co_return ranks;
}

// The whole gallery page for the current theme.
QWidget* buildPage(std::function<void()> onCycleTheme)
{
    // Everything below reads this theme while it is being built, so the wanted theme has to be
    // applied before the call. The returned page has no parent, and the caller must take it over.
    const MyTheme& theme = MyTheme::current();
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, theme.backgroundColor);
    page->setPalette(pal);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(8);
    // The current grid row, advanced by the last tile of each row. Row 0 holds the title, 1 icons,
    // buttons and inputs, 2 sliders and cards, 3 snack bars and dialogs, 4 banners. A tile added
    // to a row must come before the call that uses r++.
    int r = 0;
    auto* title = new KitText(QStringLiteral("Velmora — компоненты (%1)").arg(theme.toString()), theme.headlineTextStyle);
    grid->addWidget(row({title, new AppButton(plain(QStringLiteral("Тема")), onCycleTheme)}), r++, 0, 1, 3);

    // Icons.
    auto* icons = new QWidget;
    auto* iconGrid = new QGridLayout(icons);
    iconGrid->setSpacing(10);
    int i = 0;
    // Eleven icons to a row: index 25 lands in row 25 / 11 = 2, column 25 % 11 = 3. The comma
    // makes ++i part of the loop's single statement, run after the icon is placed.
    for (const AppIconData& icon : AppIcons::all())
        iconGrid->addWidget(new AppIcon(icon, 28, theme.foregroundColor), i / 11, i % 11), ++i;
    grid->addWidget(tile(QStringLiteral("Иконки"), icons), r, 0);

    // Buttons.
    grid->addWidget(
        tile(QStringLiteral("Кнопки"),
             column({row({new AppButton(plain(QStringLiteral("AppButton")), [] {}),
                          new AppButton(plain(QStringLiteral("Неактивна")), {}),
                          new SoftButton(plain(QStringLiteral("SoftButton")), [] {})}),
                     new SoftIconButton(AppIcons::checkCircleOutline(), QStringLiteral("Понятно"), [] {}),
                     new SoftIconButton(AppIcons::signOut(), QStringLiteral("Выйти"), {}),
                     row({new RoundedRectIconButton(AppIcons::star(), true, [] {}),
                          new RoundedRectIconButton(AppIcons::heart(), false, [] {}),
                          new CircleIconButton(AppIcons::settingsRounded(), 32, 40, [] {}),
                          new SlicedIconButton(AppIcons::playRounded(), true, [] {}),
                          new SlicedIconButton(AppIcons::profile(), false, [] {})})}),
             420),
        r, 1);

    // Inputs.
    auto* field = new AppTextField;
    field->setLabel(QStringLiteral("Имя"));
    field->setPrefixIcon(AppIcons::userSquare(), 28);
    auto* errorField = new AppTextField;
    errorField->setLabel(QStringLiteral("Пароль"));
    errorField->controller()->setText(QStringLiteral("abc"));
    // The error is set by hand rather than found by a check; the three letters above simply fit a
    // message asking for at least four characters.
    errorField->setErrorText(QStringLiteral("Минимум 4 символа"));
    grid->addWidget(tile(QStringLiteral("Поля"),
                         column({field, errorField,
                                 new CustomDropdown({{1, QStringLiteral("720p")}, {2, QStringLiteral("1080p")}}, 2,
                                                    [](const QVariant&) {}, 48, 240),
                                 new SwitchRow(true, QStringLiteral("Только с видео"), [](bool) {}),
                                 new SwitchRow(false, QStringLiteral("Онгоинги"), [](bool) {})}),
                         360),
                    r++, 2);

    // Sliders, progress, placeholders, noise.
    auto* vertical = new MarkSliderVertical(6, {}, {});
    vertical->setFixedSize(35, 220);
    auto* slider = new MarkSlider(7.0, {}, {});
    slider->setFixedWidth(355);
    // One horizontal slider has a value and the other gets std::nullopt, so both states are on
    // show.
    grid->addWidget(tile(QStringLiteral("Слайдеры и индикаторы"),
                         row({column({slider, new MarkSlider(std::nullopt, {}, {}), new KitLinearProgress,
                                      new KitCircularProgress(36), new AnimatedGradientContainer(theme, 20, 300),
                                      new AnimatedGradientContainer(theme, 60, 160)}),
                              vertical, new TvNoiseBox(true)})),
                    r, 0, 1, 2);

    // Cards and surfaces.
    auto* shadowHost = new QLabel;
    // The fixed size lets the two overlays be placed by hand. One covers the lower half, y 40 to
    // 80, and the other the top 30 pixels, which leaves a strip of 10 in the plain accent colour
    // between them.
    shadowHost->setFixedSize(200, 80);
    shadowHost->setAutoFillBackground(true);
    QPalette sp = shadowHost->palette();
    sp.setColor(QPalette::Window, theme.accentColor);
    shadowHost->setPalette(sp);
    auto* g1 = new GradientShadow(40, theme.backgroundColor, shadowHost);
    g1->setGeometry(0, 40, 200, 40);
    auto* g2 = new ShadowGradient(0.6, 30, shadowHost);
    g2->setGeometry(0, 0, 200, 30);
    grid->addWidget(tile(QStringLiteral("Карточки и поверхности"),
                         column({new ItemListCard(body(QStringLiteral("  ItemListCard")), [] {}, {}, new AppIcon(AppIcons::chevronRight(), 24)),
                                 new GradientCard(body(QStringLiteral("GradientCard")), 4, QMargins(12, 12, 12, 12)),
                                 shadowHost, listUnderBar()})),
                    r++, 2);

    // Snack bars.
    grid->addWidget(tile(QStringLiteral("Снекбары"),
                         column({snackBar(new SuccessSnackBar(QStringLiteral("Сохранено"))),
                                 snackBar(new ErrorSnackBar(QStringLiteral("Что-то пошло не так"))),
                                 snackBar(new WarningSnackBar(QStringLiteral(
                                     "Очень длинное предупреждение, которое не помещается в две строки и потому "
                                     "уменьшается, а затем обрезается многоточием в самом конце текста"))),
                                 snackBar(new CopiedToClipboardSnackBar), snackBar(new OnlyForAuthorizedSnackBar),
                                 snackBar(new FavoriteAddedSnackBar), snackBar(new ExitSnackBar)})),
                    r, 0);

    // Dialogs.
    RemoteNotificationMessage push;
    push.messageId = QStringLiteral("gallery");
    push.notification = RemoteNotificationMessage::Notification{QStringLiteral("Добавлен 7 эпизод Фрирен"),
                                                                QStringLiteral("Добавлен 7 эпизод аниме Фрирен в озвучке AniDub")};
    push.data = {{QStringLiteral("animeId"), QStringLiteral("1")}};
    // The folder dialog gets an empty handler, so confirming it here deletes nothing. The sizes
    // are those of the boxes the dialogs sit in.
    grid->addWidget(tile(QStringLiteral("Диалоги"),
                         column({row({dialogBox(Dialogs::deleteDownloadedFolderConfirmationDialog(
                                                    QStringLiteral("Удалить папку «Фрирен»?"), [] {}),
                                                QSize(420, 300)),
                                      dialogBox(Dialogs::exitDialog(), QSize(420, 300))}),
                                 row({dialogBox(Dialogs::notificationDialog(push), QSize(420, 260)),
                                      dialogBox(new RankHintDialog(&sampleRanks), QSize(420, 520))})})),
                    r++, 1, 1, 2);

    // Banners.
    auto* licensed = new AnimeLicensedBanner;
    licensed->setFixedWidth(420);
    // Gives a banner its size and returns it, so it can be wrapped right where it is created.
    auto banner = [](QWidget* b) {
        b->setFixedSize(320, 360);
        return b;
    };
    // Five banners of 320 with gaps of 8 need 5 * 320 + 4 * 8 = 1632 pixels, so this row can push
    // the page beyond the width it is asked to take.
    grid->addWidget(tile(QStringLiteral("Баннеры"),
                         column({row({banner(new NothingFoundBanner),
                                      banner(new UnauthorizedBanner(QStringLiteral("Новости доступны после регистрации"))),
                                      banner(new UserSearchBanner), banner(new NoDownloadsBanner),
                                      banner(new NoDubsBanner(true))}),
                                 licensed})),
                    r++, 0, 1, 3);
    return page;
}

// The interactive window: a scroll area around one page. Changing the theme does not restyle that
// page but applies the theme and builds a new one.
class Gallery : public QWidget {
public:
    Gallery()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        area_ = new SmoothScrollArea(new SmoothScrollController(0.0, this));
        layout->addWidget(area_);
        // Needs area_, so it comes after the area is made.
        rebuild();
    }
    void rebuild() { area_->setContent(buildPage([this] { cycle(); })); }
    void cycle()
    {
        // Steps 0, 1, 2 and back to 0, the numbers themeFor() maps to themes. A fourth theme needs
        // both places changed, and the loop in screenshots() too.
        const int next = (MyTheme::current().themeID + 1) % 3;
        themeFor(next).apply();
        // The click comes from a button inside the page about to be replaced. Waiting for the
        // event loop lets that button finish its handler first, and passing this drops the call if
        // the gallery is gone by then.
        QTimer::singleShot(0, this, [this] { rebuild(); });
    }
    // Static, so screenshots() can use it without a window. Any number other than 1 or 2 gives the
    // default theme.
    static const AppTheme& themeFor(int id)
    {
        return id == 1 ? AppTheme::lightTheme() : (id == 2 ? AppTheme::tarnBlackTheme() : AppTheme::defaultTheme());
    }
    QWidget* content() const { return area_->content(); }

private:
    SmoothScrollArea* area_;
};

// Renders the page of each theme and writes the pictures.
int screenshots(const QString& folder)
{
    // Creates missing parent folders too. If the folder cannot be made, the first save below fails
    // and 1 is returned.
    QDir().mkpath(folder);
    QList<QImage> shots;
    for (int id = 0; id < 3; ++id) {
        // Applied before buildPage(), which copies fonts and colours from the current theme.
        Gallery::themeFor(id).apply();
        auto* page = buildPage([] {});
        // The page goes through showing, layout and painting as usual, but no window appears on
        // the screen.
        page->setAttribute(Qt::WA_DontShowOnScreen);
        // heightForWidth is -1 when the layout's height does not depend on its width; the size
        // hint then supplies the height.
        page->resize(1380, page->heightForWidth(1380) > 0 ? page->heightForWidth(1380) : page->sizeHint().height());
        page->show();
        // Let layouts settle and blurred surfaces grab their backdrops.
        for (int i = 0; i < 20; ++i) {
            // Twenty rounds with 10 ms of sleep give timers and queued repaints at least 200 ms to
            // run, as no event loop is running here.
            QApplication::processEvents();
            QThread::msleep(10);
        }
        // The size hint may have changed while things settled, so the height is taken again. A
        // resize stops at the page's minimum size, so the result can be wider than 1380.
        page->adjustSize();
        page->resize(1380, page->sizeHint().height());
        // The new size triggers another layout and repaint, which need their own time before the
        // grab.
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        const QImage img = page->grab().toImage();
        // The file name carries the theme's number: kit-gallery-0.png, kit-gallery-1.png and
        // kit-gallery-2.png.
        const QString name = QStringLiteral("kit-gallery-%1.png").arg(id);
        if (!img.save(QDir(folder).filePath(name)))
            return 1;
        shots.append(img);
        // The page has no parent to delete it, and it goes before the next theme is applied.
        delete page;
    }
    // Widths add up and the tallest page sets the height: pages of 1700 x 2000, 1700 x 2100 and
    // 1700 x 2000 give 5100 x 2100.
    int width = 0, height = 0;
    for (const QImage& s : shots) {
        width += s.width();
        height = std::max(height, s.height());
    }
    QImage all(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and pages shorter than the tallest leave a part below
    // them uncovered.
    all.fill(Qt::black);
    QPainter p(&all);
    int x = 0;
    for (const QImage& s : shots) {
        p.drawImage(x, 0, s);
        x += s.width();
    }
    // Painting has to be finished before the image is saved.
    p.end();
    // The result becomes the exit code of the process: 0 when the joined picture was written,
    // otherwise 1.
    return all.save(QDir(folder).filePath(QStringLiteral("kit-gallery.png"))) ? 0 : 1;
}

} // namespace kit_gallery

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Fonts and theme need the application object and have to be ready before the first widget
    // reads them.
    AppFonts::load();
    AppTheme::defaultTheme().apply();
    const QStringList args = app.arguments();
    const qsizetype shot = args.indexOf(QStringLiteral("--screenshot"));
    // A --screenshot without a folder after it is ignored, and the window opens as usual.
    if (shot >= 0 && shot + 1 < args.size())
        return kit_gallery::screenshots(args.at(shot + 1));
    // Declared after app, so it is destroyed before it, as widgets must be.
    kit_gallery::Gallery gallery;
    gallery.resize(1400, 900);
    gallery.setWindowTitle(QStringLiteral("Velmora kit gallery"));
    gallery.show();
    return app.exec();
}
