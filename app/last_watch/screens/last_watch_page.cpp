/*
 * Shows the watch history as a stack of four bodies and picks the visible one whenever the holder
 * or the session reports a change. The list layout asks back for its cards by index, and the card
 * methods read the holder's items at that moment, so each checks the index against the current
 * size. Work that can outlast the page, such as loading or hiding an entry, holds a QPointer to
 * the holder instead of the page. List cards keep a shared entry and rebuild their texts from it
 * in setEntry().
 */
#include "last_watch/screens/last_watch_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_description_page/widgets/anime_poster.h"
#include "anime_list_page/widgets/anime_status_slidable.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "components/banners/banners.h"
#include "components/buttons/kit_icon_button.h"
#include "components/card_parts.h"
#include "components/icons/app_icons.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "last_watch/last_watched_provider.h"
#include "last_watch/widgets/continue_overlay_menu.h"
#include "navigation/global_navigator.h"
#include "navigation/responsive_scaffold.h"
#include "navigation/screen_registry.h"
#include "provider_container.h"
#include "utils/account/session_state.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/shared_prefs.h"

namespace last_watch_page_detail {
const QString kWindowTitle = QStringLiteral("V E L M O R A - ANIMES");

// The QPointer is taken by value, so the coroutine has its own copy, and a holder that is already
// gone ends the load without an error.
QCoro::Task<void> load(QPointer<LastWatchedProvider> holder)
{
    if (holder)
        co_await holder->loadLastWatchedAnime();
}

// The reload starts only after the removal has finished. The entry is held by value, which keeps
// it alive while the coroutine is suspended.
QCoro::Task<void> hideThenReload(QPointer<LastWatchedProvider> holder, std::shared_ptr<LastWatchedAnime> entry)
{
    if (!holder)
        co_return;
    co_await holder->removeFromHistory(entry);
    // The holder can be destroyed during the wait above, so the earlier check no longer counts.
    if (holder)
        co_await holder->reload();
}

bool signedIn()
{
    return SessionState::user().has_value();
}

// Returns a label without a parent, which the caller must place in a layout or give a parent.
// Plain text keeps markup characters in a name from being rendered.
QLabel* label(qreal size, int weight)
{
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    ThemeTextStyle s = MyTheme::current().bodyTextStyle;
    s.size = size;
    s.weight = weight;
    l->setFont(s.font());
    return l;
}
} // namespace last_watch_page_detail

namespace lwpage_d = last_watch_page_detail;

// ---- LastWatchListCard -------------------------------------------------------------------------

qreal LastWatchListCard::nameSize(const QString& name)
{
    // The limits belong to the smaller size: 49 gives 20, 50 gives 18, 61 gives 18 and 62 gives
    // 16. QString::size() counts UTF-16 units, so a character outside the basic plane counts as
    // two.
    if (name.size() < 50)
        return 20;
    return name.size() < 62 ? 18 : 16;
}

LastWatchListCard::LastWatchListCard(int index, std::shared_ptr<LastWatchedAnime> entry, QWidget* parent)
    : TitleCard(parent)
{
    setObjectName(QStringLiteral("LastWatchListCard"));
    setFixedHeight(kHeight);
    name_ = lwpage_d::label(20, 600);
    name_->setWordWrap(true);
    name_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    name_->setParent(this);
    box_ = new QWidget(this);
    auto* box = new QHBoxLayout(box_);
    box->setContentsMargins(6, 6, 6, 6);
    box->setSpacing(16);
    // The handler reads entry_ when pressed, so after setEntry() the same button opens the new
    // entry.
    play_ = new KitIconButton(AppIcons::playRounded(), 35, 50, [this] {
        if (!entry_)
            return;
        // This changes the shared entry itself, so other owners of the pointer, the holder's list
        // among them, see nextEpisode cleared too.
        entry_->nextEpisode.reset();
        const QString route = QStringLiteral("/anime/") + QString::number(entry_->animeId);
        spawn(GlobalNavigator::instance().pushNamed(route, QVariant::fromValue(entry_)));
    });
    box->addWidget(play_);
    auto* texts = new QVBoxLayout;
    episode_ = lwpage_d::label(18, 400);
    texts->addWidget(episode_);
    progress_ = new WatchedProgressBar(0);
    texts->addWidget(progress_);
    box->addLayout(texts, 1);
    // Must come after addLayout(): only then do the texts and the bar become children of box_, and
    // rebuildTexts() reaches the layout through the bar's parent.
    setEntry(index, std::move(entry));
}

