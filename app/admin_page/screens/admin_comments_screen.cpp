/*
 * Shows the admin's list of comments from a provider, each as a card with slide actions, and opens
 * a sheet to reply to or edit one. The screen owns the provider and builds the rows; a built row
 * can be handed another comment through setComment(), so callbacks read the card's current comment
 * when they run instead of keeping an id. Data comes down from the provider through the entry and
 * card into apply(), which rewrites every part of the card; taps go back up as provider calls or
 * route pushes. Which long texts are open is kept outside the rows, in a set of comment ids shared
 * by the screen and its cards. Heights travel the other way: a moving fold emits heightChanged,
 * and the card then refits its slide item to the text.
 */
#include "admin_page/screens/admin_comments_screen.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStaticText>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "admin_page/widgets/admin_avatar.h"
#include "admin_page/widgets/admin_list_body.h"
#include "admin_page/widgets/admin_texts.h"
#include "components/animation/kit_animation.h"
#include "components/buttons/app_button.h"
#include "components/custom_slidable.h"
#include "components/default_reload_indicator.h"
#include "components/fitted_text.h"
#include "components/kit_circular_progress.h"
#include "components/kit_linear_progress.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/window_resize_watcher.h"
#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_route.h"
#include "utils/async.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace admin_comments_screen_detail {

const QColor kDeleteRed(0xBC, 0x00, 0x00, 153); // #BC0000 at 60 %
const QColor kDividerRed(0xD3, 0x2F, 0x2F);
const QColor kTrashBrown(0x8D, 0x6E, 0x63);
const QColor kReplyBlue(0x19, 0x76, 0xD2);
const QColor kSpoilerGrey(0x54, 0x6E, 0x7A);
const QColor kFastReplyGreen(0x2E, 0x7D, 0x32);
const QColor kSuccessGreen(0x43, 0xA0, 0x47);
constexpr int kCardGap = 10;
constexpr int kLongPressMs = 500;

// A sign (an emoji) drawn once per sign, size and pixel ratio and kept: colour emoji glyphs are
// bitmaps that the font engine decodes again each time a text holding them is shaped.
QHash<QString, QImage>& signCache()
{
    // Pictures live until the application object is torn down: the post routine empties the cache
    // then, ahead of static destruction. The flag is set before registering, so the routine's own
    // call of signCache() only fetches the cache and does not register again.
    static QHash<QString, QImage> cache;
    static bool registered = false;
    if (!registered) {
        registered = true;
        qAddPostRoutine([] { signCache().clear(); });
    }
    return cache;
}

