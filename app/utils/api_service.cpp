#include "utils/api_service.h"

#include "utils/account/refresh_token_response.h"
#include "utils/async.h"
#include "utils/crash_reporter.h"
#include "utils/shared_prefs.h"

#include <memory>
#include <optional>

namespace api_service_detail {

const QByteArray kJson = "application/json";
const QByteArray kJsonPatch = "application/json-patch+json";
const QByteArray kForm = "application/x-www-form-urlencoded; charset=utf-8";
const QByteArray kText = "text/plain; charset=utf-8";

// The one token refresh of the process, shared by every ApiService.
SingleFlight<TokenRefreshOutcome>& refreshFlight()
{
    static SingleFlight<TokenRefreshOutcome> flight;
    return flight;
}

// The store given to the service, else the process's current one (read at each use: a store
// replaced later is never reached through a stale pointer).
SharedPrefs& prefsOf(const ApiService::Deps& deps)
{
    return deps.prefs ? *deps.prefs : SharedPrefs::instance();
}

// `tokenSent`, when given, receives the access token the attempt carries.
HttpHeaderList attemptHeaders(const ApiService::Deps& deps, const ApiService::Call& call, QString* tokenSent)
{
    HttpHeaderList headers;
    if (call.authorize) { // read anew at every attempt: a retry after a refresh carries the new token
        const QString token = prefsOf(deps).token();
        if (tokenSent)
            *tokenSent = token;
        headers.append({"authorization", "Bearer " + token.toUtf8()});
    }
    headers += call.headers;
    return headers;
}

// One logical request through the host fail-over; 599 when it failed without an answer.
// `tokenSent`, when given, ends up holding the access token of the last attempt.
QCoro::Task<HttpResponse> sendCall(ApiService::Deps deps, ApiService::Call call,
                                   std::shared_ptr<QString> tokenSent = {})
{
    ApiHostResolver::Action action = [deps, call, tokenSent](QString host) {
        HttpRequest request;
        request.url = ApiService::buildUrl(host, call.method, call.query);
        request.verb = call.verb;
        request.headers = attemptHeaders(deps, call, tokenSent.get());
        request.body = call.body;
        // Only a GET may follow a redirect; anything else gets the 3xx as its answer.
        request.followRedirects = call.verb == "GET";
        return deps.client->send(std::move(request), ApiService::kAttemptTimeoutMs);
    };
    const HttpOutcome outcome = co_await deps.resolver->run(std::move(action), call.idempotent);
    if (outcome.response)
        co_return *outcome.response;

    const NetworkFailure failure = outcome.failure.value_or(NetworkFailure());
    const QString cls = failure.failureClass ? apiHostFailureName(*failure.failureClass) : QStringLiteral("none");
    CrashReporter::log(QStringLiteral("api request failed: %1 (%2) status=%3 path=/api/%4")
                           .arg(failure.typeName.isEmpty() ? QStringLiteral("Exception") : failure.typeName, cls)
                           .arg(ApiService::kFailedStatus)
                           .arg(call.method));
    HttpResponse failed;
    failed.statusCode = ApiService::kFailedStatus;
    co_return failed;
}

// Requests are numbered as they are made; a failed refresh remembers the last number made before
// it ended. Every request up to that number has had its refresh, whether its 401 came before the
// failure (it waited on that refresh) or after it (it was sent with the same failed session).
// A refresh token the backend refused (a 4xx answer) is remembered too: it would be refused again,
// so no 401 sends it a second time; a new session (sign-in, sign-out, renewal) stores another one.
struct RefusedRefreshToken {
    const SharedPrefs* store = nullptr;
    AliveWatcher storeAlive;
    QString refreshToken;
};

struct RefreshLedger {
    quint64 lastRequestMade = 0;
    quint64 endedByRefusal = 0;
    std::optional<RefusedRefreshToken> refused;
};

RefreshLedger& refreshLedger()
{
    static RefreshLedger ledger;
    return ledger;
}

// Whether the backend's answer to "RefreshToken" judged the token itself (rather than failing).
bool refusesTheToken(int status)
{
    return status >= 400 && status < 500;
}

QCoro::Task<TokenRefreshOutcome> refreshTokenRequest(ApiService::Deps deps)
{
    TokenRefreshOutcome outcome;
    try {
        ApiService::Call call;
        call.method = QStringLiteral("RefreshToken");
        call.verb = "POST";
        call.authorize = false;
        call.headers.append({"content-type", kJsonPatch});
        // A JSON string literal, properly escaped.
        const QString sentToken = prefsOf(deps).refreshToken();
        call.body = Json::encode(QJsonValue(sentToken));
        const HttpResponse response = co_await sendCall(deps, std::move(call));
        if (refusesTheToken(response.statusCode))
            refreshLedger().refused = RefusedRefreshToken{&prefsOf(deps), prefsOf(deps).watchAlive(), sentToken};
        if (response.statusCode != 200)
            co_return outcome;
        const std::optional<QJsonObject> json = Json::parseObject(response.body);
        if (!json) {
            outcome.error = QStringLiteral("Invalid refresh token response");
            co_return outcome;
        }
        std::optional<RefreshTokenResponse> refreshed = RefreshTokenResponse::fromJson(*json, &outcome.error);
        if (!refreshed) {
            if (outcome.error.isEmpty())
                outcome.error = QStringLiteral("Invalid refresh token response");
            co_return outcome;
        }
        outcome.renewed = true;
        // A sign-in or sign-out while the refresh ran wins: the renewed tokens belong to the session
        // that has ended. The caller's retry then goes out with the current session's token.
        if (prefsOf(deps).refreshToken() != sentToken)
            co_return outcome;
        co_await prefsOf(deps).applyRefreshToken(std::move(*refreshed));
        co_return outcome;
    } catch (...) {
        co_return TokenRefreshOutcome{};
    }
}

QCoro::Task<TokenRefreshOutcome> refreshAndRecordRefusal(ApiService::Deps deps)
{
    TokenRefreshOutcome outcome = co_await refreshTokenRequest(deps);
    if (!outcome.renewed) // recorded before the flight's waiters resume
        refreshLedger().endedByRefusal = refreshLedger().lastRequestMade;
    co_return outcome;
}

QCoro::Task<TokenRefreshOutcome> refreshTokenOnce(ApiService::Deps deps)
{
    SingleFlight<TokenRefreshOutcome>::Factory factory = [deps] { return refreshAndRecordRefusal(deps); };
    co_return co_await refreshFlight().run(std::move(factory));
}

// What a request answered 401 does next.
enum class AfterUnauthorized { Refresh, RetryWithCurrentToken, GiveUp };

// A burst of 401s costs one refresh: a request sent with a token that has since been replaced (a
// refresh that ended after it went out, a sign-in) only retries with the current one; a request
// made before a failed refresh ended, or holding a refresh token the backend refused, gives up.
AfterUnauthorized afterUnauthorized(const ApiService::Deps& deps, quint64 madeAs, const QString& tokenSent)
{
    if (prefsOf(deps).token() != tokenSent)
        return AfterUnauthorized::RetryWithCurrentToken;
    const RefreshLedger& ledger = refreshLedger();
    if (madeAs <= ledger.endedByRefusal)
        return AfterUnauthorized::GiveUp;
    if (ledger.refused && ledger.refused->storeAlive && ledger.refused->store == &prefsOf(deps)
        && ledger.refused->refreshToken == prefsOf(deps).refreshToken())
        return AfterUnauthorized::GiveUp;
    return AfterUnauthorized::Refresh;
}

// A request with the 401 rule: one shared refresh, then one more attempt with the new token.
QCoro::Task<HttpResponse> perform(ApiService::Deps deps, ApiService::Call call, bool retryOnUnauthorized)
{
    const quint64 madeAs = ++refreshLedger().lastRequestMade;
    const std::shared_ptr<QString> tokenSent = std::make_shared<QString>();
    HttpResponse response = co_await sendCall(deps, call, tokenSent);
    if (response.statusCode != 401 || !retryOnUnauthorized)
        co_return response;
    switch (afterUnauthorized(deps, madeAs, *tokenSent)) {
    case AfterUnauthorized::RetryWithCurrentToken:
        co_return co_await sendCall(deps, std::move(call));
    case AfterUnauthorized::GiveUp:
        co_return response;
    case AfterUnauthorized::Refresh:
        break;
    }
    const TokenRefreshOutcome refreshed = co_await refreshTokenOnce(deps);
    if (refreshed.renewed)
        co_return co_await sendCall(deps, std::move(call));
    co_return response;
}

ApiService::Call makeCall(QString method, QueryItems query, QByteArray verb)
{
    ApiService::Call call;
    call.method = std::move(method);
    call.query = std::move(query);
    call.verb = std::move(verb);
    return call;
}

} // namespace api_service_detail

