#pragma once
// The phone shell's bottom bar and its surface.
//
// BottomBarShell: a box 56 high (plus the bottom system inset) as wide as the window, on a blurred
// translucent surface with a vertical gradient of the theme's background; it reports its rendered
// height to GlobalNavigator (snack bars and banners keep clear of it). Other screens' bottom bars
// are built on it too.
//
// BottomNavBar: home, catalogue, profile or sign-in, and watch history or downloads (the fourth
// button is hidden in review mode), with the accent indicator above the current tab.
#include <QColor>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "navigation/nav_entry_widget.h"

class QHBoxLayout;
class QVariantAnimation;

class BottomBarShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr int kHorizontalInset = 25;

    explicit BottomBarShell(QWidget* parent = nullptr);
    // The content, laid in with `kHorizontalInset` on each side (ownership taken).
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // What is drawn blurred behind the bar (the page under it).
    void setBackdropSource(QWidget* source) { backdrop_ = source; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void reportHeight();
    QPointer<QWidget> content_;
    QPointer<QWidget> backdrop_;
    QHBoxLayout* layout_ = nullptr;
};

class BottomNavIconButton : public NavEntryWidget {
    Q_OBJECT
public:
    struct Spec {
        QString selectedIcon;
        QString idleIcon;
        bool selected = false;
        qreal size = 26;
        std::optional<qreal> idleSize;
        std::function<void()> onTap;
        std::function<void()> onLongPress;
        std::optional<QColor> color;
    };
    explicit BottomNavIconButton(Spec spec, QWidget* parent = nullptr);
    const Spec& spec() const { return spec_; }
    bool isSelected() const { return spec_.selected; }
    // Runs the tap rule (a selected button ignores taps).
    void tap() override;
    void longPress() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Spec spec_;
};

class BottomNavBar : public BottomBarShell {
    Q_OBJECT
public:
    explicit BottomNavBar(QWidget* parent = nullptr);

    // The buttons currently shown, left to right, named "home", "catalogue", "profile", "auth",
    // "lastWatch", "downloads".
    QStringList buttonNames() const;
    BottomNavIconButton* button(const QString& name) const;

    // Tab index of the indicator: "/home" 0, "/animes" 1, "/profile" and "/auth" 2,
    // "/lastWatch" and "/downloads" 3, anything else 0.
    static int indicatorIndex(const QString& tab);
    // Left edge of the indicator for window width `w`: (w − 50) / 8 × (2i + 1) − 20 with four
    // buttons, (w − 50) / 6 × (2i + 1) − 20 with three.
    static qreal indicatorLeft(qreal windowWidth, int index, bool threeButtons);
    // Where the indicator is drawn now (it moves over 360 ms).
    qreal indicatorPosition() const { return indicatorX_; }
    qreal indicatorTarget() const;

    static constexpr int kIndicatorMs = 360;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void moveIndicator(bool animate);

    QWidget* row_ = nullptr;
    QHBoxLayout* rowLayout_ = nullptr;
    QMap<QString, QPointer<BottomNavIconButton>> buttons_;
    QStringList order_;
    bool threeButtons_ = false;
    qreal indicatorX_ = -1;
    QPointer<QVariantAnimation> indicatorAnimation_;
};
