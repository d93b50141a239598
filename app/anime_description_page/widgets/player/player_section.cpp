#include "anime_description_page/widgets/player/player_section.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/widgets/player/full_screen_episode_switcher.h"
#include "components/icons/app_icons.h"
#include "utils/my_theme.h"

namespace player_section_detail {

QPen strokePen(const QColor& color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace player_section_detail

using namespace player_section_detail;

// ---- glyphs ---------------------------------------------------------------------------------------

void PlayerHeaderGlyphs::paintDub(QPainter& p, const QRectF& box, const QColor& color)
{
    const double u = std::min(box.width(), box.height()) / 24.0;
    const QPointF o(box.center().x() - 12 * u, box.center().y() - 12 * u);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(o.x() + 9 * u, o.y() + 2 * u, 6 * u, 12 * u), 3 * u, 3 * u);
    p.setPen(strokePen(color, 1.8 * u));
    p.setBrush(Qt::NoBrush);
    QPainterPath cup;
    cup.moveTo(o.x() + 5.5 * u, o.y() + 10 * u);
    cup.cubicTo(o.x() + 5.5 * u, o.y() + 19 * u, o.x() + 18.5 * u, o.y() + 19 * u, o.x() + 18.5 * u, o.y() + 10 * u);
    p.drawPath(cup);
    p.drawLine(QPointF(o.x() + 12 * u, o.y() + 17 * u), QPointF(o.x() + 12 * u, o.y() + 21 * u));
    p.drawLine(QPointF(o.x() + 8.5 * u, o.y() + 21.5 * u), QPointF(o.x() + 15.5 * u, o.y() + 21.5 * u));
    p.restore();
}

void PlayerHeaderGlyphs::paintTrailer(QPainter& p, const QRectF& box, const QColor& color)
{
    const double u = std::min(box.width(), box.height()) / 24.0;
    const QPointF o(box.center().x() - 12 * u, box.center().y() - 12 * u);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(strokePen(color, 1.8 * u));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(o.x() + 2.5 * u, o.y() + 4.5 * u, 19 * u, 15 * u), 2.5 * u, 2.5 * u);
    QPainterPath play;
    play.moveTo(o.x() + 10 * u, o.y() + 8.5 * u);
    play.lineTo(o.x() + 15.5 * u, o.y() + 12 * u);
    play.lineTo(o.x() + 10 * u, o.y() + 15.5 * u);
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(play);
    p.restore();
}

void PlayerHeaderGlyphs::paintArrow(QPainter& p, const QRectF& box, const QColor& color, bool forward)
{
    const double u = std::min(box.width(), box.height()) / 24.0;
    const QPointF c = box.center();
    const double dir = forward ? 1 : -1;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(strokePen(color, 2 * u));
    p.drawLine(QPointF(c.x() - 7 * u * dir, c.y()), QPointF(c.x() + 7 * u * dir, c.y()));
    QPainterPath head;
    head.moveTo(c.x() + 1 * u * dir, c.y() - 6 * u);
    head.lineTo(c.x() + 7 * u * dir, c.y());
    head.lineTo(c.x() + 1 * u * dir, c.y() + 6 * u);
    p.drawPath(head);
    p.restore();
}

// ---- PlayerEpisodeDropdown ------------------------------------------------------------------------

PlayerEpisodeDropdown::PlayerEpisodeDropdown(PlayerPageHolders holders, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders))
{
    setObjectName(QStringLiteral("episodeDropdown"));
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    if (holders_.dubs)
        connect(holders_.dubs, &ChangeNotifier::changed, this, qOverload<>(&QWidget::update));
    if (holders_.anime)
        connect(holders_.anime, &ChangeNotifier::changed, this, qOverload<>(&QWidget::update));
}

PlayerEpisodeDropdown::~PlayerEpisodeDropdown()
{
    if (menu_)
        delete menu_;
}

void PlayerEpisodeDropdown::chooseEpisode(const PlayerPageHolders& holders, const AnimeEpisodePtr& episode)
{
    QPointer<DubsProvider> dubs = holders.dubs;
    if (!dubs || !episode)
        return;
    const AnimeEpisodePtr previous = dubs->currentEpisode;
    qsizetype position = -1;
    for (qsizetype i = 0; i < dubs->episodes.size() && position < 0; ++i)
        if (dubs->episodes.at(i)->id == episode->id)
            position = i;
    dubs->setEpisode(position);
    if (holders.player)
        holders.player->newEpisodeNotifier(previous);
    if (holders.ui) {
        holders.ui->toggleDubsList(false);
        holders.ui->toggleLock(false);
    }
}

