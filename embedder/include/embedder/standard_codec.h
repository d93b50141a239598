#pragma once
// The standard binary format of the window channels.
//
// Message codec: one value per message, a type byte then the payload. Little-endian.
//   0 null, 1 true, 2 false, 3 int32, 4 int64, 6 float64 (aligned to 8), 7 UTF-8 string,
//   8 uint8 list, 9 int32 list (aligned to 4), 10 int64 list (aligned to 8), 11 float64 list
//   (aligned to 8), 12 list, 13 map.
//   Sizes: < 254 in one byte; up to 0xFFFF as 254 + uint16; otherwise 255 + uint32.
//   Alignment is counted from the start of the message buffer.
// Method codec: a call is the method name (string) followed by the argument value; a reply
// envelope is 0 + result value (success) or 1 + code (string), message (string or null), details
// (value) (error). An empty reply means "not implemented".
//
// Decoding never throws: malformed bytes give a DecodeResult holding a readable error.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "embedder/encodable_value.h"

namespace embedder {

template <typename T>
class DecodeResult {
public:
    static DecodeResult success(T value)
    {
        DecodeResult r;
        r.ok_ = true;
        r.value_ = std::move(value);
        return r;
    }
    static DecodeResult failure(std::string error)
    {
        DecodeResult r;
        r.error_ = std::move(error);
        return r;
    }
    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const T& value() const { return value_; }
    T& value() { return value_; }
    // Why decoding failed (empty on success), e.g. "truncated int32 at offset 1".
    const std::string& error() const { return error_; }

private:
    bool ok_ = false;
    T value_{};
    std::string error_;
};

class StandardMessageCodec {
public:
    static std::vector<uint8_t> encode(const EncodableValue& value);
    // The whole buffer must hold exactly one value.
    static DecodeResult<EncodableValue> decode(const uint8_t* data, size_t size);
    static DecodeResult<EncodableValue> decode(const std::vector<uint8_t>& bytes)
    {
        return decode(bytes.data(), bytes.size());
    }
    // Deeper nesting than this is rejected as malformed (keeps hostile input off the stack).
    static constexpr int kMaxDepth = 64;
};

struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

// What a caller gets back for one call.
struct MethodResponse {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    EncodableValue result;        // Success
    std::string errorCode;        // Error
    std::string errorMessage;     // Error (empty when the message was null)
    EncodableValue errorDetails;  // Error

    static MethodResponse success(EncodableValue value = {})
    {
        MethodResponse r;
        r.kind = Kind::Success;
        r.result = std::move(value);
        return r;
    }
    static MethodResponse error(std::string code, std::string message = {},
                                EncodableValue details = {})
    {
        MethodResponse r;
        r.kind = Kind::Error;
        r.errorCode = std::move(code);
        r.errorMessage = std::move(message);
        r.errorDetails = std::move(details);
        return r;
    }
    static MethodResponse notImplemented() { return MethodResponse{}; }

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }
};

class StandardMethodCodec {
public:
    static std::vector<uint8_t> encodeMethodCall(const MethodCall& call);
    static DecodeResult<MethodCall> decodeMethodCall(const uint8_t* data, size_t size);

    static std::vector<uint8_t> encodeSuccessEnvelope(const EncodableValue& result);
    static std::vector<uint8_t> encodeErrorEnvelope(const std::string& code,
                                                    const std::string& message,
                                                    const EncodableValue& details);
    // Encodes a response as it travels: success and error envelopes, or the empty reply.
    static std::vector<uint8_t> encodeResponse(const MethodResponse& response);
    // An empty buffer decodes to NotImplemented.
    static DecodeResult<MethodResponse> decodeResponse(const uint8_t* data, size_t size);
};

} // namespace embedder
