/*
 * Builds the advert test page once in the constructor, then redraws only the changing parts from
 * stored results. onBannerLoaded() and onBannerFailed() write what they are told into lastStatus_,
 * servedNetworks_ and waterfall_, and refresh() rebuilds the status label, the chips and the table
 * from those members. Layout follows the width separately: a resize calls placeStatusCards(),
 * which moves the second card and the second button between two grid cells. The text getters read
 * the widgets, so they report what was last drawn rather than what is stored.
 */
#include "admin_page/screens/ads_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "admin_page/widgets/admin_texts.h"
#include "components/buttons/kit_button.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "utils/ad_service.h"
#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/get_it.h"
#include "utils/my_theme.h"

namespace ads_screen_detail {

// Placeholder that refresh() shows for a missing status, an empty set of networks and an empty
// adapter name.
const QString kDash = QStringLiteral("—");

// A card with rounded corners and a semi-bold heading over its content.
class Card : public QWidget {
public:
    // The layout makes the card the parent of `content`, so the content is deleted with the card.
    Card(const QString& heading, QWidget* content, QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(16, 12, 16, 14);
        v->setSpacing(10);
        auto* title = AdminTexts::label(heading, 16, 600);
        title->setWordWrap(true);
        v->addWidget(title);
        v->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MyTheme& theme = MyTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        // The half-pixel inset puts the centre of the 1-pixel outline in the middle of the edge
        // pixels; without it the outer half of the line would be clipped.
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(card, theme.cardColor);
        p.setPen(QPen(theme.outlineColor, 1));
        p.drawPath(card);
    }
};

// A rounded chip with one name.
QLabel* chip(const QString& text)
{
    auto* l = AdminTexts::label(text, 14, 500);
    l->setObjectName(QStringLiteral("adsChip"));
    l->setContentsMargins(10, 4, 10, 4);
    // The rule is bound to the object name set above, so the two must match or the border
    // disappears. palette(mid) takes the border colour from the label's palette.
    l->setStyleSheet(QStringLiteral("QLabel#adsChip { border: 1px solid palette(mid); border-radius: 10px; }"));
    return l;
}

KitButton* textButton(const QString& text, std::function<void()> onPressed)
{
    auto* label = AdminTexts::label(text, 15, 600);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(16, 0, 16, 0);
    return new KitButton(label, std::move(onPressed));
}

// A framed empty place for one banner.
class BannerFrame : public QWidget {
public:
    explicit BannerFrame(QWidget* parent = nullptr) : QWidget(parent)
    {
        // The fixed size keeps the row layout from stretching the frame.
        setFixedSize(AdsScreen::kBannerWidth, AdsScreen::kBannerHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(MyTheme::current().outlineColor, 1));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

} // namespace ads_screen_detail

AdsScreen::AdsScreen(QWidget* parent) : QWidget(parent)
{
    using namespace ads_screen_detail;
    setObjectName(QStringLiteral("AdsScreen"));
    // Trimming makes an id of blanks count as none. The slot list is filled first because the
    // banner card further down is made only when it has an entry.
    const QString unit = BuildSettings::instance().advertBannerUnitId.trimmed();
    if (!unit.isEmpty())
        bannerSlots_.append({unit, QStringLiteral("banner")});

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new SmoothScrollArea;
    outer->addWidget(scroll);
    auto* content = new QWidget;
    auto* centre = new QHBoxLayout(content);
    auto* column = new QWidget;
    column->setMaximumWidth(kMaxWidth);
    centre->addWidget(column);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(12, 12, 12, 80);
    v->setSpacing(16);

    auto* title = AdminTexts::label(QStringLiteral("AppLovin MAX — Live Status"), 20, 600);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);

    // The two status cards wrap: side by side when both fit.
    lastStatusLabel_ = AdminTexts::label(kDash, 16);
    chips_ = new QWidget;
    auto* chipsRow = new QHBoxLayout(chips_);
    chipsRow->setContentsMargins(0, 0, 0, 0);
    chipsRow->setSpacing(6);
    statusCards_ = new QGridLayout;
    statusCards_->setSpacing(12);
    // Both cards start in row 0; placeStatusCards() settles the real place of the second one at
    // the first resize.
    lastCard_ = new Card(QStringLiteral("Last Serving Network"), lastStatusLabel_);
    servedCard_ = new Card(QStringLiteral("Networks That Served (this session)"), chips_);
    statusCards_->addWidget(lastCard_, 0, 0);
    statusCards_->addWidget(servedCard_, 0, 1);
    v->addLayout(statusCards_);

    auto* waterfall = new QWidget;
    auto* wv = new QVBoxLayout(waterfall);
    wv->setContentsMargins(0, 0, 0, 0);
    waterfallEmpty_ = AdminTexts::label(QStringLiteral("— Load a banner to see its waterfall details —"), 14);
    waterfallEmpty_->setWordWrap(true);
    wv->addWidget(waterfallEmpty_);
    // The table gets a horizontal scroll area of its own, so a wide table scrolls inside its card.
    auto* tableScroll = new SmoothScrollArea(nullptr, Qt::Horizontal);
    waterfallTableBox_ = new QWidget;
    waterfallTable_ = new QGridLayout(waterfallTableBox_);
    waterfallTable_->setHorizontalSpacing(24);
    tableScroll->setContent(waterfallTableBox_);
    tableScroll->setMinimumHeight(40);
    waterfallScroll_ = tableScroll;
    wv->addWidget(tableScroll);
    v->addWidget(new Card(QStringLiteral("Last Waterfall Snapshot"), waterfall));

