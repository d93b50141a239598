/*
 * Builds the whole dialog at once with a progress bar in tableSlot_, then starts the request for
 * the ranks. The load() coroutine waits for the answer, sorts it and hands it to showRanks(),
 * which swaps the bar for a card with a column of names and a column of points. If no answer comes
 * the bar stays, although loading_ turns false. The AliveFlag tells the resumed coroutine whether
 * the dialog still exists.
 */
#include "components/dialogs/rank_hint_dialog.h"

#include <QHBoxLayout>
#include <QPainter>

#include "components/blur/kit_blur.h"
#include "components/buttons/soft_button.h"
#include "components/dialogs/dialog_parts.h"
#include "components/icons/app_icon.h"
#include "components/kit_linear_progress.h"
#include "components/kit_text.h"

namespace rank_hint_dialog_detail {

// One cell of the ladder: 30 high, 8 pixels of space on both sides, borders of 0.3 pixels.
class RankCell : public QWidget {
public:
    // The right border also marks the column: cells with it get the object name for names, the
    // others the one for points.
    RankCell(const QString& text, const ThemeTextStyle& style, std::optional<QColor> shadow, bool rightBorder,
             bool bottomBorder, QWidget* parent = nullptr)
        : QWidget(parent), text_(text), style_(style), shadow_(shadow), right_(rightBorder), bottom_(bottomBorder)
    {
        setFixedHeight(30);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(text);
        setObjectName(rightBorder ? QStringLiteral("rankName") : QStringLiteral("rankPoints"));
    }
    QString text() const { return text_; }
    bool hasBottomBorder() const { return bottom_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = style_.font();
        const QFontMetricsF m(font);
        // drawText() takes the baseline, so the ascent is added to the centred top. A font 20 high
        // with ascent 16 puts the baseline at 5 + 16 = 21 in the 30-pixel cell.
        const QPointF at(8, (height() - m.height()) / 2 + m.ascent());
        if (shadow_) {
            const qreal dpr = devicePixelRatioF();
            // The shadow is drawn into its own image so that the blur spreads the coloured copy of
            // the text alone; the sharp text is painted over it afterwards.
            QImage img(int(width() * dpr), int(height() * dpr), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            {
                QPainter ip(&img);
                ip.scale(dpr, dpr);
                ip.setFont(font);
                ip.setPen(*shadow_);
                ip.drawText(at, text_);
            }
            img = KitBlur::gaussian(img, 1.5 * dpr);
            img.setDevicePixelRatio(dpr);
            p.drawImage(QPointF(0, 0), img);
        }
        p.setFont(font);
        p.setPen(style_.color);
        p.drawText(at, text_);
        QColor line = MyTheme::current().secondaryTextStyle.color;
        line.setAlphaF(line.alphaF() * 0.6);
        // A stroke is centred on its line, so drawing 0.15 inside the edge keeps the full 0.3
        // within the cell.
        QPen pen(line, 0.3);
        p.setPen(pen);
        if (right_)
            p.drawLine(QPointF(width() - 0.15, 0), QPointF(width() - 0.15, height()));
        if (bottom_)
            p.drawLine(QPointF(0, height() - 0.15), QPointF(width(), height() - 0.15));
    }

private:
    QString text_;
    ThemeTextStyle style_;
    std::optional<QColor> shadow_;
    bool right_;
    bool bottom_;
};

// The card of elevation 2 holding the ladder.
class LadderCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const MyTheme& theme = MyTheme::current();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        // The dark shape starts 1.5 lower and the card above it ends 1.5 higher, which leaves a
        // thin shadow showing along the bottom edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 1.5, 0, 0), 4, 4);
        p.setBrush(theme.cardColor);
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -1.5), 4, 4);
    }
};

} // namespace rank_hint_dialog_detail

RankHintDialog::RankHintDialog(FetchRanks fetch, QWidget* parent) : KitDialog(parent)
{
    const MyTheme& theme = MyTheme::current();
    setInsets(QMargins(16, 30, 16, 30));
    setMaxCardWidth(460);
    card()->setFill(theme.backgroundColor);
    card()->setRadius(12);
    card()->setElevation(10);
    body()->setContentsMargins(18, 24, 18, 4);

    // Everything above "Закрыть" scrolls when the window is too low for it.
    QVBoxLayout* column = dialog_parts::scrollingColumn(body());
    const ThemeTextStyle heading = dialog_parts::styled(theme.bodyTextStyle, 16, 700);
    column->addWidget(dialog_parts::text(QStringLiteral("Таблица рангов:"), heading, Qt::AlignLeft));
    column->addSpacing(5);
    // A layout of its own holds the table's place between the headings, so showRanks() can
    // exchange the widget without knowing its position in the column.
    tableSlot_ = new QVBoxLayout;
    tableSlot_->setContentsMargins(0, 0, 0, 0);
    progress_ = new KitLinearProgress;
    tableSlot_->addWidget(progress_);
    column->addLayout(tableSlot_);
    column->addSpacing(20);
    column->addWidget(dialog_parts::text(QStringLiteral("Калькуляция:"), heading, Qt::AlignLeft));
    column->addSpacing(8);
    for (const auto& [line, plus] : calculationLines()) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 5, 0, 5);
        row->setSpacing(0);
        row->addWidget(new AppIcon(plus ? AppIcons::plus() : AppIcons::minus(), 24,
                                   plus ? QColor(0x00, 0xE6, 0x76) : QColor(0xFF, 0x17, 0x44)));
        row->addSpacing(8);
        row->addWidget(dialog_parts::text(line, dialog_parts::styled(theme.bodyTextStyle, 16), Qt::AlignLeft), 1);
        column->addLayout(row);
    }
    auto* label = new QWidget;
    auto* labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->addSpacing(35);
    labelRow->addWidget(new KitText(QStringLiteral("Закрыть"), theme.bodyTextStyle));
    labelRow->addSpacing(35);
    close_ = new SoftButton(label, [this] { closeDialog(); });
    close_->setMargin(QMargins(8, 8, 8, 8));
    close_->setPadding(QMargins(12, 12, 12, 12));
    body()->addWidget(close_, 0, Qt::AlignHCenter);

    // Has to come last: a QCoro task runs from the call until its first suspension, so a fetch
    // that finishes at once reaches showRanks() inside this constructor and needs tableSlot_ and
    // progress_. In that case, as without a fetch, ranksApplied() is emitted before a caller can
    // connect.
    spawn(load(std::move(fetch)));
}

