/*
 * Hosts the console's pages in a vertical pager and keeps two floating buttons in step with it. A
 * button press goes to the provider, whose change signal brings refresh() to set which buttons are
 * enabled; a page change reported by the controller goes through pageMoved(), which writes a
 * settled position back to the provider. The provider therefore holds the current page for both
 * routes, and it has to outlive the pager. The welcome page runs apart from this: its animation
 * repaints it on each step and restarts itself through nextCycle() when a fall ends.
 */
#include "admin_page/screens/admin_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "admin_page/providers/admin_page_provider.h"
#include "admin_page/screens/admin_comments_screen.h"
#include "admin_page/screens/admin_users_screen.h"
#include "admin_page/screens/ads_screen.h"
#include "admin_page/screens/donate_pay_admin_screen.h"
#include "admin_page/widgets/admin_texts.h"
#include "components/animation/kit_animation.h"
#include "components/icons/app_icons.h"
#include "components/pager/page_controller.h"
#include "components/pager/pager_view.h"
#include "navigation/responsive_scaffold.h"
#include "utils/my_theme.h"

namespace admin_page_detail {

const QColor kGold(0xD4, 0xAF, 0x37);
// The falling money signs: bitcoin, dollar, euro.
const QString kSigns[AdminWelcomeScreen::kSignCount] = {QStringLiteral("\u20BF"), QStringLiteral("$"), QStringLiteral("\u20AC")};

} // namespace admin_page_detail

// ---- AdminWelcomeScreen ---------------------------------------------------------------------------

AdminWelcomeScreen::AdminWelcomeScreen(QWidget* parent)
    : QWidget(parent), fall_(new KitAnimationController(kCycleMs, this)), text_(AdminTexts::label(QStringLiteral("Добро пожаловать!"), 24, 700))
{
    setObjectName(QStringLiteral("AdminWelcomeScreen"));
    text_->setParent(this);
    text_->setAlignment(Qt::AlignCenter);
    // qOverload<> picks the update() without arguments. The position and opacity are not stored:
    // paintEvent() derives them from the animation's value at each repaint.
    connect(fall_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    // The sign moves on only after a completed fall, so it never changes in mid-air; the indexes
    // run 0, 1, 2, 0.
    connect(fall_, &KitAnimationController::completed, this, [this] {
        sign_ = (sign_ + 1) % kSignCount;
        nextCycle();
    });
    nextCycle();
}

AdminWelcomeScreen::~AdminWelcomeScreen() = default;

// Starts one fall. The offset is drawn once here and then held, so the sign drops in a straight
// line: a random 0.25 gives 40 · 0.25 − 50 = −40. The value goes back to 0 before forward(), so
// that each fall begins at the top.
void AdminWelcomeScreen::nextCycle()
{
    offset_ = offsetFor(QRandomGenerator::global()->generateDouble());
    fall_->setValue(0);
    fall_->forward();
    update();
}

double AdminWelcomeScreen::progress() const
{
    return fall_->value();
}

// In an 800 × 600 page with offset −20 and t = 0.5, left is 400 − 15 − 20 = 365 and top is 270 ·
// 0.5 − 50 = 85. At t = 0 the top is −50, so the 30 pixel sign starts wholly above the page; at t
// = 1 it reaches 220, just inside the big icon, whose top edge is at 210.
QRectF AdminWelcomeScreen::fallingIconRect(const QSizeF& size, double offset, double t)
{
    const double left = size.width() / 2 - kIconSize / 2.0 + offset;
    const double top = (size.height() / 2 - 30) * t - 50;
    return QRectF(left, top, kIconSize, kIconSize);
}

double AdminWelcomeScreen::fallingIconOpacity(double t)
{
    // The clamp keeps the result valid for QPainter::setOpacity() even if t leaves 0 to 1.
    return std::clamp(1 - t, 0.0, 1.0);
}

void AdminWelcomeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int h = text_->sizeHint().height();
    // The smaller top wins. With a label 30 high, a page of 1000 gives min(785, 908) = 785, the
    // normal place; a page of 600 gives min(585, 508) = 508, which lifts the text clear of the
    // buttons.
    const int top = std::min(height() / 2 + kTextBelowCentre - h / 2, height() - kBottomClearance - h);
    text_->setGeometry(0, top, width(), h);
}

void AdminWelcomeScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF big(width() / 2.0 - kBigIconSize / 2.0, height() / 2.0 - kBigIconSize / 2.0, kBigIconSize, kBigIconSize);
    AppIcons::paint(p, big, AppIcons::material(QStringLiteral("verified-rounded")), admin_page_detail::kGold);
    const double t = progress();
    // Set after the big icon is painted, because the painter's opacity applies to everything drawn
    // from here on; earlier, it would fade the big icon too.
    p.setOpacity(fallingIconOpacity(t));
    QFont f = MyTheme::current().bodyTextStyle.font();
    f.setPixelSize(kIconSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(admin_page_detail::kGold);
    p.drawText(iconRect(), Qt::AlignCenter, admin_page_detail::kSigns[sign_]);
}

// ---- AdminMoveButton ------------------------------------------------------------------------------

AdminMoveButton::AdminMoveButton(bool up, std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent), up_(up), onPressed_(std::move(onPressed))
{
    setObjectName(up ? QStringLiteral("adminUp") : QStringLiteral("adminDown"));
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
}

