/*
 * Stacks the agreement's heading and paragraphs as separate texts in one column. The wording comes
 * from two static functions, so it can be read without building the widget.
 */
#include "components/dialogs/eula_agreement_block.h"

#include <QVBoxLayout>

#include "components/kit_text.h"

QString EulaAgreementBlock::heading()
{
    return QStringLiteral("Пользовательское соглашение (EULA)");
}

QStringList EulaAgreementBlock::paragraphs()
{
    // Adjacent literals are joined into one paragraph, so each piece but the last must keep its
    // closing space; a comma between literals starts a new entry.
    return {QStringLiteral("Используя приложение Velmora, вы соглашаетесь соблюдать настоящие Условия использования. "
                           "Пользователям запрещается публиковать, распространять или иным образом делиться контентом, "
                           "содержащим ненависть, дискриминацию, насилие, порнографию или иное оскорбительное "
                           "содержание."),
            QStringLiteral("Администрация Velmora оставляет за собой право удалять любой пользовательский контент и "
                           "ограничивать доступ к приложению пользователям, нарушающим правила. Нулевая терпимость к "
                           "злоупотреблениям, троллингу, спаму или агрессии в адрес других пользователей."),
            QStringLiteral("Если вы не согласны с этими условиями, пожалуйста, не используйте приложение.")};
}

EulaAgreementBlock::EulaAgreementBlock(const ThemeTextStyle& style, std::optional<Qt::Alignment> alignment,
                                       QWidget* parent)
    : QWidget(parent)
{
    const Qt::Alignment align = alignment.value_or(Qt::AlignLeft);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new KitText(heading(), style.withWeight(700), align));
    // The list is a temporary that the range-for keeps alive until the loop ends; its order is the
    // order on screen.
    for (const QString& p : paragraphs())
        layout->addWidget(new KitText(p, style, align));
}
