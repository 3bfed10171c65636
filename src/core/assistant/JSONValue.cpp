/*
 * Implements JSONValue as a variant over null, bool, number, string, array and object, where
 * objects are ordered vectors of unique keys. parse runs a nesting-depth check, then the library's
 * event parser into ValueReader, which builds values directly. Every Object passes through
 * uniqueMembers, so duplicate keys collapse into the first position with the last value. toJSON
 * and dump go the other way through the library's ordered JSON, and fromJSON converts an existing
 * library value. Equality compares numbers as doubles, strings after NFC normalisation, and
 * objects by key regardless of member order.
 */
#include "core/assistant/JSONValue.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <unordered_map>

#include "base/JsonNesting.h"
#include "base/Translation.h"

namespace quorvel {

namespace {

bool isUTF8(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    // The conversion runs with no destination and zero capacity only to learn whether the bytes
    // decode; the overflow status this reports for valid text is not U_INVALID_CHAR_FOUND, so such
    // text counts as UTF-8.
    u_strFromUTF8(nullptr, 0, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    return status != U_INVALID_CHAR_FOUND;
}

// Bytes that are not UTF-8 would all read as U+FFFD and compare equal; they are compared
// as bytes instead.
bool canonicallyEqual(const std::string& a, const std::string& b) {
    // Byte-equal strings return before any normalisation, even when they are not UTF-8.
    if (a == b) return true;
    if (!isUTF8(a) || !isUTF8(b)) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // If the normalizer cannot be had or fails, strings that differ in bytes count as unequal.
    // Example: "e" followed by a combining acute accent and the precomposed "é" compare equal
    // after NFC.
    if (U_FAILURE(status)) return false;
    auto left = nfc->normalize(icu::UnicodeString::fromUTF8(a), status);
    auto right = nfc->normalize(icu::UnicodeString::fromUTF8(b), status);
    return U_SUCCESS(status) && left == right;
}

// Each key once, at its first place, with its last value; linear in the members, so a large
// reply object is read as fast as an array. The reserve keeps the keys the index points into
// where they are.
JSONValue::Object uniqueMembers(JSONValue::Object members) {
    JSONValue::Object unique;
    unique.reserve(members.size());
    std::unordered_map<std::string_view, std::size_t> at;
    at.reserve(members.size());
    for (auto& member : members) {
        // Example: members a=1, b=2, a=3 give a=3, b=2.
        if (auto found = at.find(member.first); found != at.end()) {
            unique[found->second].second = std::move(member.second);
            continue;
        }
        unique.push_back(std::move(member));
        // The index key views the string now owned by unique, not the moved-from member; unique
        // was reserved to full size, so push_back never reallocates and those views stay valid.
        at.emplace(unique.back().first, unique.size() - 1);
    }
    return unique;
}

// Builds the value straight from the parser's events: the library's own ordered objects look
// every key up by a linear search, which makes reading an object quadratic.
class ValueReader : public nlohmann::json_sax<nlohmann::ordered_json> {
  public:
    // Moves the result out, so it is meant to be called once, after a successful parse.
    JSONValue take() { return std::move(result_); }

    bool null() override { return put(nullptr); }
    bool boolean(bool value) override { return put(value); }
    bool number_integer(number_integer_t value) override { return put(value); }
    bool number_unsigned(number_unsigned_t value) override { return put(value); }
    bool number_float(number_float_t value, const string_t&) override { return put(value); }
    bool string(string_t& value) override { return put(std::move(value)); }
    // Returning false stops the parse, so a binary value makes parse fail.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        // Each open container gets its own frame; its key field holds the pending key until put
        // pairs it with the value that follows.
        open_.push_back({true, {}, {}, {}});
        return true;
    }
    bool key(string_t& value) override {
        open_.back().key = std::move(value);
        return true;
    }
    // The finished object goes through JSONValue(Object), which removes duplicate keys, and is
    // then placed into its parent like any scalar.
    bool end_object() override {
        auto members = std::move(open_.back().members);
        open_.pop_back();
        return put(JSONValue(std::move(members)));
    }
    bool start_array(std::size_t) override {
        open_.push_back({false, {}, {}, {}});
        return true;
    }
    bool end_array() override {
        auto elements = std::move(open_.back().elements);
        open_.pop_back();
        return put(JSONValue(std::move(elements)));
    }
    // Returning false makes sax_parse return false, which parse turns into a JSONError.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    struct Open {
        bool isObject;
        std::string key;
        JSONValue::Object members;
        JSONValue::Array elements;
    };

