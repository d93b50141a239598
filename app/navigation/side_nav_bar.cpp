/*
 * Builds the desktop-style vertical bar: a scrolling, centred column of entries above a fixed
 * lower group. SideNavEntry handles focus, hover, tooltip and the animated selection, and its
 * subclasses add what is painted inside. Taps go to GlobalNavigator; the bar does not mark the
 * tapped entry itself but waits for the navigator's or the session's change signal, on which
 * refresh() derives selection, visibility and enabled state anew. The tooltip label and the avatar
 * factory are static and shared by all bars.
 */
#include "navigation/side_nav_bar.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_animation.h"
#include "navigation/nav_entry_painter.h"
#include "components/icons/nav_icons.h"
#include "navigation/nav_session.h"
#include "navigation/route_name.h"
#include "utils/async.h"
#include "utils/my_theme.h"

namespace side_nav_bar_detail {

// The one label tooltip of the side bar.
QLabel* tooltip()
{
    // The QPointer notices when the label has been destroyed, so the next call makes a new one
    // instead of using a dangling pointer.
    static QPointer<QLabel> label;
    if (!label) {
        label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        label->setObjectName(QStringLiteral("SideNavTooltip"));
        // Opaque, with its corners cut by a mask: a translucent tool window is drawn black where
        // no compositor blends it, which hid the text in the light theme.
        label->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    return label;
}

// The signed-in user's avatar until the profile components draw it: the first letter of the name
// on the card colour, framed in the rank's colours.
void paintAvatar(QPainter& p, const QRectF& area)
{
    const MyTheme& theme = MyTheme::current();
    const auto user = NavSession::user();
    // A 40 × 40 square around the centre of the entry, the same place and size that refresh()
    // gives to a factory-made avatar.
    const QRectF box(area.center() - QPointF(20, 20), QSizeF(40, 40));
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, theme.cardColor);
    if (user) {
        const QColor first = user->rank.firstColor.value_or(theme.accentColor);
        // A rank with one colour gets a frame of that single colour, and a rank with none gets the
        // accent colour, because each fallback feeds the next.
        const QColor second = user->rank.secondColor.value_or(first);
        QLinearGradient frame(box.topLeft(), box.bottomRight());
        frame.setColorAt(0, first);
        frame.setColorAt(1, second);
        p.setPen(QPen(QBrush(frame), 2));
        p.drawPath(path);
        QFont font = theme.titleTextStyle.font();
        font.setPixelSize(18);
        p.setFont(font);
        p.setPen(theme.contrastColor);
        p.drawText(box, Qt::AlignCenter, user->name.left(1).toUpper());
    }
}

SideNavBar::AvatarFactory& avatarFactory()
{
    static SideNavBar::AvatarFactory factory;
    return factory;
}

// What the avatar shows: it is made again only when this changes.
QString avatarKey(const User& user)
{
    return QString::number(user.userId) + QLatin1Char('|') + user.image.value_or(QString()) + QLatin1Char('|') +
           QString::fromUtf8(user.rank.toJsonText());
}

} // namespace side_nav_bar_detail

// Does not refresh a bar that already exists. Its next refresh() picks the factory up, because the
// key then changes from empty to a real one.
void SideNavBar::setAvatarFactory(AvatarFactory factory)
{
    side_nav_bar_detail::avatarFactory() = std::move(factory);
}

// ---- SideNavEntry --------------------------------------------------------------------------------

SideNavEntry::SideNavEntry(QString label, QWidget* parent) : NavEntryWidget(parent), label_(std::move(label))
{
    setFixedSize(70, 60);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(label_);
    // One shot per hover: enterEvent starts the timer and leaveEvent stops it, so a pointer that
    // merely crosses the entry shows nothing.
    tooltipTimer_.setSingleShot(true);
    tooltipTimer_.setInterval(kTooltipDelayMs);
    connect(&tooltipTimer_, &QTimer::timeout, this, &SideNavEntry::showTooltip);
    updateFocus();
}

bool SideNavEntry::isActive() const
{
    return entryEnabled();
}

