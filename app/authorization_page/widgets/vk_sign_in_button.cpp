/*
 * Paints the VK button's two states and the rotating arc that marks a running sign-in. The button
 * stacks a mark and an AuthSpinner in one fixed box, and setLoading decides which of the two is
 * visible. That visibility also drives the animation: showing the spinner registers a callback
 * with FrameTicker, hiding or destroying it removes the callback. The callback just requests a
 * repaint, and the arc's shape is worked out from the clock inside paintEvent, so no animation
 * state is kept between frames.
 */
#include "authorization_page/widgets/vk_sign_in_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QtMath>

#include "components/animation/kit_animation.h"
#include "components/icons/app_icons.h"
#include "components/kit_text.h"
#include "utils/clock.h"
#include "utils/my_theme.h"

namespace vk_sign_in_button_detail {

// The VK mark, 28 px, white, centred in its box.
class VkMark : public QWidget {
public:
    explicit VkMark(QWidget* parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        AppIcons::paint(p, QRectF(r.center().x() - 14, r.center().y() - 14, 28, 28), AppIcons::vkMark(), Qt::white);
    }
};

} // namespace vk_sign_in_button_detail

// ---- AuthSpinner ---------------------------------------------------------------------------------

AuthSpinner::AuthSpinner(QColor color, double diameter, double strokeWidth, QWidget* parent)
    : QWidget(parent), color_(color), diameter_(diameter), stroke_(strokeWidth)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("AuthSpinner"));
}

AuthSpinner::~AuthSpinner()
{
    // A hide event can't be relied on during destruction, so the ticker entry is removed here as
    // well.
    stop();
}

void AuthSpinner::setColor(const QColor& color)
{
    color_ = color;
    update();
}

QSize AuthSpinner::sizeHint() const
{
    const int side = qCeil(diameter_);
    return {side, side};
}

void AuthSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen straddles the arc, so the stroke width comes off the diameter: a 24 px widget with a
    // 4 px stroke gets a 20 px arc.
    const double side = std::min(width(), height()) - stroke_;
    if (side <= 0)
        return;
    const QRectF r(rect().center().x() - side / 2.0 + 0.5, rect().center().y() - side / 2.0 + 0.5, side, side);
    // One turn every 1.33 s; the arc breathes between a short and a long sweep.
    const qint64 now = Clock::instance().monotonicMs();
    // The sweep period is exactly two turns, so both restart together. At 1333 ms the turn is back
    // at 0 while the phase is 0.5, giving the longest sweep, 270°; at 2666 ms it is 40° again.
    const double turn = double(now % 1333) / 1333.0;
    const double phase = double(now % 2666) / 2666.0;
    const double sweep = 40 + 230 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));
    QPen pen(color_, stroke_);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the negative values make
    // the arc run clockwise.
    p.drawArc(r, int(-turn * 360 * 16), int(-sweep * 16));
}

void AuthSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A second show without a hide between must not register again: it would overwrite the id
    // needed to remove the first callback.
    if (tickerId_)
        return;
    QPointer<AuthSpinner> self(this);
    tickerId_ = FrameTicker::instance().add([self](qint64) {
        if (self)
            self->update();
    });
}

void AuthSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stop();
}

void AuthSpinner::stop()
{
    if (tickerId_)
        FrameTicker::instance().remove(tickerId_);
    tickerId_ = 0;
}

// ---- VkSignInButton ------------------------------------------------------------------------------

VkSignInButton::VkSignInButton(std::function<void()> onPressed, bool loading, QWidget* parent)
    : KitButton(nullptr, std::move(onPressed), parent)
{
    setObjectName(QStringLiteral("VkSignInButton"));
    setColor(QColor::fromRgba(kColor));
    setRadius(MyTheme::current().borderRadius);
    setPadding(QMargins(6, 6, 6, 6));
    setElevation(3, 6);
    setTextStyle(16, 700);

    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    box_ = new QWidget(content);
    box_->setFixedSize(kBoxSize, kBoxSize);
    mark_ = new vk_sign_in_button_detail::VkMark(box_);
    mark_->setGeometry(0, 0, kBoxSize, kBoxSize);
    spinner_ = new AuthSpinner(Qt::white, kBoxSize - 16, 4, box_);
    spinner_->setGeometry(8, 8, kBoxSize - 16, kBoxSize - 16);

    ThemeTextStyle style;
    style.color = Qt::white;
    style.size = 16;
    style.weight = 700;
    style.family = QStringLiteral("Roboto");
    label_ = new KitText(QStringLiteral("VK ID"), style, Qt::AlignCenter, 1, content);

    // Evenly spaced: the same space before, between and after the two children.
    row->addStretch(1);
    row->addWidget(box_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    setChild(content);
    // Starts from the opposite state so that setLoading gets past its equality check and really
    // sets both visibilities.
    loading_ = !loading;
    setLoading(loading);
}

void VkSignInButton::setLoading(bool loading)
{
    if (loading == loading_)
        return;
    loading_ = loading;
    spinner_->setVisible(loading);
    mark_->setVisible(!loading);
}
