#pragma once
// The user search's field: one line bound to the search holder's query, hint "Поиск...", at most
// 440 wide and 40 high. Enter searches whatever the text (an empty one too). While the text is not
// empty a clear button (close icon) at the end empties it and returns to "no search". On windows
// that are not small a search button follows the field, enabled only while the text is not empty;
// on small windows a search icon stands at the start of the field instead. From a later turn of the
// event loop on, the buttons follow the text as the user types.
#include <QPointer>
#include <QWidget>

class FriendsProvider;
class KitIconButton;
class QLineEdit;

class UserSearchField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 440;
    static constexpr int kHeight = 40;

    explicit UserSearchField(FriendsProvider* holder, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    KitIconButton* clearButton() const { return clear_; }
    KitIconButton* searchButton() const { return search_; }
    bool searchEnabled() const;
    bool showsLeadingIcon() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    bool smallWindow() const;
    QPointer<FriendsProvider> holder_;
    QLineEdit* edit_ = nullptr;
    KitIconButton* clear_ = nullptr;
    KitIconButton* search_ = nullptr;
    bool listening_ = false;
};
