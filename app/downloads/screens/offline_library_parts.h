#pragma once
// Small parts the two library screens share: the skeleton rows shown while data loads, the thin
// scan bar drawn along the top of a list while the library is scanned, and the body they make up.
#include <QStackedLayout>
#include <QWidget>
#include <optional>

class OfflineSkeletonList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    static constexpr int kRowGap = 8;
    explicit OfflineSkeletonList(int count, QWidget* parent = nullptr);
    void setCount(int count);
    int count() const { return count_; }
    void setInsets(int top, int side);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_;
    int top_ = 0;
    int side_ = 16;
};

// Visible only while a scan is active; a determinate value fills from the left, an indeterminate
// scan shows the whole track.
class OfflineScanBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 3;
    explicit OfflineScanBar(QWidget* parent = nullptr);
    void setProgress(bool active, std::optional<double> value);
    bool isActive() const { return active_; }
    std::optional<double> value() const { return value_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool active_ = false;
    std::optional<double> value_;
};

// The body of a library screen: a stack of the skeleton (index 0), the list (1) and the centred
// "no downloads" banner (2), with the scan bar over it. The body takes both widgets.
struct OfflinePageBody {
    QWidget* widget = nullptr;
    QStackedLayout* stack = nullptr;
    QWidget* banner = nullptr;
    OfflineScanBar* scanBar = nullptr;
};
OfflinePageBody makeOfflinePageBody(QWidget* skeleton, QWidget* list);
