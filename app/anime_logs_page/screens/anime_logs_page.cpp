/*
 * Builds the update log page and paints its cards. The page listens to the log holder, and each
 * notification runs refresh(), which picks the skeleton, the empty banner or the card list. The
 * list layout asks buildCard() for new cards and rebind() for recycled ones, and both read the
 * holder's entries by index. A card takes its entry through setEntry(), places its poster in
 * layoutParts(), and derives the text column from that poster's geometry when it paints, so the
 * poster has to be laid out first.
 */
#include "anime_logs_page/screens/anime_logs_page.h"

#include <QBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>

#include "anime_description_page/widgets/anime_poster.h"
#include "anime_list_page/widgets/anime_status_slidable.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "anime_logs_page/providers/anime_logs_provider.h"
#include "components/banners/banners.h"
#include "components/card_parts.h"
#include "components/custom_slidable.h"
#include "components/fitted_text.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "navigation/responsive_scaffold.h"
#include "navigation/screen_registry.h"
#include "provider_container.h"
#include "utils/async.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"
#include "utils/user_anime_state.h"

namespace anime_logs_page_detail {

// The update log's screens are titled like the catalogue's.
const QString kWindowTitle = QStringLiteral("V E L M O R A - ANIMES");
constexpr qreal kTextInsetLeft = 20;
constexpr qreal kTextInset = 8;
constexpr qreal kGridBottomGap = 24;
constexpr qreal kAgeSize = 16;
constexpr qreal kKindGap = 8;

// Read from the current theme at each paint, so a theme change shows at the next repaint without
// touching the card.
ThemeTextStyle infoStyle()
{
    ThemeTextStyle style = MyTheme::current().titleTextStyle.withSize(LogCard::kTextSize).withWeight(600);
    style.family = QStringLiteral("Nunito");
    return style;
}

// The guarded pointer is taken by value, so the coroutine frame holds its own copy. If the holder
// is already gone, the task ends without loading.
QCoro::Task<void> reload(QPointer<AnimeLogsProvider> holder)
{
    if (holder)
        co_await holder->loadAnimeLastLogs();
}

} // namespace anime_logs_page_detail

using namespace anime_logs_page_detail;

// ---- LogCard ------------------------------------------------------------------------------------

LogCard::LogCard(const AnimeLog& entry, int index, bool grid, QWidget* parent)
    : TitleCard(parent)
    , grid_(grid)
{
    setObjectName(grid ? QStringLiteral("LogGridCard") : QStringLiteral("LogCard"));
    // Only rows fix their height; a tile takes its size from the grid. The 142 pixels are the 138
    // pixel poster plus the 2 pixel frame above and below.
    if (!grid)
        setFixedHeight(int(kRowHeight));
    setEntry(entry, index);
}

// A link that is present but empty counts as missing: a full link of "" with a filled malImage
// yields malImage. With neither, the result is an empty string.
QString LogCard::posterLink(const AnimeLog& entry)
{
    if (entry.fullImageLink && !entry.fullImageLink->isEmpty())
        return *entry.fullImageLink;
    if (entry.malImage && !entry.malImage->isEmpty())
        return *entry.malImage;
    return {};
}

void LogCard::setEntry(const AnimeLog& entry, int index)
{
    // This comparison has to run before entry_ is overwritten. The holder is compared as well as
    // the id, because the same entry can come back from a reload with another title holder, and
    // the poster must then follow it.
    const bool sameEntry = entry_.id == entry.id && entry_.animeProvider == entry.animeProvider;
    entry_ = entry;
    index_ = index;
    // The position is updated even for an unchanged entry, since a reload can move that entry to
    // another index.
    setFocusIndex(index);
    setProvider(entry.animeProvider);
    // The card shows the entry's one link only (its holder's record carries none).
    if (!sameEntry)
        poster_->setAnime(entry.animeProvider ? entry.animeProvider->anime : nullptr, posterLink(entry));
    update();
}

QString LogCard::ageText() const
{
    return PassedTimeToString::passedTimeToStringRu(entry_.date);
}