const QImage& signPicture(const QString& sign, int pixelSize, qreal dpr)
{
    const QString key = sign + QLatin1Char('|') + QString::number(pixelSize) + QLatin1Char('|') + QString::number(dpr);
    auto& cache = signCache();
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QFont font = MyTheme::current().bodyTextStyle.withSize(pixelSize).font();
    const QSizeF size = QFontMetricsF(font).size(Qt::TextSingleLine, sign);
    // The bitmap is sized in device pixels: a sign of 50 × 56 at ratio 1.5 gets 75 × 84. Rounding
    // up avoids cutting its edge, and the minimum of 1 keeps the image valid for the painter when
    // the sign measures as empty.
    QImage image(qMax(1, int(std::ceil(size.width() * dpr))), qMax(1, int(std::ceil(size.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so that the painter works in logical units and `size` can be used below
    // without scaling.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, sign);
    p.end();
    return *cache.insert(key, image);
}

// Draws `sign` centred in `rect`.
void paintSign(QPainter& p, const QRectF& rect, const QString& sign, int pixelSize, qreal dpr)
{
    const QImage& image = signPicture(sign, pixelSize, dpr);
    // The logical size, not the pixel size: with the latter the sign would sit off centre on
    // screens with a ratio above 1.
    const QSizeF size = image.deviceIndependentSize();
    p.drawImage(QPointF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2), image);
}

// The "💩" lying over the avatar of a comment in the trash.
class TrashSign : public QWidget {
public:
    static constexpr int kPixelSize = 42;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintSign(p, QRectF(rect()), QStringLiteral("💩"), kPixelSize, devicePixelRatioF());
    }
};

// The counts under the avatar (likes and a like icon, a dislike icon and dislikes) and the
// comment's age below them. Texts are laid out when they change, not when painted.
class SideStats : public QWidget {
public:
    static constexpr int kIconSize = 16;
    static constexpr int kCountSize = 13;
    static constexpr int kAgeSize = 12;
    static constexpr int kGap = 4;

    SideStats()
    {
        setFixedWidth(AdminAvatar::kSize + 8);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        for (QStaticText* t : {&likes_, &dislikes_, &age_})
            t->setPerformanceHint(QStaticText::AggressiveCaching);
        // Centring and wrapping both need a width to work in; without one the age would stay on a
        // single line.
        age_.setTextWidth(AdminAvatar::kSize + 8);
        QTextOption centred(Qt::AlignHCenter);
        centred.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        age_.setTextOption(centred);
    }
    // Unchanged values return early, which keeps the prepared layouts and spares a relayout each
    // time the card is applied again.
    void setValues(int likes, int dislikes, const QString& age)
    {
        const QString l = QString::number(likes), d = QString::number(dislikes);
        if (l == likes_.text() && d == dislikes_.text() && age == age_.text())
            return;
        likes_.setText(l);
        dislikes_.setText(d);
        age_.setText(age);
        QFont ageFont = MyTheme::current().bodyTextStyle.withSize(kAgeSize).font();
        // Prepared with the same font that paintEvent() uses, because size() below must measure
        // the age as it will be drawn, wrapped lines included.
        age_.prepare(QTransform(), ageFont);
        // The widget grows with the age text: if that takes two lines of 15 px, the height is 16 +
        // 4 + 30 = 50.
        setFixedHeight(kIconSize + kGap + int(std::ceil(age_.size().height())));
        update();
    }
    QString texts() const { return likes_.text() + QLatin1Char(' ') + dislikes_.text() + QLatin1Char(' ') + age_.text(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MyTheme& theme = MyTheme::current();
        const QColor ink = theme.bodyTextStyle.color;
        QPainter p(this);
        p.setPen(ink);
        const QFont countFont = theme.bodyTextStyle.withSize(kCountSize).font();
        p.setFont(countFont);
        const double lw = likes_.size().width(), dw = dislikes_.size().width();
        // Width of the whole counts row, needed first so that it can be centred. With likes 14
        // wide and dislikes 7 wide it is 14 + 2 + 16 + 4 + 16 + 2 + 7 = 61; x then walks through
        // the same terms from left to right, so a changed gap must be changed in both places.
        const double row = lw + 2 + kIconSize + kGap + kIconSize + 2 + dw;
        double x = (width() - row) / 2;
        const double textTop = (kIconSize - likes_.size().height()) / 2;
        p.drawStaticText(QPointF(x, textTop), likes_);
        x += lw + 2;
        const qreal dpr = devicePixelRatioF();
        p.drawPixmap(QPointF(x, 0), AppIcons::pixmap(AppIcons::material(QStringLiteral("thumb-up")), kIconSize, ink, dpr));
        x += kIconSize + kGap;
        p.drawPixmap(QPointF(x, 0), AppIcons::pixmap(AppIcons::material(QStringLiteral("thumb-down")), kIconSize, ink, dpr));
        x += kIconSize + 2;
        p.drawStaticText(QPointF(x, textTop), dislikes_);
        p.setFont(theme.bodyTextStyle.withSize(kAgeSize).font());
        p.drawStaticText(QPointF(0, kIconSize + kGap), age_);
    }

private:
    QStaticText likes_;
    QStaticText dislikes_;
    QStaticText age_;
};

// The small "spoiler" label of a marked comment, turned 45° anticlockwise.
class SpoilerMark : public QWidget {
public:
    static constexpr int kTextSize = 11;
    static constexpr double kAngle = -45; // degrees; negative turns anticlockwise on screen

    SpoilerMark(QWidget* parent) : QWidget(parent)
    {
        // The mark lies over the text box, so it lets the mouse through and a click on it still
        // reaches the box.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QSizeF text = QFontMetricsF(font()).size(Qt::TextSingleLine, QStringLiteral("spoiler"));
        // The turned text fits a square whose side is its diagonal reach.
        const int side = int(std::ceil((text.width() + text.height()) / std::sqrt(2.0))) + 2;
        setFixedSize(side, side);
    }
    QFont font() const
    {
        QFont f = MyTheme::current().bodyTextStyle.withSize(kTextSize).font();
        f.setBold(true);
        return f;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font());
        p.setPen(MyTheme::current().bodyTextStyle.color);
        // Rotation turns about the origin, so the origin is first moved to the widget's centre and
        // the text is then drawn centred on it.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(kAngle);
        const QSizeF text = QFontMetricsF(font()).size(Qt::TextSingleLine, QStringLiteral("spoiler"));
        p.drawText(QRectF(-text.width() / 2, -text.height() / 2, text.width(), text.height()), Qt::AlignCenter,
                   QStringLiteral("spoiler"));
    }
};

void openProfile(qint64 userId)
{
    spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/profile/") + QString::number(userId)));
}

// A coloured action tile with a sign or caption; a held press (0.5 s) runs the long-press action
// instead of the tap.
class TextSlideAction : public ClosableSlideAction {
public:
    // With a sign the tile draws the sign and ignores the caption; an empty sign makes it draw the
    // caption. Without a long-press action a long hold is still an ordinary tap.
    TextSlideAction(QString sign, QString caption, QColor color, std::function<void()> onTap,
                    std::function<void()> onLongPress = {})
        : ClosableSlideAction(std::move(onTap)), sign_(std::move(sign)), caption_(std::move(caption)), color_(color),
          onLongPress_(std::move(onLongPress))
    {
        hold_.setSingleShot(true);
        hold_.setInterval(kLongPressMs);
        connect(&hold_, &QTimer::timeout, this, [this] {
            held_ = true;
            // Runs a copy of the callback, so the callable stays alive to its end even if the
            // action opens something that destroys or changes this tile.
            if (auto run = onLongPress_)
                run();
        });
    }
    void setCaption(const QString& caption)
    {
        caption_ = caption;
        update();
    }
    QString caption() const { return caption_; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Cleared on each press, so a hold whose release never arrived cannot swallow the next
        // tap.
        held_ = false;
        if (onLongPress_ && event->button() == Qt::LeftButton)
            hold_.start();
        ClosableSlideAction::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Stopped first, so that the timer cannot fire after the finger is up. Released at 300 ms,
        // the press goes on to the base class as a tap; released at 700 ms, the timer fired at
        // 500, held_ is set and the base class never sees the release.
        hold_.stop();
        if (held_) {
            held_ = false;
            event->accept();
            // The base class's release handling is skipped on this path, so the row is closed
            // here.
            if (CustomSlidable* s = CustomSlidable::maybeOf(this))
                s->close();
            return;
        }
        ClosableSlideAction::mouseReleaseEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 10, 10);
        p.fillPath(card, color_);
        // Black on light tiles and white on dark ones, so the caption stays readable whatever
        // colour the tile is given.
        const QColor fg = IconSlideAction::isLight(color_) ? Qt::black : Qt::white;
        p.setPen(fg);
        QFont f = MyTheme::current().bodyTextStyle.withSize(sign_.isEmpty() ? 13 : 26).font();
        f.setBold(true);
        p.setFont(f);
        if (!sign_.isEmpty())
            paintSign(p, QRectF(rect()), sign_, 26, devicePixelRatioF());
        else
            p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, caption_);
    }

private:
    QString sign_;
    QString caption_;
    QColor color_;
    std::function<void()> onLongPress_;
    QTimer hold_;
    bool held_ = false;
};

