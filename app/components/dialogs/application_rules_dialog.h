#pragma once
// ApplicationRulesDialog: the rules to accept before a sign-in (framed look, title "Правила"): the
// agreement, a check box "Принимаю правила приложения" (tapping "правила приложения" opens the
// help page above the dialog) and "Продолжить", enabled only while the box is ticked; it closes the
// dialog and then runs the continue action.
#include <functional>

#include "components/dialogs/kit_dialog.h"

class QCheckBox;
class SoftButton;

class ApplicationRulesDialog : public KitDialog {
    Q_OBJECT
public:
    explicit ApplicationRulesDialog(std::function<void()> onContinue, QWidget* parent = nullptr);

    bool accepted() const { return accepted_; }
    QCheckBox* checkBox() const { return check_; }
    SoftButton* continueButton() const { return continue_; }
    QWidget* rulesLink() const { return link_; }

private:
    void setAccepted(bool accepted);
    void proceed();

    std::function<void()> onContinue_;
    bool accepted_ = false;
    bool done_ = false;
    QCheckBox* check_;
    SoftButton* continue_;
    QWidget* link_;
};
