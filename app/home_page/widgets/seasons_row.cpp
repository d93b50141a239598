/*
 * Turns the movement of a horizontally scrolled strip into wind and an occasional burst, for its
 * own particle field and for the two callbacks given at construction. Each change from the strip's
 * scroll controller goes to onScrollOffset, which measures the step, sends the wind and restarts a
 * single-shot timer; when that runs out, onScrollEnd stills the wind and forgets the last offset.
 * Size queries are passed to the inner ContentRow, while glow, particles and row are stacked by
 * hand over the same rectangle.
 */
#include "home_page/widgets/seasons_row.h"

#include <QBoxLayout>
#include <QDate>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QTransform>
#include <algorithm>

#include "anime_list_page/widgets/content_row.h"
#include "components/buttons/kit_icon_button.h"
#include "components/icons/app_icons.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "home_page/widgets/particle_background.h"
#include "navigation/global_navigator.h"
#include "season_list_page/models/season_model.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace seasons_row_detail {
// The season's heading icon, from its particle glyph.
class SeasonIcon : public QWidget {
public:
    SeasonIcon(const QString& icon, const QColor& color) : icon_(icon), color_(color) { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The glyph is requested for the current pixel ratio on each paint, and its full pixel
        // size is the source rectangle, so at ratio 2 a larger picture still lands on 28 × 28
        // logical pixels.
        const QPixmap pm = ParticleBackground::glyph(icon_, 28, color_, devicePixelRatioF());
        p.drawPixmap(QRectF(0, 0, 28, 28), pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
    }

private:
    QString icon_;
    QColor color_;
};

QColor withOpacity(const QColor& c, double opacity)
{
    QColor out = c;
    out.setAlphaF(opacity);
    return out;
}
} // namespace seasons_row_detail

namespace sr_d = seasons_row_detail;

QString SeasonsRow::headingText(const QString& seasonName, int year)
{
    return seasonName + QLatin1Char(' ') + QString::number(year);
}

double SeasonsRow::windFor(double delta, double screenWidth)
{
    // The lower bound of 1 keeps a zero width from dividing by zero. A step of 50 in a 1200 wide
    // window gives 50 / 1200 × 6 = 0.25; a step of 300 gives 1.5, cut to 1.
    return std::clamp(delta / std::max(1.0, screenWidth) * kWindFactor, -1.0, 1.0);
}

