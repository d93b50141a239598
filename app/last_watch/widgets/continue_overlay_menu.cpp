/*
 * Covers the window with a dimmed overlay holding a card of focusable rows, and runs the chosen
 * row's action after the overlay has closed. show() does the whole setup: it wraps the actions,
 * adds the rows, fixes the widths, places the card and only then gives the first row the focus.
 * Rows handle their own keys and clicks, and what they ignore climbs to the overlay. An event
 * filter on the application also watches for closing keys and for focus leaving the menu. Each way
 * out goes through close(), which takes effect once. The progress bar is a separate widget that
 * knows nothing of the menu.
 */
#include "last_watch/widgets/continue_overlay_menu.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>

#include "components/icons/app_icons.h"
#include "last_watch/last_watched_provider.h"
#include "utils/my_theme.h"

namespace continue_overlay_menu_detail {
constexpr int kTile = 56;
constexpr int kIconSize = 34;
constexpr int kPadding = 10;
constexpr int kGap = 10;

QLabel* label(const QString& text, qreal size, int weight)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    ThemeTextStyle s = MyTheme::current().bodyTextStyle;
    s.size = size;
    s.weight = weight;
    l->setFont(s.font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, s.color);
    l->setPalette(pal);
    return l;
}

// "<number> Серия": the number bold.
QWidget* episodeTitle(qint64 number)
{
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(label(QString::number(number), 18, 700));
    row->addWidget(label(QStringLiteral("Серия"), 18, 400));
    // The stretch takes the spare width, so number and word stay together at the left.
    row->addStretch(1);
    return w;
}
} // namespace continue_overlay_menu_detail

namespace com_d = continue_overlay_menu_detail;

// ---- WatchedProgressBar ------------------------------------------------------------------------

WatchedProgressBar::WatchedProgressBar(double fraction, QWidget* parent)
    : QWidget(parent), fraction_(std::clamp(fraction, 0.0, 1.0))
{
    // The fraction is clamped on entry, so 1.4 draws a full bar and -0.2 an empty one, and
    // paintEvent() can use it unchecked.
    setFixedHeight(kHeight);
    setMinimumWidth(60);
}

void WatchedProgressBar::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Eight is only an upper limit: at the fixed height of 6, half the height is 3, so r is 3 and
    // the ends are rounded fully.
    const double r = 8.0 > height() / 2.0 ? height() / 2.0 : 8.0;
    p.setBrush(theme.subtleColor);
    p.drawRoundedRect(QRectF(rect()), r, r);
    QColor bar = theme.accentColor;
    bar.setAlphaF(0.85);
    p.setBrush(bar);
    p.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), r, r);
}

// ---- ContinueMenuRow ---------------------------------------------------------------------------

ContinueMenuRow::ContinueMenuRow(const QString& iconName, QWidget* title, QWidget* subtitle, bool enabled,
                                 std::function<void()> action, QWidget* parent)
    : QWidget(parent), iconName_(iconName), enabled_(enabled), action_(std::move(action))
{
    // A disabled row takes no focus, so moving through the menu by keyboard skips it.
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    // The left margin of 56 + 16 = 72 keeps the texts clear of the icon tile, which paintEvent()
    // draws directly and no layout knows about.
    row->setContentsMargins(com_d::kTile + 16, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    // Equal stretches above and below centre the texts vertically. Title and subtitle may each be
    // null; those given become children of the row through the layout.
    column->addStretch(1);
    if (title)
        column->addWidget(title);
    if (subtitle)
        column->addWidget(subtitle);
    column->addStretch(1);
    row->addLayout(column, 1);
    setMinimumHeight(com_d::kTile);
}

void ContinueMenuRow::activate()
{
    if (!enabled_)
        return;
    // Runs a local copy, because the action closes the menu and that schedules this row for
    // deletion; the copy stays valid whatever happens to the row meanwhile. An empty action does
    // nothing.
    if (auto run = action_)
        run();
}

void ContinueMenuRow::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The tile is 54 wide inside a 56 square, which leaves one pixel on each side for the outer
    // half of the 2-pixel focus frame.
    const QRectF tile(1, (height() - com_d::kTile) / 2.0 + 1, com_d::kTile - 2, com_d::kTile - 2);
    p.setPen(hasFocus() ? QPen(Qt::white, 2) : Qt::NoPen);
    p.setBrush(theme.buttonColor);
    p.drawRoundedRect(tile, theme.borderRadius, theme.borderRadius);
    QColor icon = theme.foregroundColor;
    if (!enabled_)
        icon.setAlphaF(0.5 * icon.alphaF());
    // The inset is (56 - 34) / 2 = 11. The tile is already 1 pixel in, so 10 is taken off each
    // side, and 54 - 20 gives the icon its 34.
    const double inset = (com_d::kTile - com_d::kIconSize) / 2.0;
    AppIcons::paint(p, tile.adjusted(inset - 1, inset - 1, -inset + 1, -inset + 1), AppIcons::material(iconName_), icon);
}

