/*
 * Draws a search box with an overlay list of suggestions and ties it to a filter holder and a
 * search history. Typing in the box or focusing it starts a debounce timer; when that fires,
 * fetch() awaits the suggestion function and showSuggestions() builds a fresh card of tiles under
 * the box. Choosing a tile, pressing Enter and pressing the search button end in the search
 * action. A generation counter decides whether an awaited answer still counts, and losing focus
 * closes the card. The card is a child of the window, so the field places and deletes it itself.
 */
#include "anime_list_page/widgets/search_field.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>

#include "anime_list_page/providers/filter_provider.h"
#include "anime_list_page/services/anime_list_service.h"
#include "anime_list_page/services/search_history.h"
#include "components/buttons/kit_icon_button.h"
#include "components/icons/app_icons.h"
#include "components/text_field.h"
#include "utils/async.h"
#include "utils/get_it.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace search_field_detail {

constexpr int kButtonBox = 36;
constexpr int kClearIcon = 20;
// Both the tile's size hint and the dropdown's height are computed from this, so they stay in
// step.
constexpr int kTileHeight = 52;
constexpr int kDropdownMaxRows = 8;

// The dropdown's card: the surface colour, the theme's corner radius, a shadow (elevation 8).
class DropdownCard : public QWidget {
public:
    explicit DropdownCard(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("searchSuggestions"));
        auto* column = new QVBoxLayout(this);
        // These 6 + 6 pixels are the 12 that placeDropdown() adds to the height of the rows.
        column->setContentsMargins(0, 6, 0, 6);
        column->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const MyTheme& theme = MyTheme::current();
        QPainterPath shadow;
        shadow.addRoundedRect(QRectF(rect()).adjusted(1, 3, -1, 0), theme.borderRadius, theme.borderRadius);
        p.fillPath(shadow, QColor(0, 0, 0, 60));
        QPainterPath card;
        // Painted over the shadow and 3 pixels shorter, so the shadow shows below it;
        // placeDropdown() adds those 3 pixels to the height.
        card.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -3), theme.borderRadius, theme.borderRadius);
        p.fillPath(card, theme.cardColor);
    }
};

} // namespace search_field_detail

namespace anime_list_search_detail {

// Lets a plain lambda return an empty answer as a task without being a coroutine itself, whose
// captures would live in the closure and not in the coroutine frame.
QCoro::Task<QStringList> nothing()
{
    co_return QStringList();
}

} // namespace anime_list_search_detail

// ---- SuggestionTile ------------------------------------------------------------------------------

SuggestionTile::SuggestionTile(QString text, std::function<void()> onChoose, std::function<void()> onRemove,
                               QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , onChoose_(std::move(onChoose))
{
    // A tile that took the focus on a click would take it from the box, and the box's FocusOut
    // closes the dropdown before the release could choose the row.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    if (onRemove) {
        remove_ = new KitIconButton(AppIcons::close(), 20, search_field_detail::kButtonBox, std::move(onRemove), this);
        remove_->setFocusPolicy(Qt::NoFocus);
        remove_->setObjectName(QStringLiteral("removeSuggestion"));
    }
}

QSize SuggestionTile::sizeHint() const
{
    return {300, search_field_detail::kTileHeight};
}

void SuggestionTile::choose()
{
    // Runs a copy, so the callable stays alive even if the action gets rid of this tile.
    if (auto run = onChoose_)
        run();
}

void SuggestionTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left release inside the tile chooses it, so dragging off the row before letting go
    // cancels the choice.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        choose();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SuggestionTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (remove_)
        remove_->setGeometry(width() - search_field_detail::kButtonBox - 8, (height() - search_field_detail::kButtonBox) / 2,
                             search_field_detail::kButtonBox, search_field_detail::kButtonBox);
}

void SuggestionTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const MyTheme& theme = MyTheme::current();
    // The text ends 4 pixels before the remove button, or 16 before the edge without one: in a
    // tile 400 wide the button starts at 356, so the text runs from 16 to 352.
    const qreal right = remove_ ? remove_->x() - 4 : width() - 16;
    const QRectF box(16, 4, std::max<qreal>(0, right - 16), height() - 8);
    // Shrinks from 16 to 12 to fit two lines, then cuts with an ellipsis.
    for (qreal size = 16; size >= 12; size -= 1) {
        const QFont font = theme.bodyTextStyle.withSize(size).font();
        const QFontMetricsF fm(font);
        const QRectF need = fm.boundingRect(box, Qt::TextWordWrap, text_);
        // The text must fit both the box and two lines of this font; the extra 1 absorbs rounding
        // in the measured height.
        if (need.height() <= box.height() && need.height() <= 2 * fm.lineSpacing() + 1) {
            p.setFont(font);
            p.setPen(theme.bodyTextStyle.color);
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text_);
            return;
        }
        // Reached only when even the smallest size needs too much room, so the text becomes a
        // single cut line.
        if (size == 12) {
            p.setFont(font);
            p.setPen(theme.bodyTextStyle.color);
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text_, Qt::ElideRight, box.width()));
        }
    }
}

