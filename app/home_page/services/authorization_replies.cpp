#include "home_page/services/authorization_service.h"

#include <QRegularExpression>

#include "utils/json_read.h"

// The reading side of the service: reply bodies, error kinds and the VK failure record. Plain
// functions over the reply's bytes and texts, kept apart from the requests.

std::optional<QJsonObject> AuthorizationService::decodeBody(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return std::nullopt;
    return Json::parseObject(body);
}

bool AuthorizationService::isWrongShape(const QString& error)
{
    return error.startsWith(QLatin1String("TypeError: "));
}

QString AuthorizationService::errorType(const QString& error)
{
    return isWrongShape(error) ? QStringLiteral("TypeError") : QStringLiteral("FormatException");
}

QString AuthorizationService::trimLogValue(const QString& text)
{
    constexpr int kMax = 2000;
    if (text.size() <= kMax)
        return text;
    return text.left(kMax) + QStringLiteral("...<trimmed>");
}

QString AuthorizationService::maskReplyText(const QString& text)
{
    // The value of every "token" / "refreshToken" member: a JSON string (also one cut off by the
    // end of the text) or a bare value up to the next separator.
    static const QRegularExpression secret(
        QString::fromLatin1(R"re(("(?:token|refreshToken)"\s*:\s*)(?:"(?:[^"\\]|\\.)*(?:"|\\?$)|[^,}\]\s]+))re"));
    QString masked = text;
    masked.replace(secret, QStringLiteral("\\1\"%1\"").arg(QLatin1String(kMask)));
    return masked;
}

QByteArray AuthorizationService::vkFailureRecord(const QString& reason, const QueryItems& fields,
                                                std::optional<int> statusCode, const std::optional<QString>& reply,
                                                const std::optional<QString>& error)
{
    // Keys in the order of the request and of the record, so the breadcrumb reads as it was sent.
    OrderedJsonWriter request;
    for (const auto& [key, value] : fields) {
        // The e-mail stays out of the record; the password (the VK user id) is masked.
        if (key == QLatin1String("Email"))
            continue;
        request.add(key, key == QLatin1String("Password") ? QString::fromLatin1(kMask) : value);
    }
    OrderedJsonWriter record;
    record.add(QStringLiteral("reason"), reason);
    record.add(QStringLiteral("request"), request);
    if (statusCode)
        record.add(QStringLiteral("statusCode"), *statusCode);
    if (reply)
        record.add(QStringLiteral("response"), trimLogValue(maskReplyText(*reply)));
    if (error)
        record.add(QStringLiteral("error"), *error);
    return record.toJson();
}