void LastWatchListCard::setEntry(int index, std::shared_ptr<LastWatchedAnime> entry)
{
    index_ = index;
    entry_ = std::move(entry);
    // The overlay paints index_, so it needs a repaint even when the poster stays the same.
    overlay_->update();
    setProvider(entry_ ? entry_->anime() : nullptr);
    rebuildTexts();
}

void LastWatchListCard::rebuildTexts()
{
    if (!entry_)
        return;
    const QString name = entry_->animeModel ? entry_->animeModel->russianName : QString();
    QFont f = name_->font();
    f.setPixelSize(int(nameSize(name)));
    name_->setFont(f);
    name_->setText(name);
    // An entry without a last episode is shown as number 0.
    const qint64 number = entry_->lastWatchedEpisode ? entry_->lastWatchedEpisode->number : 0;
    episode_->setText(QString::number(number) + QStringLiteral(" Серия"));
    // A bar takes its fraction only at construction, so a new value needs a new bar. It sits in
    // the nested text column, which replaceWidget() finds because it searches child layouts by
    // default.
    auto* old = progress_;
    progress_ = new WatchedProgressBar(LastWatchedProvider::watchedFraction(*entry_));
    // The layout hands back the old bar's item: it is ours to delete.
    delete old->parentWidget()->layout()->replaceWidget(old, progress_);
    // replaceWidget() takes the old bar out of the layout but leaves it a child of box_, so it has
    // to be deleted separately from its item.
    old->deleteLater();
    layoutParts();
}

void LastWatchListCard::layoutParts()
{
    poster_->setGeometry(0, 0, kPosterWidth, kHeight);
    overlay_->setGeometry(0, 0, kPosterWidth, kHeight);
    overlay_->raise();
    // At a width of 400, x is 128 and w is 400 - 128 - 8 = 264. The box spans 74 to 136 vertically
    // and the name 6 to 70, which leaves 4 pixels between them. Below a width of 136 the max()
    // keeps w at 0 instead of negative.
    const int x = kPosterWidth + 20;
    const int w = std::max(0, width() - x - 8);
    box_->setGeometry(x, kHeight - 64, w, 62);
    name_->setGeometry(x, 6, w, kHeight - 64 - 10);
}

void LastWatchListCard::paintOverlay(QPainter& p)
{
    CornerNumber::paint(p, QPointF(0, 0), index_, true);
}

void LastWatchListCard::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.titleTextStyle.color.lighter(100), 1.5));
    QColor border = theme.titleTextStyle.color;
    border.setAlphaF(0.2);
    p.setPen(QPen(border, 1.5));
    p.setBrush(Qt::NoBrush);
    // The frame of box_ is painted by the card, beneath its children. The inset of 0.75 is half
    // the pen width, so the stroke stays within the box's geometry and is not cut by it.
    p.drawRoundedRect(QRectF(box_->geometry()).adjusted(0.75, 0.75, -0.75, -0.75), theme.borderRadius, theme.borderRadius);
}

// ---- LastWatchPage -----------------------------------------------------------------------------