// Keeps keyboard focus and cursor in step with isActive(), so it has to run whenever something
// that isActive() depends on changes.
void SideNavEntry::updateFocus()
{
    const bool active = isActive();
    setFocusPolicy(active ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Changing the focus policy does not take away focus the entry already has, so an entry that
    // becomes inactive must give it up explicitly.
    if (!active && hasFocus())
        clearFocus();
    update();
}

// selected_ changes at once and is the logical state; selection_ runs from 0 to 1 after it and
// drives the painting. The early return keeps repeated refreshes from restarting the animation.
void SideNavEntry::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    // A running animation would go on writing selection_ and overwrite the value set below.
    if (animation_)
        animation_->stop();
    // With nobody to see it, or with transitions switched off, the final value is set directly.
    if (!isVisible() || AppNavigator::transitionDuration() == 0) {
        selection_ = selected ? 1 : 0;
        update();
        return;
    }
    // Starts from the current selection_, so an entry deselected halfway fades back from there
    // without a jump.
    NavAnimation::run(this, animation_, selection_, selected ? 1.0 : 0.0, selected ? kSelectMs : kDeselectMs,
                      QEasingCurve::InOutCubic, [this](qreal value) {
                          selection_ = value;
                          update();
                      });
}

// Checks isActive() again, so an inactive entry ignores a tap even when a handler is set.
void SideNavEntry::tap()
{
    if (isActive() && onTap_)
        onTap_();
}

void SideNavEntry::longPress()
{
    if (onLongPress_)
        onLongPress_();
}

void SideNavEntry::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& theme = MyTheme::current();
    const QRectF r = rect();
    // Both alpha values are multiplied by selection_, so the gradient fades in and out together
    // with the marker.
    if (selection_ > 0) {
        QLinearGradient bg(r.topLeft(), r.topRight());
        bg.setColorAt(0, NavEntryPainter::withAlpha(theme.foregroundColor, 0.05 * selection_));
        bg.setColorAt(1, NavEntryPainter::withAlpha(theme.foregroundColor, 0.001 * selection_));
        p.fillRect(r, bg);
    }
    // A selected entry has its own background, so the hover and focus wash is left out there; an
    // inactive entry shows none either.
    if ((hovered() || focusHighlighted_) && !selected_ && isActive())
        NavEntryPainter::paintWash(p, r, 0.06);
    // Selection marker: 3 × 60 when selected, 0 × 10 otherwise, right corners rounded 10.
    const qreal w = 3 * selection_;
    // Halfway through the animation, at 0.5, the marker is 1.5 wide and 35 high, and in an entry
    // 60 high it starts at y 12.5. The corner radius is capped at the width, here 1.5, so that it
    // fits the narrow bar.
    const qreal h = 10 + 50 * selection_;
    if (w > 0.01) {
        const QRectF marker(0, (r.height() - h) / 2, w, h);
        p.fillPath(NavEntryPainter::edgeRoundedBar(marker, Qt::RightEdge, std::min<qreal>(10, w)), theme.accentColor);
    }
    paintContent(p);
}

void SideNavEntry::enterEvent(QEnterEvent* event)
{
    NavEntryWidget::enterEvent(event);
    tooltipTimer_.start();
}

void SideNavEntry::leaveEvent(QEvent* event)
{
    NavEntryWidget::leaveEvent(event);
    tooltipTimer_.stop();
    hideTooltip();
}

void SideNavEntry::focusInEvent(QFocusEvent* event)
{
    focusHighlighted_ = true;
    update();
    QWidget::focusInEvent(event);
}

void SideNavEntry::focusOutEvent(QFocusEvent* event)
{
    focusHighlighted_ = false;
    update();
    QWidget::focusOutEvent(event);
}

void SideNavEntry::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

// Runs when the delay is over, by which time the entry may have been left or hidden, so both are
// checked again.
void SideNavEntry::showTooltip()
{
    if (!hovered() || !isVisible())
        return;
    const MyTheme& theme = MyTheme::current();
    QLabel* tip = side_nav_bar_detail::tooltip();
    tip->setText(label_);
    // The colours are written into the style sheet on each showing, so a theme change takes effect
    // the next time the tooltip appears.
    tip->setStyleSheet(QStringLiteral("QLabel#SideNavTooltip { background: %1; color: %2;"
                                      " padding: 8px; font-size: 18px; font-weight: 600; }")
                           .arg(theme.panelColor.name(QColor::HexRgb), theme.contrastColor.name(QColor::HexRgb)));
    // The size must be final before the mask and the position are computed from it. The label is
    // shared, so without this it would keep the size of the previous text.
    tip->adjustSize();
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(tip->rect()), kTooltipRadius, kTooltipRadius);
    tip->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    // Global coordinates, because the tooltip is a window of its own: 8 pixels right of the entry
    // and centred on its height.
    const QPoint at = mapToGlobal(QPoint(width() + 8, (height() - tip->height()) / 2));
    tip->move(at);
    tip->show();
}

