#pragma once
// The selected theme of the run. Reads the theme number from the preference store at creation,
// cycles default → light → black → default on selectNextTheme, stores the choice and applies it
// to the application (AppTheme::apply) before notifying, so that MyTheme::current() is the new
// theme when listeners run.
#include <QColor>
#include <QList>

#include "utils/app_theme.h"
#include "utils/change_notifier.h"

class SharedPrefs;

// Colours of the phone system bars for a theme (no visible effect on the desktop).
struct SystemUiStyle {
    QColor navigationBarColor;
    bool navigationBarIconsDark = false; // dark icons on a light theme
    bool statusBarTransparent = true;

    bool operator==(const SystemUiStyle&) const = default;
};

class ThemeProvider : public ChangeNotifier {
public:
    // `prefs` must outlive the provider.
    explicit ThemeProvider(SharedPrefs& prefs, QObject* parent = nullptr);

    // default, light, black.
    const QList<const AppTheme*>& themes() const { return themes_; }
    int themeNumber() const { return themeNumber_; }
    const AppTheme& selectedTheme() const { return *themes_.at(themeNumber_); }
    const MyTheme& selectedExtension() const { return selectedTheme().extension(); }

    // Switches to the next theme (0 → 1 → 2 → 0), stores it under the theme setting, applies it
    // and notifies.
    void selectNextTheme();
    // Sets the system bar style from the selected theme.
    void applyThemeOnSystemUi();
    SystemUiStyle systemUiStyle() const { return systemUiStyle_; }

private:
    SharedPrefs& prefs_;
    QList<const AppTheme*> themes_;
    int themeNumber_ = 0;
    SystemUiStyle systemUiStyle_;
};