// The red bar "Точка невозврата" (white on #D32F2F, rounded).
class DividerBar : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(bar, kDividerRed);
        QFont f = MyTheme::current().bodyTextStyle.withSize(15).font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Точка невозврата"));
    }
};

} // namespace admin_comments_screen_detail

using namespace admin_comments_screen_detail;

// ---- AdminCommentText -----------------------------------------------------------------------------

AdminCommentText::AdminCommentText(const QString& text, bool small, bool expanded, std::function<void(bool)> onExpanded,
                                   QWidget* parent)
    : QWidget(parent), text_(text), small_(small), expanded_(expanded), onExpanded_(std::move(onExpanded))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes the surrounding layouts ask heightForWidth(); the text's height depends on where its
    // lines break.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    toggle_ = AdminTexts::label(QString(), 16, 700, this);
    toggle_->setAlignment(Qt::AlignCenter);
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->installEventFilter(this);
    // The size follows the window the text is shown in (the card is made before it has one).
    new WindowResizeWatcher(this, [this] { followWindow(); });
    // The fold's position: 0 is folded, 1 is fully open, and values between drive the height, the
    // toggle's place and the fading lines. It starts at its end value, so a row built for an
    // already opened comment does not animate.
    fold_ = new KitAnimationController(kFoldMs, this, expanded ? 1.0 : 0.0);
    // Each step changes the height, so the layout, the toggle and the picture all follow, and
    // heightChanged lets the card resize its slide item, which takes no height from its content.
    connect(fold_, &KitAnimationController::valueChanged, this, [this] {
        updateGeometry();
        refreshToggle();
        update();
        emit heightChanged();
    });
    refreshToggle();
}

// Defined here, where QTextLayout is a complete type, as destroying layout_ requires.
AdminCommentText::~AdminCommentText() = default;

// Sets the state without animation, for a row that gets a new comment. When nothing differs it
// returns at once, and that matters during a fold: a click has already changed expanded_ and
// reported it, so a card refreshed meanwhile passes the same value and the running animation is
// not cut short.
void AdminCommentText::setText(const QString& text, bool expanded)
{
    if (text == text_ && expanded == expanded_)
        return;
    if (text != text_) {
        text_ = text;
        // Dropped by hand because layoutAt() compares width and font but not the text.
        layout_.reset();
        layoutWidth_ = -1;
    }
    expanded_ = expanded;
    fold_->setValue(expanded ? 1.0 : 0.0);
    refreshToggle();
    updateGeometry();
    update();
}

void AdminCommentText::followWindow()
{
    // Without a parent this widget is its own window, and its width would say nothing about the
    // screen's size.
    if (isWindow())
        return;
    const bool small = SizeExtensions::isSm(window()->width());
    // Work is done only when the window crosses the small-screen limit, not on every pixel of a
    // resize.
    if (small == small_)
        return;
    small_ = small;
    layout_.reset();
    layoutWidth_ = -1;
    updateGeometry();
    refreshToggle();
    update();
    emit heightChanged();
}

QFont AdminCommentText::font() const
{
    return MyTheme::current().bodyTextStyle.withSize(fontPixelSize()).font();
}

// Lays the text out for a width and keeps that single result; measuring and painting at the same
// width share it. The font is part of the check, so a changed theme font rebuilds it. The returned
// reference dies with the next rebuild, so don't hold it across a call with another width or a
// setText().
const QTextLayout& AdminCommentText::layoutAt(int width) const
{
    const QFont f = font();
    if (layout_ && width == layoutWidth_ && f == layoutFont_)
        return *layout_;
    // Line breaks of the text end lines in the layout.
    QString shown = text_;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout_ = std::make_unique<QTextLayout>(shown, f);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);
    // Lines are placed at a fixed step and not by their own heights, so that the total is exactly
    // lines × spacing. shownTextHeight() and paintEvent() count on this, even where a fallback
    // font would make a line taller.
    const double spacing = QFontMetricsF(f).lineSpacing();
    layout_->beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout_->createLine();
        // An invalid line means that the text is used up.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += spacing;
    }
    layout_->endLayout();
    layoutWidth_ = width;
    layoutFont_ = f;
    return *layout_;
}

int AdminCommentText::lineCount(int width) const
{
    if (text_.isEmpty())
        return 0;
    // No usable width yet, so a non-empty text counts as one line and no layout is made.
    if (width <= 0)
        return 1;
    return layoutAt(width).lineCount();
}

double AdminCommentText::shownTextHeight(int width) const
{
    const int lines = lineCount(width);
    const double spacing = QFontMetricsF(font()).lineSpacing();
    const double open = lines * spacing;
    if (lines <= kFoldLines)
        return open;
    const double folded = kFoldLines * spacing;
    return folded + fold_->value() * (open - folded);
}

int AdminCommentText::heightForWidth(int width) const
{
    const bool foldable = lineCount(width) > kFoldLines;
    // Adds the toggle's height and its 4 px gap only when the text can fold; refreshToggle()
    // places the label with the same 4 px, so the two must stay equal.
    return int(std::ceil(shownTextHeight(width))) + (foldable ? toggle_->sizeHint().height() + 4 : 0);
}

QSize AdminCommentText::sizeHint() const
{
    // Before the first layout there is no width to measure with, so 600 stands in.
    const int w = width() > 0 ? width() : 600;
    return QSize(w, heightForWidth(w));
}

void AdminCommentText::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshToggle();
}

