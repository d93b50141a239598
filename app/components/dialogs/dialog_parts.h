#pragma once
// The two looks most dialogs share, and their small pieces.
//
// Framed look: a standard alert dialog, centred, at most 460 wide, 16 from the window's edges,
// elevation 10, corner radius 12, background colour; a title (size 22, weight 700, centred, 20
// from the top) with a × button 12 from the top at the right edge; content (scrolling when the
// window is too low for it); actions centred under it.
// Card look: a card of elevation 10 in the background colour with corner radius 20, at most 460
// wide, 25 from the window's left and right edges and 60 from its bottom; inside, 16 pixels of
// space left, top and right and 20 at the bottom around a header row (a fixed spacer, the title in
// the title style, centred, at most 2 lines, and a × button), the body and one button.
#include <QBoxLayout>
#include <QMargins>
#include <QString>

#include "utils/my_theme.h"

class KitDialog;
class QCheckBox;
class KitText;

namespace dialog_parts {

// A text in `style`. Its line breaks ("\n") are kept as forced line breaks.
KitText* text(const QString& text, const ThemeTextStyle& style, Qt::Alignment alignment = Qt::AlignHCenter,
              int maxLines = 0);

// A column inside a vertical scroll area added to `into` (stretch 1): as tall as its content while
// the dialog fits in the window, scrolling when it does not.
QVBoxLayout* scrollingColumn(QVBoxLayout* into, const QMargins& margins = QMargins());

struct FramedParts {
    QVBoxLayout* content;
    QVBoxLayout* actions;
    KitText* title;
};
// Sets up `dialog` in the framed look with `title` (no title row when empty).
FramedParts framedLook(KitDialog* dialog, const QString& title, bool closeButton = true);

// Sets up `dialog` in the card look; gives the column below the header row. `headerSpacer` < 0
// leaves the header out.
QVBoxLayout* cardLook(KitDialog* dialog, int headerSpacer, const QString& title);

// A check box with an 18-pixel box (ticked: filled in the accent colour).
QCheckBox* checkBox();

// Text style of `base` at `size` and `weight` (weight 0 keeps it).
ThemeTextStyle styled(const ThemeTextStyle& base, double size, int weight = 0);

} // namespace dialog_parts