void ContinueMenuRow::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The callbacks come before the ordinary focus move. show() sets them on the outer rows only,
    // where an arrow leaves the menu instead of wrapping round.
    if (key == Qt::Key_Up && onArrowUp) {
        onArrowUp();
        return;
    }
    if (key == Qt::Key_Down && onArrowDown) {
        onArrowDown();
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // Move between the items of the menu.
        focusNextPrevChild(key == Qt::Key_Down);
        return;
    }
    if (!enabled_) {
        event->ignore();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select || key == Qt::Key_Space) {
        activate();
        return;
    }
    // An ignored key goes on to the parents and so reaches the overlay's own handler.
    event->ignore();
}

void ContinueMenuRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && enabled_) {
        activate();
        return;
    }
    // The base class ignores the press, so it climbs to the overlay. There the point lies inside
    // the card, and a click on a disabled row leaves the menu open.
    QWidget::mousePressEvent(event);
}

void ContinueMenuRow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The white frame depends on hasFocus(), so gaining or losing focus needs a repaint.
    update();
}

void ContinueMenuRow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

// ---- ContinueOverlayMenu -----------------------------------------------------------------------

QPoint ContinueOverlayMenu::placement(const QRect& anchor, const QSize& screen, const QSize& card)
{
    // std::clamp with lo > hi is undefined: a window smaller than the card pins it to the margin.
    const auto pin = [](int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); };
    // Take an anchor at (300, 200) of 150 × 100, a window of 1280 × 720 and a card of 270 × 250. x
    // is 300 - 110 = 190, under the limit of 998. below is 300 - 50 = 250 and lowest is 458, so
    // the card goes to (190, 250), covering the anchor's bottom 50 pixels.
    const int x = pin(anchor.left() + kShiftX, kMargin, screen.width() - kMargin - card.width());
    const int anchorBottom = anchor.top() + anchor.height();
    const int below = anchorBottom + kShiftY;
    const int lowest = screen.height() - kMargin - card.height();
    int y = 0;
    if (below > lowest) {
        // No room below, so the card goes above. With the anchor's top at 500, y is 500 + 50 - 250
        // = 300, and the card's lower edge covers the anchor's first 50 pixels. If that would pass
        // the top margin, the lowest fitting position is used, but not less than the margin.
        y = anchor.top() - kShiftY - card.height();
        if (y < kMargin)
            y = std::max(kMargin, lowest);
    } else {
        y = pin(below, kMargin, lowest);
    }
    return QPoint(x, y);
}

int ContinueOverlayMenu::cardWidth(int windowWidth)
{
    // A window of 360 gives 259.2 and is raised to 260, 370 gives 266.4 and is cut to 266, and 400
    // gives 288 and is lowered to 270.
    return int(std::clamp(windowWidth * kCardWidthFactor, kMinCardWidth, kMaxCardWidth));
}

ContinueOverlayMenu::ContinueOverlayMenu(QWidget* window, const QRect& anchor) : QWidget(window), anchor_(anchor)
{
    setObjectName(QStringLiteral("ContinueOverlayMenu"));
    setGeometry(window->rect());
    setFocusPolicy(Qt::StrongFocus);
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("ContinueMenuCard"));
    card_->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(com_d::kPadding, com_d::kPadding, com_d::kPadding, com_d::kPadding);
    column->setSpacing(com_d::kGap);
    window->installEventFilter(this);
    // A filter on the application sees events sent to other widgets too, which is how
    // eventFilter() learns of focus landing outside the menu. close() removes both filters.
    qApp->installEventFilter(this);
}

