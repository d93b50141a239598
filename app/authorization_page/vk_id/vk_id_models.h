#pragma once
// Records of the VK ID client: token set, profile, errors and operation results, scopes.
// Everything here is in memory only: nothing of a VK ID session is ever stored or logged.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Permission scopes asked for in the authorisation link.
enum class VkScope { email, personalInfo };

// The scope name VK expects: "email" / "vkid.personal_info".
QString apiKey(VkScope scope);
// Scope names of `scopes` without duplicates, first occurrence first.
QStringList vkScopeNames(const QList<VkScope>& scopes);

// One error code: the answer's "error" (empty when the answer holds only "error_description"), or
// one of the client's own codes: "invalid_request", "state", "code_verifier", "bad_cert", "-".
struct VkErr {
    QString error;

    // The error of an answer: present when it holds "error" or "error_description".
    static std::optional<VkErr> from(const QJsonObject& json);
};

// HTTP status (-1 for failures without an HTTP answer) and its error.
struct VkResponseErr {
    int statusCode = -1;
    VkErr error;

    // A failure of the client itself (status -1).
    static VkResponseErr local(const QString& code) { return VkResponseErr{-1, VkErr{code}}; }
};

// Outcome of every VK ID operation: a value, an error, or neither (an answer that does not parse
// into the expected record). Only a value without an error is a success.
template <typename T>
struct VkResponseResult {
    std::optional<T> value;
    std::optional<VkResponseErr> error;

    bool succeeded() const { return value.has_value() && !error.has_value(); }

    static VkResponseResult withValue(T v)
    {
        VkResponseResult r;
        r.value = std::move(v);
        return r;
    }
    static VkResponseResult withError(VkResponseErr e)
    {
        VkResponseResult r;
        r.error = std::move(e);
        return r;
    }
    static VkResponseResult localError(const QString& code) { return withError(VkResponseErr::local(code)); }
};

// One token set as answered by the token endpoint.
struct VkOAuth {
    qint64 userId = 0;
    QString accessToken;
    QString refreshToken;
    QString idToken;
    qint64 issueTimeMs = 0; // when the answer was processed, ms since the epoch (UTC)
    qint64 expiresIn = 0;   // lifetime in seconds, > 0
    QString state;
    QString deviceId;

    // True from issue time + lifetime on (by the injectable Clock).
    bool expired() const;

    // Reads a token answer. Absent unless "user_id" and "expires_in" read as integers (numbers or
    // decimal text, "expires_in" > 0) and "access_token", "refresh_token" and "token_type" are
    // texts; "id_token" and "state" must be texts when present. Without "id_token" the
    // `fallbackIdToken` is kept (refresh), else it is empty.
    static std::optional<VkOAuth> from(const QJsonObject& json, qint64 issueTimeMs, const QString& deviceId,
                                       const std::optional<QString>& fallbackIdToken = std::nullopt);
};

// The user as answered by the user-info endpoint; text fields are empty when absent.
struct VkProfile {
    qint64 userId = 0;
    QString firstName;
    QString lastName;
    QString avatar;
    QString email;

    // Absent unless "user_id" reads as an integer.
    static std::optional<VkProfile> from(const QJsonObject& json);
};
