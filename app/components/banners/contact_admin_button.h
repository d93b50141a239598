#pragma once
// The button that reports a problem to the service's administrators: "Сообщить об ошибке" opens
// the help page with its report button focused. Used by the unreachable-server banner and the
// help page's neighbours.
#include "components/buttons/soft_button.h"

class ContactAdminButton : public SoftButton {
    Q_OBJECT
public:
    static constexpr double kRadius = 16.0;
    static constexpr int kMaxWidth = 300;

    explicit ContactAdminButton(QWidget* parent = nullptr);
};
