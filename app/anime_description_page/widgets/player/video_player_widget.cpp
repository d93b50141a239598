#include "anime_description_page/widgets/player/video_player_widget.h"

#include <QPalette>
#include <QVBoxLayout>

#include "anime_description_page/providers/player/video_player_provider.h"

VideoPlayerWidget::VideoPlayerWidget(PlayerPageHolders holders, bool isPip, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), isPip_(isPip)
{
    setObjectName(QStringLiteral("videoPlayerWidget"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (holders_.player)
        layout->addWidget(holders_.player->buildPlayerView(this));
}
