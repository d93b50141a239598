#pragma once
// AppNotificationDialog: a push message shown as a small card at the top of the window (64 from the
// top, 16 from the sides, at most 440 wide; swipeable, dismiss key: the message id): the display
// title, the styled body and, when the message names a title ("animeId"), "Открыть", which closes
// the dialog and opens the title page (at the replied comment when "parentId" is given). Built
// anew from the message; it closes with no result.
#include "components/dialogs/app_notification_content.h"
#include "components/dialogs/kit_dialog.h"

class KitText;
class SoftButton;

class AppNotificationDialog : public KitDialog {
    Q_OBJECT
public:
    explicit AppNotificationDialog(const RemoteNotificationMessage& message, QWidget* parent = nullptr);

    const RemoteNotificationMessage& message() const { return message_; }
    KitText* titleText() const { return title_; }
    KitText* bodyText() const { return body_; }
    SoftButton* openButton() const { return open_; }
    // The route "Открыть" opens: "/anime/<animeId>" or "/anime/<animeId>/comment/<parentId>"; none
    // without "animeId".
    static std::optional<QString> openRoute(const RemoteNotificationMessage& message);
    // Colour of each tone.
    static QColor toneColor(NotificationTone tone);

private:
    void open();
    RemoteNotificationMessage message_;
    KitText* title_ = nullptr;
    KitText* body_ = nullptr;
    SoftButton* open_ = nullptr;
    bool opened_ = false;
};