// Another entry may already have put its own text into the shared label, so it is hidden only
// while it still shows this entry's label.
void SideNavEntry::hideTooltip()
{
    if (QLabel* tip = side_nav_bar_detail::tooltip(); tip->isVisible() && tip->text() == label_)
        tip->hide();
}

// ---- SideNavButton -------------------------------------------------------------------------------

SideNavButton::SideNavButton(QString label, QString icon, qreal iconSize, QWidget* parent)
    : SideNavEntry(std::move(label), parent), icon_(std::move(icon)), iconSize_(iconSize)
{
}

void SideNavButton::setEntryEnabled(bool enabled)
{
    enabled_ = enabled;
    updateFocus();
}

// Both the switch and a tap handler are needed, so a button without a handler counts as disabled
// whatever setEntryEnabled() was given.
bool SideNavButton::entryEnabled() const
{
    return enabled_ && hasTap();
}

// Normal is 0.6, highlighted 1.0 and disabled 0.3. Hovering does not brighten a disabled button,
// but being selected does, even when it is disabled.
qreal SideNavButton::iconOpacity() const
{
    if (hovered() || focusHighlighted() || isSelected())
        return entryEnabled() || isSelected() ? 1.0 : 0.3;
    return entryEnabled() ? 0.6 : 0.3;
}

void SideNavButton::paintContent(QPainter& p)
{
    const QColor color = NavEntryPainter::withAlpha(MyTheme::current().contrastColor, iconOpacity());
    NavEntryPainter::paintIcon(p, QRectF(rect()), icon_, iconSize_, color, devicePixelRatioF());
}

// ---- SideNavWidgetButton -------------------------------------------------------------------------

SideNavWidgetButton::SideNavWidgetButton(QString label, Painter painter, QWidget* parent)
    : SideNavEntry(std::move(label), parent), painter_(std::move(painter))
{
}

void SideNavWidgetButton::paintContent(QPainter& p)
{
    // The painter may be empty: refresh() clears the profile entry's painter while a child widget
    // shows the avatar.
    if (painter_)
        painter_(p, QRectF(rect()));
}

// ---- SideNavBar ----------------------------------------------------------------------------------

bool SideNavBar::isOwnProfileRoute(const QString& routeName, const QString& routeKey, std::optional<qint64> userId)
{
    if (routeKey != QLatin1String("/profile"))
        return false;
    const QUrl url(routeName, QUrl::StrictMode);
    // A name that is not a valid URL cannot name another user, so the key alone decides.
    if (!url.isValid())
        return true;
    const QStringList segments = RouteName::pathSegments(routeName);
    if (segments.size() < 2)
        return true;
    const auto id = RouteName::parseDecimal(segments.at(1));
    return id && userId && *id == *userId;
}

