/*
 * Shows a message and turns a press of the one button into at most one run of the given action.
 * confirm() carries the order: set the flag, copy the action, close, run.
 */
#include "components/dialogs/confirmation_dialog.h"

#include <QLabel>

#include "components/buttons/soft_button.h"
#include "components/dialogs/dialog_parts.h"
#include "components/kit_text.h"

ConfirmationDialog::ConfirmationDialog(const QString& message, std::function<void()> onConfirm, const QString& title,
                                       const QString& actionLabel, QWidget* parent)
    : KitDialog(parent), onConfirm_(std::move(onConfirm))
{
    const MyTheme& theme = MyTheme::current();
    auto parts = dialog_parts::framedLook(this, title);
    KitText* text = dialog_parts::text(message, theme.titleTextStyle, Qt::AlignHCenter);
    text->setFixedTextWidth(300);
    parts.content->addWidget(text, 0, Qt::AlignHCenter);

    auto* label = new KitText(actionLabel, dialog_parts::styled(theme.bodyTextStyle, 20, 500), Qt::AlignHCenter);
    action_ = new SoftButton(label, [this] { confirm(); });
    action_->setColor(theme.buttonColor);
    action_->setRadius(16.0);
    action_->setPadding(QMargins(12, 10, 12, 10));
    parts.actions->addWidget(action_, 0, Qt::AlignHCenter);
}

void ConfirmationDialog::confirm()
{
    // Presses that arrive before the dialog is gone stop here, so a deletion or a cancel cannot
    // run twice.
    if (confirmed_)
        return;
    confirmed_ = true;
    auto action = onConfirm_; // this dialog goes away with the close
    closeDialog();
    // An empty action is allowed; the press then only closes the dialog.
    if (action)
        action();
}
