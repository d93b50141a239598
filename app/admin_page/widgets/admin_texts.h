#pragma once
// Small text pieces of the console's pages: plain-text labels in the body style (server texts are
// never read as markup) and the page frame with its centred title.
#include <QLabel>
#include <QString>
#include <QWidget>

namespace AdminTexts {

// The widest a console page's column gets.
inline constexpr int kColumnMaxWidth = 760;

// A plain-text label in the body style at `size` and `weight`.
QLabel* label(const QString& text, qreal size, int weight = 400, QWidget* parent = nullptr);
// A page with only its title (size 22, bold, centred at the top).
QWidget* pageWithTitle(const QString& title);
// The title of a console page.
QLabel* pageTitle(const QString& title);

} // namespace AdminTexts