SideNavBar::SideNavBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SideNavBar"));
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Upper part: centred vertically, scrolling when it does not fit.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("SideNavUpper"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the box grow to the height of the viewport. Without it the two stretches around the
    // entries would have no space to share and the column would not be centred.
    scroll->setWidgetResizable(true);
    // Transparent: the bar paints its own background; a thin scroll bar when the column overflows.
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(clear);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 4px; background: transparent; margin: 0; }"
                       " QScrollBar::handle:vertical { background: rgba(128, 128, 128, 110); border-radius: 2px;"
                       " min-height: 24px; }"
                       " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    auto* upperBox = new QWidget(scroll);
    upperBox->setObjectName(QStringLiteral("SideNavUpperBox"));
    upperBox->setAutoFillBackground(false);
    auto* upper = new QVBoxLayout(upperBox);
    upper->setContentsMargins(0, 0, 0, 0);
    upper->setSpacing(0);
    upper->addStretch(1);
    scroll->setWidget(upperBox);
    outer->addWidget(scroll, 1);

    QPointer<SideNavBar> self = this;
    // The painter is stored in a child widget, so it holds the bar through a QPointer and draws
    // nothing once the bar is gone. logoSize_ is read at every paint, which lets refresh() animate
    // the logo by changing that number and asking for a repaint.
    logo_ = new SideNavWidgetButton(QStringLiteral("Главная"), [self](QPainter& p, const QRectF& area) {
        if (!self)
            return;
        const qreal size = self->logoSize_;
        p.drawPixmap(QRectF(area.center() - QPointF(size / 2, size / 2), QSizeF(size, size)),
                     NavIcons::logo(size, self->devicePixelRatioF()), QRectF());
    }, upperBox);
    logo_->setOnTap([this] { open(QStringLiteral("/"), QStringLiteral("/"), true); });
    upper->addWidget(logo_);
    upper_ << logo_;

    addButton(upper, QStringLiteral("Полный список"), QStringLiteral("catalogue"), 29)
        ->setOnTap([this] { open(QStringLiteral("/animes"), QStringLiteral("/animes"), true); });
    myList_ = addButton(upper, QStringLiteral("Мой аниме лист"), QStringLiteral("my-list"), 32);
    // The user is looked up at the time of the tap, since the bar lives on through sign-ins. User
    // 17 opens "/myAnimeList/17", while the key compared with the current route stays
    // "/myAnimeList".
    myList_->setOnTap([this] {
        const auto id = NavSession::userId();
        if (id)
            open(QStringLiteral("/myAnimeList"), QStringLiteral("/myAnimeList/%1").arg(*id), true);
    });
    suggester_ = addButton(upper, QStringLiteral("Подбор"), QStringLiteral("suggester"), 32);
    suggester_->setOnTap([this] { open(QStringLiteral("/suggester"), QStringLiteral("/suggester"), false); });
    addButton(upper, QStringLiteral("Аниме сезоны"), QStringLiteral("seasons"), 32)
        ->setOnTap([this] { open(QStringLiteral("/seasons"), QStringLiteral("/seasons"), false); });
    addButton(upper, QStringLiteral("Календарь"), QStringLiteral("calendar"), 32)
        ->setOnTap([this] { open(QStringLiteral("/calendar"), QStringLiteral("/calendar"), false); });
    addButton(upper, QStringLiteral("Обновления"), QStringLiteral("updates"), 32)
        ->setOnTap([this] { open(QStringLiteral("/updates"), QStringLiteral("/updates"), false); });
    addButton(upper, QStringLiteral("Поиск друзей"), QStringLiteral("person-search"), 32)
        ->setOnTap([this] { open(QStringLiteral("/friendsFinder"), QStringLiteral("/friendsFinder"), true); });
    addButton(upper, QStringLiteral("Помощь / О нас"), QStringLiteral("help"), 32)
        ->setOnTap([this] { open(QStringLiteral("/help"), QStringLiteral("/help"), true); });
    // Closes the centring begun by the stretch above the logo; upper entries must be added before
    // this line.
    upper->addStretch(1);

    // Lower part: fixed at the bottom, after a divider.
    auto* lowerBox = new QWidget(this);
    auto* lower = new QVBoxLayout(lowerBox);
    lower->setContentsMargins(0, 10, 0, 10);
    lower->setSpacing(0);
    outer->addWidget(lowerBox, 0);

    auto* theme = new SideNavButton(QStringLiteral("Смена темы"), QStringLiteral("theme"), 32, lowerBox);
    // The source may not be set, in which case the tap does nothing.
    theme->setOnTap([] {
        if (const auto& select = NavSession::shellSources().selectNextTheme)
            select();
    });
    lower->addWidget(theme);
    lower_ << theme;
    auth_ = new SideNavButton(QStringLiteral("Авторизация"), QStringLiteral("profile-outline"), 32, lowerBox);
    auth_->setOnTap([this] { open(QStringLiteral("/auth"), QStringLiteral("/auth"), true); });
    lower->addWidget(auth_);
    lower_ << auth_;
    profile_ = new SideNavWidgetButton(QStringLiteral("Профиль"), side_nav_bar_detail::paintAvatar, lowerBox);
    // Does not use open(), because the key "/profile" is also current on another user's page. From
    // there the tap must still lead to the own profile, and it is ignored only when that one is
    // already showing.
    profile_->setOnTap([] {
        auto& nav = GlobalNavigator::instance();
        const bool own = SideNavBar::isOwnProfileRoute(nav.observedRouteName(), nav.currentRouteKey(), NavSession::userId());
        if (nav.currentRouteKey() == QLatin1String("/profile") && own)
            return;
        nav.pushNamedAndRemoveUntil(QStringLiteral("/profile"));
    });
    // The administrator flag is read when the press happens. Routes::screenFor checks it again, so
    // this test only spares others a trip to the help page.
    profile_->setOnLongPress([] {
        auto& nav = GlobalNavigator::instance();
        if (NavSession::isAdmin() && nav.currentRouteKey() != QLatin1String("/adminka"))
            nav.pushNamedAndRemoveUntil(QStringLiteral("/adminka"));
    });
    lower->addWidget(profile_);
    lower_ << profile_;
    auto* settings = new SideNavButton(QStringLiteral("Настройки"), QStringLiteral("settings"), 32, lowerBox);
    settings->setOnTap([this] { open(QStringLiteral("/settings"), QStringLiteral("/settings"), false); });
    lower->addWidget(settings);
    lower_ << settings;

    // Both signals lead to the same full refresh, since the entries depend on the route and on the
    // session alike. `this` as receiver ends the connections together with the bar.
    connect(&GlobalNavigator::instance(), &ChangeNotifier::changed, this, &SideNavBar::refresh);
    connect(&NavSession::instance(), &ChangeNotifier::changed, this, &SideNavBar::refresh);
    // Sets the first state, as no signal has arrived yet. It must follow the creation of all
    // entries, because refresh() uses their pointers without null tests.
    refresh();
}

