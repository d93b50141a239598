/*
 * Converts values, method calls and method responses to and from a tagged binary format. Writer
 * and Reader are mirror images: each value is a type byte followed by its payload, and containers
 * recurse. Padding is counted from the start of the whole message, so both sides must process the
 * same parts in the same order from offset 0. The message codec handles a single value; the method
 * codec puts several parts in one buffer, with a leading flag byte for responses. Decoding reports
 * failures as text with no partial result, and rejects leftover bytes.
 */
#include "embedder/standard_codec.h"

#include <cstring>
#include <limits>

namespace embedder {

namespace standard_codec_detail {

// These numbers are the wire format: renumbering one breaks exchange with peers that use the old
// value.
enum Type : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kLargeInt = 5,
    kFloat64 = 6,
    kString = 7,
    kUInt8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
    kFloat32List = 14,
};

// Appends to one growing buffer. Scalars are copied in the host's byte order, and Reader copies
// them back the same way.
class Writer {
public:
    std::vector<uint8_t> bytes;

    void byte(uint8_t b) { bytes.push_back(b); }
    void raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    template <typename T> void scalar(T v) { raw(&v, sizeof v); }
    // Pads with zeros up to a multiple of n, measured from the start of the buffer. A lone double
    // has its tag at offset 0, seven zeros, then its value at 8 to 15.
    void align(size_t n)
    {
        while (bytes.size() % n)
            bytes.push_back(0);
    }
    // Counts below 254 take one byte. The values 254 and 255 are markers for a following 16-bit or
    // 32-bit count, so 253 takes one byte, 254 takes three and 70000 takes five.
    void size(size_t n)
    {
        if (n < 254) {
            byte(uint8_t(n));
        } else if (n <= 0xFFFF) {
            byte(254);
            scalar(uint16_t(n));
        } else {
            byte(255);
            scalar(uint32_t(n));
        }
    }
    // Padding sits between the count and the elements and is written even for an empty list,
    // because the reader skips it before looking at the elements. Three int32 values at the start
    // of a message give the tag at 0, the count at 1, two zeros, and data at 4 to 15.
    template <typename T> void typedList(Type type, const std::vector<T>& v)
    {
        byte(type);
        size(v.size());
        align(sizeof(T));
        if (!v.empty())
            raw(v.data(), v.size() * sizeof(T));
    }

    void value(const EncodableValue& v)
    {
        if (v.isNull()) {
            byte(kNull);
        } else if (const auto* b = v.get<bool>()) {
            // The tag itself carries the value; no payload follows.
            byte(*b ? kTrue : kFalse);
        } else if (const auto* i = v.get<int32_t>()) {
            byte(kInt32);
            scalar(*i);
        } else if (const auto* l = v.get<int64_t>()) {
            byte(kInt64);
            scalar(*l);
        } else if (const auto* d = v.get<double>()) {
            byte(kFloat64);
            // Only doubles and typed lists are aligned; single integers follow their tag directly.
            // Reader::value makes the same distinction, so change both together.
            align(8);
            scalar(*d);
        } else if (const auto* s = v.get<std::string>()) {
            byte(kString);
            size(s->size());
            raw(s->data(), s->size());
        } else if (const auto* u8 = v.get<std::vector<uint8_t>>()) {
            typedList(kUInt8List, *u8);
        } else if (const auto* i32 = v.get<std::vector<int32_t>>()) {
            typedList(kInt32List, *i32);
        } else if (const auto* i64 = v.get<std::vector<int64_t>>()) {
            typedList(kInt64List, *i64);
        } else if (const auto* f64 = v.get<std::vector<double>>()) {
            typedList(kFloat64List, *f64);
        } else if (const auto* list = v.get<EncodableList>()) {
            byte(kList);
            size(list->size());
            for (const auto& item : *list)
                value(item);
        } else if (const auto* map = v.get<EncodableMap>()) {
            byte(kMap);
            size(map->size());
            // Entries go out in the map's own order, each key directly followed by its value.
            for (const auto& [key, item] : *map) {
                value(key);
                value(item);
            }
        }
    }
};

// Walks a borrowed buffer, which must stay alive while the reader is in use. Each step checks the
// remaining bytes before it advances, so pos_ never passes size_ and remaining() can't wrap
// around. A step that fails records a message and returns false, which callers pass straight up.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool atEnd() const { return pos_ == size_; }
    size_t remaining() const { return size_ - pos_; }
    const std::string& error() const { return error_; }
    bool failed() const { return !error_.empty(); }