void LogCard::layoutParts()
{
    if (grid_) {
        // Tiles scale the poster with their height: a tile 184 high leaves 180 inside the frame,
        // and 180 * 23 / 30 makes the poster 138 wide.
        const qreal h = height() - 2 * kFrame;
        poster_->setGeometry(int(kFrame), int(kFrame), int(h * kGridPosterAspect), int(h));
    } else {
        poster_->setGeometry(int(kFrame), int(kFrame), int(kPosterWidth), int(kPosterHeight));
    }
    poster_->setElevation(6);
    overlay_->setGeometry(rect());
    // The overlay must stay above the poster, or the poster would cover the corner number painted
    // at the same corner.
    overlay_->raise();
}

QRectF LogCard::textColumn() const
{
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. In a row the poster
    // spans 2 to 109, so the text starts at 130. The column runs from y 10 to 132, and both its
    // width and height are clamped at zero for cards too small to hold text.
    const qreal left = poster_->geometry().right() + 1 + kTextInsetLeft;
    return QRectF(left, kFrame + kTextInset, std::max<qreal>(0, width() - kFrame - kTextInset - left),
                  std::max<qreal>(0, height() - 2 * (kFrame + kTextInset)));
}

void LogCard::paintOverlay(QPainter& p)
{
    CornerNumber::paint(p, QPointF(kFrame, kFrame), index_, smallWindow());
}

