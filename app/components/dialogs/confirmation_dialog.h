#pragma once
// ConfirmationDialog: the shared yes-action dialog (framed look): the message in the title style,
// centred in a 300-wide box, and one button with the action label. The button closes the dialog
// first and then runs the confirm action, once; the × button, a press outside and Escape close it
// without running anything. It closes with no result.
#include <functional>

#include "components/dialogs/kit_dialog.h"

class SoftButton;

class ConfirmationDialog : public KitDialog {
    Q_OBJECT
public:
    ConfirmationDialog(const QString& message, std::function<void()> onConfirm, const QString& title,
                       const QString& actionLabel, QWidget* parent = nullptr);

    SoftButton* actionButton() const { return action_; }

private:
    void confirm();
    std::function<void()> onConfirm_;
    SoftButton* action_;
    bool confirmed_ = false;
};
