#include "anime_description_page/widgets/comments/comment_alerts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

#include "anime_description_page/widgets/comments/comment_label.h"
#include "components/animation/kit_animation.h"
#include "components/blurred_material.h"
#include "components/icons/app_icon.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace comment_alerts_detail {
QLabel* alertLabel(const QString& text, QWidget* parent, bool bold = false)
{
    auto* label = new CommentLabel(text, [](const MyTheme& theme) { return theme.bodyTextStyle.color; }, parent);
    label->setAlignment(Qt::AlignCenter);
    QFont font = MyTheme::current().bodyTextStyle.font();
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// Paints `w` and everything in it anew. A widget painted through an opacity effect was drawn
// from the effect's picture of it; once the effect is off, parts it never renewed (a field's
// text, lines laid out again) would stay on the screen as they were.
void repaintAll(QWidget* w)
{
    w->update();
    for (QWidget* child : w->findChildren<QWidget*>())
        child->update();
}

// The report cover: an opaque panel in the background colour with a thin border, both read from
// the theme when painted.
class ReportedCover : public QWidget {
public:
    static constexpr qreal kRadius = 8;
    static constexpr qreal kBorderWidth = 1.5;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MyTheme& theme = MyTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal inset = kBorderWidth / 2;
        p.setPen(QPen(theme.outlineColor, kBorderWidth));
        p.setBrush(theme.backgroundColor);
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
    }
};

// The empty thread's illustration: a large comment outline with a smaller bold mark in its bubble,
// in the theme's secondary icon colour (read when painted).
class NoCommentsIllustration : public QWidget {
public:
    static constexpr qreal kSize = 96;
    static constexpr qreal kMarkSize = 34;
    // The bubble's centre in the outline's 24-unit drawing.
    static constexpr qreal kBubbleCentreX = 12.0 / 24;
    static constexpr qreal kBubbleCentreY = 10.5 / 24;

    explicit NoCommentsIllustration(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("noCommentsIllustration"));
        setFixedSize(qCeil(kSize), qCeil(kSize));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor colour = MyTheme::current().mutedIconColor;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcons::paint(p, QRectF(0, 0, kSize, kSize), AppIcons::material(QStringLiteral("comment-outline")), colour);
        const QPointF centre(kSize * kBubbleCentreX, kSize * kBubbleCentreY);
        AppIcons::paint(p, QRectF(centre - QPointF(kMarkSize / 2, kMarkSize / 2), QSizeF(kMarkSize, kMarkSize)),
                        AppIcons::closeRounded(), colour);
    }
};
} // namespace comment_alerts_detail

using namespace comment_alerts_detail;

// ---- SpoilerAlert -------------------------------------------------------------------------------

SpoilerAlert::SpoilerAlert(std::function<void()> reveal, QWidget* covered, bool revealed, QWidget* parent)
    : QWidget(parent), reveal_(std::move(reveal)), covered_(covered), revealed_(revealed)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(covered_);
    setMinimumHeight(kMinHeight);
    opacity_ = new QGraphicsOpacityEffect(covered_);
    opacity_->setOpacity(revealed ? 1.0 : kHiddenOpacity);
    // Revealed, the text paints directly: the effect's picture of it would not follow the text's
    // own changes (laid out again, scrolled), and the screen would keep a stale or partial body.
    opacity_->setEnabled(!revealed);
    covered_->setGraphicsEffect(opacity_);
    fade_ = new KitAnimationController(kFadeMs, this, revealed ? 1.0 : 0.0);
    connect(fade_, &KitAnimationController::valueChanged, this, [this](double v) {
        opacity_->setOpacity(kHiddenOpacity + (1.0 - kHiddenOpacity) * v);
        const bool effect = v < 1.0;
        if (effect != opacity_->isEnabled()) {
            opacity_->setEnabled(effect);
            if (!effect)
                comment_alerts_detail::repaintAll(covered_);
        }
    });
    auto* label = alertLabel(QStringLiteral("Спойлер"), nullptr, true);
    cover_ = new BlurredMaterial(label, 12.0, 0.75, 7, this);
    cover_->setObjectName(QStringLiteral("spoilerCover"));
    cover_->setCursor(Qt::PointingHandCursor);
    cover_->installEventFilter(this);
    cover_->setVisible(!revealed);
}

