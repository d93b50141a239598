#pragma once
// The surface of the title lists' app bars (catalogue, seasons, user lists): the page's body blurred
// beneath, the theme's background fading downwards. Its children are placed by the page, which is
// told whenever the bar's size changes.
#include <QPointer>
#include <QWidget>
#include <functional>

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
