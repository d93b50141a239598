#pragma once
// The title page's three-tab controller: player (0), description (1), comments (2). It exists on
// every window size; the small layout shows its pager, wider layouts only read the index.
#include <QObject>

class TitleTabController : public QObject {
    Q_OBJECT
public:
    static constexpr int kPlayerTab = 0;
    static constexpr int kDescriptionTab = 1;
    static constexpr int kCommentsTab = 2;
    static constexpr int kLength = 3;

    explicit TitleTabController(int initialIndex, QObject* parent = nullptr);
    int index() const { return index_; }
    // Moves to `index` (clamped); `durationMs` is the pager's slide time.
    void animateTo(int index, int durationMs = 300);
    int lastDurationMs() const { return lastDurationMs_; }

signals:
    void indexChanged(int index);

private:
    int index_;
    int lastDurationMs_ = 0;
};
