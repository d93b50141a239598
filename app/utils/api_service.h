#pragma once
// The REST client of the service's backend.
//
// Every backend service class owns an ApiService (they all share the preference store, the HTTP
// client of MyClient and the one ApiHostResolver) and names the backend methods:
//
//   ApiService api_;
//   auto r = co_await api_.httpGet(QStringLiteral("GetGenres"), {{"userId", id}},
//                                  [](const QJsonValue& v) { return Genre::listFromJson(v); });
//   if (r) use(*r);                 // status 200 and the reader gave a value
//   else if (r.failedToRead()) ...  // status 200, but the body was not JSON or the reader refused
//
//   HttpResponse p = co_await api_.httpPost(QStringLiteral("AddLike"), query, QJsonObject{});
//   if (p.statusCode == 200) ...    // 599: the request itself failed (network, time-out)
//
// A request goes to "https://" + active host + "/api/" + method, with the query items in the given
// order (every key and value percent-encoded), and carries "authorization: Bearer <token>" with
// the access token read anew at each attempt ("Bearer " alone for a guest). Each attempt is
// bounded by 15 s (Clock time). Network failures go through the host fail-over of ApiHostResolver
// (only GET is repeated after a failure that may have reached the server). A 401 answer triggers
// one token refresh shared by every request of the process, then one retry with the new token;
// a failed refresh leaves the session alone and the caller gets the 401. A burst of 401s costs one
// refresh: a 401 to a token that a refresh (or a sign-in) has replaced since the request went out
// only retries with the current token; a failed refresh ends every request made before it ended
// (those waiting on it and those whose 401 comes later); and a refresh token the backend refused
// (a 4xx answer) is never sent again, so until the session changes a 401 is returned at once.
// The session's own renewal at start-up (refreshToken()) is that same refresh: it joins the one
// in flight or starts it, so a 401 that arrives while it runs waits for it instead of sending a
// second "RefreshToken".
//
// HTTP statuses are results. Nothing here throws; the coroutines never touch the ApiService
// object after their first suspension, so a service may be destroyed while its requests run.
// Breadcrumbs carry the failure type, status and path only.
#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <functional>
#include <type_traits>
#include <utility>

#include "utils/api_host_resolver.h"
#include "utils/json_read.h"
#include "utils/my_client.h"
#include "utils/url_encoder.h"

class SharedPrefs;

// Result of httpGet: the reader's value on status 200, else nothing.
template <typename T>
struct ApiResult {
    std::optional<T> value;
    int statusCode = 0; // status of the last attempt; 599 when the request itself failed
    QString error;      // set when a 200 body was not JSON or the reader gave nothing

    bool hasValue() const { return value.has_value(); }
    explicit operator bool() const { return value.has_value(); }
    const T& operator*() const& { return *value; }
    T& operator*() & { return *value; }
    T&& operator*() && { return std::move(*value); }
    const T* operator->() const { return &*value; }
    T* operator->() { return &*value; }
    bool failedToRead() const { return !error.isEmpty(); }
};

// A JSON request body: a value (QJsonValue/Object/Array, text) or already encoded JSON text whose
// key order matters (OrderedJsonWriter::toJson()).
class ApiJsonBody {
public:
    ApiJsonBody() : json_("null") {}
    ApiJsonBody(const QJsonValue& v) : json_(Json::encode(v)) {}
    ApiJsonBody(const QJsonObject& o) : json_(Json::encode(QJsonValue(o))) {}
    ApiJsonBody(const QJsonArray& a) : json_(Json::encode(QJsonValue(a))) {}
    ApiJsonBody(const QString& text) : json_(Json::encode(QJsonValue(text))) {}
    ApiJsonBody(const OrderedJsonWriter& w) : json_(w.toJson()) {}
    static ApiJsonBody encoded(QByteArray json)
    {
        ApiJsonBody b;
        b.json_ = std::move(json);
        return b;
    }
    const QByteArray& bytes() const { return json_; }

private:
    QByteArray json_;
};

// The body of httpPut: nothing, text as it is, or form fields.
class ApiPutBody {
public:
    ApiPutBody() = default;
    ApiPutBody(const QString& text) : kind_(Kind::Text), text_(text.toUtf8()) {}
    static ApiPutBody none() { return {}; }
    static ApiPutBody text(const QString& text) { return ApiPutBody(text); }
    static ApiPutBody form(const QueryItems& fields)
    {
        ApiPutBody b;
        b.kind_ = Kind::Form;
        b.text_ = UrlEncoder::encodeForm(fields);
        return b;
    }

    enum class Kind { None, Text, Form };
    Kind kind() const { return kind_; }
    const QByteArray& bytes() const { return text_; }

private:
    Kind kind_ = Kind::None;
    QByteArray text_;
};

// Named flags of the ApiService operations (C++20: {.retryOnUnauthorized = false}).
struct ApiRequestOptions {
    bool retryOnUnauthorized = true;
    bool shitContentTypeHeader = false; // httpPost: "application/json-patch+json"
    bool ignoreContentType = false;     // httpPut: no JSON content type
};

// What the process's token refresh came to.
struct TokenRefreshOutcome {
    bool renewed = false; // a new session was stored (or a sign-in or sign-out overtook it)
    QString error;        // a 200 answer that was not a complete token set: its reading error
};

