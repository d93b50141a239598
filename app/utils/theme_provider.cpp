/*
 * One index into a fixed list of three themes decides everything else, including the system bar
 * style. Construction and switching both refresh that style and apply the theme, but only a switch
 * stores the number and notifies.
 */
#include "utils/theme_provider.h"

#include "utils/async.h"
#include "utils/shared_prefs.h"

ThemeProvider::ThemeProvider(SharedPrefs& prefs, QObject* parent)
    : ChangeNotifier(parent), prefs_(prefs),
      themes_{&AppTheme::defaultTheme(), &AppTheme::lightTheme(), &AppTheme::tarnBlackTheme()}
{
    const int stored = prefs_.theme();
    // A stored number that names no theme selects the default theme.
    themeNumber_ = (stored >= 0 && stored < themes_.size()) ? stored : 0;
    applyThemeOnSystemUi();
    selectedTheme().apply();
}

void ThemeProvider::selectNextTheme()
{
    themeNumber_ = (themeNumber_ + 1 == themes_.size()) ? 0 : themeNumber_ + 1;
    // The stored write is not awaited: the new theme shows without waiting for its result.
    spawn(prefs_.setTheme(themeNumber_));
    applyThemeOnSystemUi();
    selectedTheme().apply();
    notifyListeners();
}

void ThemeProvider::applyThemeOnSystemUi()
{
    const MyTheme& t = selectedExtension();
    systemUiStyle_.navigationBarColor = t.backgroundColor;
    systemUiStyle_.navigationBarIconsDark = t.isLight;
    systemUiStyle_.statusBarTransparent = true;
}
