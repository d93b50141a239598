#include "anime_description_page/widgets/player/continue_watch_button.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/player/player_control_buttons.h"
#include "utils/async.h"
#include "utils/change_notifier.h"
#include "utils/my_theme.h"

ContinueWatchButton::ContinueWatchButton(PlayerHolders holders, bool inPreloader, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), inPreloader_(inPreloader)
{
    setObjectName(QStringLiteral("continueWatchButton"));
    setCursor(Qt::PointingHandCursor);
    for (ChangeNotifier* holder : {static_cast<ChangeNotifier*>(holders_.player.data()),
                                   static_cast<ChangeNotifier*>(holders_.dubs.data())}) {
        if (holder)
            connect(holder, &ChangeNotifier::changed, this, [this] { refresh(); });
    }
    refresh();
}

bool ContinueWatchButton::isOffered() const
{
    if (dismissed_ || !holders_.dubs || !holders_.player)
        return false;
    const auto episode = holders_.dubs->currentEpisode;
    if (!episode || !episode->status || episode->status->hasFinished)
        return false;
    if (holders_.player->hasStarted())
        return false;
    return inPreloader_ || holders_.player->isInitialized();
}

void ContinueWatchButton::refresh()
{
    setVisible(isOffered());
    updateGeometry();
}

bool ContinueWatchButton::wide() const
{
    return PlayerControlSizes::isWide(this);
}

QFont ContinueWatchButton::textFont() const
{
    return MyTheme::current().bodyTextStyle.withSize(wide() ? kTextWide : kTextSmall).font();
}

QSize ContinueWatchButton::sizeHint() const
{
    const QFontMetrics fm(textFont());
    return {fm.horizontalAdvance(QString::fromUtf8(kText)) + 2 * kPadX + 2, fm.height() + 2 * kPadY};
}

void ContinueWatchButton::continueWatching()
{
    dismissed_ = true;
    refresh();
    VideoPlayerProvider* player = holders_.player;
    if (!player)
        return;
    if (inPreloader_) {
        const auto episode = holders_.dubs ? holders_.dubs->currentEpisode : nullptr;
        const std::optional<VideoPlayerProvider::Duration> position =
            episode && episode->status ? std::optional(episode->status->stopped) : std::nullopt;
        spawn(player->initKodikInternal(std::nullopt, position));
    } else {
        spawn(player->startFromLastPosition());
    }
}

void ContinueWatchButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
    // The picture under the chip cannot be blurred (it is the engine's surface): a dark veil instead.
    QColor veil(Qt::black);
    veil.setAlphaF(0.45);
    QColor border = MyTheme::current().bodyTextStyle.color;
    border.setAlphaF(0.2);
    p.setPen(QPen(border, kBorder));
    p.setBrush(veil);
    p.drawRoundedRect(box, kRadius, kRadius);
    p.setFont(textFont());
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8(kText));
}

void ContinueWatchButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    pressX_ = event->position().x();
    swiped_ = false;
}

void ContinueWatchButton::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!pressX_ || swiped_)
        return;
    const double dx = event->position().x() - *pressX_;
    const bool forward = layoutDirection() == Qt::LeftToRight ? dx > 0 : dx < 0;
    if (forward && std::abs(dx) >= kSwipeDismissPx) {
        swiped_ = true;
        dismissed_ = true;
        refresh();
    }
}

void ContinueWatchButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool tapped = pressX_ && !swiped_ && rect().contains(event->position().toPoint());
    pressX_.reset();
    if (tapped)
        continueWatching();
}
