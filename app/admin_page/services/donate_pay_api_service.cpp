/*
 * Fetches one page of donations and reports success or failure in a single Page value.
 * fetchTransactions checks the settings, builds the request, sends it and passes a 200 body to
 * transactionsFromJson. Each way out fills exactly one side of the Page: the transactions, or an
 * error that starts with kFailurePrefix. Breadcrumbs carry only a failure class or a status,
 * because the request URL holds the token.
 */
#include "admin_page/services/donate_pay_api_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "utils/build_settings.h"
#include "utils/crash_reporter.h"
#include "utils/my_client.h"
#include "utils/url_encoder.h"

namespace donate_pay_api_service_detail {

const QString kFailurePrefix = QStringLiteral("Failed to load transactions: ");

// Gives an empty, and therefore invalid, QUrl for an unusable setting, which is what isConfigured
// tests. An endpoint with its own query is refused because fetchTransactions adds the whole query
// itself.
QUrl endpointUrl()
{
    const QUrl url(BuildSettings::instance().donatePayEndpoint.trimmed());
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || url.hasQuery())
        return {};
    return url;
}

} // namespace donate_pay_api_service_detail

bool DonatePayApiService::isConfigured()
{
    // The token is trimmed as in fetchTransactions, so one made only of spaces counts as missing.
    return donate_pay_api_service_detail::endpointUrl().isValid()
           && !BuildSettings::instance().donatePayToken.trimmed().isEmpty();
}

std::optional<QList<DonatePayTransaction>> DonatePayApiService::transactionsFromJson(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // fromJson also accepts a top-level array, hence the separate object check.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue data = doc.object().value(QStringLiteral("data"));
    if (!data.isArray())
        return std::nullopt;
    QList<DonatePayTransaction> out;
    // An empty "data" array returns a set optional with an empty list, which callers can tell
    // apart from an unreadable answer.
    for (const QJsonValue& item : data.toArray()) {
        if (!item.isObject())
            return std::nullopt;
        auto transaction = DonatePayTransaction::fromJson(item.toObject());
        if (!transaction)
            return std::nullopt;
        out.append(std::move(*transaction));
    }
    return out;
}

QCoro::Task<DonatePayApiService::Page> DonatePayApiService::fetchTransactions(int skip)
{
    using donate_pay_api_service_detail::kFailurePrefix;
    Page page;
    // Must come before the request is built: past this point the endpoint is taken to be valid and
    // the token not empty.
    if (!isConfigured()) {
        page.error = kFailurePrefix + QStringLiteral("the donation service is not configured");
        co_return page;
    }
    // Built before the first suspension: the settings may change while the request runs.
    HttpRequest request;
    const QueryItems query{{QStringLiteral("access_token"), BuildSettings::instance().donatePayToken.trimmed()},
                           {QStringLiteral("limit"), QString::number(kPageSize)},
                           {QStringLiteral("skip"), QString::number(skip)},
                           {QStringLiteral("type"), QStringLiteral("donation")}};
    request.url = UrlEncoder::withQuery(donate_pay_api_service_detail::endpointUrl().toString(), query);
    request.headers = {{"accept", "application/json"}};
    request.followRedirects = false; // a redirect would carry the token elsewhere
    request.maxBodyBytes = kMaxBodyBytes;

    // `request` is moved from here and must not be read afterwards.
    const HttpOutcome outcome = co_await MyClient::instance().send(std::move(request), kTimeoutMs);
    // Without an answer there is no response to dereference, so this return has to precede the
    // status check.
    if (!outcome.answered()) {
        // The failure's own text may hold the URL: only its class is kept.
        CrashReporter::log(QStringLiteral("DonatePayApiService.fetchTransactions: request failed: ")
                           + (outcome.failure ? outcome.failure->typeName : QString()));
        page.error = kFailurePrefix + QStringLiteral("the request failed");
        co_return page;
    }
    const HttpResponse& response = *outcome.response;
    if (response.statusCode != 200) {
        CrashReporter::log(QStringLiteral("DonatePayApiService.fetchTransactions: status=%1").arg(response.statusCode));
        // The service's own text goes to the page for the administrator to read, while the
        // breadcrumb above keeps just the status.
        page.error = kFailurePrefix + response.bodyText();
        co_return page;
    }
    // Stays unset when the body cannot be read; the error is then added below, so the page still
    // explains itself.
    page.transactions = transactionsFromJson(response.body);
    if (!page.transactions) {
        CrashReporter::log(QStringLiteral("DonatePayApiService.fetchTransactions: unreadable reply"));
        page.error = kFailurePrefix + QStringLiteral("unreadable answer");
    }
    co_return page;
}
