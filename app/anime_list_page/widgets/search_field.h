#pragma once
// The search box of the catalogue, the teleported lists, the user lists and the season pages.
//
// SearchField: a text field ("Поиск...") with a clear button while it holds text and, from 768
// wide on, a search button enabled while it holds text. Typing pauses of 300 ms (on the injected
// clock) ask the suggestion function for the current text (an empty box too); the answers show in
// a dropdown 12 px under the field, an overlay child of the window that does not grab input; an
// answer for an older text is dropped; while loading, and for an empty answer, nothing shows.
// Choosing a suggestion puts it into the box, takes the focus away and searches (flag true);
// Enter searches (flag false) and does not reach the screen's other key handlers; the up and down
// arrows move the focus to the previous or next control.
//
// AnimeListSearchField binds it to a filter holder and the search history: texts shorter than 4
// offer the 5 latest searches, longer ones the backend's fast find (nothing on failure); a search
// stores the text in the history and applies the filter with it; clear empties the box and applies;
// a history entry in the dropdown can be removed.
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "utils/clock.h"

class AppTextField;
class FilterProvider;
class KitIconButton;
class QLineEdit;
class SearchHistory;

// One suggestion row: the text (at most two lines) and, with a remove action, a close button.
class SuggestionTile : public QWidget {
    Q_OBJECT
public:
    SuggestionTile(QString text, std::function<void()> onChoose, std::function<void()> onRemove = {},
                   QWidget* parent = nullptr);
    QString text() const { return text_; }
    KitIconButton* removeButton() const { return remove_; }
    void choose();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString text_;
    std::function<void()> onChoose_;
    KitIconButton* remove_ = nullptr;
};

class SearchField : public QWidget {
    Q_OBJECT
public:
    using Suggest = std::function<QCoro::Task<QStringList>(QString text)>;
    using Search = std::function<void(bool fromSuggestion)>;
    using TileBuilder = std::function<QWidget*(const QString& suggestion)>;

    static constexpr int kDebounceMs = 300;
    static constexpr int kMaxWidth = 440;
    static constexpr int kDropdownGap = 12;

    SearchField(Suggest suggest, std::function<void()> onClear, Search onSearch, QWidget* parent = nullptr);
    ~SearchField() override;

    // Rows of the dropdown (default: a plain SuggestionTile).
    void setTileBuilder(TileBuilder builder) { tileBuilder_ = std::move(builder); }

    AppTextField* textField() const { return field_; }
    QLineEdit* controller() const;
    QString text() const;
    KitIconButton* clearButton() const { return clear_; }
    KitIconButton* searchButton() const { return search_; }
    // The field's outlined box in this widget's coordinates.
    QRectF boxRect() const;

    // Asks for the current text's suggestions now (the remove action of a history row).
    void requestSuggestions();
    // Puts `suggestion` into the box, drops the focus and searches.
    void chooseSuggestion(const QString& suggestion);
    QWidget* dropdown() const { return dropdown_; }
    bool dropdownShown() const;
    QStringList shownSuggestions() const;

    QSize sizeHint() const override;

protected:
    void setActions(Suggest suggest, std::function<void()> onClear, Search onSearch);
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textEdited();
    void scheduleSuggestions();
    QCoro::Task<void> fetch(QString text);
    void showSuggestions(const QStringList& list);
    void hideDropdown();
    void placeDropdown();
    void refreshButtons();
    bool smallWindow() const;

    Suggest suggest_;
    std::function<void()> onClear_;
    Search onSearch_;
    TileBuilder tileBuilder_;
    AppTextField* field_ = nullptr;
    KitIconButton* clear_ = nullptr;
    KitIconButton* search_ = nullptr;
    QPointer<QWidget> dropdown_;
    QStringList shown_;
    ClockTimerHandle debounce_;
    quint64 generation_ = 0;
};

class AnimeListSearchField : public SearchField {
    Q_OBJECT
public:
    static constexpr int kFastFindMinLength = 4;
    static constexpr int kHistoryShown = 5;

    // `history` must outlive the field; none: the locator's.
    AnimeListSearchField(FilterProvider* holder, SearchHistory* history = nullptr, QWidget* parent = nullptr);

    // What the dropdown offers for `text`.
    QCoro::Task<QStringList> suggestionsFor(QString text);

private:
    QPointer<FilterProvider> holder_;
    SearchHistory* history_;
};
