#pragma once
// TextDialog: the unsupported-image-format notice of the avatar upload: a card in the card colour
// (corner radius 12, inner space 18 × 24, 16 from the window's sides and 30 from top and bottom)
// with the text only, no title and no buttons. Only a press outside or Escape closes it.
#include "components/dialogs/kit_dialog.h"

class TextDialog : public KitDialog {
    Q_OBJECT
public:
    static QString message();
    explicit TextDialog(QWidget* parent = nullptr);
};
