#pragma once
// File-name codec of downloads. A name that is safe on every file system is stored as it is; any
// other name is stored as "ru_" followed by the base64url form (no "=" padding) of its UTF-8
// bytes, with a safe ASCII extension kept readable ("Тест.mp4" → "ru_0KLQtdGB0YI.mp4"). The
// encoding is lossless: decoding gives back the exact display name (in Unicode form C).
//
// Safe means: not empty, not "." or "..", every character printable ASCII (U+0020..U+007E), and
// none of the characters that a path or a Windows file system gives a meaning to:
// / \ : * ? " < > |. A stored name therefore never climbs out of its folder and can be created
// everywhere. Names stored by older versions (any text) keep displaying as they are.
#include <QString>
#include <optional>

class FilenameCodecX {
public:
    // The name to use on disk (idempotent: an encoded or safe name is kept).
    static QString toStorageFileName(const QString& name);
    // The name to show and compare: the decoded name of an encoded name, else the name; in NFC.
    static QString toDisplayFileName(const QString& name);
    // The decoded name of an encoded name; none when the name is not encoded or its payload is
    // not canonical base64url of well-formed UTF-8.
    static std::optional<QString> tryDecodeLossless(const QString& name);
    // "ru_" + a non-empty payload of A–Z a–z 0–9 - _ + an optional extension.
    static bool isLosslessEncoded(const QString& name);
    // Whether two names denote the same display name.
    static bool filenameEquals(const QString& a, const QString& b);

    // Whether `text` may stand on disk as it is (see above).
    static bool isSafeName(const QString& text);
    // The extension of `name` ("." included), or the empty text when it has none: the part from
    // the last "." when that "." follows the last separator with at least one character between
    // them, is not the last character, and the extension is safe.
    static QString extensionOf(const QString& name);

    static constexpr const char* kPrefix = "ru_";
};
