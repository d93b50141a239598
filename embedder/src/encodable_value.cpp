/*
 * Implements a map keyed by arbitrary encodable values and a recursive text dump of values for
 * debugging. The map is a sequence of pairs searched linearly, so keys need only equality, not
 * hashing or ordering, and entries keep insertion order. Construction goes through set(), which
 * keeps keys unique. The dump appends to one output string, calling itself for list items and map
 * entries.
 */
#include "embedder/encodable_value.h"

#include <cstdio>

namespace embedder {

// A repeated key keeps its first position but takes the last value: {a:1, b:2, a:3} becomes {a:3,
// b:2}.
EncodableMap::EncodableMap(std::initializer_list<Entry> entries)
{
    for (const auto& e : entries)
        set(e.first, e.second);
}

const EncodableValue* EncodableMap::find(const EncodableValue& key) const
{
    for (const auto& e : entries_)
        if (e.first == key)
            return &e.second;
    return nullptr;
}

// Compares the text directly, without building an EncodableValue for the key; keys of other types
// are skipped.
const EncodableValue* EncodableMap::find(const std::string& key) const
{
    for (const auto& e : entries_) {
        const auto* s = e.first.get<std::string>();
        if (s && *s == key)
            return &e.second;
    }
    return nullptr;
}

void EncodableMap::set(EncodableValue key, EncodableValue value)
{
    for (auto& e : entries_) {
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

// Order counts: {a:1, b:2} is not equal to {b:2, a:1}.
bool EncodableMap::operator==(const EncodableMap& other) const
{
    return entries_ == other.entries_;
}

namespace encodable_value_detail {

// Only quotes and backslashes are escaped; other bytes, newlines included, pass through unchanged.
void appendQuoted(std::string& out, const std::string& s)
{
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

template <typename T>
void appendNumbers(std::string& out, const std::vector<T>& v, const char* prefix)
{
    out += prefix;
    out += '[';
    for (size_t i = 0; i < v.size(); ++i) {
        if (i)
            out += ", ";
        // A uint8_t element promotes to int here, so it prints as a number, not as a character.
        out += std::to_string(v[i]);
    }
    out += ']';
}

void appendValue(std::string& out, const EncodableValue& value)
{
    if (value.isNull()) {
        out += "null";
    } else if (const auto* b = value.get<bool>()) {
        out += *b ? "true" : "false";
    } else if (const auto* i = value.get<int32_t>()) {
        out += std::to_string(*i);
    } else if (const auto* l = value.get<int64_t>()) {
        // The suffix tells a 64-bit 5 ("5L") from a 32-bit one ("5").
        out += std::to_string(*l) + "L";
    } else if (const auto* d = value.get<double>()) {
        char buf[40];
        // 17 significant digits are enough to tell any two doubles apart.
        std::snprintf(buf, sizeof buf, "%.17g", *d);
        out += buf;
        // Keeps whole doubles distinct from integers: 3 prints as "3.0". The 'n' in the search set
        // leaves "inf" and "nan" without a suffix.
        if (std::string(buf).find_first_of(".en") == std::string::npos)
            out += ".0";
    } else if (const auto* s = value.get<std::string>()) {
        appendQuoted(out, *s);
    } else if (const auto* u8 = value.get<std::vector<uint8_t>>()) {
        appendNumbers(out, *u8, "u8");
    } else if (const auto* i32 = value.get<std::vector<int32_t>>()) {
        appendNumbers(out, *i32, "i32");
    } else if (const auto* i64 = value.get<std::vector<int64_t>>()) {
        appendNumbers(out, *i64, "i64");
    } else if (const auto* f64 = value.get<std::vector<double>>()) {
        appendNumbers(out, *f64, "f64");
    } else if (const auto* list = value.get<EncodableList>()) {
        out += '[';
        for (size_t k = 0; k < list->size(); ++k) {
            if (k)
                out += ", ";
            appendValue(out, (*list)[k]);
        }
        out += ']';
    } else if (const auto* map = value.get<EncodableMap>()) {
        out += '{';
        bool first = true;
        for (const auto& [key, v] : *map) {
            if (!first)
                out += ", ";
            first = false;
            appendValue(out, key);
            out += ": ";
            appendValue(out, v);
        }
        out += '}';
    }
}

} // namespace encodable_value_detail

std::string EncodableValue::debugString() const
{
    std::string out;
    encodable_value_detail::appendValue(out, *this);
    return out;
}

} // namespace embedder