// Brings the toggle's visibility, caption, colour and place in line with the current state. It is
// called from each point where one of these can change: show, resize, fold step, new text and new
// font size.
void AdminCommentText::refreshToggle()
{
    // Measured once the text has its place: a widget not shown yet has no real width.
    const bool foldable = isVisible() && width() > 0 && isFoldable();
    toggle_->setVisible(foldable);
    toggle_->setText(expanded_ ? QStringLiteral("Скрыть") : QStringLiteral("Развернуть"));
    QPalette pal = toggle_->palette();
    QColor ink = MyTheme::current().bodyTextStyle.color;
    ink.setAlphaF(kToggleOpacity);
    pal.setColor(QPalette::WindowText, ink);
    toggle_->setPalette(pal);
    if (foldable) {
        // Right under the text shown now (it follows the fold while it moves).
        const int h = toggle_->sizeHint().height();
        toggle_->setGeometry(0, int(std::ceil(shownTextHeight())) + 4, width(), h);
    }
}

void AdminCommentText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshToggle();
}

bool AdminCommentText::eventFilter(QObject* watched, QEvent* event)
{
    // Handles the toggle's click. Consuming the release keeps it from going on to the card's text
    // box, where a release opens the comment's page.
    if (watched == toggle_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            expanded_ = !expanded_;
            // Reported before the animation starts, so the shared set already holds the new state
            // if the card is refreshed while the fold moves.
            if (onExpanded_)
                onExpanded_(expanded_);
            refreshToggle();
            KitMotion::animateWhileVisible(fold_, this, expanded_ ? 1.0 : 0.0, kFoldMs);
            return true;
        }
    }
    // The press is consumed too, so it does not travel on to the widgets beneath the label.
    if (watched == toggle_ && event->type() == QEvent::MouseButtonPress)
        return true;
    return QWidget::eventFilter(watched, event);
}

void AdminCommentText::paintEvent(QPaintEvent*)
{
    if (text_.isEmpty() || width() <= 0)
        return;
    const QTextLayout& layout = layoutAt(width());
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double shown = shownTextHeight();
    // While the fold moves, its edge can fall in the middle of a line; the clip cuts that line
    // instead of letting it run into the toggle.
    p.setClipRect(QRectF(0, 0, width(), shown));
    const bool foldable = layout.lineCount() > kFoldLines;
    // The last two lines of a folded text fade out; they come to full strength as it opens.
    const double open = fold_->value();
    const double spacing = QFontMetricsF(layoutFont_).lineSpacing();
    // Draws no lines below the fold. With 210 px shown at 20 px spacing, 10.5 rounds up to 11
    // lines, the last one half clipped; the line count caps the result against rounding.
    const int lines = std::min(layout.lineCount(), int(std::ceil(shown / spacing)));
    p.setPen(MyTheme::current().bodyTextStyle.color);
    for (int i = 0; i < lines; ++i) {
        double opacity = 1;
        if (foldable && i >= kFoldLines - 2 && i < kFoldLines) {
            const double folded = i == kFoldLines - 1 ? 0.25 : 0.6;
            // Goes in a straight line from the folded strength to 1. Half open, the last line has
            // 0.25 + 0.5 × 0.75 = 0.625 and the one above it 0.6 + 0.5 × 0.4 = 0.8.
            opacity = folded + open * (1 - folded);
        }
        p.setOpacity(opacity);
        layout.lineAt(i).draw(&p, QPointF(0, 0));
    }
}

// ---- AdminCommentCard -----------------------------------------------------------------------------

QString AdminCommentCard::commentRoute(const FlatComment& comment)
{
    // A reply leads to its parent's page: reply 57 to comment 40 of anime 7 gives
    // "/anime/7/comment/40". A parentId of 0 marks a top-level comment, which leads to itself.
    const qint64 target = comment.parentId == 0 ? comment.id : comment.parentId;
    return QStringLiteral("/anime/") + QString::number(comment.animeId) + QStringLiteral("/comment/") + QString::number(target);
}