void PlayerEpisodeDropdown::moveEpisode(const PlayerPageHolders& holders, bool forward)
{
    QPointer<DubsProvider> dubs = holders.dubs;
    if (!dubs)
        return;
    const AnimeEpisodePtr previous = dubs->currentEpisode;
    const AnimeEpisodePtr now = forward ? dubs->moveEpisodeForward() : dubs->moveEpisodeBackward();
    // A move refused by the dubs state's rate limit leaves the episode as it was: nothing to reload.
    if (holders.player && now != previous)
        holders.player->newEpisodeNotifier(previous);
}

bool PlayerEpisodeDropdown::isMenuOpen() const
{
    return menu_ && menu_->isVisible();
}

EpisodeListView* PlayerEpisodeDropdown::menuList() const
{
    return isMenuOpen() ? list_ : nullptr;
}

void PlayerEpisodeDropdown::openMenu()
{
    if (!holders_.dubs || holders_.dubs->episodes.isEmpty() || isMenuOpen())
        return;
    if (menu_)
        delete menu_;
    menu_ = new QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    menu_->setObjectName(QStringLiteral("episodeDropdownMenu"));
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    QPalette pal = menu_->palette();
    pal.setColor(QPalette::Window, MyTheme::current().panelColor);
    menu_->setPalette(pal);
    menu_->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(menu_);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ = new EpisodeListView(holders_, false, 0, 0, menu_);
    list_->setRowShift(kRowShift);
    layout->addWidget(list_);
    QPointer<PlayerEpisodeDropdown> self(this);
    list_->onChoose = [self](qsizetype index, bool) {
        if (!self)
            return;
        const AnimeEpisodePtr episode =
            self->holders_.dubs && index < self->holders_.dubs->episodes.size() ? self->holders_.dubs->episodes.at(index) : nullptr;
        self->closeMenu();
        const auto selected = self->onSelected;
        if (selected && episode)
            selected(index, episode);
    };
    const int menuHeight = std::min(kMenuMaxHeight, list_->contentHeight());
    menu_->resize(width(), menuHeight);
    // Open at the current episode, as close to the middle as the list allows.
    qsizetype current = -1;
    if (const auto& e = holders_.dubs->currentEpisode) {
        const auto& eps = holders_.dubs->episodes;
        for (qsizetype i = 0; i < eps.size(); ++i)
            if (eps.at(i)->id == e->id)
                current = i;
    }
    QPoint at = mapToGlobal(QPoint(0, height()));
    menu_->move(at);
    menu_->show();
    if (current >= 0)
        list_->setScrollOffset(int(current) * EpisodeDropdownItem::kHeight - (menuHeight - EpisodeDropdownItem::kHeight) / 2);
    update();
}

void PlayerEpisodeDropdown::closeMenu()
{
    if (menu_)
        menu_->close();
    list_ = nullptr;
    update();
}

void PlayerEpisodeDropdown::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2);
    if (hasFocus() || isMenuOpen()) {
        QColor fill = theme.foregroundColor;
        fill.setAlphaF(0.1f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, theme.borderRadius, theme.borderRadius);
    }
    p.setPen(QPen(theme.inputBorderColor, kBorderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, theme.borderRadius, theme.borderRadius);
    const QRectF arrow(width() - kArrowRoom + (kArrowRoom - kArrowSize) / 2.0, (height() - kArrowSize) / 2.0, kArrowSize,
                       kArrowSize);
    AppIcons::paint(p, arrow, AppIcons::angleDown(), theme.foregroundColor);
    if (!holders_.dubs || !holders_.dubs->currentEpisode)
        return;
    const auto look = EpisodeDropdownItem::lookFor(holders_, holders_.dubs->currentEpisode, true, false);
    EpisodeDropdownItem::paintRow(p, QRectF(0, 0, width() - kArrowRoom, height()), look);
}

void PlayerEpisodeDropdown::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void PlayerEpisodeDropdown::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openMenu();
}

void PlayerEpisodeDropdown::keyPressEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                                   || event->key() == Qt::Key_Space)) {
        openMenu();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlayerEpisodeDropdown::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}
