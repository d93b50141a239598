/*
 * Turns one donation from the transactions answer into a record, and looks up its payment system
 * in the free-form vars object. Failed reads are gathered by the reader and reject the record at
 * finish, while a text sum that is no number just leaves the sum empty.
 */
#include "admin_page/models/donate_pay_transaction.h"

#include <cmath>

#include "utils/model_json_reader.h"
#include "utils/iso8601.h"

namespace donate_pay_transaction_detail {

// "12.50" → 12.5; a JSON number is taken as it is; anything else (or a non-finite value) → none.
std::optional<double> readSum(const QJsonValue& value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble()) ? std::optional<double>(value.toDouble()) : std::nullopt;
    bool ok = false;
    const double sum = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(sum))
        return std::nullopt;
    return sum;
}

} // namespace donate_pay_transaction_detail

QString DonatePayTransaction::paymentSystem() const
{
    const QJsonValue system = vars.value(QStringLiteral("payment_system"));
    return system.isString() ? system.toString() : QString();
}

std::optional<DonatePayTransaction> DonatePayTransaction::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "DonatePayTransaction");
    DonatePayTransaction t;
    t.what = r.reqString(QStringLiteral("what"));
    t.currency = r.reqString(QStringLiteral("currency"));
    t.status = r.reqString(QStringLiteral("status"));
    // A missing, null or boolean sum rejects the record; "n/a" is a text, so it passes here and
    // readSum gives none.
    const QJsonValue sum = json.value(QStringLiteral("sum"));
    if (!sum.isString() && !sum.isDouble())
        r.fail(QStringLiteral("sum"), QStringLiteral("is not a text"));
    else
        t.sum = donate_pay_transaction_detail::readSum(sum);
    const QString created = r.reqString(QStringLiteral("created_at"));
    // Skipped after an earlier failure, since the record is already lost.
    if (r.ok()) {
        if (const auto at = Iso8601::parse(created))
            t.createdAt = *at;
        else
            r.fail(QStringLiteral("created_at"), QStringLiteral("is not a date-time"));
    }
    t.vars = r.optObject(QStringLiteral("vars")).value_or(QJsonObject());
    // Read for their types only.
    r.optInt(QStringLiteral("id"));
    r.optString(QStringLiteral("commission"));
    r.optString(QStringLiteral("type"));
    r.optString(QStringLiteral("comment"));
    if (!r.finish(error))
        return std::nullopt;
    return t;
}