AdminCommentCard::AdminCommentCard(AdminCommentsProvider* holder, const FlatComment& comment,
                                   std::shared_ptr<QSet<qint64>> expanded, QWidget* parent)
    : QWidget(parent), holder_(holder), comment_(comment), expanded_(std::move(expanded))
{
    setObjectName(QStringLiteral("AdminCommentCard"));
    constexpr int kTextPadding = AdminCommentCard::kTextPadding;
    const bool small = SizeExtensions::isSm(window() ? window()->width() : 1280);

    side_ = new QWidget;
    auto* sideLayout = new QVBoxLayout(side_);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(4);
    auto* avatarBox = new QWidget;
    avatarBox->setFixedSize(AdminAvatar::kSize, AdminAvatar::kSize);
    avatarBox->setCursor(Qt::PointingHandCursor);
    // The avatar and the trash sign let the mouse through, so clicks on either arrive at this box
    // and its filter. apply() finds the box by its object name, so the name is not just a label.
    avatarBox->installEventFilter(this);
    avatarBox->setObjectName(QStringLiteral("avatarBox"));
    trashSign_ = new TrashSign(avatarBox);
    trashSign_->setGeometry(0, 0, AdminAvatar::kSize, AdminAvatar::kSize);
    trashSign_->setAttribute(Qt::WA_TransparentForMouseEvents);
    sideLayout->addWidget(avatarBox, 0, Qt::AlignHCenter);
    stats_ = new SideStats;
    sideLayout->addWidget(stats_);
    sideLayout->addStretch(1);
    side_->setFixedWidth(AdminAvatar::kSize + 8);

    main_ = new QWidget;
    auto* mainLayout = new QVBoxLayout(main_);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(4);
    // The author's name and the comment's id on one line, shrinking to fit (plain text).
    header_ = new FittedText(QString(), MyTheme::current().bodyTextStyle.withSize(16).withWeight(700));
    header_->setObjectName(QStringLiteral("commentHeader"));
    header_->setMaxLines(1);
    header_->setCursor(Qt::PointingHandCursor);
    header_->installEventFilter(this);
    mainLayout->addWidget(header_);
    busy_ = new KitLinearProgress;
    busy_->setFixedHeight(3);
    mainLayout->addWidget(busy_);

    textBox_ = new QWidget;
    textBox_->setObjectName(QStringLiteral("commentTextBox"));
    textBox_->setCursor(Qt::PointingHandCursor);
    textBox_->setMinimumHeight(kTextMinHeight);
    // Without this the background colour that apply() puts into the palette would not be painted.
    textBox_->setAutoFillBackground(true);
    textBox_->installEventFilter(this);
    auto* boxLayout = new QVBoxLayout(textBox_);
    boxLayout->setContentsMargins(kTextPadding, kTextPadding, kTextPadding, kTextPadding);
    QPointer<AdminCommentCard> self(this);
    // The open state is written to the shared set under the id of the comment shown at that
    // moment, so it survives the row being handed to another comment and back. Comments absent
    // from the set start folded.
    text_ = new AdminCommentText(comment_.text, small, expanded_ && expanded_->contains(comment_.id), [self](bool open) {
        if (!self || !self->expanded_)
            return;
        if (open)
            self->expanded_->insert(self->comment_.id);
        else
            self->expanded_->remove(self->comment_.id);
    });
    connect(text_, &AdminCommentText::heightChanged, this, &AdminCommentCard::fitText);
    boxLayout->addWidget(text_);
    boxLayout->addStretch(1);
    spoilerLabel_ = new SpoilerMark(textBox_);

    // Turns a provider method taking a comment id into a tap handler. The id is read at the tap,
    // so a reused card acts on the comment it shows now; if the card or provider is gone, the tap
    // does nothing.
    auto act = [self](auto method) {
        return [self, method] {
            if (self && self->holder_)
                spawn((self->holder_->*method)(self->comment_.id));
        };
    };
    delete_ = new IconSlideAction(AppIcons::material(QStringLiteral("delete")), QString(), kDeleteRed,
                                  act(&AdminCommentsProvider::deleteComment));
    trash_ = new TextSlideAction(QStringLiteral("💩"), QString(), kTrashBrown, act(&AdminCommentsProvider::toggleTrash));
    reply_ = new IconSlideAction(AppIcons::material(QStringLiteral("comment")), QStringLiteral("REPLY"), kReplyBlue, [self] {
        if (self)
            self->openEditor(int(AdminReplyWidget::Mode::reply));
    });
    // A tap toggles the spoiler flag; holding the tile opens the editor on the comment instead.
    spoiler_ = new TextSlideAction(QString(), QStringLiteral("SPOILER"), kSpoilerGrey, act(&AdminCommentsProvider::toggleSpoiler),
                                   [self] {
                                       if (self)
                                           self->openEditor(int(AdminReplyWidget::Mode::edit));
                                   });
    fastReply_ = new IconSlideAction(AppIcons::sparkle(), QStringLiteral("FAST REPLY"), kFastReplyGreen, [self] {
        if (self)
            self->openEditor(int(AdminReplyWidget::Mode::fastReply));
    });
    delete_->setObjectName(QStringLiteral("deleteAction"));
    trash_->setObjectName(QStringLiteral("trashAction"));
    reply_->setObjectName(QStringLiteral("replyAction"));
    spoiler_->setObjectName(QStringLiteral("spoilerAction"));
    fastReply_->setObjectName(QStringLiteral("fastReplyAction"));
    slidable_ = new CustomSlidable({delete_, trash_}, textBox_, {reply_, spoiler_, fastReply_},
                                   SlidableExtents{kPrimaryExtent, 0.25, kSecondaryExtent});
    mainLayout->addWidget(slidable_, 1);

    auto* row = new QHBoxLayout(this);
    // Half the gap lies above and half below each card, so neighbours are 5 + 5 = 10 px apart; the
    // other 8 px are padding inside the panel that paintEvent() draws with the same half gap.
    row->setContentsMargins(10, kCardGap / 2 + 8, 10, kCardGap / 2 + 8);
    row->setSpacing(12);
    // Must come last: it fills the widgets made above and puts the side and main blocks into the
    // row layout, which gives them their parent.
    apply();
}

void AdminCommentCard::fitText()
{
    // The slide item takes no size from its content: the text box gets the height its text needs
    // at the width it has (measured for the rows on screen only, when they are laid out).
    if (!slidable_ || !text_)
        return;
    // Measured from the slide item's width less both paddings, which is the room the text will
    // have. The minimum of 1 covers the time before the first layout.
    const int width = std::max(1, slidable_->width() - 2 * kTextPadding);
    const int height = std::max(int(kTextMinHeight), text_->heightForWidth(width) + 2 * kTextPadding);
    // Touching the size only on a real change keeps a resize from setting off another one without
    // end. The minimum height is compared as well, because the height may match by chance before
    // it has been fixed.
    if (slidable_->height() != height || slidable_->minimumHeight() != height) {
        slidable_->setFixedHeight(height);
        updateGeometry();
    }
}

void AdminCommentCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitText();
}

// Gives the card another comment or a newer state of the same one. The comparisons come before
// comment_ is overwritten. A mere state change, such as busy or likes, keeps the avatar and leaves
// opened slide actions alone; a different id closes them at once, so the old comment's open
// actions are not offered for the new one.
void AdminCommentCard::setComment(const FlatComment& comment)
{
    const bool newPicture = comment.imageUrl != comment_.imageUrl || comment.id != comment_.id;
    if (comment.id != comment_.id)
        slidable_->closeNow();
    comment_ = comment;
    if (newPicture) {
        // The null pointer is the sign for apply() to build a new avatar.
        delete avatar_;
        avatar_ = nullptr;
    }
    apply();
}

bool AdminCommentCard::sideOnRight() const
{
    return comment_.isReply;
}

