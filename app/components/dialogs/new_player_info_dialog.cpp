/*
 * Stacks a title, the centred notice and one confirming button in the card's column, in the order
 * of the calls, and leaves placement, shadow and closing to KitDialog.
 */
#include "components/dialogs/new_player_info_dialog.h"

#include "components/buttons/soft_icon_button.h"
#include "components/dialogs/dialog_parts.h"
#include "components/kit_text.h"

QString NewPlayerInfoDialog::message()
{
    return QStringLiteral("Этот плеер может работать лучше на устройствах Huawei, Nothing и других устройствах, где "
                          "бывают проблемы с проигрыванием. \nА также он может улучшать изображение видео");
}

NewPlayerInfoDialog::NewPlayerInfoDialog(QWidget* parent) : KitDialog(parent)
{
    const MyTheme& theme = MyTheme::current();
    QVBoxLayout* column = dialog_parts::cardLook(this, 48, QStringLiteral("Новый плеер"));
    column->addSpacing(14);
    KitText* text = dialog_parts::text(message(), theme.dialogTextStyle, Qt::AlignHCenter);
    text->setLineHeight(1.3);
    column->addWidget(text);
    column->addSpacing(24);
    // Closes with the default empty QVariant, the same result as a press outside the card gives.
    ok_ = new SoftIconButton(AppIcons::checkCircleOutline(), QStringLiteral("Понятно"), [this] { closeDialog(); });
    column->addWidget(ok_);
}
