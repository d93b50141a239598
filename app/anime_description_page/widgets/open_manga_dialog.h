#pragma once
// OpenMangaDialog: the invitation to open a title's manga in the sibling manga product (swipeable,
// dismiss key "manga_dialog_" + the manga id). "Открыть" stores that the dialog was answered,
// closes it and opens the manga; the × button and a swipe leave the preference untouched, so the
// dialog comes again next time.
#include "anime_description_page/models/source_manga.h"
#include "components/dialogs/kit_dialog.h"

class SharedPrefs;
class SoftIconButton;

class OpenMangaDialog : public KitDialog {
    Q_OBJECT
public:
    OpenMangaDialog(SharedPrefs& prefs, const SourceManga& manga, QWidget* parent = nullptr);
    SoftIconButton* openButton() const { return open_; }

private:
    void open();
    SharedPrefs& prefs_;
    SourceManga manga_;
    SoftIconButton* open_;
    bool opened_ = false;
};
