/*
 * Draws the home tab's side drawer and fills it with a user header and tappable rows. Changes in
 * the auth provider or the theme provider call rebuild, which compares the sign-in state, theme
 * and user with what is on screen and replaces the whole content when something differs. A row
 * keeps a callback that it runs on a click or key press; most of these callbacks close the drawer
 * and then navigate. The shell's presence decides whether closing goes through it or through the
 * global navigator. registerHomeDrawers makes the drawers available to the screen registry.
 */
#include "home_page/widgets/main_drawer.h"

#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "components/authorized.h"
#include "home_page/providers/auth_provider.h"
#include "home_page/widgets/user_feed_page.h"
#include "navigation/global_navigator.h"
#include "navigation/main_screen.h"
#include "navigation/screen_registry.h"
#include "provider_container.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/theme_provider.h"

namespace main_drawer_detail {
// Fills the avatar's place for a guest. Its 60 pixels equal kAvatarSize, so the header keeps its
// proportions when the user signs in or out.
class Logo : public QWidget {
public:
    Logo() { setFixedSize(60, 60); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QSvgRenderer r(QStringLiteral(":/images/true_logo.svg"));
        // If the image cannot be loaded the square stays blank.
        if (r.isValid())
            r.render(&p, QRectF(rect()));
    }
};

// Closes the drawer (through the shell when there is one), then opens `route` above the shell.
void openSection(const QString& route)
{
    // Closing has to come before pushing: without a shell, pop takes the topmost route, and after
    // the push that would be the new screen instead of the drawer. The push is a task, and spawn
    // starts it without this function waiting for it.
    auto& shell = BottomBarNavigationProvider::instance();
    if (shell.scaffold())
        shell.closeDrawer();
    else
        GlobalNavigator::instance().pop();
    spawn(GlobalNavigator::instance().pushNamed(route));
}

// With a shell the sign-in screen replaces the current tab content and stays inside the shell;
// without one it is pushed like any section.
void openAuth()
{
    auto& shell = BottomBarNavigationProvider::instance();
    if (shell.scaffold()) {
        shell.closeDrawer();
        shell.pushReplace(QStringLiteral("/auth"));
        return;
    }
    GlobalNavigator::instance().pop();
    spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/auth")));
}

bool signedIn()
{
    return Authorized::session().signedIn();
}

// Menu icons live under a common prefix, so "help" is looked up as "nav/help".
AppIconData nav(const char* name)
{
    return AppIcons::material(QStringLiteral("nav/") + QLatin1String(name));
}
} // namespace main_drawer_detail

namespace md_d = main_drawer_detail;

// ---- DrawerRow ---------------------------------------------------------------------------------

DrawerRow::DrawerRow(const AppIconData& icon, const QString& label, std::function<void()> onTap, bool disabled,
                     double iconSize, QWidget* parent)
    : QWidget(parent), icon_(icon), label_(label), onTap_(std::move(onTap)), disabled_(disabled), iconSize_(iconSize)
{
    setObjectName(QStringLiteral("DrawerRow"));
    // A disabled row takes no focus, so the Tab key skips it; tap() checks the flag again for
    // clicks and direct calls.
    setFocusPolicy(disabled ? Qt::NoFocus : Qt::StrongFocus);
    setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setMinimumHeight(sizeHint().height());
}

// The icon box of 28 with 12 above and below gives 52 pixels, which the constructor also sets as
// the minimum height.
QSize DrawerRow::sizeHint() const
{
    return QSize(MainDrawer::kWidth, 12 + 28 + 12);
}

void DrawerRow::tap()
{
    if (disabled_)
        return;
    // Runs a copy of the callback, because the action may lead to a rebuild that discards this
    // row, and the closure must outlive its own call.
    if (auto run = onTap_)
        run();
}

void DrawerRow::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered_ && !disabled_)
        p.fillRect(rect(), QColor(128, 128, 128, 30));
    QColor color = theme.bodyTextStyle.color;
    // Multiplies the theme colour's own alpha instead of replacing it, so a text colour that is
    // already translucent is dimmed further: 0.8 becomes 0.36.
    if (disabled_)
        color.setAlphaF(kDisabledOpacity * color.alphaF());
    // Icons of different sizes are centred in the same 28 pixel box, so the labels line up at x =
    // 64. A size of 24 gives an inset of 2, and a size of 18 gives 5.
    const QRectF box(24, (height() - 28) / 2.0, 28, 28);
    const double inset = (28 - iconSize_) / 2;
    AppIcons::paint(p, box.adjusted(inset, inset, -inset, -inset), icon_, color);
    ThemeTextStyle s = theme.bodyTextStyle;
    s.weight = 400;
    p.setFont(s.font());
    p.setPen(color);
    p.drawText(QRectF(24 + 28 + 12, 0, width() - 24 - 28 - 12 - 16, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(label_, Qt::ElideRight, width()));
}

void DrawerRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Acting on release inside the row lets the user cancel by dragging off it before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void DrawerRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DrawerRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    hovered_ = true;
    update();
}

void DrawerRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hovered_ = false;
    update();
}

// ---- MainDrawer --------------------------------------------------------------------------------

MainDrawer::MainDrawer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainDrawer"));
    setFixedWidth(kWidth);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 16);
    layout_->setSpacing(0);
    // There may be no auth provider, in which case the drawer follows the theme alone. The first
    // rebuild comes last because it fills layout_.
    if (AuthProvider* auth = AuthProvider::current())
        connect(auth, &ChangeNotifier::changed, this, &MainDrawer::rebuild);
    connect(providers().themeProvider(), &ChangeNotifier::changed, this, &MainDrawer::rebuild);
    rebuild();
}

