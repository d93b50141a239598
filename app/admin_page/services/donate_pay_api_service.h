#pragma once
// The client of the donation service's transactions API, used by the console's donation page. It
// talks to that service directly over the plain HTTP client (no bearer token, no host switching).
//
// The endpoint and the access token are settings of the build (BuildSettings::donatePayEndpoint and
// donatePayToken), empty by default: without both, or with an endpoint that is not https, no
// request is sent and the fetch fails at once. The service wants the token in the query, so the
// request URL is a secret: it never reaches a log, a breadcrumb or an error text. Nothing here
// throws.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "admin_page/models/donate_pay_transaction.h"

class DonatePayApiService {
public:
    static constexpr int kPageSize = 100;
    static constexpr qint64 kTimeoutMs = 15000;
    static constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;

    struct Page {
        std::optional<QList<DonatePayTransaction>> transactions; // none on failure
        // On failure: "Failed to load transactions: " + the answer's body, or why nothing was
        // sent or read. Never the URL.
        QString error;
    };

    // Over BuildSettings::instance() at each call.
    DonatePayApiService() = default;

    // Whether the build carries a usable endpoint and token.
    static bool isConfigured();

    // GET endpoint?access_token=…&limit=100&skip=<skip>&type=donation. Status 200: the answer's
    // "data" list, every element read as a transaction (one unreadable element, or an answer
    // without a "data" list, fails the page). Any other status fails with the body as the error.
    QCoro::Task<Page> fetchTransactions(int skip);

    // Reads a 200 answer; none unless it is an object whose "data" is a list of transactions.
    static std::optional<QList<DonatePayTransaction>> transactionsFromJson(const QByteArray& body);
};