    buttons_ = new QGridLayout;
    buttons_->setSpacing(12);
    // No mediation client on this build: its debugger cannot open.
    debugger_ = textButton(QStringLiteral("Open Mediation Debugger"), [] {});
    showAd_ = textButton(QStringLiteral("showAd"), [] {
        // The service is looked up at each press instead of being captured here, so a press made
        // while there is none does nothing and a later one can still work.
        if (auto ads = getIt().getIfReady<AdService>())
            spawn(ads->showAd());
    });
    buttons_->addWidget(debugger_, 0, 0, Qt::AlignLeft);
    buttons_->addWidget(showAd_, 0, 1, Qt::AlignLeft);
    // The empty third column takes the spare width, which keeps the two buttons together on the
    // left.
    buttons_->setColumnStretch(2, 1);
    v->addLayout(buttons_);

    if (!bannerSlots_.isEmpty()) {
        auto* strip = new QWidget;
        strip->setFixedHeight(kStripHeight);
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < bannerSlots_.size(); ++i)
            row->addWidget(new BannerFrame, 0, Qt::AlignVCenter);
        row->addStretch(1);
        bannersCard_ = new Card(QStringLiteral("Live Banners"), strip);
        v->addWidget(bannersCard_);
    }
    v->addStretch(1);
    scroll->setContent(content);
    // Comes last because it writes to labels and layouts made above. With nothing reported yet it
    // fills in the dashes and hides the table.
    refresh();
}

void AdsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeStatusCards();
}

// Works from size hints, not current sizes, so the result does not depend on the present
// arrangement. With hints of 250 and 300 pixels the limit is 250 + 300 + 60 = 610: a page 610 wide
// puts the second card in row 0, column 1, and one 609 wide in row 1, column 0.
void AdsScreen::placeStatusCards()
{
    // Side by side when both fit their content, else one under the other.
    const bool wide = width() >= lastCard_->sizeHint().width() + servedCard_->sizeHint().width() + 60;
    // removeWidget() only takes the card out of its cell; the widget keeps its parent and can be
    // placed again at once.
    statusCards_->removeWidget(servedCard_);
    statusCards_->addWidget(servedCard_, wide ? 0 : 1, wide ? 1 : 0);
    // The buttons wrap the same way.
    const bool buttonsFit = width() >= debugger_->sizeHint().width() + showAd_->sizeHint().width() + 60;
    buttons_->removeWidget(showAd_);
    buttons_->addWidget(showAd_, buttonsFit ? 0 : 1, buttonsFit ? 1 : 0, Qt::AlignLeft);
}

// The set drops repeated names, so a network that serves twice still has one chip, while the
// status and the waterfall are replaced by each load.
void AdsScreen::onBannerLoaded(const QString& network, const QList<WaterfallRow>& waterfall)
{
    servedNetworks_.insert(network);
    lastStatus_ = network;
    waterfall_ = waterfall;
    if (isVisible())
        refresh();
}

// A failure replaces the status text alone: code 204 gives "Load failed (204)". The served
// networks and the last waterfall stay.
void AdsScreen::onBannerFailed(int errorCode)
{
    lastStatus_ = QStringLiteral("Load failed (") + QString::number(errorCode) + QLatin1Char(')');
    if (isVisible())
        refresh();
}

QString AdsScreen::lastStatusText() const
{
    return lastStatusLabel_->text();
}

// Reads the labels in the order refresh() created them, so the names come sorted. With no network
// served the list holds one dash and is not empty.
QStringList AdsScreen::servedChips() const
{
    QStringList out;
    for (auto* l : chips_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        out.append(l->text());
    return out;
}

QString AdsScreen::waterfallEmptyText() const
{
    // isHidden() tells whether the label itself was hidden; isVisible() would also be false
    // whenever the page is not on screen.
    return waterfallEmpty_->isHidden() ? QString() : waterfallEmpty_->text();
}

void AdsScreen::refresh()
{
    using namespace ads_screen_detail;
    lastStatusLabel_->setText(lastStatus_.value_or(kDash));
    // Deleted at once, because chips waiting for a later deletion would still be children of
    // chips_ and turn up in servedChips(). Deleting a widget also takes it out of its layout.
    for (auto* l : chips_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        delete l;
    auto* chipsRow = static_cast<QHBoxLayout*>(chips_->layout());
    // A QSet has no fixed order, so the names are sorted to keep chips from changing places
    // between calls. The comparison goes by character code: "Zeta" comes before "alpha".
    QStringList names(servedNetworks_.cbegin(), servedNetworks_.cend());
    std::sort(names.begin(), names.end());
    if (names.isEmpty())
        names.append(kDash);
    for (const QString& name : names)
        chipsRow->addWidget(chip(name));

    // takeAt(0) returns null once the grid is empty, which ends the loop. A layout item does not
    // own its widget, so both are deleted.
    while (QLayoutItem* item = waterfallTable_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    waterfallEmpty_->setVisible(waterfall_.isEmpty());
    waterfallScroll_->setVisible(!waterfall_.isEmpty());
    if (waterfall_.isEmpty())
        return;
    const QStringList headers{QStringLiteral("Network"), QStringLiteral("Adapter"), QStringLiteral("State"),
                              QStringLiteral("Latency (ms)")};
    for (int c = 0; c < headers.size(); ++c)
        waterfallTable_->addWidget(AdminTexts::label(headers.at(c), 14, 600), 0, c);
    // Row 0 holds the headings, so entry r goes to grid row r + 1. The cells must keep the order
    // of `headers`.
    for (int r = 0; r < waterfall_.size(); ++r) {
        const WaterfallRow& row = waterfall_.at(r);
        const QStringList cells{row.network, row.adapter.isEmpty() ? kDash : row.adapter, row.state,
                                QString::number(row.latencyMs)};
        for (int c = 0; c < cells.size(); ++c)
            waterfallTable_->addWidget(AdminTexts::label(cells.at(c), 14), r + 1, c);
    }
}
