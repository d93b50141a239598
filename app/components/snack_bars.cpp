/*
 * Makes snack-bar descriptions as plain values: timing, looks and a `content` function that
 * creates the widget only when it is called with a parent. Variable text is captured by value in
 * that function, so a description stays usable after the caller's string is gone. Messages without
 * variable text are function-local statics built through one template and handed out by reference.
 */
#include "components/snack_bars.h"

#include <QLabel>

#include "components/snack_bar_contents.h"
#include "utils/my_theme.h"

namespace snack_bars_detail {

// Content needs a constructor that accepts just the parent. The lambda captures nothing and makes
// a new widget per call, which lets one shared bar be shown repeatedly.
template <typename Content>
SnackBar constantBar(int durationMs)
{
    SnackBar bar;
    bar.durationMs = durationMs;
    bar.content = [](QWidget* parent) -> QWidget* { return new Content(parent); };
    return bar;
}

} // namespace snack_bars_detail

SnackBar SnackBars::success(const QString& text)
{
    SnackBar bar;
    bar.durationMs = 4000;
    bar.content = [text](QWidget* parent) -> QWidget* { return new SuccessSnackBar(text, parent); };
    return bar;
}

SnackBar SnackBars::error(const std::optional<QString>& text)
{
    // Only a missing value selects the fallback; an empty string passed in is kept as it is.
    const QString shown = text.value_or(QStringLiteral("Что-то пошло не так"));
    SnackBar bar;
    bar.durationMs = 4000;
    bar.content = [shown](QWidget* parent) -> QWidget* { return new ErrorSnackBar(shown, parent); };
    return bar;
}

SnackBar SnackBars::warning(const QString& text)
{
    SnackBar bar;
    bar.durationMs = 4000;
    bar.content = [text](QWidget* parent) -> QWidget* { return new WarningSnackBar(text, parent); };
    return bar;
}

QString SnackBars::appNotificationText(const RemoteNotificationMessage& message)
{
    // Both the notification and its title must be present before the title is dereferenced.
    if (message.notification && message.notification->title)
        return *message.notification->title;
    return QStringLiteral("Новый ответ под комментарием");
}

SnackBar SnackBars::appNotification(const RemoteNotificationMessage& message, std::function<void()> action)
{
    const QString text = appNotificationText(message);
    SnackBar bar;
    bar.durationMs = 10000;
    bar.content = [text](QWidget* parent) -> QWidget* {
        // The text style is read when the widget is made, while the background colour below is
        // fixed when the description is built.
        ThemeTextStyle style = MyTheme::current().titleTextStyle;
        style.size = 18;
        return snack_bar_contents::styledLabel(text, style, parent);
    };
    bar.backgroundColor = MyTheme::current().backgroundColor;
    bar.elevation = 10;
    bar.cornerRadius = 16;
    bar.action = SnackBarAction{QStringLiteral("Обновить"), std::move(action)};
    return bar;
}

const SnackBar& SnackBars::copiedToClipboard()
{
    static const SnackBar bar = snack_bars_detail::constantBar<CopiedToClipboardSnackBar>(1500);
    return bar;
}

const SnackBar& SnackBars::onlyForAuthorized()
{
    static const SnackBar bar = snack_bars_detail::constantBar<OnlyForAuthorizedSnackBar>(1500);
    return bar;
}

const SnackBar& SnackBars::exit()
{
    static const SnackBar bar = snack_bars_detail::constantBar<ExitSnackBar>(2000);
    return bar;
}

const SnackBar& SnackBars::favoriteAdded()
{
    static const SnackBar bar = snack_bars_detail::constantBar<FavoriteAddedSnackBar>(4000);
    return bar;
}

const SnackBar& SnackBars::favoriteDubAdded()
{
    static const SnackBar bar = snack_bars_detail::constantBar<FavoriteDubAddedSnackBar>(4000);
    return bar;
}
