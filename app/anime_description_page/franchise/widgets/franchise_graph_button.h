#pragma once
// The title page's "Граф франшизы" row: after its first frame it starts loading the franchise of
// the FranchiseProviderRiverpod above it (without waiting), and shows itself only while that
// franchise has more than one title. A tap opens the franchise page over the title page (a 320 ms
// fade, the title page showing through), sharing the same franchise state; opening another title
// from the graph closes that page, pauses the page's player (picture-in-picture closed) and opens
// the title with the card's title state.
#include <QPointer>
#include <QWidget>

class FittedText;
class FranchiseProvider;
class TitleVideoPlayer;
class AppIcon;

class FranchiseGraphButton : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kFadeMs = 320;
    static constexpr double kSmallSize = 16;
    static constexpr double kSize = 18;
    static constexpr double kOpacity = 0.7;

    // `player` pauses when a title is opened from the graph (may be null).
    explicit FranchiseGraphButton(TitleVideoPlayer* player, QWidget* parent = nullptr);

    // Whether the row shows anything now.
    bool isShown() const { return shown_; }
    // Opens the franchise page (the tap).
    void open();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void startLoad();
    void refresh();

    QPointer<TitleVideoPlayer> player_;
    QPointer<FranchiseProvider> holder_;
    bool loadRequested_ = false;
    bool shown_ = false;
    QWidget* content_ = nullptr;
    AppIcon* icon_ = nullptr;
    FittedText* text_ = nullptr;
};