    // Keeps the first message, which is closest to the cause, and adds the current offset.
    // Returning false lets callers write "return fail(...)".
    bool fail(const std::string& message)
    {
        if (error_.empty())
            error_ = message + " at offset " + std::to_string(pos_);
        return false;
    }

    bool byte(uint8_t& out, const char* what)
    {
        if (remaining() < 1)
            return fail(std::string("truncated ") + what);
        out = data_[pos_++];
        return true;
    }
    bool raw(void* out, size_t n, const char* what)
    {
        if (remaining() < n)
            return fail(std::string("truncated ") + what);
        // An empty vector may hand over a null pointer, which memcpy must not receive even for
        // zero bytes. Copying also avoids any alignment demand on the source buffer.
        if (n)
            std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    bool align(size_t n, const char* what)
    {
        // At offset 5 with n = 8 this gives 3; at offset 8 the outer modulo turns 8 into 0. The
        // skipped bytes are not inspected.
        const size_t pad = (n - pos_ % n) % n;
        if (remaining() < pad)
            return fail(std::string("truncated padding of ") + what);
        pos_ += pad;
        return true;
    }
    // Mirrors Writer::size, but also accepts a small count in a longer form, such as 254 followed
    // by a 16-bit 5.
    bool size(size_t& out, const char* what)
    {
        uint8_t b = 0;
        if (!byte(b, what))
            return false;
        if (b < 254) {
            out = b;
        } else if (b == 254) {
            uint16_t v = 0;
            if (!raw(&v, sizeof v, what))
                return false;
            out = v;
        } else {
            uint32_t v = 0;
            if (!raw(&v, sizeof v, what))
                return false;
            out = v;
        }
        return true;
    }

    template <typename T> bool typedList(EncodableValue& out, const char* what)
    {
        size_t n = 0;
        if (!size(n, what) || !align(sizeof(T), what))
            return false;
        // Dividing avoids the overflow that n * sizeof(T) could have. The check comes before the
        // vector is allocated, so a false count can't ask for more memory than the message could
        // fill.
        if (n > remaining() / sizeof(T))
            return fail(std::string("truncated ") + what);
        std::vector<T> v(n);
        if (!raw(v.data(), n * sizeof(T), what))
            return false;
        out = EncodableValue(std::move(v));
        return true;
    }

    // The message of bytes left over after the last expected part.
    std::string trailingBytes(const char* after) const
    {
        return std::to_string(remaining()) + " trailing bytes after " + after + " at offset " +
               std::to_string(pos_);
    }

    bool value(EncodableValue& out, int depth)
    {
        // Bounds the recursion, so that deeply nested input fails cleanly instead of exhausting
        // the stack. Callers start at 0 and list items, map keys and map values add one; a value
        // at exactly kMaxDepth is still read.
        if (depth > StandardMessageCodec::kMaxDepth)
            return fail("nesting too deep");
        const size_t typeOffset = pos_;
        uint8_t type = 0;
        if (!byte(type, "value (missing type byte)"))
            return false;
        switch (type) {
        case kNull:
            out = EncodableValue();
            return true;
        case kTrue:
            out = EncodableValue(true);
            return true;
        case kFalse:
            out = EncodableValue(false);
            return true;
        case kInt32: {
            int32_t v = 0;
            if (!raw(&v, sizeof v, "int32"))
                return false;
            out = EncodableValue(v);
            return true;
        }
        case kInt64: {
            int64_t v = 0;
            if (!raw(&v, sizeof v, "int64"))
                return false;
            out = EncodableValue(v);
            return true;
        }
        case kFloat64: {
            double v = 0;
            if (!align(8, "float64") || !raw(&v, sizeof v, "float64"))
                return false;
            out = EncodableValue(v);
            return true;
        }
        case kString: {
            size_t n = 0;
            if (!size(n, "string"))
                return false;
            if (n > remaining())
                return fail("truncated string");
            // The bytes are taken as they are; no UTF-8 check is made.
            std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
            pos_ += n;
            out = EncodableValue(std::move(s));
            return true;
        }
        case kUInt8List:
            return typedList<uint8_t>(out, "uint8 list");
        case kInt32List:
            return typedList<int32_t>(out, "int32 list");
        case kInt64List:
            return typedList<int64_t>(out, "int64 list");
        case kFloat64List:
            return typedList<double>(out, "float64 list");
        case kList: {
            size_t n = 0;
            if (!size(n, "list"))
                return false;
            if (n > remaining()) // every element takes at least its type byte
                return fail("truncated list");
            EncodableList list;
            list.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                EncodableValue item;
                if (!value(item, depth + 1))
                    return false;
                list.push_back(std::move(item));
            }
            out = EncodableValue(std::move(list));
            return true;
        }
        case kMap: {
            size_t n = 0;
            if (!size(n, "map"))
                return false;
            if (n > remaining() / 2) // a key and a value, one type byte each at least
                return fail("truncated map");
            EncodableMap map;
            for (size_t i = 0; i < n; ++i) {
                EncodableValue key;
                EncodableValue item;
                if (!value(key, depth + 1) || !value(item, depth + 1))
                    return false;
                // A repeated key overwrites the earlier value, so the map can end up with fewer
                // than n entries.
                map.set(std::move(key), std::move(item));
            }
            out = EncodableValue(std::move(map));
            return true;
        }
        default:
            // Steps back over the tag so that the message gives the offset of the bad byte, not of
            // the one after it.
            pos_ = typeOffset;
            return fail("unsupported type byte " + std::to_string(type));
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    std::string error_;
};

// Names a value's type for error messages. Both integer widths read as "integer", and the last
// line covers the numeric vectors.
std::string describe(const EncodableValue& v)
{
    if (v.isNull())
        return "null";
    if (v.is<bool>())
        return "bool";
    if (v.is<int32_t>() || v.is<int64_t>())
        return "integer";
    if (v.is<double>())
        return "double";
    if (v.is<std::string>())
        return "string";
    if (v.is<EncodableList>())
        return "list";
    if (v.is<EncodableMap>())
        return "map";
    return "typed list";
}

} // namespace standard_codec_detail

using standard_codec_detail::Reader;
using standard_codec_detail::Writer;

std::vector<uint8_t> StandardMessageCodec::encode(const EncodableValue& value)
{
    Writer w;
    w.value(value);
    // A member of a local is not moved implicitly on return; without std::move the buffer would be
    // copied.
    return std::move(w.bytes);
}

// Empty input is an error, since even a null value takes one byte. The value must also use up the
// whole message.
DecodeResult<EncodableValue> StandardMessageCodec::decode(const uint8_t* data, size_t size)
{
    using R = DecodeResult<EncodableValue>;
    if (!data || size == 0)
        return R::failure("empty message");
    Reader r(data, size);
    EncodableValue v;
    if (!r.value(v, 0))
        return R::failure(r.error());
    if (!r.atEnd())
        return R::failure(r.trailingBytes("the value"));
    return R::success(std::move(v));
}

// Name and arguments share one Writer, so padding in the arguments depends on the name's length.
// For "go" with 1.5, the name fills offsets 0 to 3, the double's tag is at 4, and its value starts
// at 8.
std::vector<uint8_t> StandardMethodCodec::encodeMethodCall(const MethodCall& call)
{
    Writer w;
    w.value(EncodableValue(call.method));
    w.value(call.arguments);
    return std::move(w.bytes);
}

DecodeResult<MethodCall> StandardMethodCodec::decodeMethodCall(const uint8_t* data, size_t size)
{
    using R = DecodeResult<MethodCall>;
    if (!data || size == 0)
        return R::failure("empty method call");
    Reader r(data, size);
    EncodableValue name;
    if (!r.value(name, 0))
        return R::failure(r.error());
    // Non-const, so the text can be moved out of the decoded value below.
    auto* method = name.get<std::string>();
    if (!method)
        return R::failure("method name must be a string, got " +
                          standard_codec_detail::describe(name));
    MethodCall call;
    call.method = std::move(*method);
    if (!r.value(call.arguments, 0))
        return R::failure(r.error());
    if (!r.atEnd())
        return R::failure(r.trailingBytes("the arguments"));
    return R::success(std::move(call));
}

// Flag byte 0, then the result. A null result is two zero bytes, which keeps it distinct from the
// empty "not implemented" reply.
std::vector<uint8_t> StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result)
{
    Writer w;
    w.byte(0);
    w.value(result);
    return std::move(w.bytes);
}

