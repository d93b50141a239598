/*
 * Shows a stack of skeleton cards that slide in from the right one after another. A single
 * animation controller drives them: each change of its value calls place(), which asks
 * slideOffset() how far each card still stands to the right and sets its geometry. Resizes and
 * inset changes go through place() as well, so a card's position follows from the run fraction,
 * the widget's width and the inset alone. The run starts when the widget is shown, not when it is
 * built.
 */
#include "friends/widgets/friends_list_placeholder.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "components/animated_gradient_container.h"
#include "components/animation/kit_animation.h"
#include "components/icons/app_icons.h"
#include "components/item_list_card.h"
#include "friends/widgets/friend_list.h"
#include "friends/widgets/friend_list_tile.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace friends_list_placeholder_detail {

constexpr int kCircle = 60;
constexpr int kBarWidth = 150;
constexpr int kBarHeight = 20;

// The painted parts of one skeleton card (circle, dates, dots); the shimmer bar is a child.
class SkeletonContent : public QWidget {
public:
    SkeletonContent()
    {
        bar_ = new AnimatedGradientContainer(MyTheme::current(), kBarHeight, kBarWidth, this);
    }

protected:
    // The bar starts at x = 18 + 60 + 16 = 94, the left edge of the date text too. In content 100
    // high it spans 28 to 48, and the text begins at 54.
    void resizeEvent(QResizeEvent*) override { bar_->setGeometry(18 + kCircle + 16, height() / 2 - kBarHeight - 2, kBarWidth, kBarHeight); }
    void paintEvent(QPaintEvent*) override
    {
        const MyTheme& t = MyTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor grey(Qt::gray);
        grey.setAlphaF(0.4);
        p.setPen(Qt::NoPen);
        p.setBrush(grey);
        p.drawEllipse(QRectF(18, (height() - kCircle) / 2.0, kCircle, kCircle));
        const ThemeTextStyle style = t.bodyTextStyle.withSize(16);
        QColor c = style.color;
        c.setAlphaF(0.7);
        p.setFont(style.font());
        p.setPen(c);
        p.drawText(QRectF(18 + kCircle + 16, height() / 2.0 + 4, 200, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   PassedTimeToString::passedTimeToStringRu(QDateTime::currentDateTime()));
        QColor dots = t.foregroundColor;
        dots.setAlphaF(0.4);
        AppIcons::paint(p, QRectF(width() - 40, (height() - 24) / 2.0, 24, 24), AppIcons::material(QStringLiteral("more-vert")), dots);
    }

private:
    AnimatedGradientContainer* bar_;
};

} // namespace friends_list_placeholder_detail

namespace flpd = friends_list_placeholder_detail;

FriendsListPlaceholder::FriendsListPlaceholder(QWidget* parent)
    : QWidget(parent), controller_(new KitAnimationController(kRunMs, this))
{
    setObjectName(QStringLiteral("FriendsListPlaceholder"));
    // Covers the child cards too, so a click goes to whatever lies beneath the skeleton.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (int i = 0; i < kCards; ++i) {
        auto* card = new ItemListCard(new flpd::SkeletonContent, {}, {}, nullptr, QMargins(10, 12, 10, 6), false, this);
        cards_ << card;
    }
    connect(controller_, &KitAnimationController::valueChanged, this, [this] { place(); });
}

double FriendsListPlaceholder::slideOffset(int i, double t)
{
    const double start = kStagger * i;
    // Card 4 starts at 0.05 × 4 = 0.2, so at t = 0.35 it is 0.15 / 0.3 = half way through its own
    // slide. The clamp holds a card one full width away before its start and at offset 0 once its
    // slide is over.
    const double local = std::clamp((t - start) / kSlide, 0.0, 1.0);
    return 1.0 - KitCurves::ease(local);
}

void FriendsListPlaceholder::setTopInset(int inset)
{
    topInset_ = inset;
    place();
}

void FriendsListPlaceholder::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A repeated show neither restarts a run in progress nor replays a finished one.
    if (controller_->value() < 1.0 && !controller_->isAnimating())
        controller_->forward();
}

void FriendsListPlaceholder::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void FriendsListPlaceholder::place()
{
    // The window's width decides the row height, so a narrow skeleton inside a wide window still
    // gets the tall rows.
    const int row = FriendTiles::rowHeight(SizeExtensions::isSm(window() ? window()->width() : width()));
    const double t = controller_->value();
    for (int i = 0; i < cards_.size(); ++i) {
        // An offset of 0.5 in a widget 400 wide gives x = 200. The card keeps its full width and
        // the parent clips the part that sticks out.
        const int x = int(slideOffset(i, t) * width());
        cards_[i]->setGeometry(x, topInset_ + FriendList::kTopGap + i * row, width(), row);
    }
}