LastWatchPage::LastWatchPage(LastWatchedProvider* holder, QWidget* parent)
    : QWidget(parent), holder_(holder ? holder : providers().lastWatchedProvider())
{
    // Without a holder argument the page uses the shared one from providers(). Either way holder_
    // is a QPointer and the page does not own it, yet it must be valid here, as its scroll
    // controller is read below.
    setWindowTitle(lwpage_d::kWindowTitle);
    setObjectName(QStringLiteral("LastWatchPage"));
    appBar_ = AppAppBar::withTitle(QStringLiteral("Смотрю"));
    body_ = new QStackedWidget;
    guest_ = new UnauthorizedBanner(QStringLiteral("История просмотра доступна после регистрации"));
    placeholder_ = new ResponsiveAnimeListPlaceHolder(false);
    placeholder_->setSafeTop(AppAppBar::kHeight);
    nothingFound_ = new NothingFoundBanner;
    QPointer<LastWatchedProvider> guarded = holder_;
    layout_ = new ResponsiveAnimeListLayout(holder_->scrollController(), [guarded] { return lwpage_d::load(guarded); });
    // The cards differ in reuse: grid cards go through rebind(), while list rows answer false for
    // any index, the same answer rebind() gives for a card it cannot reuse.
    layout_->setBuilders([this](int i) { return gridCard(i); }, [this](QWidget* w, int i) { return rebind(w, i); },
                         [this](int i) { return listCard(i); }, [](QWidget*, int) { return false; });
    ResponsiveAnimeListLayout::Options options;
    options.gridFlag = false; // list rows on small windows, the grid elsewhere
    options.safeTop = AppAppBar::kHeight;
    layout_->setOptions(options);
    body_->addWidget(guest_);
    body_->addWidget(placeholder_);
    body_->addWidget(nothingFound_);
    body_->addWidget(layout_);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, kBottomGap);
    column->addWidget(body_);
    auto* scaffold = new ResponsiveScaffold(appBar_, content, nullptr, nullptr, this);
    appBar_->setBackdropSource(body_);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scaffold);

    // Both connections have the page as receiver, so they end with it. refresh() only picks a body
    // and starts no load.
    connect(holder_, &ChangeNotifier::changed, this, &LastWatchPage::refresh);
    connect(&SessionState::instance(), &ChangeNotifier::changed, this, &LastWatchPage::refresh);
    refresh();
    // The load starts from the event loop, once construction is over, and the session is checked
    // at that time. With the page as context, the timer does nothing if the page is deleted first.
    QTimer::singleShot(0, this, [guarded] {
        if (guarded && lwpage_d::signedIn())
            spawn(lwpage_d::load(guarded));
    });
}

LastWatchPage::~LastWatchPage() = default;

QWidget* LastWatchPage::currentBody() const
{
    return body_->currentWidget();
}

void LastWatchPage::refresh()
{
    if (!holder_)
        return;
    // The session is tested before the loading flag, so a guest sees the banner even while a load
    // is running.
    if (!lwpage_d::signedIn()) {
        body_->setCurrentWidget(guest_);
        return;
    }
    if (holder_->isLoading) {
        body_->setCurrentWidget(placeholder_);
        return;
    }
    // shownCount_ begins at -1, which differs from any real length, including that of an empty
    // history.
    layout_->showInBody(body_, nothingFound_, holder_->length(), shownCount_);
}

QWidget* LastWatchPage::gridCard(int index)
{
    AnimeGridCard::Options options;
    options.index = index;
    options.showNumber = true;
    options.showEpisodes = true;
    // An index past the end, or a missing holder, gives a card with a null provider instead of a
    // read beyond the list. Only the upper bound is tested, so the index must not be negative.
    const AnimeProviderPtr h = holder_ && index < holder_->items.size() ? holder_->items[index]->anime() : nullptr;
    return new AnimeGridCard(h, options);
}

QWidget* LastWatchPage::listCard(int index)
{
    // The caller still gets a widget when the list has shrunk, just an empty one.
    if (!holder_ || index >= holder_->items.size())
        return new QWidget;
    const auto entry = holder_->items[index];
    auto* card = new LastWatchListCard(index, entry);
    AnimeStatusSlidable::Options swipe;
    QPointer<LastWatchedProvider> guarded = holder_;
    // The action captures the entry, not the index, so it hides the row's own entry even after
    // others have moved in the list. It does not capture the page.
    swipe.extraAction = new SlidableActionButton(
        [guarded, entry] { spawn(lwpage_d::hideThenReload(guarded, entry)); }, true,
        AppIcons::material(QStringLiteral("visibility-off")), QStringLiteral("HIDE"), QColor(SlidableColors::kGrey));
    return new AnimeStatusSlidable(card, swipe);
}

bool LastWatchPage::rebind(QWidget* card, int index)
{
    auto* grid = qobject_cast<AnimeGridCard*>(card);
    if (!grid || !holder_ || index >= holder_->items.size())
        return false;
    // Starting from the card's present options keeps the number and episode flags set in
    // gridCard(); only the index changes.
    AnimeGridCard::Options options = grid->options();
    options.index = index;
    grid->setOptions(options);
    grid->setProvider(holder_->items[index]->anime());
    return true;
}

void registerLastWatchScreens()
{
    // The page is created without a parent and with the shared holder, so whoever calls the
    // builder has to take ownership.
    ScreenRegistry::setBuilder(RouteScreen::LastWatchPage,
                               [](const ScreenSpec&, QWidget*) -> QWidget* { return new LastWatchPage; });
}
