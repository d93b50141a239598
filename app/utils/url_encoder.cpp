/*
 * Turns key and value pairs into query text and back. The two encoders differ only in the blank,
 * "%20" from encode and "+" from encodeFormComponent, and decodeComponent reads both.
 */
#include "utils/url_encoder.h"

namespace UrlEncoder {

QString encode(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString encodeQuery(const QueryItems& items)
{
    QString out;
    for (const auto& [key, val] : items) {
        // An item adds at least "=", so empty output means the first item, even when its key and
        // value are empty.
        if (!out.isEmpty())
            out += QLatin1Char('&');
        out += encode(key);
        out += QLatin1Char('=');
        out += encode(val);
    }
    return out;
}

QByteArray encodeForm(const QueryItems& items)
{
    return encodeQuery(items).toLatin1();
}

QString encodeFormComponent(const QString& text)
{
    // Blanks are left raw here so that the replacement finds them alone: "a +b" becomes "a %2Bb",
    // then "a+%2Bb".
    QByteArray bytes = QUrl::toPercentEncoding(text, QByteArray(" "));
    bytes.replace(' ', '+');
    return QString::fromLatin1(bytes);
}

QString encodeFormQuery(const QueryItems& items)
{
    QString out;
    for (const auto& [key, val] : items) {
        if (!out.isEmpty())
            out += QLatin1Char('&');
        out += encodeFormComponent(key);
        out += QLatin1Char('=');
        out += encodeFormComponent(val);
    }
    return out;
}

QString decodeComponent(QStringView text)
{
    QByteArray bytes = text.toUtf8();
    // Must come before percent-decoding, or the plus from "%2B" would turn into a blank too.
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

QueryItems parseQuery(QStringView query)
{
    QueryItems items;
    if (query.startsWith(QLatin1Char('?')))
        query = query.mid(1);
    for (const auto part : query.tokenize(QLatin1Char('&'))) {
        if (part.isEmpty())
            continue;
        // Only the first "=" splits, so "a=b=c" gives ("a", "b=c").
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            items.append({decodeComponent(part), QString()});
        else
            items.append({decodeComponent(part.left(eq)), decodeComponent(part.mid(eq + 1))});
    }
    return items;
}

std::optional<QString> value(const QueryItems& items, QStringView key)
{
    for (const auto& [k, v] : items)
        if (k == key)
            return v;
    return std::nullopt;
}

QUrl withQuery(const QString& base, const QueryItems& items)
{
    if (items.isEmpty())
        return QUrl(base);
    return QUrl(base + QLatin1Char('?') + encodeQuery(items), QUrl::StrictMode);
}

QString compactForLog(const QUrl& url)
{
    QString out = url.host();
    // port() is -1 when the address names none; a port of 8080 gives "host:8080" before the path.
    if (url.port() > 0)
        out += QLatin1Char(':') + QString::number(url.port());
    return out + url.path();
}

} // namespace UrlEncoder
