#pragma once
// The one e-mail rule of the sign-in forms: the text holds both "." and "@".
#include <QString>

namespace EmailRule {
inline bool holdsDotAndAt(const QString& text)
{
    return text.contains(QLatin1Char('.')) && text.contains(QLatin1Char('@'));
}
// The message under a field that breaks the rule.
inline QString message()
{
    return QStringLiteral("Должен содержать . и @");
}
} // namespace EmailRule
