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

    static constexpr double kTextSize = 20;
    static constexpr double kMinTextSize = 10;
    static constexpr int kHorizontalPadding = 18;

    explicit ContactAdminButton(QWidget* parent = nullptr);
    // The label's text size now: 20, or less when the button is too narrow for the whole label
    // on one line (the label scales down, it is never cut).
    double textSize() const;
    // As wide as the whole label at full size needs (at most 300); the layout may give less.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitLabel();
    class KitText* label_ = nullptr;
};
