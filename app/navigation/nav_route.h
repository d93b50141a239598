#pragma once
// Routes of an AppNavigator: full pages (PageRoute) and pop-ups over a barrier (DialogRoute,
// BottomSheetRoute). A route owns the widget it shows while it is on a navigator; it carries its
// route settings (name and arguments), an optional title, its pop rules and its result.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "navigation/route_completion.h"

class AppNavigator;

// What a route was pushed with: its name (may be absent) and its arguments (any value or none).
struct RouteSettings {
    std::optional<QString> name;
    QVariant arguments;
};

// How a page enters and leaves.
enum class RouteTransition {
    SlideFromRight,  // page route: slides in from the right, out to the right; edge swipe closes it
    SlideFromLeft,   // tab page coming from the left (ease-in-out), no swipe
    SlideFromRightTab, // tab page coming from the right (ease-in-out), no swipe
    Fade,            // pop-ups: fade in and out over their barrier
    SheetUp,         // bottom sheets: slide up from the bottom edge
    None,            // appears at once (the first page of a navigator)
};

// Answer of a route to a back press.
enum class RoutePopDisposition { Pop, DoNotPop, Bubble };

class NavRoute : public QObject {
    Q_OBJECT
public:
    explicit NavRoute(RouteSettings settings, QObject* parent = nullptr);
    ~NavRoute() override;

    const RouteSettings& settings() const { return settings_; }
    std::optional<QString> name() const { return settings_.name; }
    QVariant arguments() const { return settings_.arguments; }

    // Shown nowhere on the desktop; kept for the record ("V E L M O R A" on keyed routes).
    QString title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }

    // Pop-ups (dialogs, sheets, menus) sit over the pages below them and are not reported as pages.
    virtual bool isPopup() const { return false; }
    RouteTransition transition() const { return transition_; }
    void setTransition(RouteTransition t) { transition_ = t; }
    // The length of a Fade transition in and out (the navigator's pop-up fade when unset).
    std::optional<int> fadeMs() const { return fadeMs_; }
    void setFadeMs(int ms) { fadeMs_ = ms; }

    // The navigator the route is on (null before it is pushed and after it was removed).
    AppNavigator* navigator() const { return navigator_; }
    // The widget the route shows (null while it is not installed).
    QWidget* widget() const { return widget_; }
    bool isFirst() const;
    bool isCurrent() const;
    bool isActive() const { return navigator_ != nullptr; }

    // Pop scope: `canPop` answers whether a back press may close the route (true when unset);
    // `onPopInvoked` hears about every back press that reached the route, with whether it closed
    // the route (or went through to the platform). Several scopes may register; each returns an
    // id for removal.
    int addPopScope(std::function<bool()> canPop, std::function<void(bool didPop)> onPopInvoked);
    void removePopScope(int id);
    // Pop, DoNotPop, or Bubble for the first route (the back press leaves the navigator).
    RoutePopDisposition willPop() const;
    void notifyPopInvoked(bool didPop);

    // Completes when the route leaves its navigator, with the value it was popped with.
    RouteCompletion completion() const { return completion_; }

    // The route of the page or pop-up `widget` sits in (nearest ancestor), or null.
    static NavRoute* of(const QWidget* widget);

    // Re-runs the page builder when what the route would show changed (sign-in state, …).
    virtual void refresh() {}

protected:
    friend class AppNavigator;
    // Creates the widget shown for the route, parented to the navigator.
    virtual QWidget* createWidget(QWidget* parent) = 0;
    // Places the route's widget inside the navigator's rectangle (pages fill it).
    virtual void layoutWidget(const QRect& area);

    void attach(AppNavigator* navigator);
    void detach(const QVariant& result);

private:
    struct PopScope {
        int id;
        std::function<bool()> canPop;
        std::function<void(bool)> onPopInvoked;
    };
    RouteSettings settings_;
    QString title_;
    RouteTransition transition_ = RouteTransition::SlideFromRight;
    std::optional<int> fadeMs_;
    AppNavigator* navigator_ = nullptr;
    QPointer<QWidget> widget_;
    RouteCompletion completion_;
    std::vector<PopScope> popScopes_;
    int nextScopeId_ = 1;
};

// A full page. `builder` makes the page's content (given the navigator it will live in, for
// lookups); `identity` (optional) names what the builder would make now: when it changes,
// refresh() builds the content again.
class PageRoute : public NavRoute {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context)>;
    using Identity = std::function<QString()>;
    PageRoute(RouteSettings settings, Builder builder, Identity identity = {});

    // The content widget currently shown (inside the page host).
    QWidget* content() const { return content_; }
    void refresh() override;

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    void buildContent();
    Builder builder_;
    Identity identity_;
    QString builtIdentity_;
    QPointer<QWidget> host_;
    QPointer<QWidget> content_;
};

// A modal dialog: the content centred over a dimming barrier. A tap on the barrier or Escape
// closes it when `barrierDismissible`.
class DialogRoute : public NavRoute {
    Q_OBJECT
public:
    DialogRoute(QWidget* content, bool barrierDismissible, RouteSettings settings = {});
    ~DialogRoute() override;
    bool isPopup() const override { return true; }
    bool barrierDismissible() const { return dismissible_; }
    QWidget* content() const { return content_; }

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    QPointer<QWidget> content_;
    bool dismissible_;
};

// A modal bottom sheet: at most 460 wide, centred at the bottom, top corners rounded 12,
// elevation 2, as tall as its content (up to the full height).
class BottomSheetRoute : public NavRoute {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent)>;
    BottomSheetRoute(QColor background, Builder builder, bool enableDrag, bool isDismissible,
                     RouteSettings settings = {});
    bool isPopup() const override { return true; }
    bool isDismissible() const { return dismissible_; }
    bool enableDrag() const { return enableDrag_; }
    QWidget* sheet() const { return sheet_; }

    static constexpr int maxWidth = 460;

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    QColor background_;
    Builder builder_;
    bool enableDrag_;
    bool dismissible_;
    QPointer<QWidget> sheet_;
};