    // With no open container the value is the whole document; inside an object it pairs with the
    // key just read, which is moved out; inside an array it is appended.
    bool put(JSONValue value) {
        if (open_.empty()) {
            result_ = std::move(value);
        } else if (auto& top = open_.back(); top.isObject) {
            top.members.emplace_back(std::move(top.key), std::move(value));
        } else {
            top.elements.push_back(std::move(value));
        }
        return true;
    }

    std::vector<Open> open_;
    JSONValue result_;
};

}  // namespace

// Integers convert to double here, so integers beyond 2^53 may round; equality compares numbers
// through this view.
double JSONValue::Number::asDouble() const {
    if (auto integer = std::get_if<std::int64_t>(&value)) return static_cast<double>(*integer);
    return std::get<double>(value);
}

// Every object built from a vector goes through uniqueMembers, which keeps the unique-key rule
// that member(), set() and toJSON rely on.
JSONValue::JSONValue(Object value) : value_(uniqueMembers(std::move(value))) {}

JSONValue JSONValue::object(std::initializer_list<Member> members) {
    return JSONValue(Object(members));
}

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements) {
    return JSONValue(Array(elements));
}

JSONValue::Kind JSONValue::kind() const {
    // The indices follow the order of value_'s alternatives: 0 nullptr, 1 bool, 2 Number, 3
    // string, 4 Array, 5 Object; reordering the variant means changing this switch.
    switch (value_.index()) {
        case 1:
            return Kind::boolean;
        case 2:
            return Kind::number;
        case 3:
            return Kind::string;
        case 4:
            return Kind::array;
        case 5:
            return Kind::object;
        default:
            return Kind::null;
    }
}

std::optional<bool> JSONValue::boolValue() const {
    if (auto value = std::get_if<bool>(&value_)) return *value;
    return std::nullopt;
}

std::optional<double> JSONValue::numberValue() const {
    if (auto number = std::get_if<Number>(&value_)) return number->asDouble();
    return std::nullopt;
}

std::optional<std::int64_t> JSONValue::integerValue() const {
    if (auto number = std::get_if<Number>(&value_))
        if (auto integer = std::get_if<std::int64_t>(&number->value)) return *integer;
    return std::nullopt;
}

const std::string* JSONValue::stringValue() const { return std::get_if<std::string>(&value_); }
const JSONValue::Array* JSONValue::arrayValue() const { return std::get_if<Array>(&value_); }
const JSONValue::Object* JSONValue::objectValue() const { return std::get_if<Object>(&value_); }

// A linear search; because keys are unique, the first match is the only one.
const JSONValue* JSONValue::member(std::string_view key) const {
    if (auto object = objectValue())
        for (const auto& [name, value] : *object)
            if (name == key) return &value;
    return nullptr;
}

void JSONValue::set(std::string key, JSONValue value) {
    // Any non-object value, an array included, is discarded and replaced by an empty object; an
    // existing key is then overwritten in place and a new key goes at the end.
    if (!std::holds_alternative<Object>(value_)) value_ = Object{};
    auto& object = std::get<Object>(value_);
    for (auto& member : object)
        if (member.first == key) {
            member.second = std::move(value);
            return;
        }
    object.emplace_back(std::move(key), std::move(value));
}

void JSONValue::append(JSONValue element) {
    // Any non-array value, an object included, is discarded and replaced by an empty array before
    // the element is added.
    if (!std::holds_alternative<Array>(value_)) value_ = Array{};
    std::get<Array>(value_).push_back(std::move(element));
}