QString AdminCommentCard::spoilerCaption() const
{
    return static_cast<TextSlideAction*>(spoiler_)->caption();
}

bool AdminCommentCard::showsTrashSign() const
{
    // isHidden() tells the sign's own flag. isVisible() would also be false whenever the card or a
    // parent is not on screen.
    return !trashSign_->isHidden();
}

bool AdminCommentCard::showsSpoilerLabel() const
{
    return !spoilerLabel_->isHidden();
}

void AdminCommentCard::apply()
{
    if (!avatar_) {
        QWidget* box = side_->findChild<QWidget*>(QStringLiteral("avatarBox"));
        avatar_ = new AdminAvatar(comment_.imageUrl, box);
        avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child added to a widget that is already shown stays hidden until shown itself. It also
        // lands on top of its siblings, so the trash sign is raised above it again.
        avatar_->show();
        trashSign_->raise();
    }
    trashSign_->setVisible(comment_.isTrash);
    static_cast<SideStats*>(stats_)->setValues(comment_.likes, comment_.disLikes, PassedTimeToString::passedTimeToStringRu(comment_.date));
    header_->setText(comment_.userName + QStringLiteral(" [") + QString::number(comment_.id) + QLatin1Char(']'));
    busy_->setVisible(comment_.isBusy);
    // Keep the bar's room so that the card does not jump while an action runs.
    QSizePolicy keep = busy_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    busy_->setSizePolicy(keep);
    text_->setText(comment_.text, expanded_ && expanded_->contains(comment_.id));
    spoilerLabel_->setVisible(comment_.containsSpoilers);
    static_cast<TextSlideAction*>(spoiler_)->setCaption(comment_.containsSpoilers ? QStringLiteral("UNSPOILER")
                                                                                  : QStringLiteral("SPOILER"));
    const MyTheme& theme = MyTheme::current();
    QPalette pal = textBox_->palette();
    pal.setColor(QPalette::Window, KitColors::over(theme.accentColor, 0.08, theme.cardColor));
    textBox_->setPalette(pal);
    // The side block goes left of a top-level comment and right of a reply.
    auto* row = static_cast<QHBoxLayout*>(layout());
    // True when both blocks are in the row and the right one is first, which is the usual case on
    // a refresh. On the first call the row is empty, and after a switch between reply and
    // top-level the order is wrong; both go on to the placing below.
    const bool placed = row->count() == 2 && (row->itemAt(0)->widget() == (sideOnRight() ? main_ : side_));
    if (placed) {
        fitText();
        update();
        return;
    }
    // Removing a block that is not in the layout does nothing, so the first call needs no special
    // case.
    row->removeWidget(side_);
    row->removeWidget(main_);
    if (sideOnRight()) {
        // Only the main block stretches; the side block keeps its fixed width on either side.
        row->addWidget(main_, 1);
        row->addWidget(side_);
    } else {
        row->addWidget(side_);
        row->addWidget(main_, 1);
    }
    placeSpoilerMark();
    fitText();
    update();
}

void AdminCommentCard::placeSpoilerMark()
{
    if (!spoilerLabel_)
        return;
    // In the lower right corner of the text box.
    spoilerLabel_->move(textBox_->width() - spoilerLabel_->width() - 4, textBox_->height() - spoilerLabel_->height() - 2);
}

void AdminCommentCard::openEditor(int mode)
{
    if (holder_)
        AdminReplyWidget::open(holder_, comment_, AdminReplyWidget::Mode(mode));
}

bool AdminCommentCard::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::MouseButtonRelease && w) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Counts as a click only if the button is let go inside the widget, so dragging away
        // cancels it.
        if (mouse->button() == Qt::LeftButton && w->rect().contains(mouse->position().toPoint())) {
            if (w == header_ || w->objectName() == QLatin1String("avatarBox"))
                openProfile(comment_.userId);
            else if (w == textBox_)
                spawn(GlobalNavigator::instance().pushNamed(commentRoute(comment_)));
        }
    }
    // The mark is placed by hand and not by a layout, so it has to follow the box whenever its
    // size changes.
    if (w == textBox_ && event->type() == QEvent::Resize) {
        placeSpoilerMark();
    }
    // Nothing is consumed here; the watched widgets still get their events.
    return QWidget::eventFilter(watched, event);
}

void AdminCommentCard::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    const QColor fill = KitColors::over(theme.accentColor, 0.04, theme.cardColor);
    QPainter p(this);
    // The panel is opaque: its body is filled as plain rectangles (the fast path of every frame)
    // and only the four rounded corners are drawn smoothed.
    const QRect panel = rect().adjusted(2, kCardGap / 2, -2, -kCardGap / 2);
    const int r = kPanelRadius;
    // A panel this small has no room for the rectangles between its corners, so nothing is drawn.
    if (panel.width() <= 2 * r || panel.height() <= 2 * r)
        return;
    // A full-height middle and two side strips that leave out the corners. For a 400 × 200 panel
    // and a radius of 12 the middle is 376 × 200 and each strip 12 × 176.
    p.fillRect(panel.adjusted(r, 0, -r, 0), fill);
    p.fillRect(QRect(panel.left(), panel.top() + r, r, panel.height() - 2 * r), fill);
    // QRect::right() is the last pixel inside, hence the + 1: for pixels 0 to 399 and a radius of
    // 12 the strip starts at 388 and covers 388 to 399.
    p.fillRect(QRect(panel.right() - r + 1, panel.top() + r, r, panel.height() - 2 * r), fill);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // Quarter discs centred r inside each corner (start angles: top left 90°, top right 0°,
    // bottom left 180°, bottom right 270°).
    const double left = panel.left(), top = panel.top(), right = panel.right() + 1.0, bottom = panel.bottom() + 1.0;
    const std::pair<QPointF, double> quarters[] = {{QPointF(left + r, top + r), 90.0},
                                                    {QPointF(right - r, top + r), 0.0},
                                                    {QPointF(left + r, bottom - r), 180.0},
                                                    {QPointF(right - r, bottom - r), 270.0}};
    QPainterPath corners;
    for (const auto& [centre, start] : quarters) {
        corners.moveTo(centre);
        // Draws a line from the centre to the arc's start, then 90° anticlockwise; closing the
        // path returns to the centre.
        corners.arcTo(QRectF(centre.x() - r, centre.y() - r, 2.0 * r, 2.0 * r), start, 90);
        corners.closeSubpath();
    }
    p.drawPath(corners);
}