// ---- SearchField ---------------------------------------------------------------------------------

SearchField::SearchField(Suggest suggest, std::function<void()> onClear, Search onSearch, QWidget* parent)
    : QWidget(parent)
    , suggest_(std::move(suggest))
    , onClear_(std::move(onClear))
    , onSearch_(std::move(onSearch))
{
    setObjectName(QStringLiteral("animeListSearch"));
    field_ = new AppTextField(nullptr, this);
    field_->controller()->setPlaceholderText(QStringLiteral("Поиск..."));
    // The inner line edit has the focus, not this widget, so its focus changes and arrow keys are
    // seen through eventFilter().
    field_->controller()->installEventFilter(this);
    QPointer<SearchField> self = this;
    clear_ = new KitIconButton(AppIcons::close(), search_field_detail::kClearIcon, search_field_detail::kButtonBox, [self] {
        if (!self)
            return;
        if (auto run = self->onClear_)
            run();
    }, this);
    clear_->setObjectName(QStringLiteral("searchClear"));
    search_ = new KitIconButton(AppIcons::search(), 22, search_field_detail::kButtonBox, {}, this);
    search_->setObjectName(QStringLiteral("searchButton"));
    // A press on the dropdown keeps the focus in the box: the row is chosen on release, and a
    // history row's remove button asks again while the box is still focused.
    field_->setTapInsideTest([self](const QPointF& global) {
        if (!self || !self->dropdownShown())
            return false;
        QWidget* card = self->dropdown_;
        return card->rect().contains(card->mapFromGlobal(global).toPoint());
    });
    // textEdited comes from the user's typing only, while textChanged also follows setText().
    // Filling the box from code therefore updates the buttons but asks for no suggestions.
    connect(field_->controller(), &QLineEdit::textEdited, this, &SearchField::textEdited);
    connect(field_->controller(), &QLineEdit::textChanged, this, &SearchField::refreshButtons);
    connect(field_->controller(), &QLineEdit::returnPressed, this, [self] {
        if (!self)
            return;
        self->hideDropdown();
        if (auto run = self->onSearch_)
            run(false);
    });
    refreshButtons();
}

SearchField::~SearchField()
{
    if (debounce_)
        debounce_->cancel();
    // The window owns the card, so it would outlive the field. If the window has already destroyed
    // it, the QPointer is null and the delete does nothing.
    delete dropdown_.data();
}

void SearchField::setActions(Suggest suggest, std::function<void()> onClear, Search onSearch)
{
    suggest_ = std::move(suggest);
    onClear_ = std::move(onClear);
    onSearch_ = std::move(onSearch);
}

QLineEdit* SearchField::controller() const
{
    return field_->controller();
}

QString SearchField::text() const
{
    return field_->text();
}

QRectF SearchField::boxRect() const
{
    return field_->boxRect().translated(field_->pos());
}

QSize SearchField::sizeHint() const
{
    return {kMaxWidth, field_->sizeHint().height()};
}

bool SearchField::smallWindow() const
{
    // The size class follows the window, not the field, which is at most a narrow part of it.
    const QWidget* w = window();
    return SizeExtensions::isSm(w ? w->width() : width());
}

void SearchField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The buttons come first: this call also sets the field's geometry, from which placeDropdown()
    // takes the box.
    refreshButtons();
    placeDropdown();
}

void SearchField::refreshButtons()
{
    const bool small = smallWindow();
    const bool hasText = !field_->text().isEmpty();
    // The search button takes 36 pixels plus a gap of 4. With 600 available on a large window the
    // row is 440, the field gets 400 and the button starts at 404.
    const int buttonSpace = small ? 0 : search_field_detail::kButtonBox + 4;
    // The row keeps to its width cap however wide the place it was given; it starts at the left.
    const int rowWidth = std::min(width(), int(kMaxWidth));
    field_->setGeometry(0, 0, std::max(0, rowWidth - buttonSpace), height());
    const QRectF box = field_->boxRect().translated(field_->pos());
    // Centres the buttons on the outlined box, which need not fill the whole height of the field.
    const int cy = int(box.center().y());
    clear_->setGeometry(int(box.right()) - search_field_detail::kButtonBox - 4, cy - search_field_detail::kButtonBox / 2,
                        search_field_detail::kButtonBox, search_field_detail::kButtonBox);
    clear_->setVisible(hasText);
    clear_->raise();
    // Keeps long text from running under the clear button, which lies inside the box.
    field_->controller()->setTextMargins(0, 0, hasText ? search_field_detail::kButtonBox : 0, 0);
    search_->setVisible(!small);
    search_->setGeometry(rowWidth - search_field_detail::kButtonBox, cy - search_field_detail::kButtonBox / 2,
                         search_field_detail::kButtonBox, search_field_detail::kButtonBox);
    QPointer<SearchField> self = this;
    // Without text the button gets an empty action. Enter has no such check and runs the search
    // action with an empty box too.
    search_->setOnPressed(hasText ? std::function<void()>([self] {
        if (!self)
            return;
        self->hideDropdown();
        if (auto run = self->onSearch_)
            run(false);
    })
                                  : std::function<void()>());
}

