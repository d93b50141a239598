// Standard message and method codec: exact bytes of every kind, size encodings, alignment,
// round trips, and a table of malformed inputs that must decode to clear errors.
#include <QtTest>
#include <string>
#include <vector>

#include "embedder/standard_codec.h"

using namespace embedder;
using Bytes = std::vector<uint8_t>;

// Compares StandardMessageCodec and StandardMethodCodec with byte sequences written out by hand.
// Slots ending in _data fill a table, and Qt Test then runs the slot of the same name once per
// row, where QFETCH reads the columns by name. Well-formed values are encoded, compared as hex and
// decoded back; malformed input goes straight to a decoder, whose result must not be ok and whose
// error must contain the row's text. The two metatype declarations let values and byte vectors be
// stored as table columns.
Q_DECLARE_METATYPE(embedder::EncodableValue)
Q_DECLARE_METATYPE(Bytes)

namespace {

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

QByteArray hex(const Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())).toHex(' ');
}

} // namespace

class TestStandardCodec : public QObject {
    Q_OBJECT
private slots:
    void encodesExactBytes_data()
    {
        QTest::addColumn<EncodableValue>("value");
        QTest::addColumn<Bytes>("bytes");
        QTest::newRow("null") << EncodableValue() << Bytes{0};
        QTest::newRow("true") << EncodableValue(true) << Bytes{1};
        QTest::newRow("false") << EncodableValue(false) << Bytes{2};
        QTest::newRow("int32 -2") << EncodableValue(int32_t(-2)) << Bytes{3, 0xFE, 0xFF, 0xFF, 0xFF};
        // One above the largest int32, so the upper half matters. The eight bytes start at offset
        // 1 with no padding, unlike a float64.
        QTest::newRow("int64 2^31") << EncodableValue(int64_t(1) << 31)
                                    << Bytes{4, 0, 0, 0, 0x80, 0, 0, 0, 0};
        // float64 is aligned to 8 from the start of the buffer.
        QTest::newRow("float64 1.0") << EncodableValue(1.0)
                                     << Bytes{6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
        // The size counts UTF-8 bytes, not characters: é takes two, so the two-character text has
        // size 3.
        QTest::newRow("string") << EncodableValue("hé")
                                << Bytes{7, 3, 'h', 0xC3, 0xA9};
        QTest::newRow("uint8 list") << EncodableValue(std::vector<uint8_t>{1, 2}) << Bytes{8, 2, 1, 2};
        // Type and size fill offsets 0 and 1, so two zero bytes bring the first element to offset
        // 4; the 8-byte lists below need six to reach offset 8.
        QTest::newRow("int32 list aligned 4")
            << EncodableValue(std::vector<int32_t>{1}) << Bytes{9, 1, 0, 0, 1, 0, 0, 0};
        QTest::newRow("int64 list aligned 8")
            << EncodableValue(std::vector<int64_t>{-1})
            << Bytes{10, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        QTest::newRow("float64 list aligned 8")
            << EncodableValue(std::vector<double>{2.0})
            << Bytes{11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40};
        QTest::newRow("list") << EncodableValue(EncodableList{true, int32_t(7)})
                              << Bytes{12, 2, 1, 3, 7, 0, 0, 0};
        // With "b" before "a", a map that sorted its keys would write different bytes and fail
        // here.
        QTest::newRow("map in insertion order")
            << EncodableValue(EncodableMap{{"b", true}, {"a", EncodableValue()}})
            << Bytes{13, 2, 7, 1, 'b', 1, 7, 1, 'a', 0};
        // 253 is the largest size that fits the single byte, because 254 and 255 announce a wider
        // size field. The next rows sit on the remaining edges: 254 is written FE 00 after its
        // marker, 65535 is the last uint16, and 65536 becomes 00 00 01 00 after 255.
        QTest::newRow("size 253 in one byte")
            << EncodableValue(std::string(253, 'x')) << concat({{7, 253}, text(std::string(253, 'x'))});
        QTest::newRow("size 254 as 254 + uint16")
            << EncodableValue(std::string(254, 'x'))
            << concat({{7, 254, 254, 0}, text(std::string(254, 'x'))});
        QTest::newRow("size 65535 as 254 + uint16")
            << EncodableValue(std::string(65535, 'x'))
            << concat({{7, 254, 0xFF, 0xFF}, text(std::string(65535, 'x'))});
        QTest::newRow("size 65536 as 255 + uint32")
            << EncodableValue(std::string(65536, 'x'))
            << concat({{7, 255, 0, 0, 1, 0}, text(std::string(65536, 'x'))});
    }

    void encodesExactBytes()
    {
        QFETCH(EncodableValue, value);
        QFETCH(Bytes, bytes);
        const Bytes encoded = StandardMessageCodec::encode(value);
        // The bytes are checked before decoding, since a round trip alone would pass if encoder
        // and decoder shared the same mistake.
        QCOMPARE(hex(encoded), hex(bytes));
        const auto decoded = StandardMessageCodec::decode(encoded);
        QVERIFY2(decoded.ok(), decoded.error().c_str());
        QVERIFY2(decoded.value() == value, decoded.value().debugString().c_str());
    }

    void roundTripsNestedValues()
    {
        // Mixes string and int32 keys, empty containers and typed lists. The 300 bytes need the
        // 254 form of the size, and 0xFF112233 is 4279312947, above the int32 maximum, so it is
        // given as int64.
        const EncodableValue value(EncodableMap{
            {"list", EncodableList{1.5, "x", EncodableList{}, EncodableMap{}}},
            {int32_t(3), std::vector<double>{0.25, -1.0}},
            {"big", int64_t(0xFF112233)},
            {"bytes", std::vector<uint8_t>(300, 9)},
            {"ints", std::vector<int64_t>{1, 2, 3}},
        });
        // A prefix shifts the alignment of everything after it.
        for (const auto& prefix : {EncodableValue(), EncodableValue("abc")}) {
            // The outer list header takes two bytes. A null prefix then puts the map at offset 3,
            // while "abc" takes five bytes and puts it at 7, so the doubles and int64 elements
            // need different padding.
            const EncodableValue wrapped(EncodableList{prefix, value});
            const auto decoded = StandardMessageCodec::decode(StandardMessageCodec::encode(wrapped));
            QVERIFY2(decoded.ok(), decoded.error().c_str());
            QCOMPARE(decoded.value().debugString(), wrapped.debugString());
            QVERIFY(decoded.value() == wrapped);
        }
    }

    // Padding counts from the start of the whole message, not from the arguments. A double encoded
    // alone needs seven padding bytes after its type byte, but here three are enough.
    void methodCallAlignsArgumentsAfterTheName()
    {
        const MethodCall call{"ab", EncodableValue(1.0)};
        const Bytes bytes = StandardMethodCodec::encodeMethodCall(call);
        // "ab" takes bytes 0-3, the double's type byte is at 4, padding 5-7, the value at 8.
        QCOMPARE(hex(bytes), hex(Bytes{7, 2, 'a', 'b', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
        const auto decoded = StandardMethodCodec::decodeMethodCall(bytes.data(), bytes.size());
        QVERIFY(decoded.ok());
        QCOMPARE(decoded.value().method, std::string("ab"));
        QVERIFY(decoded.value().arguments == EncodableValue(1.0));
    }

    void envelopes()
    {
        QCOMPARE(hex(StandardMethodCodec::encodeSuccessEnvelope(EncodableValue(true))), hex(Bytes{0, 1}));
        const Bytes error = StandardMethodCodec::encodeErrorEnvelope("bad_args", "Missing arguments.",
                                                                     EncodableValue());
        QCOMPARE(hex(error), hex(concat({{1, 7, 8}, text("bad_args"), {7, 18},
                                         text("Missing arguments."), {0}})));
        // Reading an error envelope is itself a success: ok() tells that the bytes were
        // understood, isError() that the call failed.
        auto r = StandardMethodCodec::decodeResponse(error.data(), error.size());
        QVERIFY(r.ok());
        QVERIFY(r.value().isError());
        QCOMPARE(r.value().errorCode, std::string("bad_args"));
        QCOMPARE(r.value().errorMessage, std::string("Missing arguments."));
        QVERIFY(r.value().errorDetails.isNull());

        // A null message, details and a trailing stack trace are accepted.
        const Bytes withTrace = concat({{1, 7, 1, 'c', 0, 3, 5, 0, 0, 0, 7, 2, 's', 't'}});
        // Laid out as marker 1, code "c", null message, int32 5 as details, then the trace "st".
        // The null message is read as an empty string.
        r = StandardMethodCodec::decodeResponse(withTrace.data(), withTrace.size());
        QVERIFY2(r.ok(), r.error().c_str());
        QCOMPARE(r.value().errorMessage, std::string());
        QVERIFY(r.value().errorDetails == EncodableValue(int32_t(5)));

        // The empty reply is "not implemented", both ways.
        QVERIFY(StandardMethodCodec::encodeResponse(MethodResponse::notImplemented()).empty());
        r = StandardMethodCodec::decodeResponse(nullptr, 0);
        QVERIFY(r.ok() && r.value().isNotImplemented());
    }

    void malformedMessages_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << Bytes{} << "empty message";
        // The offset is where the missing value begins, right after the type byte, not where the
        // data ends at 3.
        QTest::newRow("int32 cut") << Bytes{3, 1, 0} << "truncated int32 at offset 1";
        QTest::newRow("int64 cut") << Bytes{4, 1} << "truncated int64";
        QTest::newRow("float64 padding cut") << Bytes{6, 0, 0} << "truncated padding of float64";
        QTest::newRow("float64 value cut") << Bytes{6, 0, 0, 0, 0, 0, 0, 0, 1} << "truncated float64";
        QTest::newRow("string cut") << Bytes{7, 5, 'a'} << "truncated string";
        QTest::newRow("uint16 size cut") << Bytes{7, 254, 1} << "truncated string";
        QTest::newRow("uint32 size cut") << Bytes{7, 255, 0, 0} << "truncated string";
        QTest::newRow("huge string size") << Bytes{7, 255, 0xFF, 0xFF, 0xFF, 0xFF} << "truncated string";
        QTest::newRow("int32 list cut") << Bytes{9, 2, 0, 0, 1, 0, 0, 0} << "truncated int32 list";
        // The size field claims 4294967295 elements; times 8 that no longer fits in 32 bits, so a
        // length check done in 32-bit arithmetic could wrap and let it through.
        QTest::newRow("huge int64 list")
            << Bytes{10, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0} << "truncated int64 list";
        QTest::newRow("float64 list padding cut") << Bytes{11, 1, 0} << "truncated padding of float64 list";
        // An element takes at least one byte, so three elements cannot fit in the one byte left
        // and the list itself is reported. In the next row two bytes remain for two elements, so
        // the failure comes later, from the string without a size.
        QTest::newRow("list longer than its bytes") << Bytes{12, 3, 1} << "truncated list";
        QTest::newRow("list item missing") << Bytes{12, 2, 1, 7} << "truncated string";
        QTest::newRow("map value missing") << Bytes{13, 1, 7, 1, 'a'} << "missing type byte";
        QTest::newRow("huge map") << Bytes{13, 200} << "truncated map";
        QTest::newRow("unknown type") << Bytes{99} << "unsupported type byte 99 at offset 0";
        QTest::newRow("large int kind") << Bytes{5, 1, '1'} << "unsupported type byte 5";
        QTest::newRow("float32 list kind") << Bytes{14, 0} << "unsupported type byte 14";
        // Offsets count from the start of the message even inside containers: the list header is
        // at 0, the map header at 2, the key at 4 to 6, the bad type at 7.
        QTest::newRow("nested bad type") << Bytes{12, 1, 13, 1, 7, 1, 'k', 42} << "unsupported type byte 42 at offset 7";
        QTest::newRow("trailing bytes") << Bytes{0, 0} << "1 trailing bytes after the value at offset 1";
        Bytes deep;
        // Opens 100 one-element lists around the null pushed below. The 201 bytes are otherwise
        // well formed, so nothing but the nesting depth can reject them.
        for (int i = 0; i < 100; ++i) {
            deep.push_back(12);
            deep.push_back(1);
        }
        deep.push_back(0);
        QTest::newRow("nesting too deep") << deep << "nesting too deep";
    }

    void malformedMessages()
    {
        QFETCH(Bytes, bytes);
        QFETCH(QString, error);
        const auto decoded = StandardMessageCodec::decode(bytes.data(), bytes.size());
        QVERIFY(!decoded.ok());
        QVERIFY2(QString::fromStdString(decoded.error()).contains(error), decoded.error().c_str());
    }

    void malformedMethodCallsAndEnvelopes_data()
    {
        QTest::addColumn<bool>("isCall");
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("call: empty") << true << Bytes{} << "empty method call";
        QTest::newRow("call: name is an integer")
            << true << Bytes{3, 1, 0, 0, 0, 0} << "method name must be a string, got integer";
        QTest::newRow("call: name is null") << true << Bytes{0, 0} << "method name must be a string, got null";
        // Arguments are required even when there are none to pass: a null argument has to be
        // written as its own 0 byte.
        QTest::newRow("call: arguments missing") << true << Bytes{7, 1, 'm'} << "missing type byte";
        QTest::newRow("call: trailing bytes") << true << Bytes{7, 1, 'm', 0, 0} << "trailing bytes after the arguments";
        QTest::newRow("reply: unknown envelope") << false << Bytes{2} << "unknown envelope byte 2";
        QTest::newRow("reply: success without value") << false << Bytes{0} << "missing type byte";
        QTest::newRow("reply: success trailing") << false << Bytes{0, 0, 0} << "trailing bytes after the envelope";
        QTest::newRow("reply: error code integer")
            << false << Bytes{1, 3, 1, 0, 0, 0, 0, 0} << "error code must be a string, got integer";
        QTest::newRow("reply: error message bool")
            << false << Bytes{1, 7, 1, 'c', 1, 0} << "error message must be a string or null, got bool";
        QTest::newRow("reply: error details missing") << false << Bytes{1, 7, 1, 'c', 0} << "missing type byte";
        QTest::newRow("reply: stack trace map")
            << false << Bytes{1, 7, 1, 'c', 0, 0, 13, 0} << "stack trace must be a string or null, got map";
    }

    void malformedMethodCallsAndEnvelopes()
    {
        QFETCH(bool, isCall);
        QFETCH(Bytes, bytes);
        QFETCH(QString, error);
        std::string message;
        if (isCall) {
            const auto r = StandardMethodCodec::decodeMethodCall(bytes.data(), bytes.size());
            QVERIFY(!r.ok());
            message = r.error();
        } else {
            const auto r = StandardMethodCodec::decodeResponse(bytes.data(), bytes.size());
            QVERIFY(!r.ok());
            message = r.error();
        }
        QVERIFY2(QString::fromStdString(message).contains(error), message.c_str());
    }

    void everyTruncationOfAValidMessageFailsCleanly()
    {
        const Bytes full = StandardMethodCodec::encodeMethodCall(MethodCall{
            "setTitleBarColor",
            EncodableValue(EncodableMap{{"backgroundColor", int64_t(0xFF112233)},
                                        {"ratio", 1.5},
                                        {"list", std::vector<int32_t>{1, 2}},
                                        {"isLight", false}})});
        for (size_t n = 0; n < full.size(); ++n) {
            // The buffer stays complete and just the stated size shrinks, so a decoder that
            // ignored the size would find the remaining bytes and wrongly succeed.
            const auto r = StandardMethodCodec::decodeMethodCall(full.data(), n);
            QVERIFY2(!r.ok(), qPrintable(QString("prefix of %1 bytes decoded").arg(n)));
            QVERIFY(!r.error().empty());
        }
        // Without this check the loop would also pass if the full message were unreadable.
        QVERIFY(StandardMethodCodec::decodeMethodCall(full.data(), full.size()).ok());
    }
};

QTEST_APPLESS_MAIN(TestStandardCodec)
#include "tst_standard_codec.moc"
