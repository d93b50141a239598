#pragma once
// A plain-text QLabel in a theme text style (font and colour), for one-line captions of the kit's
// panels.
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>

#include "utils/my_theme.h"

inline QLabel* styledLabel(const QString& text, const ThemeTextStyle& style, QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(style.font());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, style.color);
    label->setPalette(pal);
    return label;
}
