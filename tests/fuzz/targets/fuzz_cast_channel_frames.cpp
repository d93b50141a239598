// What the phone side sends on the cast channels: an event frame (success or error envelope, or
// anything else) is decoded as the event channel does, and a success value is read as an AirPlay
// event and as an event of the native AV player's view. Whatever the bytes: no crash, an event read
// has no negative position or duration, and the native player's limited values stay in range.
#include <QVariant>
#include <cstdint>

#include "anime_description_page/providers/cast/airplay/airplay_event.h"
#include "anime_description_page/providers/player/engine/ios_native_player_event.h"
#include "embedder/standard_codec.h"
#include "fuzz_check.h"
#include "fuzz_qt.h"
#include "qt/qvariant_adapter.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto decoded = embedder::StandardMethodCodec::decodeResponse(data, size);
    if (!decoded.ok() || !decoded.value().isSuccess())
        return 0;
    const QVariant value = embedder::toQVariant(decoded.value().result);
    if (const auto event = AirPlayEvent::parse(value)) {
        FUZZ_CHECK(event->position.count() >= 0);
        FUZZ_CHECK(!event->duration || event->duration->count() >= 0);
    }
    if (const auto event = IosNativePlayerEvent::parse(value)) {
        FUZZ_CHECK(event->position.count() >= 0);
        FUZZ_CHECK(!event->duration || event->duration->count() >= 0);
        FUZZ_CHECK(!event->buffered || (*event->buffered >= 0.0 && *event->buffered <= 1.0));
        FUZZ_CHECK(!event->volume || (*event->volume >= 0.0 && *event->volume <= 1.0));
        FUZZ_CHECK(!event->aspectRatio || *event->aspectRatio > 0.0);
    }
    return 0;
}
