/*
 * Holds back the continue action until the rules are accepted. The check box and accepted_ are
 * kept equal by setAccepted(), which also gives the button its handler or takes it away; the
 * constructor calls it last to set the starting state. A press ends in proceed(), which closes the
 * dialog before it runs the action.
 */
#include "components/dialogs/application_rules_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>

#include "components/buttons/soft_button.h"
#include "components/dialogs/dialog_parts.h"
#include "components/dialogs/eula_agreement_block.h"
#include "components/kit_text.h"
#include "components/kit_navigator.h"
#include "utils/async.h"

namespace application_rules_dialog_detail {

// The "правила приложения" part of the acceptance line: opens the help page on a click.
class RulesLink : public KitText {
public:
    using KitText::KitText;

protected:
    // Qt sends the release to the widget that got the press, even when the pointer has left it, so
    // the rect() test lets a user drag away to cancel.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            KitNavigator::instance().pushNamed(QStringLiteral("/help"));
    }
};

} // namespace application_rules_dialog_detail

ApplicationRulesDialog::ApplicationRulesDialog(std::function<void()> onContinue, QWidget* parent)
    : KitDialog(parent), onContinue_(std::move(onContinue))
{
    const MyTheme& theme = MyTheme::current();
    auto parts = dialog_parts::framedLook(this, QStringLiteral("Правила"));
    parts.content->addWidget(new EulaAgreementBlock(dialog_parts::styled(theme.bodyTextStyle, 16)));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    check_ = dialog_parts::checkBox();
    // Unticked before the signal is connected, so setAccepted() cannot run while continue_ is
    // still unset.
    check_->setChecked(false);
    connect(check_, &QCheckBox::toggled, this, [this](bool on) { setAccepted(on); });
    row->addWidget(check_, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    auto* prefix = new KitText(QStringLiteral("Принимаю "), dialog_parts::styled(theme.secondaryTextStyle, 16));
    prefix->setStyle(dialog_parts::styled(theme.bodyTextStyle, 16).withColor(theme.secondaryTextStyle.color));
    row->addWidget(prefix, 0, Qt::AlignVCenter);
    auto* link = new application_rules_dialog_detail::RulesLink(QStringLiteral("правила приложения"),
                                                               dialog_parts::styled(theme.bodyTextStyle, 16, 600));
    link->setCursor(Qt::PointingHandCursor);
    link_ = link;
    row->addWidget(link, 1, Qt::AlignVCenter);
    parts.actions->addLayout(row);
    parts.actions->addSpacing(8);

    auto* label = new KitText(QStringLiteral("Продолжить"), dialog_parts::styled(theme.bodyTextStyle, 20, 500),
                              Qt::AlignHCenter);
    continue_ = new SoftButton(label);
    continue_->setColor(theme.buttonColor);
    continue_->setRadius(16.0);
    continue_->setPadding(QMargins(12, 10, 12, 10));
    parts.actions->addWidget(continue_, 0, Qt::AlignHCenter);
    setAccepted(false);
}

void ApplicationRulesDialog::setAccepted(bool accepted)
{
    accepted_ = accepted;
    // setChecked() emits toggled, which calls this method again; there the two values already
    // match, so the recursion ends after one step.
    if (check_->isChecked() != accepted)
        check_->setChecked(accepted);
    continue_->setOnPressed(accepted ? std::function<void()>([this] { proceed(); }) : std::function<void()>());
}

void ApplicationRulesDialog::proceed()
{
    // done_ stops a second press; accepted_ is tested here too, whatever handler the button holds.
    if (done_ || !accepted_)
        return;
    done_ = true;
    // Copied to a local because the member may be gone with the dialog once it has closed.
    auto action = onContinue_;
    closeDialog();
    if (action)
        action();
}
