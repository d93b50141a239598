/*
 * Builds the rows of the player's dub and trailer lists and starts what the user picks. A dub row
 * paints its texts itself in DubMainArea, while the episode count and menu button are ordinary
 * widgets in a right column; refresh() pushes the studio's state into both. Width measuring and
 * painting share the same constants and helpers, so the tag line is fitted before it is drawn.
 * Picking a row starts a coroutine that first sets the dub or trailer on the provider and then
 * initialises the player.
 */
#include "anime_description_page/widgets/player/dub_list_tile.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QToolButton>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/services/title_page_services.h"
#include "components/popup_item.h"
#include "components/animation/kit_animation.h"
#include "components/authorized.h"
#include "components/icons/app_icon.h"
#include "components/icons/app_icons.h"
#include "components/item_list_card.h"
#include "components/kit_text.h"
#include "utils/async.h"
#include "utils/my_theme.h"

namespace dub_list_tile_detail {

constexpr int kIconSize = 26;
constexpr int kIconLeft = 12;
// Gives 12 + 26 + 12 = 50, the left edge of the studio name.
constexpr int kTextLeft = kIconLeft + kIconSize + 12;
constexpr int kFlameSize = 12;
constexpr int kTagGap = 7;

QFont fontOf(int pixelSize, int weight)
{
    QFont f = MyTheme::current().bodyTextStyle.font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Where the tag line starts in the main area.
double tagLineLeft(bool withShare)
{
    // With the share this is 50 - 8 + 8 = 50, in line with the name; without it, 52.
    return kTextLeft - 8 + (withShare ? 8 : 10);
}

// The tag line's width at `pixelSize` for the first `count` tags.
double tagLineWidth(const QStringList& tags, int count, bool withShare, int pixelSize)
{
    // Adds up the same pieces that paintEvent draws: the flame before the first tag, and a dot
    // with a gap on each side between tags. A change to the drawing must be made here as well, or
    // the fitted line no longer matches the painted one.
    const QFontMetricsF fm(fontOf(pixelSize, 400));
    double w = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            w += 2 * kTagGap + fm.horizontalAdvance(QStringLiteral("·"));
        if (i == 0 && withShare)
            w += kFlameSize + 2;
        w += fm.horizontalAdvance(tags[i]);
    }
    return w;
}

// The studio's icon, name, tag line and full-HD mark, painted in one pass.
class DubMainArea : public QWidget {
public:
    explicit DubMainArea(QWidget* parent) : QWidget(parent)
    {
        sweep_ = new KitAnimationController(DubListTile::kSweepEveryMs, this);
        // The controller's value is read during painting, so each step only has to ask for a
        // repaint.
        connect(sweep_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    }

    void set(KodikStudioPtr studio, bool fullHd)
    {
        studio_ = std::move(studio);
        fullHd_ = fullHd;
        // The sweep marks the last watched dub. It is started only if it is not already running,
        // so a refresh does not throw the band back to the beginning.
        if (studio_ && studio_->isLastWatchedDub) {
            if (!sweep_->isAnimating())
                sweep_->repeat(false);
        } else {
            sweep_->stop();
            // Resetting the value makes a later sweep start from the left edge.
            sweep_->setValue(0);
        }
        update();
    }
    bool isSweeping() const { return sweep_->isAnimating(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!studio_)
            return;
        const MyTheme& theme = MyTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor faint = theme.headlineTextStyle.color;
        // The mark is painted first, so the name and tags go over it where they overlap.
        if (fullHd_) {
            QColor mark = KitColors::withOpacity(faint, 0.10);
            QFont full = fontOf(16, 900);
            full.setLetterSpacing(QFont::AbsoluteSpacing, 3);
            const QFont hd = fontOf(28, 900);
            // Both words are centred in one column as wide as the wider of them, placed 8 from the
            // right edge.
            const int w = std::max(QFontMetrics(full).horizontalAdvance(QStringLiteral("Full")),
                                   QFontMetrics(hd).horizontalAdvance(QStringLiteral("HD")));
            const QRect box(width() - w - 8, 0, w, height());
            p.setPen(mark);
            p.setFont(full);
            p.drawText(QRect(box.left(), 4, w, 18), Qt::AlignCenter, QStringLiteral("Full"));
            p.setFont(hd);
            p.drawText(QRect(box.left(), 18, w, 34), Qt::AlignCenter, QStringLiteral("HD"));
        }
        const QColor iconColor = studio_->isFavoriteDub ? theme.accentColor : theme.foregroundColor;
        AppIcons::paint(p, QRectF(kIconLeft, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
                        AppIcons::material(QStringLiteral("mic")), iconColor);

        // A width of 300 leaves 300 - 50 - 8 = 242 for the text; a very narrow widget gives 0
        // instead of a negative width.
        const int textWidth = std::max(0, width() - kTextLeft - 8);
        const QFont nameFont = fontOf(DubListTile::kNameSize, 500);
        const QFontMetrics nfm(nameFont);
        const QString name = nfm.elidedText(studio_->studioName, Qt::ElideRight, textWidth);
        const QRect nameRect(kTextLeft, 8, textWidth, nfm.height());
        p.setFont(nameFont);
        p.setPen(theme.bodyTextStyle.color);
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
        if (sweep_->isAnimating()) {
            // A light band crossing the name from left to right.
            const double span = nfm.horizontalAdvance(name) + 120.0;
            // The band is 40 wide to either side of x and starts and ends clear of the name. For a
            // name 100 wide, span is 220 and x runs from -10 to 210, while the name covers 50 to
            // 150.
            const double x = kTextLeft - 60.0 + sweep_->value() * span;
            QLinearGradient band(x - 40, 0, x + 40, 0);
            band.setColorAt(0, QColor(255, 255, 255, 0));
            band.setColorAt(0.5, QColor(255, 255, 255, 150));
            band.setColorAt(1, QColor(255, 255, 255, 0));
            // Filling the text's outline keeps the light on the letters instead of the background.
            // addText expects the baseline, hence the added ascent.
            QPainterPath text;
            text.addText(nameRect.left(), nameRect.top() + nfm.ascent(), nameFont, name);
            p.fillPath(text, band);
        }

        // The tag line.
        const std::optional<QString> share = DubListTile::shareText(studio_->popularityShare);
        const QStringList tags = DubListTile::tags(*studio_);
        const QColor tagColor = KitColors::withOpacity(faint, 0.45);
        const int lineTop = nameRect.bottom() + 4;
        // The column starts 8 before the name; the tag line is indented 8 with the share, else 10.
        double x = tagLineLeft(bool(share));
        const DubListTile::TagLine line = DubListTile::tagLine(tags, bool(share), nameRect.right() - x);
        const QFont tagFont = fontOf(line.pixelSize, 400);
        const QFontMetrics tfm(tagFont);
        p.setFont(tagFont);
        p.setPen(tagColor);
        for (int i = 0; i < line.tags.size(); ++i) {
            if (i > 0) {
                x += kTagGap;
                p.drawText(QPointF(x, lineTop + tfm.ascent()), QStringLiteral("·"));
                x += tfm.horizontalAdvance(QStringLiteral("·")) + kTagGap;
            }
            // When there is a share, tags() puts it first, so the flame stands directly before the
            // percentage.
            if (i == 0 && share) {
                AppIcons::paint(p, QRectF(x, lineTop + (tfm.height() - kFlameSize) / 2.0, kFlameSize, kFlameSize),
                                AppIcons::material(QStringLiteral("local-fire")), tagColor);
                x += kFlameSize + 2;
            }
            p.drawText(QPointF(x, lineTop + tfm.ascent()), line.tags[i]);
            x += tfm.horizontalAdvance(line.tags[i]);
        }
    }

private:
    KodikStudioPtr studio_;
    bool fullHd_ = false;
    KitAnimationController* sweep_;
};

} // namespace dub_list_tile_detail

namespace dlt_d = dub_list_tile_detail;

// ---- DubListTile --------------------------------------------------------------------------------

DubListTile::DubListTile(PlayerPageHolders holders, KodikStudioPtr studio, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), studio_(std::move(studio))
{
    setObjectName(QStringLiteral("dubListTile"));
    // The main area and the right column must exist before the card is built from them, and
    // refresh() at the end needs main_ and count_.
    main_ = new dlt_d::DubMainArea(this);
    right_ = new QWidget(this);
    auto* rightRow = new QHBoxLayout(right_);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->setSpacing(0);
    count_ = new QLabel(right_);
    count_->setTextFormat(Qt::PlainText);
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rightRow->addWidget(count_, 1);
    auto* more = new QToolButton(right_);
    more->setObjectName(QStringLiteral("dubMenuButton"));
    more->setToolTip(QStringLiteral("Меню озвучки"));
    more->setAutoRaise(true);
    more->setIcon(QIcon(AppIcons::pixmap(AppIcons::material(QStringLiteral("more-vert")), 24,
                                         MyTheme::current().foregroundColor, devicePixelRatioF())));
    more->setIconSize(QSize(24, 24));
    more->setCursor(Qt::PointingHandCursor);
    connect(more, &QToolButton::clicked, this, [this, more] {
        // openMenu returns null for a row without a studio, and then nothing pops up.
        if (QMenu* menu = openMenu())
            menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
    rightRow->addWidget(more);
    card_ = new ItemListCard(main_, [this] { choose(); }, {}, right_, QMargins(10, 0, 10, 8), true, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card_);
    right_->setFixedWidth(kRightColumnNarrow);
    // Runs last to fill the row with the studio's data, as setStudio does for later changes.
    refresh();
}

std::optional<QString> DubListTile::shareText(double popularityShare)
{
    // Written as a negated comparison so that NaN gives no share either. Exactly 0.01 is left out
    // too; 0.257 gives "26%", and anything above 1 is capped at "100%".
    if (!(popularityShare > 0.01))
        return std::nullopt;
    const double share = std::clamp(popularityShare, 0.0, 1.0);
    return QString::number(qRound(share * 100)) + QLatin1Char('%');
}

QStringList DubListTile::tags(const KodikStudio& studio)
{
    // The order is also the order of importance: tagLine drops tags from the end, so the share
    // survives longest. It must stay first because the flame is drawn before the first tag.
    QStringList out;
    if (const auto share = shareText(studio.popularityShare))
        out << *share;
    if (!studio.isInternal)
        out << QStringLiteral("Kodik");
    if (studio.isSubtitles)
        out << QStringLiteral("Субтитры");
    if (studio.containsSpecials)
        out << QStringLiteral("SPECIAL");
    if (studio.containsOVA)
        out << QStringLiteral("+OVA");
    return out;
}

bool DubListTile::showsFullHd(const KodikStudio& studio, const Anime* anime)
{
    if (studio.kodikId == QLatin1String(KodikStudio::kInternalAnimeVost))
        return true;
    // The title's flag matters only for an Anilibria studio, and a null anime then means no mark.
    return studio.isInternalAnilibria && anime && anime->isLibriaFullHd;
}

DubListTile::TagLine DubListTile::tagLine(const QStringList& tags, bool withShare, double width)
{
    TagLine line;
    line.pixelSize = kTagSize;
    // The font shrinks first, one pixel at a time, until all tags fit or kMinTagSize is reached.
    while (line.pixelSize > kMinTagSize && dlt_d::tagLineWidth(tags, int(tags.size()), withShare, line.pixelSize) > width)
        --line.pixelSize;
    int count = int(tags.size());
    // Only then are tags dropped from the end. If "26%", "Kodik" and "SPECIAL" are still too wide
    // at the smallest size, "SPECIAL" goes first; if even the first tag does not fit, the line is
    // empty.
    while (count > 0 && dlt_d::tagLineWidth(tags, count, withShare, line.pixelSize) > width)
        --count;
    line.tags = tags.mid(0, count);
    return line;
}

DubListTile::TagLine DubListTile::currentTagLine() const
{
    if (!studio_)
        return {};
    const bool share = shareText(studio_->popularityShare).has_value();
    // Repeats the text width from paintEvent: a main area 300 wide gives a right edge of 292,
    // which leaves 242 for the tags with a share and 240 without.
    const double right = dlt_d::kTextLeft + std::max(0, main_->width() - dlt_d::kTextLeft - 8);
    return tagLine(tags(*studio_), share, right - dlt_d::tagLineLeft(share));
}

QString DubListTile::menuEntryText(const KodikStudio& studio)
{
    // The entry names what choosing it will do, so a favourite dub offers to switch notifications
    // off.
    return studio.isFavoriteDub ? QStringLiteral("Выкл. уведомления") : QStringLiteral("Вкл. уведомления");
}

void DubListTile::setStudio(KodikStudioPtr studio)
{
    studio_ = std::move(studio);
    refresh();
}

void DubListTile::refresh()
{
    // The anime is looked up on each refresh, and a missing provider or title simply gives null,
    // which showsFullHd accepts.
    const Anime* anime = holders_.anime && holders_.anime->anime ? holders_.anime->anime.get() : nullptr;
    main_->set(studio_, studio_ && showsFullHd(*studio_, anime));
    const MyTheme& theme = MyTheme::current();
    count_->setFont(dlt_d::fontOf(14, 500));
    QPalette pal = count_->palette();
    pal.setColor(QPalette::WindowText, theme.bodyTextStyle.color);
    count_->setPalette(pal);
    // A missing studio or a count of zero clears the label, so no "0" is shown.
    count_->setText(studio_ && studio_->episodesCount > 0 ? QString::number(studio_->episodesCount) : QString());
}

int DubListTile::rightColumnWidth() const
{
    return right_->width();
}

bool DubListTile::isSweeping() const
{
    return main_->isSweeping();
}

void DubListTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The column has a fixed width chosen from the whole row's width, so the counts line up
    // between rows of equal width.
    right_->setFixedWidth(event->size().width() >= kWideRowFrom ? kRightColumnWide : kRightColumnNarrow);
}

QMenu* DubListTile::openMenu()
{
    if (!studio_)
        return nullptr;
    // A menu left from an earlier opening is discarded, so that menu_ refers to the newest one.
    if (menu_)
        menu_->deleteLater();
    // The sign-in state is recorded at opening, and chooseMenuEntry goes by it even if the session
    // changes while the menu is open.
    signedInWhenMenuOpened_ = Authorized::session().signedIn();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* entry = new PopupItem(AppIcons::star(), menuEntryText(*studio_));
    entry->setMinimumHeight(PopupItem::kHeight);
    auto* action = new QWidgetAction(menu);
    // The action takes ownership of the entry and is itself a child of the menu, so both are
    // deleted with it.
    action->setDefaultWidget(entry);
    menu->addAction(action);
    connect(action, &QAction::triggered, this, [this] { chooseMenuEntry(); });
    menu_ = menu;
    return menu;
}

void DubListTile::chooseMenuEntry()
{
    // The menu is closed before the outcome is decided, so it goes away for signed-out users as
    // well.
    if (menu_)
        menu_->close();
    if (!signedInWhenMenuOpened_) {
        TitlePageServices::instance().showSnackBar(TitlePageServices::SnackBar::onlyForAuthorized);
        return;
    }
    if (holders_.dubs && studio_)
        spawn(holders_.dubs->toggleFavoriteDub(studio_));
}

namespace dub_list_tile_detail {
// The parameters are taken by value, so the coroutine keeps its own copies while suspended and
// does not need the tile to stay alive.
QCoro::Task<void> chooseDub(QPointer<DubsProvider> dubs, KodikStudioPtr studio, QPointer<VideoPlayerProvider> player)
{
    if (!dubs)
        co_return;
    co_await dubs->setDub(studio);
    // Either provider may have been destroyed during the wait, so both are tested again. Without a
    // current episode there is nothing to play and the player is left alone.
    if (dubs && player && dubs->currentEpisode)
        co_await player->initializeController();
}

// Follows the same pattern as chooseDub, with the provider's trailer in place of the current
// episode.
QCoro::Task<void> chooseTrailer(QPointer<DubsProvider> dubs, AnimeTrailer trailer, QPointer<VideoPlayerProvider> player)
{
    if (!dubs)
        co_return;
    co_await dubs->setTrailer(trailer);
    // The pointers are tested after the wait for the same reason, and the player starts only if
    // the provider holds a trailer by then.
    if (dubs && player && dubs->trailer)
        co_await player->initializeController();
}
} // namespace dub_list_tile_detail

void DubListTile::choose()
{
    // The call returns without waiting for the dub to load; a row without a studio ignores the
    // click.
    if (studio_)
        spawn(dlt_d::chooseDub(holders_.dubs, studio_, holders_.player));
}

// ---- TrailerListTile ----------------------------------------------------------------------------

TrailerListTile::TrailerListTile(PlayerPageHolders holders, AnimeTrailer trailer, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), trailer_(std::move(trailer))
{
    setObjectName(QStringLiteral("trailerListTile"));
    const MyTheme& theme = MyTheme::current();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(12);
    row->addWidget(new AppIcon(AppIcons::material(QStringLiteral("youtube")), 26, theme.foregroundColor, {}, content));
    name_ = new KitText(QString(), theme.bodyTextStyle.withSize(18).withWeight(500), Qt::AlignLeft, 1, content);
    // The Ignored policy stops a long name from forcing the row wider; the stretch factor then
    // gives the label whatever width is left beside the icon.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name_, 1);
    content->setFixedHeight(kHeight);
    auto* card = new ItemListCard(content, [this] { choose(); }, {}, nullptr, QMargins(10, 0, 10, 8), false, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    // A missing name and an empty one are treated alike, and both show kUnnamed.
    const QString text = trailer_.name.value_or(QString()).isEmpty() ? QString::fromUtf8(kUnnamed) : *trailer_.name;
    name_->setText(text);
    name_->setToolTip(text);
}

QString TrailerListTile::text() const
{
    return name_->text();
}

void TrailerListTile::choose()
{
    // The panel closes at once, before the trailer starts.
    if (holders_.ui)
        holders_.ui->toggleTrailersList(false);
    spawn(dlt_d::chooseTrailer(holders_.dubs, trailer_, holders_.player));
}