// Qt's own enabled flag carries the state: the mouse and paint handlers read it back through
// isEnabled().
void AdminMoveButton::setEnabledState(bool enabled)
{
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void AdminMoveButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the rect test lets the user cancel by dragging off the button.
    if (event->button() != Qt::LeftButton || !isEnabled() || !rect().contains(event->position().toPoint()))
        return;
    // Called through a local copy, so the callable stays alive even if the action destroys this
    // button.
    auto action = onPressed_;
    if (action)
        action();
}

void AdminMoveButton::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    QColor fill = isEnabled() ? theme.accentColor : theme.subtleColor;
    p.fillPath(box, fill);
    QColor ink = isEnabled() ? theme.contrastColor : theme.mutedIconColor;
    // The enabled chevron takes its colour from the fill: black when the accent's lightness is
    // above 0.6, white otherwise.
    if (isEnabled())
        ink = fill.lightnessF() > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
    p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // y grows downwards, so a negative dy lifts the tip. In the 60 × 38 box the up chevron runs
    // (22, 23), (30, 15), (38, 23); the down one mirrors it.
    const double cx = width() / 2.0, cy = height() / 2.0, dx = 8, dy = up_ ? -4 : 4;
    QPainterPath chevron;
    chevron.moveTo(cx - dx, cy - dy);
    chevron.lineTo(cx, cy + dy);
    chevron.lineTo(cx + dx, cy - dy);
    p.drawPath(chevron);
}

// ---- AdminPage ------------------------------------------------------------------------------------

AdminPage::AdminPage(QWidget* parent) : QWidget(parent), provider_(std::make_unique<AdminPageProvider>())
{
    setWindowTitle(QStringLiteral("V E L M O R A"));
    setObjectName(QStringLiteral("AdminPage"));
    auto* appBar = AppAppBar::withTitle(QStringLiteral("ADMINISTRATION"));
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, AppAppBar::kHeight, 0, 0);
    pager_ = new PagerView(provider_->pageController(), provider_->pageCount(), [this](int page) { return buildPage(page); },
                           Qt::Vertical);
    // Only the page on screen lives (its list holder goes with it).
    pager_->setBuildsNeighbours(false);
    bodyLayout->addWidget(pager_);
    auto* scaffold = new ResponsiveScaffold(appBar, body, nullptr, nullptr, this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scaffold);

    // The button row is a direct child of the page and in no layout, so it floats over the
    // scaffold; placeButtons() gives it its geometry on each resize.
    buttons_ = new QWidget(this);
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kButtonGap);
    // The lambdas capture the provider itself, not the page; the page owns it, so it is there for
    // every click.
    AdminPageProvider* provider = provider_.get();
    up_ = new AdminMoveButton(true, [provider] { provider->movePageUp(); });
    down_ = new AdminMoveButton(false, [provider] { provider->movePageDown(); });
    row->addWidget(up_);
    row->addWidget(down_);
    buttons_->raise();

    connect(provider_.get(), &ChangeNotifier::changed, this, &AdminPage::refresh);
    connect(provider_->pageController(), &PageController::pageChanged, this, &AdminPage::pageMoved);
    refresh();
}

// Members are destroyed before QWidget deletes its children, so without this explicit delete the
// pager would outlive provider_, from which it got its controller.
AdminPage::~AdminPage()
{
    // The pages go first: they may watch the holder.
    delete pager_;
    pager_ = nullptr;
}

QWidget* AdminPage::buildPage(int page)
{
    // The index is the page's place in the pager, so the enum's values fix the order from top to
    // bottom and must stay in line with the provider's pageCount().
    switch (page) {
    case WelcomePage: return new AdminWelcomeScreen;
    case DonationsPage: return new DonatePayAdminScreen;
    case CommentsPage: return new AdminCommentsScreen;
    case UsersPage: return new AdminUsersScreen;
    case AdsPage: return new AdsScreen;
    default: return nullptr;
    }
}

void AdminPage::pageMoved()
{
    // A swipe (wheel) that settled reports its page; the buttons' own moves are already counted.
    PageController* controller = provider_->pageController();
    if (controller->isAnimating())
        return;
    // Without a position from the controller, the provider's current page stands in, and the call
    // below writes back the value already held.
    const double position = controller->page().value_or(provider_->currentPage());
    // Only a position on a whole page counts: 1.4 is ignored, while 2.0000001 is taken as page 2.
    // The tolerance absorbs floating-point error.
    if (std::abs(position - std::round(position)) < 1e-6)
        provider_->setCurrentPage(int(std::lround(position)));
}

void AdminPage::refresh()
{
    up_->setEnabledState(provider_->canMoveUp());
    down_->setEnabledState(provider_->canMoveDown());
}

void AdminPage::placeButtons()
{
    // The row is 2 · 60 + 2 = 122 wide and 38 high; in an 800 × 600 page it lands at x = 339, y =
    // 546.
    const QSize size(2 * AdminMoveButton::kWidth + kButtonGap, AdminMoveButton::kHeight);
    buttons_->setGeometry((width() - size.width()) / 2, height() - size.height() - kButtonsBottom, size.width(), size.height());
    buttons_->raise();
}

void AdminPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}
