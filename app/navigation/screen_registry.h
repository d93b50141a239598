#pragma once
// Turns the route table's decisions into widgets. Each subsystem registers the builder of its
// screens (at start-up, before the first route is built); a screen without a builder opens a plain
// page that names the screen it will be and what it was given, never a crash. The main screen
// (phone shell) is built here unless a builder replaces it.
//
// The phone shell's drawers are registered the same way as shell parts.
#include <QLabel>
#include <QWidget>
#include <functional>

#include "navigation/screen_spec.h"

enum class ShellPart {
    MainDrawer,         // start drawer of the phone shell's home tab
    HomePageEndDrawer,  // news-feed end drawer of the home tab
    AnimeListEndDrawer, // catalogue filter drawer of the catalogue tab
};

class ScreenRegistry {
public:
    // `context` is the widget the screen will be placed in (its navigator): lookups of holders
    // above the screen start there.
    using Builder = std::function<QWidget*(const ScreenSpec& spec, QWidget* context)>;
    using PartBuilder = std::function<QWidget*(QWidget* context)>;

    static void setBuilder(RouteScreen screen, Builder builder);
    static void clearBuilder(RouteScreen screen);
    static bool hasBuilder(RouteScreen screen);
    static QWidget* build(const ScreenSpec& spec, QWidget* context = nullptr);

    static void setPartBuilder(ShellPart part, PartBuilder builder);
    static void clearPartBuilder(ShellPart part);
    static QWidget* buildPart(ShellPart part, QWidget* context = nullptr);
};

// The page of a screen that is not part of this build yet: the screen's name and what it was given,
// with the back control in its top-left corner.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(ScreenSpec spec, QWidget* parent = nullptr);
    // A part that is not a route screen (a drawer): its name only, no back control.
    PlaceholderPage(const QString& name, QWidget* parent = nullptr);
    const std::optional<ScreenSpec>& spec() const { return spec_; }
    // The texts shown (for tests): the screen's name, then the description.
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setUp(const QString& name, const QString& details, bool backButton);
    void applyTheme();
    std::optional<ScreenSpec> spec_;
    QLabel* name_ = nullptr;
    QLabel* details_ = nullptr;
};
