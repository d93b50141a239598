/*
 * Draws and checks the random texts of a PKCE login, reads integers out of JSON and prints
 * diagnostic lines. generate() supplies both the verifier and the state, while valid() is the
 * character test that both checkers combine with their own length rules. tryParseIntFrom() reports
 * values of an unexpected kind through VkConsole, whose sink is one value shared by the whole
 * process.
 */
#include "authorization_page/vk_id/vk_authorize_util.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonValue>
#include <QRandomGenerator>
#include <cstdio>

#include "utils/json_read.h"

namespace vk_authorize_util_detail {

const QString& alphabetText()
{
    static const QString text = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
    return text;
}

std::function<void(const QString&)>& consoleSink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

} // namespace vk_authorize_util_detail

QString VkStringUtil::alphabet()
{
    return vk_authorize_util_detail::alphabetText();
}

// A zero or negative length gives an empty text: the loop does not run, and qMax keeps the reserve
// from going negative. bounded() excludes its upper limit, so the index runs from 0 to 63 for the
// 64 characters.
QString VkStringUtil::generate(int length)
{
    const QString& chars = vk_authorize_util_detail::alphabetText();
    QString out;
    out.reserve(qMax(length, 0));
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        out += chars.at(int(random->bounded(quint32(chars.size()))));
    return out;
}

// Compares code points with ASCII ranges because QChar::isLetter would also accept letters such as
// Cyrillic ones. The ranges repeat alphabetText(), so a change to one needs the same change in the
// other.
bool VkStringUtil::valid(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-'
            || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

QPair<QString, QString> VkAuthorizeUtil::generateCodeVerifierWithCodeChallenge()
{
    // The draw is 0 to 127, and anything under 43 is raised to 43: 17 gives 43 characters, 100
    // gives 100.
    const int drawn = int(QRandomGenerator::system()->bounded(128u));
    const int length = drawn >= kCodeVerifierMinLength ? drawn : kCodeVerifierMinLength;
    const QString verifier = VkStringUtil::generate(length);
    return {verifier, retrieveCodeChallenge(verifier)};
}

QString VkAuthorizeUtil::retrieveCodeChallenge(const QString& codeVerifier)
{
    const QByteArray digest = QCryptographicHash::hash(codeVerifier.toUtf8(), QCryptographicHash::Sha256);
    // The 32 digest bytes encode to 43 characters plus one "=" of padding, which is dropped. The
    // URL variant uses "-" and "_" in place of "+" and "/", so the challenge needs no escaping in
    // a link.
    QByteArray encoded = digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    encoded.replace('=', QByteArray());
    return QString::fromLatin1(encoded);
}

QString VkAuthorizeUtil::generateState()
{
    return VkStringUtil::generate(kStateLength);
}

bool VkAuthorizeUtil::isValidState(const QString& state)
{
    return state.size() >= kStateLength && VkStringUtil::valid(state);
}

bool VkAuthorizeUtil::isValidCodeVerifier(const QString& codeVerifier)
{
    return codeVerifier.size() >= kCodeVerifierMinLength && codeVerifier.size() <= kCodeVerifierMaxLength
        && VkStringUtil::valid(codeVerifier);
}

std::optional<qint64> tryParseIntFrom(const QJsonObject& json, const QString& key)
{
    const auto it = json.constFind(key);
    if (it == json.constEnd())
        return std::nullopt;
    const QJsonValue value = it.value();
    // A number that optInt rejects leaves this branch and reaches the printed line below, as do
    // null, booleans, arrays and objects.
    if (value.isDouble()) {
        if (const auto n = Json::optInt(value))
            return n;
    } else if (value.isString()) {
        bool ok = false;
        // Text fails quietly: "12" gives 12, while "12a", "0x10" or a number beyond 64 bits gives
        // nothing and prints no line.
        const qint64 n = value.toString().toLongLong(&ok, 10);
        if (ok)
            return n;
        return std::nullopt;
    }
    VkConsole::printLine(QStringLiteral("JSON int parsing fail from ") + key + QLatin1Char(':')
                         + QString::fromUtf8(Json::encode(value)));
    return std::nullopt;
}

void VkConsole::printLine(const QString& line)
{
    if (const auto& sink = vk_authorize_util_detail::consoleSink()) {
        sink(line);
        return;
    }
    // Standard output gets a line break added, whereas a sink receives the bare line. The flush
    // makes the line appear at once even when the output is buffered.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fputs(bytes.constData(), stdout);
    std::fflush(stdout);
}

void VkConsole::setSink(std::function<void(const QString&)> sink)
{
    vk_authorize_util_detail::consoleSink() = std::move(sink);
}
