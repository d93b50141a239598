#pragma once
// The like/dislike row under a comment or reply and its skeleton. The row shows the counts and
// the signed-in user's mark (highlighted in the foreground colour, else the muted colour); the
// buttons are pressable only for a signed-in user. A tap never changes the counts or the mark
// itself: it asks the thread holder (rate or removeMark by the mark table) and the row is rebuilt
// from the reloaded item.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "components/icons/app_icons.h"

class CommentsProvider;
class KitIconButton;
class QLabel;

class LikeDislikeButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 20;
    static constexpr int kBoxSize = 36;
    // `action` none: not pressable. `marked`: the user's own mark (the foreground colour, else the
    // secondary text colour of the theme shown, a theme switch included).
    LikeDislikeButton(qint64 count, const AppIconData& icon, bool marked, std::function<void()> action,
                      QWidget* parent = nullptr);
    KitIconButton* button() const { return button_; }
    QString countText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QColor colour() const;
    bool marked_;
    KitIconButton* button_;
    QLabel* count_;
};

class LikeDislikeButtons : public QWidget {
    Q_OBJECT
public:
    LikeDislikeButtons(CommentsProvider* provider, qint64 id, qint64 disLikes, qint64 likes,
                       std::optional<bool> userLike, QWidget* openReplies = nullptr,
                       std::optional<qint64> parentId = std::nullopt, QWidget* parent = nullptr);
    LikeDislikeButton* likeButton() const { return like_; }
    LikeDislikeButton* dislikeButton() const { return dislike_; }

    static AppIconData thumbUp();
    static AppIconData thumbDown();

private:
    void tapped(bool like);

    QPointer<CommentsProvider> provider_;
    qint64 id_;
    std::optional<bool> userLike_;
    std::optional<qint64> parentId_;
    LikeDislikeButton* like_;
    LikeDislikeButton* dislike_;
};

// Two inert thumb buttons, each followed by a text skeleton of "123".
class LikeDislikeButtonsPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit LikeDislikeButtonsPlaceholder(QWidget* parent = nullptr);
};