namespace api_service_detail {
template <typename R>
struct ReaderResult {
    using raw = R;
    using type = R;
    static constexpr bool optional = false;
};
template <typename R>
struct ReaderResult<std::optional<R>> {
    using raw = std::optional<R>;
    using type = R;
    static constexpr bool optional = true;
};
// What a reader of the decoded body gives: T, or std::optional<T>.
template <typename Reader>
using ReadOf = ReaderResult<std::remove_cvref_t<std::invoke_result_t<Reader&, const QJsonValue&>>>;
} // namespace api_service_detail

class ApiService {
public:
    static constexpr qint64 kAttemptTimeoutMs = 15000;
    static constexpr int kFailedStatus = 599;
    // The platform name on the wire; the backend knows only this client.
    static constexpr const char* kClientPlatform = "windows";

    using Options = ApiRequestOptions;

    // Over SharedPrefs::instance(), MyClient::instance() and ApiHostResolver::instance().
    ApiService();
    // All three must outlive every request of this service (process singletons do).
    ApiService(SharedPrefs& prefs, MyClient& client, ApiHostResolver& resolver);

    // GET with the client headers. `read` takes the decoded JSON body (any JSON value) and gives
    // T or std::optional<T> (nothing counts as unreadable).
    template <typename Reader>
    QCoro::Task<ApiResult<typename api_service_detail::ReadOf<Reader>::type>>
    httpGet(QString method, QueryItems query, Reader read, Options options = {});

    // GET whose body is decoded but not read further.
    QCoro::Task<ApiResult<QJsonValue>> httpGetJson(QString method, QueryItems query, Options options = {});

    // POST with a JSON body ("content-type: application/json", or the patch type).
    QCoro::Task<HttpResponse> httpPost(QString method, QueryItems query, ApiJsonBody body, Options options = {});
    // PUT with text, form fields or nothing; "content-type: application/json" unless
    // ignoreContentType (then text goes as text/plain and fields as a form).
    QCoro::Task<HttpResponse> httpPut(QString method, QueryItems query, ApiPutBody body = {}, Options options = {});
    // POST with form fields and no JSON header.
    QCoro::Task<HttpResponse> httpPostNoJsonHeader(QString method, QueryItems query, QueryItems fields,
                                                   Options options = {});
    // PUT with a JSON body ("content-type: application/json").
    QCoro::Task<HttpResponse> httpPutNoJsonHeader(QString method, QueryItems query, ApiJsonBody body,
                                                  Options options = {});
    // DELETE ("content-type: application/json", no body).
    QCoro::Task<HttpResponse> httpDelete(QString method, QueryItems query, Options options = {});

    // The token refresh of the process: joins the one in flight or starts one (POST "RefreshToken"
    // with the stored refresh token). A renewal stores the answer's session unless the stored
    // session changed while it ran; a failure ends every request made before it ended.
    QCoro::Task<TokenRefreshOutcome> refreshToken();

    // The URL of `method` on `host` (exposed for tests and the fail-over).
    static QUrl buildUrl(const QString& host, const QString& method, const QueryItems& query);

    // The three references a request needs; copied into each running request.
    struct Deps {
        SharedPrefs* prefs = nullptr; // none: the current SharedPrefs::instance() at each use
        MyClient* client = nullptr;
        ApiHostResolver* resolver = nullptr;
    };

    // One request as the operations describe it.
    struct Call {
        QString method;
        QueryItems query;
        QByteArray verb;
        HttpHeaderList headers; // after "authorization"
        QByteArray body;
        bool authorize = true;
        bool idempotent = false;
    };

    // Whether a token refresh is running right now (tests).
    static bool refreshInFlight();

private:
    template <typename RR>
    static QCoro::Task<ApiResult<typename RR::type>> readJson(QCoro::Task<ApiResult<QJsonValue>> pending,
                                                              std::function<typename RR::raw(const QJsonValue&)> read);

    Deps deps_;
};

// ---- implementation of the templates ------------------------------------------------------------

template <typename Reader>
QCoro::Task<ApiResult<typename api_service_detail::ReadOf<Reader>::type>>
ApiService::httpGet(QString method, QueryItems query, Reader read, Options options)
{
    // Not a coroutine itself: the reader becomes a std::function before anything is suspended.
    using RR = api_service_detail::ReadOf<Reader>;
    std::function<typename RR::raw(const QJsonValue&)> reader = std::move(read);
    return readJson<RR>(httpGetJson(std::move(method), std::move(query), options), std::move(reader));
}

template <typename RR>
QCoro::Task<ApiResult<typename RR::type>> ApiService::readJson(QCoro::Task<ApiResult<QJsonValue>> pending,
                                                               std::function<typename RR::raw(const QJsonValue&)> read)
{
    using T = typename RR::type;
    ApiResult<QJsonValue> json = co_await std::move(pending);
    ApiResult<T> out;
    out.statusCode = json.statusCode;
    out.error = json.error;
    if (json.value) {
        if constexpr (RR::optional) {
            out.value = read(*json.value);
            if (!out.value)
                out.error = QStringLiteral("the reply could not be read");
        } else {
            out.value.emplace(read(*json.value));
        }
    }
    co_return out;
}
