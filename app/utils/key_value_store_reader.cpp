#include "utils/key_value_store.h"

#include <QJsonDocument>
#include <QJsonParseError>

// The reading step of the store file, apart from the store's file handling and writer thread.
std::optional<QJsonObject> KeyValueStore::readEntries(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}