// ---- AdminCommentEntry ----------------------------------------------------------------------------

AdminCommentEntry::AdminCommentEntry(AdminCommentsProvider* holder, const FlatComment& comment,
                                     std::shared_ptr<QSet<qint64>> expanded, QWidget* parent)
    : QWidget(parent), holder_(holder)
{
    setObjectName(QStringLiteral("AdminCommentEntry"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    card_ = new AdminCommentCard(holder, comment, std::move(expanded));
    column->addWidget(card_);
    auto* bar = new DividerBar;
    bar->setFixedHeight(kDividerHeight);
    divider_ = bar;
    column->addWidget(divider_);
    // The card already has this comment; the call is there to set the divider's visibility.
    setComment(comment);
}

void AdminCommentEntry::setComment(const FlatComment& comment)
{
    card_->setComment(comment);
    // The bar shows below the one comment whose id the provider gives as the last admin comment.
    // The id is read on each update, so the bar moves when rows are given their comments again.
    divider_->setVisible(holder_ && comment.id == holder_->lastAdminCommentId());
}

bool AdminCommentEntry::showsDivider() const
{
    return !divider_->isHidden();
}

// ---- AdminReplyWidget -----------------------------------------------------------------------------

int& AdminReplyWidget::resultMs()
{
    // How long the result page stays, in milliseconds. Returned by reference so that a caller can
    // change it; send() reads it when the answer arrives.
    static int ms = 2000;
    return ms;
}

AdminReplyWidget::AdminReplyWidget(AdminCommentsProvider* holder, const FlatComment& comment, Mode mode, QWidget* parent)
    : QWidget(parent), holder_(holder), comment_(comment), mode_(mode)
{
    setObjectName(QStringLiteral("AdminReplyWidget"));
    const MyTheme& theme = MyTheme::current();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    // Pages are used by index: 0 editor, 1 progress ring, 2 success, 3 failure. stage() returns
    // this index and send() sets it, so the order in which pages are added must not change.
    stack_ = new QStackedWidget;
    root->addWidget(stack_);

    auto* editor = new QWidget;
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const bool edit = mode_ == Mode::edit;
    title_ = AdminTexts::label((edit ? QStringLiteral("Редактировать ") : QStringLiteral("Ответить ")) + comment_.userName, 20, 700);
    column->addWidget(title_);
    field_ = new QPlainTextEdit;
    field_->setObjectName(QStringLiteral("adminReplyField"));
    QFont font = theme.bodyTextStyle.withSize(18).font();
    field_->setFont(font);
    field_->setPlaceholderText(edit ? QStringLiteral("Редактировать комментарий") : QStringLiteral("Ответить на комментарий"));
    // Room for five lines plus 16 px for the frame and margins: a spacing of 22 gives 126.
    field_->setFixedHeight(int(QFontMetricsF(font).lineSpacing() * 5 + 16));
    // Tab moves on to the checkbox and button instead of entering a tab character.
    field_->setTabChangesFocus(true);
    column->addWidget(field_);
    auto* row = new QHBoxLayout;
    spoiler_ = new QCheckBox(QStringLiteral("Спойлер"));
    row->addWidget(spoiler_);
    row->addStretch(1);
    sendLabel_ = new QLabel(edit ? QStringLiteral("Редактировать") : QStringLiteral("Отправить"));
    sendLabel_->setContentsMargins(12, 6, 12, 6);
    send_ = new AppButton(sendLabel_);
    row->addWidget(send_);
    column->addLayout(row);
    stack_->addWidget(editor);

    auto* ringPage = new QWidget;
    auto* ringLayout = new QVBoxLayout(ringPage);
    ringLayout->addWidget(new KitCircularProgress(36), 0, Qt::AlignCenter);
    stack_->addWidget(ringPage);
    auto mark = [](AppIconData icon, QColor color) {
        auto* page = new QWidget;
        auto* l = new QVBoxLayout(page);
        auto* label = new QLabel;
        label->setPixmap(AppIcons::pixmap(icon, 50, color, page->devicePixelRatioF()));
        l->addWidget(label, 0, Qt::AlignCenter);
        return page;
    };
    stack_->addWidget(mark(AppIcons::material(QStringLiteral("check")), kSuccessGreen));
    stack_->addWidget(mark(AppIcons::close(), QColor(0xE5, 0x39, 0x35)));

    // Filled once, when the sheet opens.
    if (edit) {
        field_->setPlainText(comment_.text);
        spoiler_->setChecked(comment_.containsSpoilers);
    } else if (mode_ == Mode::fastReply) {
        field_->setPlainText(AdminCommentsProvider::fastReplyText());
    }
    // Connected after the field is filled, so the filling does not run this handler; the refresh()
    // at the end of the constructor sets the button for the first time.
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        // At most 1000 characters.
        const QString text = field_->toPlainText();
        if (text.size() > kMaxLength) {
            QTextCursor cursor = field_->textCursor();
            // Setting the text emits textChanged again, but by then it is exactly at the limit, so
            // the inner run skips this branch. The length counts UTF-16 units, so an emoji such as
            // "💩" takes two. The cursor is put back at the end, since replacing the text moves it.
            field_->setPlainText(text.left(kMaxLength));
            cursor.setPosition(kMaxLength);
            field_->setTextCursor(cursor);
        }
        refresh();
    });
    if (mode_ != Mode::fastReply)
        QTimer::singleShot(0, field_, [f = QPointer<QPlainTextEdit>(field_)] {
            if (f)
                f->setFocus();
        });
    refresh();
}

