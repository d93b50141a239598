#pragma once
// A page frame with a body, an optional bottom bar laid over the body's lower edge (the body
// extends behind it) and optional start and end drawers that slide in over everything behind a
// dimming scrim. A press on the scrim closes the open drawer.
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

class DrawerScaffold : public QWidget {
    Q_OBJECT
public:
    explicit DrawerScaffold(QWidget* parent = nullptr);

    // Each setter takes ownership and replaces (deletes) the previous widget.
    void setBody(QWidget* body);
    void setBottomBar(QWidget* bar);
    // A bar laid over the body's upper edge (the body extends behind it).
    void setTopBar(QWidget* bar);
    QWidget* topBar() const { return topBar_; }
    void setDrawer(QWidget* drawer);
    void setEndDrawer(QWidget* drawer);
    // Gives up the end drawer without deleting it (the caller takes ownership).
    QWidget* takeEndDrawer();
    QWidget* body() const { return body_; }
    QWidget* bottomBar() const { return bottomBar_; }
    QWidget* drawer() const { return drawer_; }
    QWidget* endDrawer() const { return endDrawer_; }

    void openDrawer();
    void closeDrawer();
    void openEndDrawer();
    void closeEndDrawer();
    bool isDrawerOpen() const { return open_ == Side::Start; }
    bool isEndDrawerOpen() const { return open_ == Side::End; }

    static constexpr int kDrawerMs = 250;

signals:
    void drawerChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Side { None, Start, End };
    void open(Side side);
    void close();
    // Puts `drawer` in `slot` (the old one goes), closing that side first when it is open.
    void replaceDrawer(Side side, QPointer<QWidget>& slot, QWidget* drawer);
    void layoutChildren();
    int drawerWidth(QWidget* drawer) const;
    void setProgress(qreal t);

    QPointer<QWidget> body_;
    QPointer<QWidget> bottomBar_;
    QPointer<QWidget> topBar_;
    QPointer<QWidget> drawer_;
    QPointer<QWidget> endDrawer_;
    QWidget* scrim_ = nullptr;
    Side open_ = Side::None;
    Side shown_ = Side::None; // side drawn (also while closing)
    qreal progress_ = 0;      // 0 closed … 1 open
    QPointer<QVariantAnimation> animation_;
};