ApiService::ApiService() : deps_{nullptr, &MyClient::instance(), &ApiHostResolver::instance()} {}

ApiService::ApiService(SharedPrefs& prefs, MyClient& client, ApiHostResolver& resolver)
    : deps_{&prefs, &client, &resolver}
{
}

bool ApiService::refreshInFlight()
{
    return api_service_detail::refreshFlight().inFlight();
}

QCoro::Task<TokenRefreshOutcome> ApiService::refreshToken()
{
    return api_service_detail::refreshTokenOnce(deps_);
}

QUrl ApiService::buildUrl(const QString& host, const QString& method, const QueryItems& query)
{
    return UrlEncoder::withQuery(QStringLiteral("https://") + host + QStringLiteral("/api/") + method, query);
}

QCoro::Task<ApiResult<QJsonValue>> ApiService::httpGetJson(QString method, QueryItems query, Options options)
{
    using namespace api_service_detail;
    const Deps deps = deps_;
    Call call = makeCall(std::move(method), std::move(query), "GET");
    call.idempotent = true;
    // The client headers are read once per request; the token at every attempt.
    const QByteArray platform = kClientPlatform;
    const QByteArray version = api_service_detail::prefsOf(deps).version().toUtf8();
    call.headers = {{"content-type", kJson},
                    {"store", "google"},
                    {"Client-Platform", platform},
                    {"Client-Version", version},
                    {"version", platform + '_' + version}};

    const HttpResponse response = co_await perform(deps, std::move(call), options.retryOnUnauthorized);
    ApiResult<QJsonValue> out;
    out.statusCode = response.statusCode;
    if (response.statusCode == 200) {
        QString error;
        if (std::optional<QJsonValue> value = Json::parseValue(response.body, &error))
            out.value = std::move(*value);
        else
            out.error = QStringLiteral("the reply is not JSON: ") + error;
    }
    co_return out;
}

