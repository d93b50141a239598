#include "downloads/screens/offline_library_parts.h"

#include <QPainter>
#include <QVBoxLayout>

#include "components/banners/banners.h"
#include "utils/my_theme.h"

OfflineSkeletonList::OfflineSkeletonList(int count, QWidget* parent) : QWidget(parent), count_(count)
{
    setObjectName(QStringLiteral("offlineSkeletonList"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OfflineSkeletonList::setCount(int count)
{
    if (count_ == count)
        return;
    count_ = count;
    update();
}

void OfflineSkeletonList::setInsets(int top, int side)
{
    top_ = top;
    side_ = side;
    update();
}

void OfflineSkeletonList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = MyTheme::current().secondaryTextStyle.color;
    c.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    int y = top_ + kRowGap;
    for (int i = 0; i < count_ && y < height(); ++i) {
        p.drawRoundedRect(QRectF(side_, y, std::max(0, width() - 2 * side_), kRowHeight), 12, 12);
        y += kRowHeight + kRowGap;
    }
}

OfflineScanBar::OfflineScanBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("offlineScanBar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(kHeight);
    hide();
}

void OfflineScanBar::setProgress(bool active, std::optional<double> value)
{
    active_ = active;
    value_ = value;
    setVisible(active);
    update();
}

void OfflineScanBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor track = MyTheme::current().accentColor;
    track.setAlphaF(0.25);
    p.fillRect(rect(), track);
    if (value_)
        p.fillRect(QRectF(0, 0, width() * *value_, height()), MyTheme::current().accentColor);
}

OfflinePageBody makeOfflinePageBody(QWidget* skeleton, QWidget* list)
{
    OfflinePageBody body;
    body.widget = new QWidget;
    body.stack = new QStackedLayout(body.widget);
    body.banner = new QWidget;
    auto* bannerLayout = new QVBoxLayout(body.banner);
    bannerLayout->addStretch(1);
    bannerLayout->addWidget(new NoDownloadsBanner(body.banner), 0, Qt::AlignCenter);
    bannerLayout->addStretch(1);
    body.stack->addWidget(skeleton);
    body.stack->addWidget(list);
    body.stack->addWidget(body.banner);
    body.scanBar = new OfflineScanBar(body.widget);
    return body;
}
