#pragma once
// NewPlayerInfoDialog: what the new player is (card look, not swipeable): "Новый плеер", the text
// and "Понятно", which closes it. Phones only: the desktop settings never open it.
#include "components/dialogs/kit_dialog.h"

class SoftIconButton;

class NewPlayerInfoDialog : public KitDialog {
    Q_OBJECT
public:
    static QString message();
    explicit NewPlayerInfoDialog(QWidget* parent = nullptr);
    SoftIconButton* okButton() const { return ok_; }

private:
    SoftIconButton* ok_;
};
