/*
 * Sets the look of the KitDialog card and puts a single centred text into its body. With no button
 * and no dismiss key set here, closing is left to the frame and its barrier.
 */
#include "components/dialogs/text_dialog.h"

#include "components/dialogs/dialog_parts.h"
#include "components/kit_text.h"

QString TextDialog::message()
{
    return QStringLiteral("Неправильный формат \nизображения. Поддерживаются:\n jpeg, png, gif, jpg, jpe, jif, jfif, webp");
}

TextDialog::TextDialog(QWidget* parent) : KitDialog(parent)
{
    const MyTheme& theme = MyTheme::current();
    setInsets(QMargins(16, 30, 16, 30));
    setMaxCardWidth(460);
    card()->setFill(theme.cardColor);
    card()->setRadius(12);
    card()->setElevation(10);
    body()->setContentsMargins(18, 24, 18, 24);
    body()->addWidget(dialog_parts::text(message(), dialog_parts::styled(theme.bodyTextStyle, 18), Qt::AlignHCenter));
}
