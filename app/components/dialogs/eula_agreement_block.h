#pragma once
// EulaAgreementBlock: the end-user agreement: a heading (weight 700) and three paragraphs in the
// given style, 8 pixels apart, aligned as given (the start of the line when none).
#include <QWidget>
#include <optional>

#include "utils/my_theme.h"

class EulaAgreementBlock : public QWidget {
    Q_OBJECT
public:
    static QString heading();
    static QStringList paragraphs();

    explicit EulaAgreementBlock(const ThemeTextStyle& style, std::optional<Qt::Alignment> alignment = std::nullopt,
                                QWidget* parent = nullptr);
};
