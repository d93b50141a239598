/*
 * Watches the franchise holder found up the parent chain and expands or collapses a row as data
 * arrives. The first show event queues startLoad(), which binds to the holder and starts the
 * request; after that the holder's change signal drives refresh(). A left click leads to open(),
 * which pushes a route whose builder attaches the same holder to a new host. A title tapped there
 * goes through openTitle(), which closes that page before the next one is pushed.
 */
#include "anime_description_page/franchise/widgets/franchise_graph_button.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "anime_description_page/franchise/providers/franchise_provider.h"
#include "anime_description_page/franchise/providers/franchise_provider_riverpod.h"
#include "anime_description_page/franchise/screens/franchise_fullscreen_page.h"
#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/title_page_hosts.h"
#include "components/fitted_text.h"
#include "components/icons/app_icon.h"
#include "components/icons/app_icons.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_route.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace franchise_graph_button_detail {

const QString kLabel = QStringLiteral("Граф франшизы");

// Leaves the franchise page for another title: the page closes, the player pauses with
// picture-in-picture closed, and the title opens with the card's title state. Runs in a later
// turn of the event loop: the tap that asked for it came from inside the page being closed.
void openTitle(qint64 id, AnimeProviderPtr card, QPointer<TitleVideoPlayer> player)
{
    // The lambda holds a share of `card`. If the franchise state is disposed in the meantime, the
    // use count is above 1 and the title state is handed on undisposed.
    QTimer::singleShot(0, qApp, [id, card = std::move(card), player] {
        // The pop has to come before the push, because it removes the top route, which would
        // otherwise be the new title.
        GlobalNavigator::instance().pop();
        if (player)
            player->pause(true);
        spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/anime/") + QString::number(id),
                                                    QVariant::fromValue(card)));
    });
}

} // namespace franchise_graph_button_detail

using namespace franchise_graph_button_detail;

FranchiseGraphButton::FranchiseGraphButton(TitleVideoPlayer* player, QWidget* parent)
    : QWidget(parent)
    , player_(player)
{
    setObjectName(QStringLiteral("franchiseGraphButton"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    auto* inner = new QHBoxLayout(content_);
    inner->setContentsMargins(0, 0, 0, 12);
    inner->setSpacing(8);
    icon_ = new AppIcon(AppIcons::material(QStringLiteral("graph-nodes")), kSize, std::nullopt, {}, content_);
    text_ = new FittedText(kLabel, ThemeTextStyle{}, content_);
    text_->setObjectName(QStringLiteral("franchiseGraphButtonText"));
    inner->addWidget(icon_, 0, Qt::AlignVCenter);
    inner->addWidget(text_, 1);
    row->addWidget(content_);
    refresh();
}

void FranchiseGraphButton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events repeat whenever the row is shown again; the flag limits the button to one load
    // request.
    if (loadRequested_)
        return;
    loadRequested_ = true;
    // After the first frame, if still there.
    QPointer<FranchiseGraphButton> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->startLoad();
    });
}

void FranchiseGraphButton::startLoad()
{
    FranchiseProvider* holder = FranchiseProviderRiverpod::maybeOf(this);
    // The old holder is disconnected before the swap, so two holders do not both drive refresh().
    if (holder != holder_) {
        if (holder_)
            disconnect(holder_, nullptr, this, nullptr);
        holder_ = holder;
        if (holder_)
            connect(holder_, &ChangeNotifier::changed, this, &FranchiseGraphButton::refresh);
    }
    if (holder_)
        spawn(holder_->load());
    // A holder that was loaded earlier returns from load() without a signal, so its data is picked
    // up here.
    refresh();
}

void FranchiseGraphButton::refresh()
{
    shown_ = holder_ && holder_->hasData() && holder_->nodeCount() > 1;
    // The content is hidden and not the button itself, because a hidden button would get no show
    // event and the load would not start. The maximum height of 0 takes the room away.
    content_->setVisible(shown_);
    setMaximumHeight(shown_ ? QWIDGETSIZE_MAX : 0);
    const bool small = SizeExtensions::isSm(window() ? window()->width() : width());
    const double size = small ? kSmallSize : kSize;
    const MyTheme& theme = MyTheme::current();
    QColor color = theme.secondaryTextStyle.color;
    // Scales the theme colour's own alpha: 0.5 becomes 0.7 × 0.5 = 0.35. The colour is copied
    // afresh from the theme, so repeated refreshes do not fade it further.
    color.setAlphaF(float(kOpacity * color.alphaF()));
    icon_->setIconSize(size);
    icon_->setColor(color);
    text_->setStyle(theme.secondaryTextStyle.withSize(size).withColor(color));
    updateGeometry();
}

void FranchiseGraphButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

void FranchiseGraphButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The theme's colours were copied into the icon and text, so they are copied again when the
    // palette changes.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void FranchiseGraphButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The rectangle test drops a click whose pointer was dragged off the row before the release.
    if (event->button() == Qt::LeftButton && shown_ && rect().contains(event->position().toPoint()))
        open();
}

void FranchiseGraphButton::open()
{
    // Looked up again instead of using holder_, so a scope re-pointed since startLoad() gives its
    // new holder.
    FranchiseProvider* holder = FranchiseProviderRiverpod::maybeOf(this);
    if (!holder)
        return;
    QPointer<FranchiseProvider> weakHolder = holder;
    QPointer<TitleVideoPlayer> player = player_;
    const bool small = SizeExtensions::isSm(window() ? window()->width() : width());
    // The builder may run after this function has returned, so it captures weak pointers and the
    // size class by value.
    auto route = std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/franchise"), {}}, [weakHolder, player, small](QWidget*) -> QWidget* {
        // The page and the title page share one franchise state.
        auto* host = new QWidget;
        FranchiseProviderRiverpod::attach(host, weakHolder);
        auto* column = new QHBoxLayout(host);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new FranchiseFullscreenPage(
            [weakHolder, player](const FranchiseNode& node) {
                // Without the holder there is no cached title state to hand over, so the tap does
                // nothing.
                if (!weakHolder)
                    return;
                openTitle(node.id, weakHolder->providerFor(node), player);
            },
            small, host));
        return host;
    });
    route->setTransition(RouteTransition::Fade);
    route->setFadeMs(int(kFadeMs));
    spawn(GlobalNavigator::instance().push(std::move(route)));
}
