#pragma once
// One donation as the donation service's transactions API lists it (an element of the answer's
// "data" list). Required keys: "what", "currency", "status" (texts), "sum" (a number sent as text)
// and "created_at" (a date-time text); "vars" is an object or null (null reads as empty). "id",
// "commission", "type" and "comment" are checked for their types when present and not kept.
//
// A "sum" that is not a number gives a record without a sum: the list shows "—" for it and the
// chart leaves it out (reading it as -1 would lower its day's total).
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

class DonatePayTransaction {
public:
    static constexpr const char* kSuccessStatus = "success";

    QString what;
    QString currency;
    std::optional<double> sum; // none when the text is not a number
    QString status;
    QJsonObject vars;
    QDateTime createdAt;

    // vars["payment_system"] when it is a text, else empty.
    QString paymentSystem() const;
    bool isSuccess() const { return status == QLatin1String(kSuccessStatus); }

    static std::optional<DonatePayTransaction> fromJson(const QJsonObject& json, QString* error = nullptr);
};