ContinueOverlayMenu* ContinueOverlayMenu::show(QWidget* window, const QRect& anchor,
                                               std::shared_ptr<LastWatchedAnime> entry, bool showNext, bool hasNext,
                                               bool canUndo, Actions actions)
{
    auto* menu = new ContinueOverlayMenu(window, anchor);
    QPointer<ContinueOverlayMenu> self(menu);
    // Closing comes first, so closed() is emitted before the action starts. The closure owns a
    // copy of the action and only a guarded pointer to the menu, so the action still runs if the
    // menu is already gone.
    const auto closeThen = [self](std::function<void()> action) {
        return [self, action] {
            if (self)
                self->close();
            if (action)
                action();
        };
    };
    // entry must not be null. Its last episode may be, and the title then shows 0.
    const AnimeEpisode* last = entry->lastWatchedEpisode.get();
    auto* progress = new WatchedProgressBar(LastWatchedProvider::watchedFraction(*entry));
    menu->addRow(new ContinueMenuRow(QStringLiteral("play-rounded"), com_d::episodeTitle(last ? last->number : 0), progress,
                                     true, closeThen(actions.onContinue)));
    if (showNext) {
        QWidget* title = nullptr;
        QWidget* subtitle = nullptr;
        // A known next episode gives its number and studio. With only a date, the title is the
        // last number plus one, so 8 after 7. With neither, the row shows just its icon. Whether
        // the row can be used depends on hasNext alone, not on these texts.
        if (entry->nextEpisode && entry->nextEpisode->episode) {
            title = com_d::episodeTitle(entry->nextEpisode->episode->number);
            subtitle = com_d::label(entry->nextEpisode->episode->studioName, 18, 400);
        } else if (entry->nextEpisode && entry->nextEpisode->nextEpisodeAt) {
            title = com_d::episodeTitle((last ? last->number : 0) + 1);
        }
        std::function<void()> next;
        if (hasNext)
            next = closeThen(actions.onNext);
        menu->addRow(new ContinueMenuRow(QStringLiteral("fast-forward"), title, subtitle, hasNext, next));
    }
    QLabel* removeLabel = com_d::label(QStringLiteral("Убрать из списка просмотренных"), 18, 400);
    removeLabel->setWordWrap(true);
    menu->addRow(new ContinueMenuRow(QStringLiteral("visibility-off"), removeLabel, nullptr,
                                     true, closeThen(actions.onRemove)));
    if (canUndo)
        menu->addRow(new ContinueMenuRow(QStringLiteral("undo"), com_d::label(QStringLiteral("Вернуть удалённое"), 18, 400),
                                         nullptr, true, closeThen(actions.onUndo)));
    // The continue and remove rows are added unconditionally, so rows_ is not empty here, and the
    // first and last rows are both enabled and able to take focus.
    menu->rows_.first()->onArrowUp = [self] {
        if (self)
            self->close();
    };
    menu->rows_.last()->onArrowDown = [self] {
        if (self)
            self->close();
    };
    // Widths are fixed before adjustSize(), because the height of the wrapped removal text depends
    // on them: a card of 270 leaves rows of 250. place() follows, as it needs the final card size.
    const int width = cardWidth(window->width());
    menu->card_->setFixedWidth(width);
    for (ContinueMenuRow* row : menu->rows_)
        row->setFixedWidth(width - 2 * com_d::kPadding);
    menu->card_->adjustSize();
    menu->place();
    // The static show() above hides the inherited one, so the base class has to be named.
    menu->QWidget::show();
    menu->raise();
    menu->rows_.first()->setFocus(Qt::PopupFocusReason);
    return menu;
}

void ContinueOverlayMenu::addRow(ContinueMenuRow* row)
{
    // The list and the layout grow together, so the first and last of rows_ are also the top and
    // bottom rows on screen.
    rows_.append(row);
    card_->layout()->addWidget(row);
}

void ContinueOverlayMenu::place()
{
    QWidget* window = parentWidget();
    // Runs on opening and on each resize of the window. anchor_ keeps its opening value, and only
    // the limits follow the new size.
    setGeometry(window->rect());
    card_->move(placement(anchor_, window->size(), card_->size()));
}

void ContinueOverlayMenu::close()
{
    if (closing_)
        return;
    // Set before anything else, because hide() can move the focus and bring events back into
    // eventFilter(), which must not close a second time.
    closing_ = true;
    qApp->removeEventFilter(this);
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    emit closed();
    // Deletion waits for the event loop, since the call may come from a key or mouse handler of
    // one of the menu's own rows.
    deleteLater();
}

void ContinueOverlayMenu::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The barrier's alpha is 255 × 0.55, cut to 140. The card's panel is painted here as well,
    // since card_ does not fill its own background.
    p.fillRect(rect(), QColor(0, 0, 0, int(255 * kBarrierOpacity)));
    p.setPen(Qt::NoPen);
    p.setBrush(theme.panelColor);
    p.drawRoundedRect(QRectF(card_->geometry()), theme.borderRadius, theme.borderRadius);
}

void ContinueOverlayMenu::mousePressEvent(QMouseEvent* event)
{
    // Presses on the card that no row accepted also arrive here, so the position decides between a
    // click outside and one on the card's padding.
    if (!card_->geometry().contains(event->position().toPoint()))
        close();
}

void ContinueOverlayMenu::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
    case Qt::Key_Back:
        close();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool ContinueOverlayMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (closing_)
        return false;
    // The window already has its new size when this event arrives. The event is not consumed, so
    // the window still handles it.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Back) {
            close();
            // Consuming the key keeps it from also acting on the widget it was meant for.
            return true;
        }
    }
    // The application filter also sees objects that are no widgets, so the type is checked before
    // the cast.
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        // Focus that moves outside the menu closes it.
        auto* w = static_cast<QWidget*>(watched);
        if (w != this && !isAncestorOf(w))
            QTimer::singleShot(0, this, [this] { close(); });
    }
    return false;
}
