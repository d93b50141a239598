#pragma once
// The layout both library screens share: the app bar over a body made of a stack of the skeleton (index 0), the list (1) and the
// centred "no downloads" banner (2), under the scan-bar overlay (the bar just under the app bar
// while a scan runs), with an optional panel floating at the bottom over all of it.
#include <QStackedLayout>
#include <QWidget>

class QLabel;
class ScanBarOverlay;
struct ThemeTextStyle;

struct OfflinePageBody {
    QWidget* widget = nullptr;
    QStackedLayout* stack = nullptr;
    QWidget* banner = nullptr;
    ScanBarOverlay* overlay = nullptr;
};

// Fills `page` with a responsive scaffold of `appBar` over the body. The body takes the skeleton,
// the list and the bottom panel (when given); the panel spans the width and keeps its own height.
OfflinePageBody installOfflinePageBody(QWidget* page, QWidget* appBar, QWidget* skeleton, QWidget* list,
                                       QWidget* bottomPanel = nullptr);

// A plain-text label in `style` (font and colour), the texts of the library tiles and app bars.
QLabel* offlineTextLabel(QWidget* parent, const ThemeTextStyle& style);
