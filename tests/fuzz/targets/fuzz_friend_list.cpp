// The friends-list reader of the friends answers ("GetFriendsToSuggest" and the other user lists):
// any text gives a list or nothing, never a crash; every friend it gives has an id, a valid
// last-online time and no busy flag.
#include <QByteArray>
#include <QJsonDocument>
#include <cstdint>

#include "friends/models/friend.h"
#include "fuzz_check.h"
#include "fuzz_qt.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return 0;
    const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    QString why;
    const auto list = Friend::fromJsonList(value, &why);
    if (!list) {
        FUZZ_CHECK(!why.isEmpty());
        return 0;
    }
    FUZZ_CHECK(list->size() == doc.array().size());
    for (const FriendPtr& f : *list) {
        FUZZ_CHECK(f != nullptr);
        FUZZ_CHECK(f->lastOnline.isValid());
        FUZZ_CHECK(!f->isLoading);
    }
    return 0;
}
