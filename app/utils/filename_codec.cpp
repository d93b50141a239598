/*
 * Maps display names to names for disk and back. toStorageFileName() composes the name to NFC,
 * keeps it when it is already encoded or safe, and otherwise encodes everything but a safe
 * extension. The way back is tryDecodeLossless(), which checks the shape, decodes the payload and
 * tests the bytes as UTF-8; toDisplayFileName() falls back to the name itself when that fails.
 * Both directions cut the name with extensionOf(), so a change there alters which stored names
 * decode.
 */
#include "utils/filename_codec.h"

#include <QByteArray>
#include <QStringDecoder>

namespace filename_codec_detail {

int payloadValue(char16_t u)
{
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '-')
        return 62;
    if (u == '_')
        return 63;
    return -1;
}

bool isPayloadChar(QChar c)
{
    return payloadValue(c.unicode()) >= 0;
}

bool isSafeChar(QChar c)
{
    const char16_t u = c.unicode();
    // UTF-16 units are tested one by one, so both halves of a surrogate pair lie above 0x7E and
    // are refused.
    if (u < 0x20 || u > 0x7E)
        return false;
    switch (u) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return false;
    default:
        return true;
    }
}

QString nfc(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

QString encodeBase64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Strict base64url of an unpadded payload: a length that leaves one character over and unused
// bits that are not zero are errors, so every byte string has exactly one accepted form.
std::optional<QByteArray> decodeBase64Url(QStringView payload)
{
    // One left-over character carries 6 bits, too few for a byte.
    if (payload.size() % 4 == 1)
        return std::nullopt;
    QByteArray out;
    out.reserve(payload.size() * 3 / 4);
    quint32 acc = 0;
    int bits = 0;
    for (QChar c : payload) {
        const int v = payloadValue(c.unicode());
        if (v < 0)
            return std::nullopt;
        // At most 12 bits are pending here, so bits that the shift pushes out of the 32 have
        // already been written. "Lg" gives 11 and 32, together 736 in 12 bits: the top 8 are 46
        // ('.') and 4 zero bits are left.
        acc = (acc << 6) | quint32(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((acc >> bits) & 0xFF));
        }
    }
    // With "Lh" in place of "Lg" the left-over bits would be 1, and the payload is refused.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return out;
}

// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool isWellFormedUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        // Only the second byte has a range that depends on the lead byte: after E0 it starts at A0
        // (U+0800), after ED it ends at 9F (U+D7FF), after F0 it starts at 90 (U+10000), after F4
        // it ends at 8F (U+10FFFF).
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (int k = 2; k < len; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        }
        i += len;
    }
    return true;
}

// The payload of a name: after the prefix, up to the extension.
QStringView payloadOf(const QString& name, const QString& extension)
{
    // Callers check the prefix first. It has no dot, so the extension starts behind it and the
    // length can't be negative.
    const qsizetype prefix = qsizetype(qstrlen(FilenameCodecX::kPrefix));
    return QStringView(name).mid(prefix, name.size() - prefix - extension.size());
}

} // namespace filename_codec_detail

bool FilenameCodecX::isSafeName(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(".."))
        return false;
    for (QChar c : text) {
        if (!filename_codec_detail::isSafeChar(c))
            return false;
    }
    return true;
}

QString FilenameCodecX::extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == name.size() - 1)
        return {};
    // A separator behind the dot ("a.b/c") or right before it ("dir/.x") means no extension.
    const qsizetype sep = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // At least one character between the separator (or the start) and the dot.
    if (dot <= sep + 1)
        return {};
    const QString ext = name.mid(dot);
    return isSafeName(ext) ? ext : QString();
}

bool FilenameCodecX::isLosslessEncoded(const QString& name)
{
    if (!name.startsWith(QLatin1String(kPrefix)))
        return false;
    // An unsafe extension comes back empty, so its dot stays in the payload and the loop below
    // refuses the name.
    const QStringView payload = filename_codec_detail::payloadOf(name, extensionOf(name));
    if (payload.isEmpty())
        return false;
    for (QChar c : payload) {
        if (!filename_codec_detail::isPayloadChar(c))
            return false;
    }
    return true;
}

std::optional<QString> FilenameCodecX::tryDecodeLossless(const QString& name)
{
    if (!isLosslessEncoded(name))
        return std::nullopt;
    const QString ext = extensionOf(name);
    const auto bytes = filename_codec_detail::decodeBase64Url(filename_codec_detail::payloadOf(name, ext));
    // The decoder would put replacement characters for malformed bytes instead of stopping, so
    // such bytes are refused first.
    if (!bytes || !filename_codec_detail::isWellFormedUtf8(*bytes))
        return std::nullopt;
    // Decoded as is: a leading byte-order mark is part of the name, not a marker to drop.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString decoded = decoder.decode(*bytes);
    return decoded + ext;
}

QString FilenameCodecX::toStorageFileName(const QString& name)
{
    const QString n = filename_codec_detail::nfc(name);
    if (isLosslessEncoded(n) || isSafeName(n))
        return n;
    // "a:b.mp4" splits into "a:b" and ".mp4" and becomes "ru_YTpi.mp4"; "." has no extension and
    // becomes "ru_Lg".
    const QString ext = extensionOf(n);
    const QString rest = n.left(n.size() - ext.size());
    return QLatin1String(kPrefix) + filename_codec_detail::encodeBase64Url(rest.toUtf8()) + ext;
}

QString FilenameCodecX::toDisplayFileName(const QString& name)
{
    return filename_codec_detail::nfc(tryDecodeLossless(name).value_or(name));
}

bool FilenameCodecX::filenameEquals(const QString& a, const QString& b)
{
    return toDisplayFileName(a) == toDisplayFileName(b);
}
