#pragma once
// What a drag of the suggester's front card means: the four actions (complete up, plan right, ban
// left, skip down), how far each has gone towards firing, the direction the drag is locked to, the
// mark an upward drag carries, and what a release does. Plain values over the card's offset (dx, dy,
// logical pixels, y downward) and the window size; the card widget animates and sends.
//
// Each direction has a dead zone (35, 40, 40, 50 px) and fires after a further h / 9.5, w / 7.4,
// w / 7.4 or h / 8 px. The mark of an upward drag is 1 where completing fires and grows by one for
// every further h / 50 px, up to 10.
#include <QPointF>
#include <QSizeF>
#include <array>
#include <optional>

#include "utils/user_anime_state.h"

enum class SuggesterDirection { up, right, left, down };

class SuggesterCardDrag {
public:
    static constexpr double kLockThreshold = 0.1;
    static constexpr double kOutFactor = 1.2;

    struct Release {
        // The action fired, or none: the card springs back to (0, 0).
        std::optional<UserAnimeState> state;
        std::optional<qint64> rating;
        // Where the card flies (or springs) to.
        QPointF target;
    };

    explicit SuggesterCardDrag(QSizeF window = QSizeF(1280, 720)) : window_(window) {}

    // Actions in lock order: complete, plan, ban, skip.
    static const std::array<SuggesterDirection, 4>& order();
    static UserAnimeState stateOf(SuggesterDirection direction);

    void setWindow(QSizeF window) { window_ = window; }
    QSizeF window() const { return window_; }
    QPointF position() const { return position_; }
    void setPosition(QPointF position) { position_ = position; }
    std::optional<SuggesterDirection> lockedDirection() const { return locked_; }

    // 0 … 1: how far the drag has gone towards firing `direction`.
    double actionValue(SuggesterDirection direction) const;
    bool actionCompleted(SuggesterDirection direction) const { return actionValue(direction) >= 1.0; }
    // 0 … 10: the mark of an upward drag.
    double markValue() const;
    // The strength of `direction`'s overlay: its value, or 0 for the others while a direction is locked.
    double overlayStrength(SuggesterDirection direction) const;

    // A pointer move by `delta`: moves the card, then locks or unlocks. Returns the gauge value to
    // show (the mark while locked upward before the move, else 0).
    double update(QPointF delta);
    // The release: fire the locked action when it is complete, else spring back.
    Release release() const;
    // Where a card that left by `state` comes back from on undo; none for a state without an action.
    std::optional<QPointF> returnPoint(UserAnimeState state) const;
    // The card's rotation in radians for its offset.
    double rotation() const;

private:
    QPointF outPoint(SuggesterDirection direction) const;
    QSizeF window_;
    QPointF position_;
    std::optional<SuggesterDirection> locked_;
};
