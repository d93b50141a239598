#pragma once
// The surface of the title lists' app bars (catalogue, seasons, user lists): the page's body blurred
// beneath, the theme's background fading downwards. Its children are placed by the page, which is
// told whenever the bar's size changes.
#include <QPointer>
#include <QWidget>
#include <functional>

class AnimeListSearchField;

class ListAppBarSurface : public QWidget {
    Q_OBJECT
public:
    explicit ListAppBarSurface(std::function<void()> onResize, QWidget* parent = nullptr);
    // What is drawn blurred behind the bar.
    void setBackdrop(QWidget* backdrop) { backdrop_ = backdrop; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> onResize_;
    QPointer<QWidget> backdrop_;
};

// The row layout shared by the season and user-list app bars: back and filter buttons in the corner
// slots of the first row; on small windows the search field between them (title and switch hidden);
// otherwise the title between the buttons, and on the second row the switch at `switchLeft`
// followed by the search field.
struct ListAppBarRows {
    static constexpr int kSlot = 56;
    static constexpr int kSwitchGap = 24;
    static constexpr int kSearchRightInset = 16;

    QWidget* back = nullptr;
    QWidget* filter = nullptr;
    QWidget* title = nullptr;
    QWidget* stateSwitch = nullptr;
    AnimeListSearchField* search = nullptr;
    int switchLeft = 0;

    void place(int barWidth, bool small) const;
};
