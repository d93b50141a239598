#pragma once
// The desktop side bar: a column 70 wide with the logo and the main sections above (centred,
// scrolling when the window is short) and the theme switch, sign-in or profile and settings below.
// Entries open their routes through GlobalNavigator ("clear" entries make their page the only one,
// the others push); an entry does nothing when tapped while its route is current.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "navigation/nav_entry_widget.h"
#include "utils/account/user.h"

class QVariantAnimation;
class QVBoxLayout;
class QLabel;

// One entry, 70 × 60: selection marker and background, hover/focus wash, label tooltip.
class SideNavEntry : public NavEntryWidget {
    Q_OBJECT
public:
    SideNavEntry(QString label, QWidget* parent);

    QString label() const { return label_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // Whether taps and focus reach the entry.
    bool isActive() const;
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); updateFocus(); }
    void setOnLongPress(std::function<void()> onLongPress) { onLongPress_ = std::move(onLongPress); }
    bool focusHighlighted() const { return focusHighlighted_; }
    // 0 … 1: how far the selection marker is shown (animated).
    qreal selection() const { return selection_; }

    void tap() override;
    void longPress() override;

    QSize sizeHint() const override { return {70, 60}; }
    static constexpr int kSelectMs = 200;
    static constexpr int kDeselectMs = 300;
    static constexpr int kTooltipDelayMs = 500;
    static constexpr int kTooltipRadius = 8;

protected:
    virtual bool entryEnabled() const { return true; }
    virtual void paintContent(QPainter& p) = 0;
    void updateFocus();
    bool acceptsPress() const override { return isActive(); }
    // Without a long-press action a held press still taps.
    bool holdTurnsIntoLongPress() const override { return bool(onLongPress_); }

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showTooltip();
    void hideTooltip();

    QString label_;
    bool selected_ = false;
    bool focusHighlighted_ = false;
    qreal selection_ = 0;
    std::function<void()> onTap_;
    std::function<void()> onLongPress_;
    QPointer<QVariantAnimation> animation_;
    QTimer tooltipTimer_;

protected:
    friend class SideNavBar;
    bool hasTap() const { return bool(onTap_); }
};

// An entry with an icon of the icon set: full strength while hovered, focused or selected, else
// 60 % (30 % when disabled). Disabled (no tap action or switched off): no taps, no focus, no hover.
class SideNavButton : public SideNavEntry {
    Q_OBJECT
public:
    SideNavButton(QString label, QString icon, qreal iconSize, QWidget* parent);
    void setEntryEnabled(bool enabled);
    QString icon() const { return icon_; }
    qreal iconOpacity() const;

protected:
    bool entryEnabled() const override;
    void paintContent(QPainter& p) override;

private:
    QString icon_;
    qreal iconSize_;
    bool enabled_ = true;
};

// An entry showing a drawing of its own (the logo, the avatar), always enabled, with a long-press
// action.
class SideNavWidgetButton : public SideNavEntry {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const QRectF& area)>;
    SideNavWidgetButton(QString label, Painter painter, QWidget* parent);
    void setPainter(Painter painter) { painter_ = std::move(painter); update(); }

protected:
    void paintContent(QPainter& p) override;

private:
    Painter painter_;
};

class SideNavBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 70;

    explicit SideNavBar(QWidget* parent = nullptr);

    // The entries by label (for tests and focus hand-off), upper part first.
    QList<SideNavEntry*> entries() const;
    SideNavEntry* entry(const QString& label) const;
    // Logo size now (55 while "/" is current, else 45; animated over 500 ms).
    qreal logoSize() const { return logoSize_; }

    // The signed-in user's avatar in the profile entry: the profile installs its square avatar here
    // (a widget for the user, 40 by 40, mouse events passed through); without one the entry draws
    // the first letter of the name.
    using AvatarFactory = std::function<QWidget*(const User& user, QWidget* parent)>;
    static void setAvatarFactory(AvatarFactory factory);
    // The avatar widget shown now, if any (tests).
    QWidget* avatar() const { return avatar_; }

    // Whether the route shows the signed-in user's own profile.
    static bool isOwnProfileRoute(const QString& routeName, const QString& routeKey, std::optional<qint64> userId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    SideNavButton* addButton(QVBoxLayout* layout, const QString& label, const QString& icon, qreal size);
    void open(const QString& key, const QString& route, bool clear);

    QList<SideNavEntry*> upper_;
    QList<SideNavEntry*> lower_;
    SideNavWidgetButton* logo_ = nullptr;
    SideNavButton* myList_ = nullptr;
    SideNavButton* suggester_ = nullptr;
    SideNavButton* auth_ = nullptr;
    SideNavWidgetButton* profile_ = nullptr;
    QPointer<QWidget> avatar_;
    QString avatarKey_;
    qreal logoSize_ = 45;
    QPointer<QVariantAnimation> logoAnimation_;
    bool focusedLogo_ = false;
};