SeasonsRow::SeasonsRow(std::function<void(double)> onWind, std::function<void()> onBurst, QWidget* parent)
    : QWidget(parent), onWind_(std::move(onWind)), onBurst_(std::move(onBurst)),
      draw_([] { return int(QRandomGenerator::global()->bounded(2)); })
{
    setObjectName(QStringLiteral("SeasonsRow"));
    const SeasonModel& season = Seasons::currentSeason();
    glow_ = new SeasonRowBackground(this);
    particles_ = new ParticleBackground(kMaxParticles, kSpawnRate, season.color, season.decorationIcons, this);
    auto* trailing = new QWidget;
    auto* buttons = new QHBoxLayout(trailing);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    buttons->addWidget(new KitIconButton(AppIcons::calendar(), 22, 40, [] {
        spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/calendar")));
    }));
    buttons->addWidget(new SeeAllIcon([] { spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/seasons"))); }));
    row_ = new ContentRow(headingText(season.name, Seasons::currentYear()), {}, trailing, this);
    row_->heading()->setLeading(new sr_d::SeasonIcon(season.icon, season.color));
    // Single-shot together with the restart in onScrollOffset makes this a debounce: it fires
    // once, kScrollEndMs after the last change.
    endTimer_.setSingleShot(true);
    endTimer_.setInterval(kScrollEndMs);
    connect(&endTimer_, &QTimer::timeout, this, &SeasonsRow::onScrollEnd);
    connect(row_->scrollController(), &ScrollController::changed, this,
            [this] { onScrollOffset(row_->scrollController()->offset()); });
    // Needs the glow and the particles to exist already, as it sets their visibility.
    applySizeClass();
}

void SeasonsRow::setHolders(const QList<AnimeProviderPtr>& holders, bool loading)
{
    row_->setHolders(holders, loading);
    // The size hints come from the row, so a parent layout has to be told to ask for them again.
    updateGeometry();
}

void SeasonsRow::onScrollOffset(double offset)
{
    // The first change after a pause opens a new scroll and allows one new burst draw.
    if (!scrolling_) {
        scrolling_ = true;
        burstDone_ = false;
    }
    endTimer_.start();
    // The first change has nothing to be compared with, so it only records the offset and sends no
    // wind. For offsets 100, 130, 160 the first step measured is 30, at the second change.
    if (!lastOffset_) {
        lastOffset_ = offset;
        return;
    }
    const double delta = offset - *lastOffset_;
    lastOffset_ = offset;
    const QWidget* w = window();
    const double wind = windFor(delta, w ? w->width() : width());
    particles_->setWind(wind);
    if (onWind_)
        onWind_(wind);
    if (!burstDone_ && delta > 0) {
        // Marked before the draw, so a losing draw also uses up this scroll's chance. Backward
        // steps do not reach this point and leave the chance open.
        burstDone_ = true;
        if (draw_() == 1) {
            // The row's own field takes part only while it shows; the callback is told of the
            // burst in either case.
            if (particles_->isVisible())
                particles_->spawn(1);
            if (onBurst_)
                onBurst_();
        }
    }
}

void SeasonsRow::onScrollEnd()
{
    scrolling_ = false;
    // Without this the next scroll would measure its first step from where this one ended, instead
    // of starting with a fresh reference.
    lastOffset_.reset();
    particles_->setWind(0);
    if (onWind_)
        onWind_(0);
}

QSize SeasonsRow::sizeHint() const
{
    return row_->sizeHint();
}

int SeasonsRow::heightForWidth(int width) const
{
    return row_->heightForWidth(width);
}

// Decides by the width of the whole window, not of the row, and runs at construction and on each
// resize of the row.
void SeasonsRow::applySizeClass()
{
    const QWidget* w = window();
    const bool small = SizeExtensions::isSm(w ? w->width() : width());
    glow_->setVisible(small);
    particles_->setVisible(small);
}

void SeasonsRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applySizeClass();
    row_->setGeometry(rect());
    glow_->setGeometry(rect());
    particles_->setGeometry(rect());
    // Keeps the order glow, particles, row from bottom to top, since all three cover the same
    // rectangle.
    glow_->lower();
    particles_->stackUnder(row_);
}

// ---- SeasonRowBackground ---------------------------------------------------------------------

SeasonRowBackground::SeasonRowBackground(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QBrush SeasonRowBackground::glowBrush(double w, double h, const QColor& background, const QColor& season)
{
    // Stops 0.1, 0.5 and 2.0 of radius w / 2.4 become 0.05, 0.25 and 1.0 of twice that radius.
    QRadialGradient g(QPointF(w / 2, h / 1.4), 2 * w / 2.4);
    g.setColorAt(0.05, sr_d::withOpacity(background, 0.15));
    g.setColorAt(0.25, sr_d::withOpacity(season, 0.15));
    g.setColorAt(1.0, sr_d::withOpacity(background, 0.15));
    QBrush brush(g);
    QTransform squash;
    // Qt applies these steps to a point in reverse order: centre to the origin, rotate, scale,
    // move back. A circle stays a circle when rotated, so the turn only shifts the glow's centre
    // and the ellipse keeps level axes. At h = 280 the centre starts 60 below the middle, is
    // turned to about (17, 58) and scaled to about (32, 69).
    squash.translate(w / 2, h / 2);
    squash.scale(1.9, 1.2);
    squash.rotateRadians(6);
    squash.translate(-w / 2, -h / 2);
    brush.setTransform(squash);
    return brush;
}

void SeasonRowBackground::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    const SeasonModel& season = Seasons::currentSeason();
    const double w = width();
    const double h = height();
    QPainter p(this);
    p.fillRect(rect(), glowBrush(w, h, theme.backgroundColor, season.color));
    // Blends the lower third into the page colour. At h = 300 the fade starts at y = 200 and is
    // solid from about y = 270, so the glow has no visible bottom edge.
    QLinearGradient fade(QPointF(w / 2.05, h - h / 3), QPointF(w / 2, h));
    fade.setColorAt(0.01, sr_d::withOpacity(theme.backgroundColor, 0.01));
    fade.setColorAt(0.7, theme.backgroundColor);
    p.fillRect(QRectF(0, h - h / 3, w, h / 3), fade);
}
