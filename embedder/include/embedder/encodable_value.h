#pragma once
// The values that travel over the window channels: a variant over the kinds the standard codec
// knows (null, bool, 32- and 64-bit integers, double, UTF-8 text, typed lists, lists and maps).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace embedder {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;

// Map that keeps insertion order (the codec writes entries in that order). Keys are compared with
// EncodableValue equality, so an int32 key 1 and an int64 key 1 are different keys.
class EncodableMap {
public:
    using Entry = std::pair<EncodableValue, EncodableValue>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    EncodableMap() = default;
    EncodableMap(std::initializer_list<Entry> entries);

    // Value for `key`, or nullptr.
    const EncodableValue* find(const EncodableValue& key) const;
    const EncodableValue* find(const std::string& key) const;
    const EncodableValue* find(const char* key) const { return find(std::string(key)); }
    // Replaces the value of an existing key or appends a new entry.
    void set(EncodableValue key, EncodableValue value);
    bool contains(const std::string& key) const { return find(key) != nullptr; }

    // Defined below EncodableValue: Entry is complete only there (clang insists).
    size_t size() const;
    bool empty() const;
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

    bool operator==(const EncodableMap& other) const;

private:
    std::vector<Entry> entries_;
};

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                      std::vector<uint8_t>, std::vector<int32_t>,
                                      std::vector<int64_t>, std::vector<double>, EncodableList,
                                      EncodableMap>;

// Holds the variant as a member (not as a base) so that std's variant comparisons are never
// looked up for EncodableValue itself.
class EncodableValue {
public:
    EncodableValue() = default;
    EncodableValue(std::nullptr_t) {}
    EncodableValue(bool v) : value_(v) {}
    EncodableValue(int32_t v) : value_(v) {}
    EncodableValue(int64_t v) : value_(v) {}
    EncodableValue(double v) : value_(v) {}
    EncodableValue(const char* v) : value_(std::string(v)) {}
    EncodableValue(std::string v) : value_(std::move(v)) {}
    EncodableValue(std::vector<uint8_t> v) : value_(std::move(v)) {}
    EncodableValue(std::vector<int32_t> v) : value_(std::move(v)) {}
    EncodableValue(std::vector<int64_t> v) : value_(std::move(v)) {}
    EncodableValue(std::vector<double> v) : value_(std::move(v)) {}
    EncodableValue(EncodableList v) : value_(std::move(v)) {}
    EncodableValue(EncodableMap v) : value_(std::move(v)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    template <typename T> bool is() const { return std::holds_alternative<T>(value_); }
    // Pointer to the held value of kind T, or nullptr.
    template <typename T> const T* get() const { return std::get_if<T>(&value_); }
    template <typename T> T* get() { return std::get_if<T>(&value_); }

    const EncodableVariant& variant() const { return value_; }
    bool operator==(const EncodableValue& other) const { return value_ == other.value_; }
    bool operator!=(const EncodableValue& other) const { return !(*this == other); }

    // Short readable form for logs and test failures, e.g. {"enabled": true, "width": 480}.
    std::string debugString() const;

private:
    EncodableVariant value_;
};

inline size_t EncodableMap::size() const { return entries_.size(); }
inline bool EncodableMap::empty() const { return entries_.empty(); }
inline EncodableMap::iterator EncodableMap::begin() { return entries_.begin(); }
inline EncodableMap::iterator EncodableMap::end() { return entries_.end(); }
inline EncodableMap::const_iterator EncodableMap::begin() const { return entries_.begin(); }
inline EncodableMap::const_iterator EncodableMap::end() const { return entries_.end(); }

} // namespace embedder
