#pragma once
// SnackBars: the one place where the application's short messages are made. Each member gives a
// snack-bar description that callers hand to GlobalNavigator::showSnackBar.
//
//  member             content                      duration  action
//  success(text)      SuccessSnackBar              4 s       –
//  error([text])      ErrorSnackBar ("Что-то пошло не так" when no text is given)  4 s  –
//  warning(text)      WarningSnackBar              4 s       –
//  appNotification    the push message's title     10 s      "Обновить"
//  copiedToClipboard  CopiedToClipboardSnackBar    1.5 s     –
//  onlyForAuthorized  OnlyForAuthorizedSnackBar    1.5 s     –
//  exit               ExitSnackBar                 2 s       –
//  favoriteAdded      FavoriteAddedSnackBar        4 s       –
//  favoriteDubAdded   FavoriteDubAddedSnackBar     4 s       –
// The constants are built once, on first use, and shared by every showing; the factories build a
// new description per call.
#include <QString>
#include <functional>
#include <optional>

#include "components/dialogs/app_notification_content.h"
#include "components/snack_bar.h"

class SnackBars {
public:
    static SnackBar success(const QString& text);
    static SnackBar error(const std::optional<QString>& text = std::nullopt);
    static SnackBar warning(const QString& text);
    static SnackBar appNotification(const RemoteNotificationMessage& message, std::function<void()> action);

    static const SnackBar& copiedToClipboard();
    static const SnackBar& onlyForAuthorized();
    static const SnackBar& exit();
    static const SnackBar& favoriteAdded();
    static const SnackBar& favoriteDubAdded();

    // The text of the push-notification kind: the notification title, or "Новый ответ под
    // комментарием" when there is none.
    static QString appNotificationText(const RemoteNotificationMessage& message);
};