QList<UserRank> RankHintDialog::sortedRanks(QList<UserRank> ranks)
{
    // The stable sort keeps ranks with equal points in the order received. Points 100, -1, 500
    // become 500, 100, -1.
    std::stable_sort(ranks.begin(), ranks.end(),
                     [](const UserRank& a, const UserRank& b) { return a.requiredMMR > b.requiredMMR; });
    return ranks;
}

QString RankHintDialog::pointsText(qint64 requiredMMR)
{
    // Any negative value gives the same text: -50 gives "< 0", while 0 gives "> 0" and 300 gives
    // "> 300".
    return requiredMMR < 0 ? QStringLiteral("< 0") : QStringLiteral("> ") + QString::number(requiredMMR);
}

QList<std::pair<QString, bool>> RankHintDialog::calculationLines()
{
    return {{QStringLiteral("Аниме список"), true},
            {QStringLiteral("Комментарии"), true},
            {QStringLiteral("Друзья"), true},
            {QStringLiteral("Лайки"), true},
            {QStringLiteral("Дизлайки"), false}};
}

QCoro::Task<void> RankHintDialog::load(FetchRanks fetch)
{
    // Taken before the wait, because the dialog may be destroyed meanwhile; no member may be
    // touched after co_await until the watcher has been tested. The callable is a by-value
    // parameter, so it lives in the coroutine's frame throughout the wait.
    AliveWatcher watcher = alive_.watch();
    std::optional<QList<UserRank>> ranks;
    try {
        if (fetch)
            ranks = co_await fetch();
    } catch (...) {
        ranks.reset(); // a body that is not JSON fails the call: the bar stays
    }
    if (!watcher)
        co_return;
    loading_ = false;
    // A missing fetch, an exception and an empty optional all skip this. A list with no entries
    // counts as an answer and replaces the bar.
    if (ranks)
        showRanks(sortedRanks(*ranks));
    // Emitted after a failure too, and after the table is in place, so listeners find the final
    // state.
    emit ranksApplied();
}

void RankHintDialog::showRanks(const QList<UserRank>& ranks)
{
    using namespace rank_hint_dialog_detail;
    const MyTheme& theme = MyTheme::current();
    auto* cardWidget = new LadderCard;
    auto* columns = new QHBoxLayout(cardWidget);
    columns->setContentsMargins(0, 0, 0, 1);
    columns->setSpacing(0);
    auto* names = new QVBoxLayout;
    auto* points = new QVBoxLayout;
    names->setSpacing(0);
    points->setSpacing(0);
    for (int i = 0; i < ranks.size(); ++i) {
        const UserRank& rank = ranks[i];
        // The last row has no bottom border, since the card's edge ends the table there.
        const bool last = i == ranks.size() - 1;
        ThemeTextStyle nameStyle = dialog_parts::styled(theme.bodyTextStyle, 16, 700);
        if (rank.firstColor)
            nameStyle.color = *rank.firstColor;
        // The two columns are separate layouts; rows line up because the cells share one fixed
        // height and the spacing is 0. A rank without a second colour gets a black shadow.
        names->addWidget(new RankCell(rank.nameRus, nameStyle, rank.secondColor.value_or(QColor(Qt::black)), true, !last));
        points->addWidget(new RankCell(pointsText(rank.requiredMMR), dialog_parts::styled(theme.bodyTextStyle, 16, 500),
                                       std::nullopt, false, !last));
    }
    // Stretch 3 to 2 aims at 60 % for names: 180 and 120 in a card 300 wide.
    columns->addLayout(names, 3);
    columns->addLayout(points, 2);
    tableSlot_->removeWidget(progress_);
    // Hidden at once because deleteLater() waits for the event loop. The pointer is then cleared
    // so progressBar() cannot return a deleted widget, which also means this method can run just
    // once per dialog.
    progress_->hide();
    progress_->deleteLater();
    progress_ = nullptr;
    table_ = cardWidget;
    tableSlot_->addWidget(cardWidget);
    placeCard();
}
