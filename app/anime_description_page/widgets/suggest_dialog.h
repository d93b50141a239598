#pragma once
// "Посоветовать другу": the friends a title can be suggested to, a search field with a select-all
// box, one row per friend with a tick, and the send button. Its state lives in its own
// FriendSuggestProvider, made when the dialog is made (which starts loading the friends).
#include <QPointer>
#include <QWidget>

#include "anime_description_page/providers/friend_suggest_provider.h"

class AppButton;
class KitCircularProgress;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class FriendSuggestTile : public QWidget {
    Q_OBJECT
public:
    FriendSuggestTile(FriendForSuggestPtr entry, std::function<void()> toggle, bool small, QWidget* parent = nullptr);
    QCheckBox* checkBox() const { return check_; }
    FriendForSuggestPtr entry() const { return entry_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FriendForSuggestPtr entry_;
    std::function<void()> toggle_;
    QCheckBox* check_ = nullptr;
};

class SuggestDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 600;
    static constexpr int kScreenInset = 18; // from the window's left and right edges
    static constexpr qreal kRadius = 16;
    explicit SuggestDialog(qint64 animeId, QWidget* parent = nullptr);

    FriendSuggestProvider* holder() const { return holder_; }
    QLineEdit* searchField() const { return search_; }
    QCheckBox* selectAll() const { return selectAll_; }
    AppButton* sendButton() const { return send_; }
    QList<FriendSuggestTile*> tiles() const;
    QString emptyText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void close();
    FriendSuggestProvider* holder_ = nullptr;
    QLineEdit* search_ = nullptr;
    QCheckBox* selectAll_ = nullptr;
    AppButton* send_ = nullptr;
    QWidget* searchBar_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QLabel* empty_ = nullptr;
    KitCircularProgress* loading_ = nullptr;
    QString shownSignature_;
};

// Opens the dialog for a title on the root navigator.
void openSuggestDialog(qint64 animeId);