void LogCard::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    QPainterPath shape;
    shape.addRoundedRect(frame, theme.borderRadius, theme.borderRadius);
    const Anime* a = anime();
    // A title with a user state gets that state's colour at the left edge, fading into the
    // background by 27% of the width. Without a title or a state the card is plain.
    if (a && a->userState) {
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, stateColor(*a->userState));
        gradient.setColorAt(kStatusGradientEnd, theme.backgroundColor);
        gradient.setColorAt(1, theme.backgroundColor);
        p.fillPath(shape, gradient);
    } else {
        p.fillPath(shape, theme.backgroundColor);
    }
    // Filling the inside with the background colour leaves the gradient visible only as a 2 pixel
    // border.
    QPainterPath inner;
    inner.addRoundedRect(frame.adjusted(kFrame, kFrame, -kFrame, -kFrame), theme.borderRadius, theme.borderRadius);
    p.fillPath(inner, theme.backgroundColor);
    // The hover tint goes over both fills but under the text, and its alpha of 14 out of 255 keeps
    // it faint.
    if (hovered_ && tappable())
        p.fillPath(shape, QColor(theme.contrastColor.red(), theme.contrastColor.green(), theme.contrastColor.blue(), 14));

    const QRectF column = textColumn();
    const ThemeTextStyle style = infoStyle();
    // The text is fitted to the column width and at most four lines, so the font size used below
    // comes from the result and not from the style.
    const FittedTextLayout fitted = FittedText::fit(entry_.infoRuss, style, column.width(), kTextLines);
    QFont font = style.withSize(fitted.fontSize).font();
    p.setFont(font);
    p.setPen(style.color);
    // At the full size of 18 a line is 18 * 1.05 * 1.2 = 22.68 high, so four lines take about 91
    // of a row's 122 pixels.
    const qreal lineHeight = fitted.fontSize * 1.05 * 1.2;
    qreal y = column.top();
    for (const QString& line : fitted.lines) {
        p.drawText(QRectF(column.left(), y, column.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
    const QSizeF kind = KindBox::size(entry_.kind);
    // Rows pin the kind box to the bottom of the column. Tiles let it follow the text with a 24
    // pixel gap, but never lower than that bottom position; y is already past the last text line
    // here.
    const qreal bottomTop = grid_ ? std::min(column.bottom() - kind.height(), y + kGridBottomGap) : column.bottom() - kind.height();
    KindBox::paint(p, QPointF(column.left(), bottomTop), entry_.kind);
    ThemeTextStyle age = theme.bodyTextStyle.withSize(kAgeSize);
    age.family = QStringLiteral("Rubik");
    p.setFont(age.font());
    p.setPen(theme.mutedTextColor);
    p.drawText(QRectF(column.left() + kind.width() + kKindGap, bottomTop, column.width() - kind.width() - kKindGap,
                      kind.height()),
               Qt::AlignLeft | Qt::AlignVCenter, ageText());
}

// ---- AnimeLogsPage --------------------------------------------------------------------------------

AnimeLogsPage::AnimeLogsPage(AnimeLogsProvider* holder, QWidget* parent)
    : QWidget(parent)
    , holder_(holder ? holder : providers().animeLogsProvider())
{
    setWindowTitle(kWindowTitle);
    setObjectName(QStringLiteral("AnimeLogsPage"));
    appBar_ = AppAppBar::withTitle(QStringLiteral("Обновления"));
    body_ = new QStackedWidget;
    placeholder_ = new ResponsiveAnimeListPlaceHolder(false, kSkeletonAspectRatio);
    placeholder_->setSafeTop(AppAppBar::kHeight);
    nothingFound_ = new NothingFoundBanner;
    // The callbacks below capture this guarded pointer and not the page, so a reload they start
    // does not depend on the page staying alive.
    QPointer<AnimeLogsProvider> guarded = holder_;
    layout_ = new ResponsiveAnimeListLayout(holder_->scrollController(), [guarded] { return reload(guarded); });
    // Tiles and rows share one rebind callback because a card keeps the shape it was built with.
    layout_->setBuilders([this](int i) { return buildCard(i, true); }, [this](QWidget* w, int i) { return rebind(w, i); },
                         [this](int i) { return buildCard(i, false); }, [this](QWidget* w, int i) { return rebind(w, i); });
    ResponsiveAnimeListLayout::Options options;
    options.gridFlag = false; // rows on small windows, tiles elsewhere
    options.aspectRatio = kGridAspectRatio;
    options.gridItemWidth = kGridItemWidth;
    options.safeTop = AppAppBar::kHeight;
    layout_->setOptions(options);
    body_->addWidget(placeholder_);
    body_->addWidget(nothingFound_);
    body_->addWidget(layout_);
    auto* scaffold = new ResponsiveScaffold(appBar_, body_, nullptr, nullptr, this);
    appBar_->setBackdropSource(body_);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scaffold);
    connect(holder_, &ChangeNotifier::changed, this, &AnimeLogsPage::refresh);
    // Picks the first body at once, so a holder that already has entries and is not loading shows
    // them before the reload begins.
    refresh();
    // Every opening reloads from the first page.
    QTimer::singleShot(0, this, [guarded] {
        if (guarded)
            spawn(reload(guarded));
    });
}

AnimeLogsPage::~AnimeLogsPage() = default;

AnimeLogsProvider* AnimeLogsPage::holder() const
{
    return holder_;
}

QWidget* AnimeLogsPage::currentBody() const
{
    return body_->currentWidget();
}

void AnimeLogsPage::refresh()
{
    // With the holder destroyed, the page keeps whatever body it last showed.
    if (!holder_)
        return;
    // Loading wins over existing entries: the holder keeps the old ones until the answer arrives,
    // but the skeleton hides them meanwhile.
    if (holder_->isLoading) {
        body_->setCurrentWidget(placeholder_);
        return;
    }
    layout_->showInBody(body_, nothingFound_, holder_->length(), shownCount_);
}

QWidget* AnimeLogsPage::buildCard(int index, bool grid)
{
    // The log can shrink on a reload, so an index from an earlier state may lie past its end.
    if (!holder_ || index >= holder_->logs.size())
        return nullptr;
    auto* card = new LogCard(holder_->logs[index], index, grid);
    return new AnimeStatusSlidable(card);
}

// Unwraps the swipe item to reach the log card inside. False means nothing was changed, either
// because the index is past the end or because the widget is not a swiped log card.
bool AnimeLogsPage::rebind(QWidget* card, int index)
{
    if (!holder_ || index >= holder_->logs.size())
        return false;
    auto* swipe = qobject_cast<StatusSlidableBase*>(card);
    auto* log = swipe ? qobject_cast<LogCard*>(swipe->slidable()->child()) : nullptr;
    if (!log)
        return false;
    log->setEntry(holder_->logs[index], index);
    return true;
}

void registerAnimeLogsScreens()
{
    // Pages opened by route pass no holder, so they show the app-wide log.
    ScreenRegistry::setBuilder(RouteScreen::AnimeLogsPage,
                               [](const ScreenSpec&, QWidget*) -> QWidget* { return new AnimeLogsPage; });
}
