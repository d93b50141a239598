/*
 * Converts channel values to QVariant and back, recursing through lists and maps so that nested
 * contents follow the same rules as the outer value. One direction tests the EncodableValue for
 * one type after another, the other switches on the QVariant's type id. A round trip does not keep
 * every type: int32, int64 and double lists come back as general lists, and map keys come back as
 * strings.
 */
#include "qt/qvariant_adapter.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>
#include <limits>

namespace embedder {

namespace qvariant_adapter_detail {

// Picks the narrower type that holds the value, limits included: 2147483647 stays int32,
// 2147483648 becomes int64.
EncodableValue fromInteger(qint64 v)
{
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        return EncodableValue(int32_t(v));
    return EncodableValue(int64_t(v));
}

template <typename T> QVariantList toList(const std::vector<T>& v)
{
    QVariantList list;
    list.reserve(qsizetype(v.size()));
    for (const auto& item : v) {
        // int64_t is long on some platforms and long long on others; going through qlonglong gives
        // list items the same QVariant type as a single int64 value.
        if constexpr (std::is_same_v<T, int64_t>)
            list.append(QVariant::fromValue(qlonglong(item)));
        else
            list.append(QVariant::fromValue(item));
    }
    return list;
}

// Text form of a map key, since QVariantMap takes only string keys. Different keys can end up with
// the same text: int32 5 and the string "5" both give "5".
QString keyText(const EncodableValue& key)
{
    if (const auto* s = key.get<std::string>())
        return QString::fromStdString(*s);
    if (const auto* i = key.get<int32_t>())
        return QString::number(*i);
    if (const auto* l = key.get<int64_t>())
        return QString::number(*l);
    return QString::fromStdString(key.debugString());
}

// QVariantMap or QVariantHash.
template <typename M> EncodableValue fromStringKeyed(const M& m)
{
    // Entries are set in the container's iteration order: sorted by key for a QVariantMap,
    // unspecified for a QVariantHash.
    EncodableMap map;
    for (auto it = m.begin(); it != m.end(); ++it)
        map.set(EncodableValue(it.key().toStdString()), fromQVariant(it.value()));
    return EncodableValue(std::move(map));
}

} // namespace qvariant_adapter_detail

QVariant toQVariant(const EncodableValue& value)
{
    using namespace qvariant_adapter_detail;
    if (value.isNull())
        return {};
    if (const auto* b = value.get<bool>())
        return QVariant(*b);
    if (const auto* i = value.get<int32_t>())
        return QVariant(int(*i));
    if (const auto* l = value.get<int64_t>())
        return QVariant(qlonglong(*l));
    if (const auto* d = value.get<double>())
        return QVariant(*d);
    if (const auto* s = value.get<std::string>())
        return QVariant(QString::fromStdString(*s));
    // This QByteArray constructor copies the bytes, so the result does not depend on the lifetime
    // of the channel value.
    if (const auto* u8 = value.get<std::vector<uint8_t>>())
        return QVariant(QByteArray(reinterpret_cast<const char*>(u8->data()), qsizetype(u8->size())));
    if (const auto* i32 = value.get<std::vector<int32_t>>())
        return toList(*i32);
    if (const auto* i64 = value.get<std::vector<int64_t>>())
        return toList(*i64);
    if (const auto* f64 = value.get<std::vector<double>>())
        return toList(*f64);
    if (const auto* list = value.get<EncodableList>()) {
        QVariantList out;
        out.reserve(qsizetype(list->size()));
        for (const auto& item : *list)
            out.append(toQVariant(item));
        return out;
    }
    if (const auto* map = value.get<EncodableMap>()) {
        QVariantMap out;
        // insert replaces an existing entry, so when two keys share a text, the one visited later
        // remains.
        for (const auto& [key, item] : *map)
            out.insert(keyText(key), toQVariant(item));
        return out;
    }
    return {};
}

EncodableValue fromQVariant(const QVariant& value)
{
    using namespace qvariant_adapter_detail;
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return EncodableValue(value.toBool());
    // The char types count as numbers here: a char 'A' travels as the integer 65, not as text.
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return fromInteger(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // The range is checked before the cast to a signed type, which would turn
        // 9223372036854775808 into a negative number; that value gives null instead.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return {};
        return fromInteger(qint64(u));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return EncodableValue(value.toDouble());
    case QMetaType::QString:
        return EncodableValue(value.toString().toStdString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // Each char is converted to uint8_t, so a char of -1 becomes the byte 255.
        return EncodableValue(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    case QMetaType::QStringList: {
        EncodableList list;
        for (const auto& s : value.toStringList())
            list.emplace_back(s.toStdString());
        return EncodableValue(std::move(list));
    }
    case QMetaType::QVariantList: {
        EncodableList list;
        for (const auto& item : value.toList())
            list.push_back(fromQVariant(item));
        return EncodableValue(std::move(list));
    }
    case QMetaType::QVariantMap:
        return fromStringKeyed(value.toMap());
    case QMetaType::QVariantHash:
        return fromStringKeyed(value.toHash());
    default:
        break;
    }
    // Types without a case of their own travel as text and do not come back as the original type:
    // a QDate of 2 January 2024 becomes the string "2024-01-02".
    if (value.canConvert<QString>())
        return EncodableValue(value.toString().toStdString());
    return {};
}

} // namespace embedder