int AdminReplyWidget::stage() const
{
    return stack_->currentIndex();
}

void AdminReplyWidget::refresh()
{
    const bool can = !field_->toPlainText().isEmpty();
    // Empty text leaves the button without an action; text of spaces alone still counts as text.
    send_->setOnPressed(can ? std::function<void()>([this] { send(); }) : std::function<void()>());
}

void AdminReplyWidget::send()
{
    // Sending starts only from the editor page, so a second press while a request runs or a result
    // shows sends nothing twice.
    if (!holder_ || stack_->currentIndex() != 0)
        return;
    const QString text = field_->toPlainText();
    const bool spoiler = spoiler_->isChecked();
    stack_->setCurrentIndex(1);
    QPointer<AdminReplyWidget> self(this);
    QPointer<AdminCommentsProvider> holder = holder_;
    const FlatComment c = comment_;
    const Mode mode = mode_;
    // Everything is passed as a parameter and nothing is captured: parameters are copied into the
    // coroutine's frame, whereas captures would die with this temporary lambda at the first
    // suspension.
    spawn([](QPointer<AdminReplyWidget> self, QPointer<AdminCommentsProvider> holder, FlatComment c, Mode mode, QString text,
             bool spoiler) -> QCoro::Task<void> {
        bool done = false;
        if (mode == Mode::edit)
            done = co_await holder->editComment(c.id, text, spoiler);
        else
            done = co_await holder->reply(c.animeId, text, c.id, c.parentId, spoiler);
        // The sheet may have been closed while the request ran. The request still finishes, but
        // there is no page left to show its result on.
        if (!self)
            co_return;
        self->stack_->setCurrentIndex(done ? 2 : 3);
        QTimer::singleShot(resultMs(), self, [self, done] {
            if (!self)
                return;
            if (!done) {
                // After a failure the editor comes back with the field untouched, so the text can
                // be sent again.
                self->stack_->setCurrentIndex(0);
                return;
            }
            NavRoute* route = NavRoute::of(self);
            // Pops only while the sheet is the current route; if something was opened above it,
            // pop() would close that instead.
            if (route && route->isCurrent())
                if (AppNavigator* nav = route->navigator())
                    nav->pop();
        });
    }(self, holder, c, mode, text, spoiler));
}

void AdminReplyWidget::open(AdminCommentsProvider* holder, const FlatComment& comment, Mode mode)
{
    // The builder may run after this call has returned, so it holds a guarded pointer to the
    // provider and its own copy of the comment.
    QPointer<AdminCommentsProvider> guarded = holder;
    auto builder = [guarded, comment, mode](QWidget* parent) -> QWidget* {
        return new AdminReplyWidget(guarded, comment, mode, parent);
    };
    spawn(GlobalNavigator::instance().openModalBottomSheet(MyTheme::current().cardColor, std::move(builder)));
}

// ---- AdminCommentsScreen --------------------------------------------------------------------------

AdminCommentsScreen::AdminCommentsScreen(std::unique_ptr<AdminCommentsProvider> holder, QWidget* parent)
    : QWidget(parent)
    , holder_(holder ? std::move(holder) : std::make_unique<AdminCommentsProvider>())
    , expanded_(std::make_shared<QSet<qint64>>())
{
    setObjectName(QStringLiteral("AdminCommentsScreen"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    column->setMaximumWidth(AdminTexts::kColumnMaxWidth);
    outer->addWidget(column);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(8, 0, 8, 0);
    v->setSpacing(0);
    v->addWidget(AdminTexts::pageTitle(QStringLiteral("Activities")));
    list_ = new LazyListView(holder_->scrollController());
    list_->setEstimatedItemExtent(200);
    list_->setPadding(QMarginsF(4, 4, 4, 80));
    // A plain pointer is enough for the callbacks below, because the destructor removes the list
    // before the provider goes.
    AdminCommentsProvider* h = holder_.get();
    auto expanded = expanded_;
    // The first callback builds a row for an index, the second gives an existing row the comment
    // now at that index. Both look the comment up by index when called and keep no copy of the
    // list.
    AdminListBody::setCards<AdminCommentEntry>(
        list_, [h, expanded](int index) { return new AdminCommentEntry(h, h->comments().at(index), expanded); },
        [h](AdminCommentEntry* entry, int index) { entry->setComment(h->comments().at(index)); });
    parts_ = AdminListBody::addBody(v, list_, h, &AdminCommentsProvider::loadComments);
    connect(h, &ChangeNotifier::changed, this, &AdminCommentsScreen::refresh);
    // Shows the state the provider is in already, as `changed` reports only what happens from now
    // on.
    refresh();
}

AdminCommentsScreen::~AdminCommentsScreen()
{
    // The list and its cards go before the holder they watch.
    delete parts_.body;
    parts_.body = nullptr;
}

bool AdminCommentsScreen::showsFirstLoad() const
{
    return parts_.showsFirstLoad();
}

bool AdminCommentsScreen::showsPageLoad() const
{
    return parts_.showsPageLoad();
}

// Searches only the rows built at the moment; a comment in the list but without a built row gives
// null.
AdminCommentEntry* AdminCommentsScreen::entryFor(qint64 commentId) const
{
    for (int index : list_->builtIndexes())
        if (auto* entry = qobject_cast<AdminCommentEntry*>(list_->builtItem(index)); entry && entry->card()->comment().id == commentId)
            return entry;
    return nullptr;
}

void AdminCommentsScreen::refresh()
{
    AdminListBody::showState(parts_.body, parts_.pageLoad, list_, holder_->isLoading(), int(holder_->comments().size()));
}
