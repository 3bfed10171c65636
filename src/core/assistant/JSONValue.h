#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quorvel {

// JSON that could not be read as the value it should be, or a value that cannot be written
// as JSON. what() says what was wrong, for the user; it never quotes the body.
class JSONError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A JSON value whose shape the program does not fix in advance: tool inputs and schemas, and
// reply blocks sent back unchanged. Object members keep the order they were built or read in,
// so request bodies come out in a fixed key order; a number keeps whether it was an integer,
// so 8000 is written as 8000, while equality compares numbers by value.
class JSONValue {
  public:
    enum class Kind { boolean, number, string, array, object, null };

    using Array = std::vector<JSONValue>;
    // Keys are unique; set() replaces a member in place.
    using Member = std::pair<std::string, JSONValue>;
    using Object = std::vector<Member>;

    JSONValue() = default;
    JSONValue(std::nullptr_t) {}
    JSONValue(bool value) : value_(value) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) JSONValue(T value) : value_(makeInteger(value)) {}
    JSONValue(double value) : value_(Number{value}) {}
    JSONValue(const char* value) : value_(std::string(value)) {}
    JSONValue(std::string value) : value_(std::move(value)) {}
    JSONValue(std::string_view value) : value_(std::string(value)) {}
    JSONValue(Array value) : value_(std::move(value)) {}
    JSONValue(Object value);

    // {{"type", "object"}, {"properties", ...}}: members in the order given; a later
    // duplicate key replaces the earlier value.
    static JSONValue object(std::initializer_list<Member> members = {});
    static JSONValue array(std::initializer_list<JSONValue> elements = {});

    Kind kind() const;
    bool isNull() const { return kind() == Kind::null; }

    // Each gives nothing (or a null pointer) for a value of another kind.
    std::optional<bool> boolValue() const;
    std::optional<double> numberValue() const;
    // Only for a number read or built as an integer.
    std::optional<std::int64_t> integerValue() const;
    const std::string* stringValue() const;
    const Array* arrayValue() const;
    const Object* objectValue() const;
    // The member's value, or null when this is no object or has no such member.
    const JSONValue* member(std::string_view key) const;

    // Adds or replaces a member; turns a non-object into an empty object first.
    void set(std::string key, JSONValue value);
    void append(JSONValue element);

    // Compact JSON, members in their stored order. Throws JSONError for a string that
    // is not UTF-8 (nothing of it can be sent).
    std::string dump() const;
    // One whole JSON text; throws JSONError for anything else (bad UTF-8, nesting deeper
    // than kMaxDepth, trailing bytes).
    static JSONValue parse(std::string_view text);
    static constexpr int kMaxDepth = 256;

    nlohmann::ordered_json toJSON() const;
    static JSONValue fromJSON(const nlohmann::ordered_json& json);

    // Same kind and equal content: numbers by value (3 == 3.0, NaN equals nothing), strings
    // after canonical normalisation, objects whatever their member order.
    friend bool operator==(const JSONValue& a, const JSONValue& b);

  private:
    struct Number {
        std::variant<std::int64_t, double> value;
        double asDouble() const;
    };
    template <class T>
    static Number makeInteger(T value) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (value > static_cast<T>(INT64_MAX)) return Number{static_cast<double>(value)};
        }
        return Number{static_cast<std::int64_t>(value)};
    }
    std::variant<std::nullptr_t, bool, Number, std::string, Array, Object> value_{nullptr};
};

}  // namespace quorvel
