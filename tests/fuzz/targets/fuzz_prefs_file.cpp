// The preference store's file: any bytes give the store's entries or "not a store" (the file is
// then moved aside), never a crash; the values the preference readers take from the entries (the
// stored session user, dates, numbers) read without failing.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>

#include "fuzz_check.h"
#include "fuzz_qt.h"
#include "utils/account/user.h"
#include "utils/iso8601.h"
#include "utils/json_read.h"
#include "utils/key_value_store.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto entries = KeyValueStore::readEntries(bytes);
    if (!entries)
        return 0;
    for (auto it = entries->constBegin(); it != entries->constEnd(); ++it) {
        const QJsonValue v = it.value();
        (void)Json::optInt(v);
        if (v.isString()) {
            // Texts of the store: the session user as JSON text, dates as ISO-8601.
            const QString text = v.toString();
            (void)User::fromJsonText(text.toUtf8());
            (void)Iso8601::parse(text);
        }
    }
    return 0;
}