// The button is parented to the widget that owns the layout and appended to upper_, so the order
// of the calls is both the order on screen and the order in entries().
SideNavButton* SideNavBar::addButton(QVBoxLayout* layout, const QString& label, const QString& icon, qreal size)
{
    auto* button = new SideNavButton(label, icon, size, layout->parentWidget());
    layout->addWidget(button);
    upper_ << button;
    return button;
}

// Tests isHidden(), which concerns the entry itself, and not isVisible(), which would be false for
// every entry while the bar is off screen. It leaves out whichever of the authorisation and
// profile entries is not in use.
QList<SideNavEntry*> SideNavBar::entries() const
{
    QList<SideNavEntry*> out = upper_;
    for (SideNavEntry* e : lower_)
        if (!e->isHidden())
            out << e;
    return out;
}

SideNavEntry* SideNavBar::entry(const QString& label) const
{
    for (SideNavEntry* e : upper_ + lower_)
        if (e->label() == label && !e->isHidden())
            return e;
    return nullptr;
}

// `key` is compared with the current route, and `route` is the name that gets pushed. The two
// differ for the own list, where the name carries an id. `clear` selects pushNamedAndRemoveUntil
// instead of a push on top of the present routes.
void SideNavBar::open(const QString& key, const QString& route, bool clear)
{
    auto& nav = GlobalNavigator::instance();
    if (nav.currentRouteKey() == key)
        return;
    if (clear)
        nav.pushNamedAndRemoveUntil(route);
    else
        spawn(nav.pushNamed(route));
}

