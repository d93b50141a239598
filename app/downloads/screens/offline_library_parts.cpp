/*
 * Assembles the widget tree under a library page, returns the stack for switching pages and the
 * overlay for showing scan progress, and makes the plain-text labels.
 */
#include "downloads/screens/offline_library_parts.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "components/banners/banners.h"
#include "downloads/widgets/download_bars.h"
#include "navigation/responsive_scaffold.h"
#include "utils/my_theme.h"

OfflinePageBody installOfflinePageBody(QWidget* page, QWidget* appBar, QWidget* skeleton, QWidget* list,
                                       QWidget* bottomPanel)
{
    OfflinePageBody body;
    auto* content = new QWidget;
    body.stack = new QStackedLayout(content);
    body.banner = new QWidget;
    auto* bannerLayout = new QVBoxLayout(body.banner);
    bannerLayout->addStretch(1);
    bannerLayout->addWidget(new NoDownloadsBanner(body.banner), 0, Qt::AlignCenter);
    bannerLayout->addStretch(1);
    // Insertion order fixes the indexes 0, 1 and 2. A new stack shows the first widget added, so a
    // page starts on the skeleton.
    body.stack->addWidget(skeleton);
    body.stack->addWidget(list);
    body.stack->addWidget(body.banner);
    body.widget = new QWidget;
    auto* grid = new QGridLayout(body.widget);
    grid->setContentsMargins(0, 0, 0, 0);
    body.overlay = new ScanBarOverlay(content, AppAppBar::kHeight);
    grid->addWidget(body.overlay, 0, 0);
    // Sharing cell 0,0 with the overlay makes the panel float over it instead of taking a row of
    // its own.
    if (bottomPanel)
        grid->addWidget(bottomPanel, 0, 0, Qt::AlignBottom);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ResponsiveScaffold(appBar, body.widget));
    return body;
}

QLabel* offlineTextLabel(QWidget* parent, const ThemeTextStyle& style)
{
    auto* l = new QLabel(parent);
    // Without this, a title holding markup could be detected as rich text and rendered as such.
    l->setTextFormat(Qt::PlainText);
    l->setFont(style.font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, style.color);
    l->setPalette(pal);
    return l;
}
