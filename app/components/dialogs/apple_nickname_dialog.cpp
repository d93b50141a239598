/*
 * Collects a name and passes it on with the identifier. Each edit goes through onTextChanged() to
 * rebuild(), the one place where the error text, the label colour and the button's handler are
 * derived from the field and error_. submit() checks the length and either sets error_ and
 * rebuilds, or starts the action and closes.
 */
#include "components/dialogs/apple_nickname_dialog.h"

#include <QHBoxLayout>

#include "components/animation/kit_animation.h"
#include "components/buttons/soft_button.h"
#include "components/dialogs/dialog_parts.h"
#include "components/kit_text.h"
#include "components/text_field.h"
#include "utils/async.h"

AppleNicknameDialog::AppleNicknameDialog(const QString& identifier, Submit onSubmit, QWidget* parent)
    : KitDialog(parent), identifier_(identifier), onSubmit_(std::move(onSubmit))
{
    const MyTheme& theme = MyTheme::current();
    setInsets(QMargins(20, 30, 20, 30));
    setFillWidth(true);
    card()->setFill(theme.backgroundColor);
    card()->setRadius(12);
    card()->setElevation(10);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(15, 12, 12, 18);
    header->addWidget(dialog_parts::text(QStringLiteral("Введите имя"),
                                         dialog_parts::styled(theme.bodyTextStyle, 20, 500), Qt::AlignLeft),
                      1, Qt::AlignVCenter);
    header->addWidget(makeCloseButton(22, 32), 0, Qt::AlignVCenter);
    body()->addLayout(header);

    field_ = new AppTextField;
    field_->setLabel(QStringLiteral("Имя"));
    field_->setMaxLength(kMaxLength);
    field_->setPrefixIcon(AppIcons::userSquare(), 28);
    field_->setOnTapOutside([] {});
    auto* fieldBox = new QVBoxLayout;
    fieldBox->setContentsMargins(15, 10, 15, 25);
    fieldBox->addWidget(field_);
    body()->addLayout(fieldBox);
    // rebuild() also needs submitLabel_ and submit_, which have no initial value, so the field's
    // text must not change between this line and their creation.
    connect(field_, &AppTextField::textChanged, this, &AppleNicknameDialog::onTextChanged);

    submitLabel_ = new KitText(QStringLiteral("Войти"), dialog_parts::styled(theme.dialogTextStyle, 20));
    submit_ = new SoftButton(submitLabel_);
    submit_->setPadding(QMargins(15, 12, 15, 12));
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(15, 10, 15, 15);
    actions->addStretch(1);
    actions->addWidget(submit_);
    body()->addLayout(actions);
    rebuild();
}

void AppleNicknameDialog::onTextChanged(const QString& text)
{
    // Typing never sets an error: after a failed "abc", adding "d" clears the message, and
    // deleting it again does not bring it back.
    if (text.size() >= kMinLength)
        error_.reset();
    rebuild();
}

void AppleNicknameDialog::rebuild()
{
    const MyTheme& theme = MyTheme::current();
    const bool empty = field_->text().isEmpty();
    field_->setErrorText(error_);
    QColor c = theme.dialogTextStyle.color;
    if (empty)
        c = KitColors::withOpacity(c, 0.6);
    submitLabel_->setStyle(dialog_parts::styled(theme.dialogTextStyle, 20).withColor(c));
    // An empty function leaves nothing to run. One to three characters keep the handler, so that a
    // press can show the minimum.
    submit_->setOnPressed(empty ? std::function<void()>() : std::function<void()>([this] { submit(); }));
}

void AppleNicknameDialog::submit()
{
    const QString name = field_->text();
    if (name.size() < kMinLength) {
        error_ = QStringLiteral("Минимум 4 символа");
        rebuild();
        return;
    }
    // Without an action the dialog just closes.
    if (onSubmit_)
        spawn(onSubmit_(identifier_, name));
    closeDialog();
}