// Recomputes everything from the navigator and the session and keeps no memory of what changed, so
// it can be called at any time and repeated without harm.
void SideNavBar::refresh()
{
    auto& nav = GlobalNavigator::instance();
    const QString current = nav.currentRouteKey();
    const bool signedIn = NavSession::isSignedIn();

    for (SideNavEntry* e : upper_) {
        if (e == logo_)
            continue;
        // Joined to the buttons by label, so these texts must match the constructor's exactly. A
        // label missing here yields an empty key and would not light up on its route.
        static const QMap<QString, QString> keys = {
            {QStringLiteral("Полный список"), QStringLiteral("/animes")},
            {QStringLiteral("Мой аниме лист"), QStringLiteral("/myAnimeList")},
            {QStringLiteral("Подбор"), QStringLiteral("/suggester")},
            {QStringLiteral("Аниме сезоны"), QStringLiteral("/seasons")},
            {QStringLiteral("Календарь"), QStringLiteral("/calendar")},
            {QStringLiteral("Обновления"), QStringLiteral("/updates")},
            {QStringLiteral("Поиск друзей"), QStringLiteral("/friendsFinder")},
            {QStringLiteral("Помощь / О нас"), QStringLiteral("/help")}};
        e->setSelected(keys.value(e->label()) == current);
    }
    myList_->setEntryEnabled(signedIn);
    suggester_->setEntryEnabled(signedIn);
    // The loop above went by the route alone; signed out, the entry must not look selected even on
    // "/suggester".
    if (!signedIn)
        suggester_->setSelected(false);

    logo_->setSelected(current == QLatin1String("/"));
    // The logo is 55 pixels on the main route and 45 elsewhere.
    const qreal logoTarget = current == QLatin1String("/") ? 55 : 45;
    if (logoAnimation_)
        logoAnimation_->stop();
    // Most refreshes do not alter the target, and comparing with it avoids a 500 ms animation
    // between equal sizes. Otherwise the run starts at the present size, also when an earlier one
    // was stopped halfway.
    if (!isVisible() || AppNavigator::transitionDuration() == 0 || qFuzzyCompare(logoSize_, logoTarget)) {
        logoSize_ = logoTarget;
        logo_->update();
    } else {
        NavAnimation::run(this, logoAnimation_, logoSize_, logoTarget, 500, QEasingCurve::Linear, [this](qreal size) {
            logoSize_ = size;
            logo_->update();
        });
    }

    auth_->setVisible(!signedIn);
    auth_->setSelected(current == QLatin1String("/auth"));
    profile_->setVisible(signedIn);
    profile_->setSelected(signedIn && isOwnProfileRoute(nav.observedRouteName(), current, NavSession::userId()));
    const auto user = NavSession::user();
    // Empty when nobody is signed in or no factory is set; both cases fall back to paintAvatar.
    const QString key = user && side_nav_bar_detail::avatarFactory() ? side_nav_bar_detail::avatarKey(*user) : QString();
    // Refreshes come with each navigation, so the avatar widget is replaced only when its key
    // differs.
    if (key != avatarKey_) {
        avatarKey_ = key;
        delete avatar_.data();
        if (!key.isEmpty()) {
            avatar_ = side_nav_bar_detail::avatarFactory()(*user, profile_);
            // Mouse events pass through to the profile entry below, which keeps its tap, long
            // press and hover working.
            avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Centres 40 × 40 in the 70 × 60 entry, which puts the corner at (15, 10).
            avatar_->setGeometry(QRect(QPoint((profile_->width() - 40) / 2, (profile_->height() - 40) / 2), QSize(40, 40)));
            avatar_->show();
        }
        // With an avatar widget in place the entry paints nothing of its own, or the drawn letter
        // would appear underneath it.
        profile_->setPainter(avatar_ ? SideNavWidgetButton::Painter() : SideNavWidgetButton::Painter(side_nav_bar_detail::paintAvatar));
    }
    profile_->update();
    for (SideNavEntry* e : lower_)
        if (auto* b = qobject_cast<SideNavButton*>(e); b && b->label() == QLatin1String("Настройки"))
            b->setSelected(current == QLatin1String("/settings"));
}

void SideNavBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The logo takes focus when the bar is built while the main route is current.
    if (!focusedLogo_ && GlobalNavigator::instance().currentRouteKey() == QLatin1String("/")) {
        // Set even when another widget already has the focus, so the logo gets one chance and does
        // not take focus on later showings. A bar first shown on another route keeps that chance
        // until it is shown on "/".
        focusedLogo_ = true;
        if (!QApplication::focusWidget())
            logo_->setFocus(Qt::OtherFocusReason);
    }
}

void SideNavBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const MyTheme& theme = MyTheme::current();
    p.fillRect(rect(), theme.backgroundColor);
    // Right border 0.3 wide in the outline colour; divider above the lower part.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.outlineColor, 0.3));
    // The pen is centred on its line, so shifting by half its width of 0.3 keeps the border inside
    // the widget.
    p.drawLine(QPointF(width() - 0.15, 0), QPointF(width() - 0.15, height()));
    if (!lower_.isEmpty()) {
        // The parent of the first lower entry is the lower box, whose y is already in the bar's
        // coordinates. The divider stops 0.3 short of the right edge so that it does not overlap
        // the border.
        const qreal y = lower_.first()->parentWidget()->y() + 0.15;
        p.drawLine(QPointF(0, y), QPointF(width() - 0.3, y));
    }
}

void SideNavBar::changeEvent(QEvent* event)
{
    // The colours are read from MyTheme while painting, so a repaint is enough to show a new
    // theme.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}
