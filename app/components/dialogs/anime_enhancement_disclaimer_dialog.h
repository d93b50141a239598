#pragma once
// AnimeEnhancementDisclaimerDialog: the warning before the experimental picture enhancement is
// first enabled. "Понятно" closes it with true; any other way closes it with no result. The card
// is at most the window height less 32 high (never less than 220 nor more than the window) and its
// content scrolls when taller.
#include "components/dialogs/kit_dialog.h"

class SoftIconButton;
class SmoothScrollArea;

class AnimeEnhancementDisclaimerDialog : public KitDialog {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 220;
    explicit AnimeEnhancementDisclaimerDialog(QWidget* parent = nullptr);

    // The card's height bounds for a window of `size` (no system insets on the desktop).
    static std::pair<int, int> heightBoundsFor(const QSize& size);
    SoftIconButton* okButton() const { return ok_; }
    SmoothScrollArea* scrollArea() const { return scroll_; }

private:
    SoftIconButton* ok_;
    SmoothScrollArea* scroll_;
};
