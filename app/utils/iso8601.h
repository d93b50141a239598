#pragma once
// Date-time text of the backend and of stored caches.
//
// parse() is tolerant: "YYYY-MM-DD", optionally followed by "T" or a space and "hh:mm",
// "hh:mm:ss" or "hh:mm:ss.f…" (0 to 9 fraction digits; sub-millisecond digits are dropped), then
// "Z", "+hh:mm", "+hhmm", "+hh" or nothing (nothing = local time). Years may carry a sign and more
// than four digits. Anything else gives no value.
//
// toIsoString() writes "YYYY-MM-DDThh:mm:ss.mmm" followed by "Z" for UTC times (the form the caches
// and the backend read back); local times carry no zone suffix.
#include <QDateTime>
#include <QString>
#include <optional>

namespace Iso8601 {

std::optional<QDateTime> parse(QStringView text);
QString toIsoString(const QDateTime& dt);
// Date only: "YYYY-MM-DD".
QString toDateString(const QDate& date);

} // namespace Iso8601