QList<DrawerRow*> MainDrawer::rows() const
{
    return findChildren<DrawerRow*>();
}

// Looks a row up by its visible text, so changing a label also changes the key callers must use.
// Returns null when no row carries it.
DrawerRow* MainDrawer::row(const QString& label) const
{
    for (DrawerRow* r : rows())
        if (r->label() == label)
            return r;
    return nullptr;
}

QString MainDrawer::headerName() const
{
    return name_ ? name_->text() : QString();
}

// Safe to call repeatedly in the sense that an unchanged state costs a comparison and nothing
// more; any new input shown by the drawer must be added to that comparison to take effect.
void MainDrawer::rebuild()
{
    const bool in = md_d::signedIn();
    const int theme = MyTheme::current().themeID;
    const auto shown = Authorized::session().user;
    // The line break keeps name and picture apart: "Anna" without a picture gives "Anna" plus the
    // break, and a guest gives an empty key.
    const QString userKey = in && shown ? shown->name + QLatin1Char('\n') + shown->image.value_or(QString()) : QString();
    // name_ is null until the first build, which forces that build whatever the other values are.
    if (name_ && in == signedInShown_ && theme == themeShown_ && userKey == userShown_)
        return;
    signedInShown_ = in;
    themeShown_ = theme;
    userShown_ = userKey;
    // takeAt passes ownership of the layout item, which is deleted at once; spacers have no
    // widget. Widgets are deleted later because a tap on one of these very rows can lead here, and
    // it must still exist when its event handler returns. name_ points at the old label until it
    // is assigned below.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const MyTheme& t = MyTheme::current();
    auto* header = new QWidget;
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(24, 16, 16, 16);
    h->setSpacing(24);
    const auto user = Authorized::session().user;
    if (in && user) {
        h->addWidget(new ProfileImage(user->image, kAvatarSize, std::nullopt, user->rank));
        name_ = new QLabel(user->name);
    } else {
        h->addWidget(new md_d::Logo);
        name_ = new QLabel(QStringLiteral("Гость"));
    }
    // Plain text shows a user name containing markup literally.
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(t.headlineTextStyle.font());
    h->addWidget(name_, 1);
    layout_->addWidget(header);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    layout_->addWidget(divider);
    layout_->addSpacing(8);
    // Each closure owns its copy of the route, so it does not depend on this function's locals
    // after rebuild returns.
    const auto section = [](const char* route) { return [r = QString::fromLatin1(route)] { md_d::openSection(r); }; };
    // The last argument disables the row for guests.
    layout_->addWidget(new DrawerRow(md_d::nav("suggester"), QStringLiteral("Подбор"), section("/suggester"), !in));
    layout_->addWidget(new DrawerRow(md_d::nav("seasons"), QStringLiteral("По сезону"), section("/seasons")));
    layout_->addWidget(new DrawerRow(AppIcons::calendar(), QStringLiteral("Календарь"), section("/calendar"), false, 24));
    layout_->addWidget(new DrawerRow(md_d::nav("updates"), QStringLiteral("Обновления"), section("/updates"), false, 26));
    layout_->addWidget(new DrawerRow(AppIcons::material(QStringLiteral("newspaper")), QStringLiteral("Отслеживаю"),
                                     section("/favorites"), !in, 26));
    layout_->addWidget(new DrawerRow(md_d::nav("person-search"), QStringLiteral("Поиск друзей"), section("/friendsFinder"),
                                     false, 26));
    layout_->addWidget(new DrawerRow(md_d::nav("help"), QStringLiteral("Помощь / О нас"), section("/help")));
    // The stretch takes the spare height and pushes the second group to the bottom.
    layout_->addStretch(1);
    auto* divider2 = new QFrame;
    divider2->setFrameShape(QFrame::HLine);
    divider2->setFixedHeight(1);
    layout_->addWidget(divider2);
    layout_->addSpacing(8);
    layout_->addWidget(new DrawerRow(md_d::nav("theme"), QStringLiteral("Смена темы"),
                                     [] { providers().themeProvider()->selectNextTheme(); }));
    layout_->addWidget(new DrawerRow(AppIcons::settingsRounded(), QStringLiteral("Настройки"), section("/settings")));
    if (in)
        layout_->addWidget(new DrawerRow(AppIcons::signOut(), QStringLiteral("Выйти"),
                                         [] {
                                             // The provider is looked up at the moment of the tap,
                                             // not when the row is built, so one that has gone
                                             // since is skipped.
                                             if (AuthProvider* auth = AuthProvider::current())
                                                 auth->signOut();
                                         },
                                         false, 18));
    else
        layout_->addWidget(new DrawerRow(AppIcons::profile(), QStringLiteral("Вход"), &md_d::openAuth));
    update();
}

// Rounds the two right corners by 12 and leaves the left side square. With a width of 300 the
// upper curve runs from (288, 0) to (300, 12), with the corner itself as control point.
void MainDrawer::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const double r = 12;
    path.moveTo(0, 0);
    path.lineTo(width() - r, 0);
    path.quadTo(width(), 0, width(), r);
    path.lineTo(width(), height() - r);
    path.quadTo(width(), height(), width() - r, height());
    path.lineTo(0, height());
    path.closeSubpath();
    p.fillPath(path, theme.backgroundColor);
}

// Both builders ignore the parent they receive and return a widget without one, so the code that
// calls them has to place and own the result.
void registerHomeDrawers()
{
    ScreenRegistry::setPartBuilder(ShellPart::MainDrawer, [](QWidget*) -> QWidget* { return new MainDrawer; });
    ScreenRegistry::setPartBuilder(ShellPart::HomePageEndDrawer, [](QWidget*) -> QWidget* { return new HomePageEndDrawer; });
}