std::vector<uint8_t> StandardMethodCodec::encodeErrorEnvelope(const std::string& code,
                                                              const std::string& message,
                                                              const EncodableValue& details)
{
    Writer w;
    w.byte(1);
    w.value(EncodableValue(code));
    // An empty message travels as null; decodeResponse accepts null and leaves errorMessage as it
    // was constructed.
    w.value(message.empty() ? EncodableValue() : EncodableValue(message));
    w.value(details);
    return std::move(w.bytes);
}

std::vector<uint8_t> StandardMethodCodec::encodeResponse(const MethodResponse& response)
{
    switch (response.kind) {
    case MethodResponse::Kind::Success:
        return encodeSuccessEnvelope(response.result);
    case MethodResponse::Kind::Error:
        return encodeErrorEnvelope(response.errorCode, response.errorMessage,
                                   response.errorDetails);
    // Leaves the switch for the empty vector, since this outcome has no envelope.
    case MethodResponse::Kind::NotImplemented:
        break;
    }
    return {};
}

// Unlike the other decoders, this one takes empty input as a valid answer: "not implemented".
// Otherwise the first byte selects success (0) or error (1), and other values fail.
DecodeResult<MethodResponse> StandardMethodCodec::decodeResponse(const uint8_t* data, size_t size)
{
    using R = DecodeResult<MethodResponse>;
    if (!data || size == 0)
        return R::success(MethodResponse::notImplemented());
    Reader r(data, size);
    uint8_t flag = 0;
    // The result needs no check: size is at least 1 here, so the byte is there.
    r.byte(flag, "envelope");
    MethodResponse response;
    if (flag == 0) {
        response.kind = MethodResponse::Kind::Success;
        if (!r.value(response.result, 0))
            return R::failure(r.error());
    } else if (flag == 1) {
        response.kind = MethodResponse::Kind::Error;
        EncodableValue code;
        EncodableValue message;
        if (!r.value(code, 0) || !r.value(message, 0) || !r.value(response.errorDetails, 0))
            return R::failure(r.error());
        auto* codeText = code.get<std::string>();
        if (!codeText)
            return R::failure("error code must be a string, got " +
                              standard_codec_detail::describe(code));
        response.errorCode = std::move(*codeText);
        if (auto* text = message.get<std::string>())
            response.errorMessage = std::move(*text);
        else if (!message.isNull())
            return R::failure("error message must be a string or null, got " +
                              standard_codec_detail::describe(message));
        // Some senders append a stack trace (string or null); it is read and dropped.
        if (!r.atEnd()) {
            EncodableValue trace;
            if (!r.value(trace, 0))
                return R::failure(r.error());
            if (!trace.isNull() && !trace.is<std::string>())
                return R::failure("error stack trace must be a string or null, got " +
                                  standard_codec_detail::describe(trace));
        }
    } else {
        return R::failure("unknown envelope byte " + std::to_string(flag) + " at offset 0");
    }
    // Applies to both envelopes; for an error it runs after the optional stack trace has been
    // read.
    if (!r.atEnd())
        return R::failure(r.trailingBytes("the envelope"));
    return R::success(std::move(response));
}

} // namespace embedder