void SearchField::textEdited()
{
    scheduleSuggestions();
}

void SearchField::scheduleSuggestions()
{
    // Each edit restarts the wait: with keys at 0 and 200 ms, the one request goes out at 500 ms.
    if (debounce_)
        debounce_->cancel();
    QPointer<SearchField> self = this;
    debounce_ = Clock::instance().schedule(kDebounceMs, this, [self] {
        if (self)
            self->requestSuggestions();
    });
}

void SearchField::requestSuggestions()
{
    // Reads the text when the timer fires, not when it was set, and passes it by value so the
    // coroutine owns its copy.
    spawn(fetch(field_->text()));
}

QCoro::Task<void> SearchField::fetch(QString text)
{
    QPointer<SearchField> self = this;
    // Numbers this request. If one numbered 5 is still waiting when 6 starts, the answer to 5 no
    // longer matches and is dropped, whichever arrives first.
    const quint64 generation = ++generation_;
    // A local copy keeps the callable alive during the wait even if setActions() replaces the
    // member or the field is destroyed.
    Suggest suggest = suggest_;
    if (!suggest)
        co_return;
    const QStringList list = co_await suggest(text);
    // The field may be gone after the wait, so self is tested before its counter is read.
    if (!self || generation != self->generation_)
        co_return; // an answer for an older text
    // The FocusOut that closes the dropdown has already passed if the focus left during the wait,
    // so a card opened now would stay open.
    if (!self->field_->controller()->hasFocus()) {
        self->hideDropdown();
        co_return;
    }
    self->showSuggestions(list);
}

void SearchField::showSuggestions(const QStringList& list)
{
    // Runs before the empty check, so an empty answer also removes the previous card.
    hideDropdown();
    if (list.isEmpty() || !window())
        return;
    // As a child of the window, the card is not clipped by the field or its parent widgets.
    auto* card = new search_field_detail::DropdownCard(window());
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    for (const QString& text : list) {
        // A builder that is missing or returns null leads to the plain tile.
        QWidget* tile = tileBuilder_ ? tileBuilder_(text) : nullptr;
        if (!tile) {
            QPointer<SearchField> self = this;
            tile = new SuggestionTile(text, [self, text] {
                if (self)
                    self->chooseSuggestion(text);
            });
        }
        // The layout gives the tile to the card as its parent, so deleting the card deletes the
        // rows.
        column->addWidget(tile);
    }
    // Set after hideDropdown(), which clears the list, and before placeDropdown(), which counts
    // its rows.
    shown_ = list;
    dropdown_ = card;
    placeDropdown();
    card->show();
    card->raise();
}

void SearchField::placeDropdown()
{
    if (!dropdown_ || !window())
        return;
    const QRectF box = boxRect();
    const QPoint topLeft = mapTo(window(), QPoint(int(box.left()), int(box.bottom()) + kDropdownGap));
    const int rows = std::min<int>(int(shown_.size()), search_field_detail::kDropdownMaxRows);
    // Five rows give 5 * 52 + 15 = 275 pixels; from eight rows on the height stays at 431.
    const int h = rows * search_field_detail::kTileHeight + 12 + 3;
    dropdown_->setGeometry(topLeft.x(), topLeft.y(), int(box.width()), h);
}

void SearchField::hideDropdown()
{
    // Deletion is deferred because this often runs inside a click on one of the card's own tiles.
    // The pointer is cleared at once, so dropdownShown() is false right away.
    if (dropdown_)
        dropdown_->deleteLater();
    dropdown_ = nullptr;
    shown_.clear();
}

bool SearchField::dropdownShown() const
{
    return dropdown_ && dropdown_->isVisible();
}

QStringList SearchField::shownSuggestions() const
{
    return dropdownShown() ? shown_ : QStringList();
}