QCoro::Task<HttpResponse> ApiService::httpPost(QString method, QueryItems query, ApiJsonBody body, Options options)
{
    using namespace api_service_detail;
    Call call = makeCall(std::move(method), std::move(query), "POST");
    call.headers = {{"content-type", options.shitContentTypeHeader ? kJsonPatch : kJson}};
    call.body = body.bytes();
    return perform(deps_, std::move(call), options.retryOnUnauthorized);
}

QCoro::Task<HttpResponse> ApiService::httpPut(QString method, QueryItems query, ApiPutBody body, Options options)
{
    using namespace api_service_detail;
    Call call = makeCall(std::move(method), std::move(query), "PUT");
    call.body = body.bytes();
    if (body.kind() == ApiPutBody::Kind::Form)
        call.headers = {{"content-type", kForm}}; // form fields always travel as a form
    else if (!options.ignoreContentType)
        call.headers = {{"content-type", kJson}};
    else if (body.kind() == ApiPutBody::Kind::Text)
        call.headers = {{"content-type", kText}};
    return perform(deps_, std::move(call), options.retryOnUnauthorized);
}

QCoro::Task<HttpResponse> ApiService::httpPostNoJsonHeader(QString method, QueryItems query, QueryItems fields,
                                                           Options options)
{
    using namespace api_service_detail;
    Call call = makeCall(std::move(method), std::move(query), "POST");
    call.headers = {{"content-type", kForm}};
    call.body = UrlEncoder::encodeForm(fields);
    return perform(deps_, std::move(call), options.retryOnUnauthorized);
}

QCoro::Task<HttpResponse> ApiService::httpPutNoJsonHeader(QString method, QueryItems query, ApiJsonBody body,
                                                          Options options)
{
    using namespace api_service_detail;
    Call call = makeCall(std::move(method), std::move(query), "PUT");
    call.headers = {{"content-type", kJson}};
    call.body = body.bytes();
    return perform(deps_, std::move(call), options.retryOnUnauthorized);
}

QCoro::Task<HttpResponse> ApiService::httpDelete(QString method, QueryItems query, Options options)
{
    using namespace api_service_detail;
    Call call = makeCall(std::move(method), std::move(query), "DELETE");
    call.headers = {{"content-type", kJson}};
    return perform(deps_, std::move(call), options.retryOnUnauthorized);
}
