#pragma once
// Three layout components most screens use.
//
// ResponsiveScaffold: the page frame of the catalogue, season, user-list, update-log, help and
// similar screens. The body extends behind the app bar and the bottom bar. In windows wider than
// 1400 the end drawer (usually a filter panel) docks as a 356-wide panel right of the page that
// opens and closes over 400 ms and is remembered across runs (filter_drawer_open_key); in smaller
// windows the same drawer slides in over the page.
//
// AppAppBar: the blurred translucent top bar, 56 high (plus its bottom component), with a leading
// control (the shared back control by default), a title and actions.
//
// AppEndDrawer: the frame of every end drawer, 356 wide.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class DrawerScaffold;
class QVariantAnimation;
class QLabel;

class ResponsiveScaffold : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDockWidth = 356;
    static constexpr int kDockMs = 400;

    // Takes ownership of every part; `endDrawer` and `bottomBar` may be null.
    ResponsiveScaffold(QWidget* appBar, QWidget* body, QWidget* endDrawer = nullptr, QWidget* bottomBar = nullptr,
                       QWidget* parent = nullptr);

    // The nearest scaffold above `widget`; null (with a programming-error message) when there is none.
    static ResponsiveScaffold* of(const QWidget* widget);
    static ResponsiveScaffold* maybeOf(const QWidget* widget);

    // Whether the docked panel is open (read from the preference the first time it is needed).
    bool showDrawer();
    // Large window: flips the docked panel and stores the choice. Otherwise opens the end drawer:
    // the phone shell's when inside it, else this scaffold's.
    void toggleEndDrawer();

    bool isDocked() const { return docked_; }
    // Width of the docked slot now (0 … 356, animated).
    int slotWidth() const { return qRound(slotWidth_); }
    DrawerScaffold* scaffold() const { return scaffold_; }
    QWidget* endDrawer() const { return endDrawer_; }

signals:
    void showDrawerChanged(bool show);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateMode();
    void layoutParts();
    void animateSlot(qreal target);

    DrawerScaffold* scaffold_ = nullptr;
    QPointer<QWidget> endDrawer_;
    QWidget* slot_ = nullptr;
    std::optional<bool> showDrawer_;
    bool docked_ = false;
    qreal slotWidth_ = 0;
    QPointer<QVariantAnimation> animation_;
};

class AppAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    // `leading` null: the shared back control. `title`, `actions` and `bottom` may be empty.
    AppAppBar(QWidget* leading, QWidget* title, const QList<QWidget*>& actions = {},
              Qt::Alignment titleAlignment = Qt::AlignCenter, QWidget* bottom = nullptr, QWidget* parent = nullptr);
    // A bar with a text title in the theme's title style.
    static AppAppBar* withTitle(const QString& title, const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);

    // Height 56 plus the bottom component's preferred height.
    int preferredHeight() const;
    QSize sizeHint() const override;
    QWidget* leading() const { return leading_; }
    QWidget* title() const { return title_; }
    // What is drawn blurred behind the bar (the page's body).
    void setBackdropSource(QWidget* source) { backdrop_ = source; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();
    QPointer<QWidget> leading_;
    QPointer<QWidget> title_;
    QPointer<QWidget> bottom_;
    QPointer<QWidget> backdrop_;
};

class AppEndDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 356;
    explicit AppEndDrawer(QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> content_;
};
