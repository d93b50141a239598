// The standard message and method codec of the window channels: whatever the bytes, decoding
// gives a value or an error; what decoded re-encodes to bytes that decode to the same value and
// encode to the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "embedder/standard_codec.h"
#include "fuzz_check.h"

namespace fuzz_standard_codec_detail {

using namespace embedder;

void checkMessage(const uint8_t* data, size_t size)
{
    const auto first = StandardMessageCodec::decode(data, size);
    if (!first) {
        FUZZ_CHECK(!first.error().empty());
        return;
    }
    const std::vector<uint8_t> encoded = StandardMessageCodec::encode(first.value());
    const auto second = StandardMessageCodec::decode(encoded);
    FUZZ_CHECK(second.ok());
    // Bytes, not values: a NaN never equals itself.
    FUZZ_CHECK(StandardMessageCodec::encode(second.value()) == encoded);
}

void checkCall(const uint8_t* data, size_t size)
{
    const auto first = StandardMethodCodec::decodeMethodCall(data, size);
    if (!first)
        return;
    const std::vector<uint8_t> encoded = StandardMethodCodec::encodeMethodCall(first.value());
    const auto second = StandardMethodCodec::decodeMethodCall(encoded.data(), encoded.size());
    FUZZ_CHECK(second.ok());
    FUZZ_CHECK(second.value().method == first.value().method);
    FUZZ_CHECK(StandardMethodCodec::encodeMethodCall(second.value()) == encoded);
}

void checkResponse(const uint8_t* data, size_t size)
{
    const auto first = StandardMethodCodec::decodeResponse(data, size);
    if (!first)
        return;
    const std::vector<uint8_t> encoded = StandardMethodCodec::encodeResponse(first.value());
    const auto second = StandardMethodCodec::decodeResponse(encoded.data(), encoded.size());
    FUZZ_CHECK(second.ok());
    FUZZ_CHECK(second.value().kind == first.value().kind);
    FUZZ_CHECK(second.value().errorCode == first.value().errorCode);
    FUZZ_CHECK(second.value().errorMessage == first.value().errorMessage);
    FUZZ_CHECK(StandardMethodCodec::encodeResponse(second.value()) == encoded);
}

} // namespace fuzz_standard_codec_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_standard_codec_detail;
    // The same bytes as a message, a method call and a reply envelope.
    checkMessage(data, size);
    checkCall(data, size);
    checkResponse(data, size);
    return 0;
}
