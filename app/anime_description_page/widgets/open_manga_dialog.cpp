/*
 * Builds a card that offers to open a manga and acts on the answer at most once. The constructor
 * lays out the content and ties the button to open(), which stores the answer, closes the dialog
 * and opens the manga, in that order. The factory at the end supplies the shared preferences and
 * passes no parent.
 */
#include "anime_description_page/widgets/open_manga_dialog.h"

#include <QGridLayout>

#include "components/buttons/soft_icon_button.h"
#include "components/dialogs/dialog_parts.h"
#include "components/dialogs/dialogs.h"
#include "components/icons/app_icon.h"
#include "components/kit_text.h"
#include "utils/async.h"
#include "utils/shared_prefs.h"

OpenMangaDialog::OpenMangaDialog(SharedPrefs& prefs, const SourceManga& manga, QWidget* parent)
    : KitDialog(parent), prefs_(prefs), manga_(manga)
{
    const MyTheme& theme = MyTheme::current();
    setInsets(QMargins(24, 24, 24, 24));
    setMaxCardWidth(500);
    setDismissKey(QStringLiteral("manga_dialog_") + QString::number(manga.mangaId));
    card()->setFill(theme.backgroundColor);
    card()->setRadius(20);
    card()->setElevation(10);

    // The content column and the close button share cell (0, 0), so the button floats over the top
    // right corner and takes no height from the logo.
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(0);
    column->addWidget(new AppIcon(AppIcons::mangaLogo(), 160), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(dialog_parts::text(QStringLiteral("Открыть в приложении Quillory?"), theme.bodyTextStyle,
                                         Qt::AlignHCenter));
    column->addSpacing(32);
    open_ = new SoftIconButton(AppIcons::book(), QStringLiteral("Открыть"), [this] { open(); });
    column->addWidget(open_);
    column->addSpacing(8);
    ThemeTextStyle hint = dialog_parts::styled(theme.secondaryTextStyle, 16);
    QColor c = theme.contrastColor;
    c.setAlphaF(0.3);
    column->addWidget(dialog_parts::text(QStringLiteral("Наше манга приложение"), hint.withColor(c), Qt::AlignHCenter));
    column->addSpacing(8);
    grid->addLayout(column, 0, 0);
    auto* closeBox = new QVBoxLayout;
    closeBox->setContentsMargins(0, 8, 8, 0);
    closeBox->addWidget(makeCloseButton(), 0, Qt::AlignRight | Qt::AlignTop);
    grid->addLayout(closeBox, 0, 0, Qt::AlignRight | Qt::AlignTop);
    body()->addLayout(grid);
}

void OpenMangaDialog::open()
{
    // The flag is set before anything else happens, so a second click that arrives while the
    // dialog is closing neither stores the answer nor opens the manga again.
    if (opened_)
        return;
    opened_ = true;
    spawn(prefs_.setOpenedMangaDialog());
    // The local copy keeps the manga usable even if closing destroys this dialog and its members;
    // after closeDialog() nothing here may touch a member.
    const SourceManga manga = manga_;
    closeDialog();
    manga.openManga();
}

OpenMangaDialog* Dialogs::openMangaDialog(const SourceManga& manga)
{
    return new OpenMangaDialog(SharedPrefs::instance(), manga);
}