nlohmann::ordered_json JSONValue::toJSON() const {
    switch (kind()) {
        case Kind::boolean:
            return *boolValue();
        case Kind::number: {
            // The integer or double alternative is kept, so 8000 is written without a fraction.
            const auto& number = std::get<Number>(value_).value;
            if (auto integer = std::get_if<std::int64_t>(&number)) return *integer;
            return std::get<double>(number);
        }
        case Kind::string:
            return *stringValue();
        case Kind::array: {
            auto json = nlohmann::ordered_json::array();
            for (const auto& element : *arrayValue()) json.push_back(element.toJSON());
            return json;
        }
        case Kind::object: {
            // The keys are unique already; appending skips the library's linear key search.
            auto json = nlohmann::ordered_json::object();
            auto& members =
                static_cast<std::vector<std::pair<const std::string, nlohmann::ordered_json>>&>(
                    *json.get_ptr<nlohmann::ordered_json::object_t*>());
            members.reserve(objectValue()->size());
            for (const auto& [key, value] : *objectValue())
                members.emplace_back(key, value.toJSON());
            return json;
        }
        case Kind::null:
            break;
    }
    return nullptr;
}

JSONValue JSONValue::fromJSON(const nlohmann::ordered_json& json) {
    using Type = nlohmann::ordered_json::value_t;
    switch (json.type()) {
        case Type::boolean:
            return json.get<bool>();
        case Type::number_integer:
            return json.get<std::int64_t>();
        case Type::number_unsigned:
            // Goes through makeInteger, which turns values above INT64_MAX into a double.
            return json.get<std::uint64_t>();
        case Type::number_float:
            return json.get<double>();
        case Type::string:
            return json.get<std::string>();
        case Type::array: {
            Array array;
            array.reserve(json.size());
            for (const auto& element : json) array.push_back(fromJSON(element));
            return array;
        }
        case Type::object: {
            Object members;
            members.reserve(json.size());
            for (const auto& [key, value] : json.items())
                members.emplace_back(key, fromJSON(value));
            // Passes through the Object constructor, so any duplicate keys collapse.
            return JSONValue(std::move(members));
        }
        // The remaining types, such as binary or discarded values, become null.
        default:
            return nullptr;
    }
}

std::string JSONValue::dump() const {
    try {
        // The library throws while dumping a string that is not valid UTF-8; that becomes a
        // JSONError whose message does not quote the data.
        return toJSON().dump();
    } catch (const nlohmann::json::exception&) {
        throw JSONError(
            _("The request could not be written as JSON: it holds text that is not UTF-8."));
    }
}

JSONValue JSONValue::parse(std::string_view text) {
    // Checking depth before parsing keeps every value that parse returns within kMaxDepth, which
    // bounds the recursion of toJSON, fromJSON and operator==.
    if (!jsonNestingWithin(text, kMaxDepth))
        throw JSONError(_("The data is nested too deeply to read."));
    ValueReader reader;
    bool read = false;
    try {
        // By default sax_parse requires the whole input to be one value, so trailing bytes fail; a
        // library exception is caught and treated as a failed read.
        read = nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &reader);
    } catch (const nlohmann::json::exception&) {
    }
    if (!read) throw JSONError(_("The data is not valid JSON."));
    return reader.take();
}

bool operator==(const JSONValue& a, const JSONValue& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case JSONValue::Kind::boolean:
            return a.boolValue() == b.boolValue();
        case JSONValue::Kind::number:
            // Both sides compare as doubles, so 3 and 3.0 are equal.
            return *a.numberValue() == *b.numberValue();
        case JSONValue::Kind::string:
            return canonicallyEqual(*a.stringValue(), *b.stringValue());
        case JSONValue::Kind::array:
            return *a.arrayValue() == *b.arrayValue();
        case JSONValue::Kind::object: {
            const auto& left = *a.objectValue();
            const auto& right = *b.objectValue();
            if (left.size() != right.size()) return false;
            // The right side is indexed by key so the comparison stays linear; equal sizes plus
            // every left key found with an equal value prove equality, because keys are unique on
            // both sides.
            std::unordered_map<std::string_view, const JSONValue*> byKey;
            byKey.reserve(right.size());
            for (const auto& [key, value] : right) byKey.emplace(key, &value);
            for (const auto& [key, value] : left) {
                auto other = byKey.find(key);
                if (other == byKey.end() || !(*other->second == value)) return false;
            }
            return true;
        }
        case JSONValue::Kind::null:
            return true;
    }
    return false;
}

}  // namespace quorvel