void SearchField::chooseSuggestion(const QString& suggestion)
{
    // setText() emits textChanged but not textEdited, so this starts no new debounce. One already
    // pending is not cancelled; its answer meets the focus check in fetch().
    field_->controller()->setText(suggestion);
    hideDropdown();
    ++generation_; // a late answer must not reopen the dropdown
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    if (auto run = onSearch_)
        run(true);
}

bool SearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_->controller()) {
        if (event->type() == QEvent::FocusIn) {
            // Focusing alone asks for suggestions, so an empty box can offer some before anything
            // is typed.
            scheduleSuggestions();
        } else if (event->type() == QEvent::FocusOut) {
            hideDropdown();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
                hideDropdown();
                QWidget* next = key->key() == Qt::Key_Down ? field_->controller()->nextInFocusChain()
                                                           : field_->controller()->previousInFocusChain();
                // Walks the focus chain past controls that are hidden, disabled or not reachable
                // by Tab. The chain is a ring, so the walk ends at the box itself when nothing
                // else qualifies, and the focus then stays put.
                while (next && next != field_->controller() && !(next->focusPolicy() & Qt::TabFocus && next->isVisible()
                                                                 && next->isEnabled()))
                    next = key->key() == Qt::Key_Down ? next->nextInFocusChain() : next->previousInFocusChain();
                if (next && next != field_->controller())
                    next->setFocus(key->key() == Qt::Key_Down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                // Consumed even when the focus did not move, so the line edit never handles these
                // two keys.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- AnimeListSearchField ------------------------------------------------------------------------

AnimeListSearchField::AnimeListSearchField(FilterProvider* holder, SearchHistory* history, QWidget* parent)
    : SearchField({}, {}, {}, parent)
    , holder_(holder)
    , history_(history)
{
    // If the locator has none ready, history_ stays null, and the code below checks for that.
    if (!history_) {
        auto shared = getIt().getIfReady<SearchHistory>();
        history_ = shared.get(); // the locator keeps it for the whole run
    }
    // Filled before the connection below, so the initial text is not written back to the holder.
    if (holder_)
        controller()->setText(holder_->searchText);
    QPointer<AnimeListSearchField> self = this;
    // The box is the holder's search text: Apply in the panel sends what the box holds.
    connect(controller(), &QLineEdit::textChanged, this, [self](const QString& text) {
        if (self && self->holder_)
            self->holder_->searchText = text;
    });
    // Set here because the base constructor runs before holder_ and history_ exist; it was given
    // empty actions.
    setActions(
        [self](QString text) -> QCoro::Task<QStringList> {
            if (!self)
                return anime_list_search_detail::nothing();
            return self->suggestionsFor(std::move(text));
        },
        [self] {
            if (!self)
                return;
            self->controller()->clear();
            if (self->holder_) {
                self->holder_->searchText.clear();
                self->holder_->applyFilter();
            }
        },
        [self](bool) {
            // The flag is ignored: a chosen suggestion and a typed search are stored and applied
            // alike.
            if (!self)
                return;
            if (self->history_)
                self->history_->addSearch(self->text());
            if (self->holder_) {
                self->holder_->searchText = self->text();
                self->holder_->applyFilter();
            }
        });
    setTileBuilder([self](const QString& suggestion) -> QWidget* {
        if (!self)
            return nullptr;
        const auto choose = [self, suggestion] {
            if (self)
                self->chooseSuggestion(suggestion);
        };
        std::function<void()> remove;
        // Tested against the history and not the source of the row, so a fast-find result that was
        // searched before also gets a remove button.
        if (self->history_ && self->history_->searchHistory().contains(suggestion))
            remove = [self, suggestion] {
                if (!self)
                    return;
                self->history_->removeSearch(suggestion);
                // Fetches again so the dropdown is rebuilt without the entry. The old card is
                // deleted later, so the button running this action survives the call.
                self->requestSuggestions();
            };
        return new SuggestionTile(suggestion, choose, remove);
    });
}

QCoro::Task<QStringList> AnimeListSearchField::suggestionsFor(QString text)
{
    // Short texts get the first entries of the history without being matched against it: "abc"
    // offers the same rows as an empty box.
    if (text.size() < kFastFindMinLength) {
        const QStringList history = history_ ? history_->searchHistory() : QStringList();
        co_return history.mid(0, kHistoryShown);
    }
    // A service of its own: the field may be gone when the answer comes, the service with it.
    auto service = std::make_shared<AnimeListService>();
    // Uses only locals after the wait; a failed request becomes an empty list, which shows no
    // dropdown.
    const std::optional<QStringList> found = co_await service->animeFastFind(text);
    co_return found.value_or(QStringList());
}
