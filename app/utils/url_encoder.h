#pragma once
// The one query and form encoder of the application. Every key and value is percent-encoded
// (everything but the unreserved characters A–Z a–z 0–9 - . _ ~), so "+", "&", "=", "#", "%",
// spaces and Cyrillic reach the server intact; items keep their insertion order and empty values
// are still sent ("key="). Never use QUrlQuery for values: it leaves "+" raw, which servers read as
// a space.
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

using QueryItem = QPair<QString, QString>;
using QueryItems = QList<QueryItem>;

namespace UrlEncoder {

// Percent-encodes one key or value (UTF-8).
QString encode(const QString& text);
// "k1=v1&k2=v2" with every key and value encoded; insertion order kept.
QString encodeQuery(const QueryItems& items);
// The same as bytes, for an application/x-www-form-urlencoded body.
QByteArray encodeForm(const QueryItems& items);
// The HTML form flavour (application/x-www-form-urlencoded as browsers send it): like encode(),
// but a blank becomes "+" ("+" itself is still "%2B").
QString encodeFormComponent(const QString& text);
// "k1=v1&k2=v2" with encodeFormComponent keys and values; insertion order kept.
QString encodeFormQuery(const QueryItems& items);
// Decodes one query or form component: "+" is a space, "%2B" is a plus, %XX are UTF-8 bytes.
QString decodeComponent(QStringView text);
// Splits "a=1&b=2" (no leading "?") into decoded items in order; "a" alone gives ("a", "").
QueryItems parseQuery(QStringView query);
// The first value of `key` in `items`, or nothing.
std::optional<QString> value(const QueryItems& items, QStringView key);
// `base` + "?" + encodeQuery(items) (no "?" when items is empty); `base` must not hold a query.
QUrl withQuery(const QString& base, const QueryItems& items);
// Host and path of `url`, without scheme, query, fragment or credentials: safe to log.
QString compactForLog(const QUrl& url);

} // namespace UrlEncoder
