/*
 * Draws a header whose look follows its height. Each resize places the leading widget and title in
 * the bottom strip and passes a new sigma to the backdrop cache; painting then derives the tint
 * from the same collapse fraction, so blur and tint move together.
 */
#include "components/blurred_sliver_app_bar.h"

#include <QPainter>

#include "components/animation/kit_animation.h"
#include "components/blur/backdrop_cache.h"
#include "components/kit_text.h"
#include "utils/my_theme.h"

BlurredSliverAppBar::BlurredSliverAppBar(QWidget* leading, const QString& title, QWidget* parent)
    : QWidget(parent), leading_(leading)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (leading_)
        leading_->setParent(this);
    title_ = new KitText(title, MyTheme::current().titleTextStyle, Qt::AlignHCenter, 1, this);
    backdrop_ = new BackdropCache(this);
    backdrop_->setSigma(0);
}

QString BlurredSliverAppBar::title() const
{
    return title_->text();
}

void BlurredSliverAppBar::setTitle(const QString& title)
{
    // An unchanged title needs no new layout; a changed one is set before placeTitle(), which
    // measures it.
    if (title_->text() == title)
        return;
    title_->setText(title);
    placeTitle();
}

void BlurredSliverAppBar::placeTitle()
{
    // The toolbar strip hangs from the bottom edge: its top is at 144 in a bar 200 high and at 0
    // in one 56 high.
    const int toolbarTop = height() - int(kCollapsedHeight);
    const int titleHeight = title_->heightForWidth(width() - 120);
    // Equal 60 pixel gaps on both sides keep the title centred in the bar, whatever the width of
    // the leading widget.
    title_->setGeometry(60, toolbarTop + (int(kCollapsedHeight) - titleHeight) / 2, width() - 120, titleHeight);
}

double BlurredSliverAppBar::collapseFraction(double height, double topInset)
{
    // With no inset, height 81 gives 50 - 25 = 25 and so 0.5, which means a tint of 0.375 and a
    // sigma of 5.
    return std::clamp(50.0 - (height - topInset - kCollapsedHeight), 0.0, 50.0) / 50.0;
}

double BlurredSliverAppBar::tintOpacity() const
{
    return 0.75 * collapseFraction(height());
}

double BlurredSliverAppBar::blurSigma() const
{
    return 10.0 * collapseFraction(height());
}

void BlurredSliverAppBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int toolbarTop = height() - int(kCollapsedHeight);
    if (leading_) {
        const QSize s = leading_->sizeHint();
        leading_->setGeometry(4, toolbarTop + (int(kCollapsedHeight) - s.height()) / 2, s.width(), s.height());
    }
    placeTitle();
    backdrop_->setSigma(blurSigma());
}

void BlurredSliverAppBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double t = collapseFraction(height());
    if (10 * t > 0 && !backdrop_->image().isNull())
        p.drawImage(QPointF(0, 0), backdrop_->image());
    p.fillRect(rect(), KitColors::withOpacity(MyTheme::current().backgroundColor, 0.75 * t));
}
