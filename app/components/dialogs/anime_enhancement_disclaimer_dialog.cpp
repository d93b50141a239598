/*
 * Builds the warning card as one column of title, two texts and a button inside a scroll area, and
 * gives the dialog a function that derives the card's height bounds from the window size. The
 * button closes the dialog with true.
 */
#include "components/dialogs/anime_enhancement_disclaimer_dialog.h"

#include "components/buttons/soft_icon_button.h"
#include "components/dialogs/dialog_parts.h"
#include "components/kit_text.h"
#include "components/smooth_scroll/smooth_scroll_area.h"

// Returns the lowest and highest height, with the lowest never above the highest. A window 800
// high gives 220 and 768; one of 240 gives 220 for both, as 208 is raised to the minimum; one of
// 200 gives 200 for both, because the window caps even the minimum.
std::pair<int, int> AnimeEnhancementDisclaimerDialog::heightBoundsFor(const QSize& size)
{
    const int window = size.height();
    const int max = std::min(std::max(window - 32, kMinHeight), window);
    return {std::min(kMinHeight, max), max};
}

AnimeEnhancementDisclaimerDialog::AnimeEnhancementDisclaimerDialog(QWidget* parent) : KitDialog(parent)
{
    const MyTheme& theme = MyTheme::current();
    dialog_parts::cardLook(this, -1, QString());
    setInsets(QMargins(25, 16, 25, 16));
    setHeightBounds(&AnimeEnhancementDisclaimerDialog::heightBoundsFor);
    // The padding belongs to the column inside the scroll area, so it scrolls with the text and
    // the scroll area reaches the card's edges.
    body()->setContentsMargins(0, 0, 0, 0);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 20);
    column->setSpacing(0);
    column->addWidget(dialog_parts::text(QStringLiteral("Улучшение качества"), theme.titleTextStyle, Qt::AlignHCenter, 2));
    column->addSpacing(14);
    KitText* warning = dialog_parts::text(
        QStringLiteral("Это тестовая функция. На некоторых устройствах она может работать нестабильно, сильнее "
                       "нагружать графику, быстрее расходовать батарею, нагревать устройство или вызывать проблемы с "
                       "воспроизведением."),
        theme.dialogTextStyle, Qt::AlignHCenter);
    warning->setLineHeight(1.3);
    column->addWidget(warning);
    column->addSpacing(12);
    KitText* advice = dialog_parts::text(
        QStringLiteral("Если видео начало лагать или приложение стало нестабильным, выключите улучшение."),
        theme.bodyTextStyle, Qt::AlignHCenter);
    advice->setLineHeight(1.3);
    column->addWidget(advice);
    column->addSpacing(24);
    ok_ = new SoftIconButton(AppIcons::checkCircleOutline(), QStringLiteral("Понятно"), [this] { closeDialog(true); });
    column->addWidget(ok_);

    scroll_ = new SmoothScrollArea;
    scroll_->setContent(content);
    body()->addWidget(scroll_);
}