void SpoilerAlert::setRevealed(bool revealed)
{
    if (revealed == revealed_)
        return;
    revealed_ = revealed;
    cover_->setVisible(!revealed);
    if (revealed)
        fade_->forward();
    else
        fade_->reverse();
}

void SpoilerAlert::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    cover_->setGeometry(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin));
    cover_->raise();
}

bool SpoilerAlert::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cover_ && event->type() == QEvent::MouseButtonRelease && !revealed_) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && cover_->rect().contains(e->position().toPoint()) && reveal_) {
            auto reveal = reveal_;
            reveal();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- ReportedAlert ------------------------------------------------------------------------------

ReportedAlert::ReportedAlert(bool shown, std::function<void()> onEnd, QWidget* content, QWidget* parent)
    : QWidget(parent), onEnd_(std::move(onEnd)), content_(content), shown_(shown)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content_);
    setMinimumHeight(kMinHeight);
    cover_ = new ReportedCover(this);
    cover_->setObjectName(QStringLiteral("reportedCover"));
    const MyTheme& theme = MyTheme::current();
    auto* inner = new QHBoxLayout(cover_);
    inner->setContentsMargins(8, 2, 8, 2);
    inner->setAlignment(Qt::AlignCenter);
    inner->addWidget(new AppIcon(AppIcons::danger(), 22, theme.errorColor, {}, cover_));
    inner->addWidget(alertLabel(QStringLiteral("REPORTED"), cover_, true));
    opacity_ = new QGraphicsOpacityEffect(cover_);
    opacity_->setOpacity(1.0);
    cover_->setGraphicsEffect(opacity_);
    fade_ = new KitAnimationController(kFadeMs, this, 1.0);
    connect(fade_, &KitAnimationController::valueChanged, this, [this](double v) { opacity_->setOpacity(v); });
    connect(fade_, &KitAnimationController::completed, this, [this] {
        if (!fading_)
            return;
        fading_ = false;
        cover_->hide();
        if (onEnd_) {
            auto end = onEnd_;
            end();
        }
    });
    cover_->setCursor(Qt::PointingHandCursor);
    cover_->installEventFilter(this);
    cover_->setVisible(shown);
}

bool ReportedAlert::isCovering() const
{
    return shown_ && cover_->isVisibleTo(this);
}

void ReportedAlert::setShown(bool shown)
{
    shown_ = shown;
    if (!shown) {
        fading_ = false;
        cover_->hide();
        return;
    }
    opacity_->setOpacity(1.0);
    cover_->show();
    cover_->raise();
}

void ReportedAlert::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    cover_->setGeometry(rect());
    cover_->raise();
}

bool ReportedAlert::eventFilter(QObject* watched, QEvent* event)
{
    const auto* e = event->type() == QEvent::MouseButtonRelease ? static_cast<QMouseEvent*>(event) : nullptr;
    // A left click on the cover: released over it.
    if (watched == cover_ && e && e->button() == Qt::LeftButton && cover_->rect().contains(e->position().toPoint())
        && shown_ && !fading_) {
        fading_ = true;
        fade_->reverse();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- NoCommentsBanner ---------------------------------------------------------------------------

NoCommentsBanner::NoCommentsBanner(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 24);
    content_ = new QWidget(this);
    auto* inner = new QVBoxLayout(content_);
    inner->setAlignment(Qt::AlignCenter);
    inner->addWidget(new NoCommentsIllustration(content_), 0, Qt::AlignHCenter);
    inner->addWidget(alertLabel(QStringLiteral("Здесь пока нет комментариев"), content_), 0, Qt::AlignHCenter);
    column->addWidget(content_);
    sync();
}

bool NoCommentsBanner::showsBanner() const
{
    return content_->isVisibleTo(this);
}

void NoCommentsBanner::sync()
{
    const qreal w = window() ? window()->width() : width();
    content_->setVisible(SizeExtensions::isSm(w));
}

void NoCommentsBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Showing or hiding the content here would change widgets in the middle of the layout pass
    // that resized the banner: it follows once the pass is over.
    deferredSync_.request();
}

bool NoCommentsBanner::event(QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        sync();
    return QWidget::event(event);
}
