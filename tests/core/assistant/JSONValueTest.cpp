/*
 * Tests JSONValue parsing, writing and comparison, then the JSON forms of AgentContentBlock and
 * AgentMessage built on it. The JSONValue tests pin down that accessors of the wrong kind give
 * nothing instead of converting, that writing keeps member order and integer form, that equality
 * compares values rather than text, and which inputs throw JSONError. The agent tests check that
 * each block kind writes its keys in a fixed order and reads back equal, and which missing or
 * mistyped members throw.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/assistant/AgentMessage.h"
#include "core/assistant/JSONValue.h"

using namespace quorvel;

TEST(JSONValueTest, DecodesEachKindAndKeepsThemApart) {
    auto value = JSONValue::parse(R"({"n":1,"list":[true,null,"s"],"r":2.5,"t":false})");
    ASSERT_EQ(value.kind(), JSONValue::Kind::object);
    EXPECT_EQ(value.member("n")->kind(), JSONValue::Kind::number);
    // Accessors return empty for another kind rather than converting: the number 1 has no bool
    // value, 2.5 no integer value and false no number value.
    EXPECT_EQ(value.member("n")->integerValue(), 1);
    EXPECT_FALSE(value.member("n")->boolValue());
    EXPECT_EQ(value.member("r")->numberValue(), 2.5);
    EXPECT_FALSE(value.member("r")->integerValue());
    EXPECT_EQ(value.member("t")->boolValue(), false);
    EXPECT_FALSE(value.member("t")->numberValue());
    const auto& list = *value.member("list")->arrayValue();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].kind(), JSONValue::Kind::boolean);
    EXPECT_TRUE(list[1].isNull());
    EXPECT_EQ(*list[2].stringValue(), "s");
    // A missing member gives a null pointer, not a JSON null.
    EXPECT_EQ(value.member("missing"), nullptr);
}

TEST(JSONValueTest, EncodingKeepsMemberOrderAndNumberKinds) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so writing it back
    // unchanged shows integers keep their exact value; é is written as raw UTF-8 while the quote
    // and newline stay escaped.
    const std::string text =
        R"({"z":1,"a":{"y":[],"b":{}},"m":-0.5,"big":9007199254740993,"s":"é\"\n"})";
    EXPECT_EQ(JSONValue::parse(text).dump(), text);
    // A built integer is written without a fraction and a double with one.
    EXPECT_EQ(JSONValue::object({{"max_tokens", 8000}, {"f", 1.5}}).dump(),
              R"({"max_tokens":8000,"f":1.5})");
}

TEST(JSONValueTest, EqualityFollowsValuesNotSpelling) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // Numbers compare by value, so 3 equals 3.0 and 0 equals -0.0, but a number never equals a
    // boolean and an empty array never equals an empty object.
    const Case cases[] = {
        {"3", "3.0", true},
        {"0", "-0.0", true},
        {"1", "true", false},
        {"[]", "{}", false},
        {R"({"a":1,"b":[true]})", R"({"b":[true],"a":1})", true},
        {R"({"a":1})", R"({"a":1,"b":null})", false},
        {"[1,2]", "[2,1]", false},
        {R"("é")", R"("e\u0301")", true},  // canonically equivalent forms
        {"null", "null", true},
    };
    // Objects compare regardless of member order but an extra null member counts, arrays compare
    // in order, and strings compare by canonical equivalence, so precomposed é equals e with a
    // combining accent.
    for (const auto& c : cases)
        EXPECT_EQ(JSONValue::parse(c.a) == JSONValue::parse(c.b), c.equal) << c.a << " vs " << c.b;
    // NaN never equals itself, and two different invalid byte strings stay unequal.
    EXPECT_FALSE(JSONValue(std::nan("")) == JSONValue(std::nan("")));
    EXPECT_FALSE(JSONValue(std::string("\xff")) == JSONValue(std::string("\xfe")));
}

TEST(JSONValueTest, RefusesWhatIsNotOneJSONValue) {
    // Empty text, a truncated literal, a missing value, two values in a row, invalid UTF-8 inside
    // a string and a trailing comma each throw.
    for (std::string text : {"", "tru", "{\"a\":}", "[1] [2]", "\"\xff\"", "{\"a\":1,}"})
        EXPECT_THROW(JSONValue::parse(text), JSONError) << text;
    // Nesting one level past kMaxDepth fails to parse.
    std::string deep(JSONValue::kMaxDepth + 1, '[');
    EXPECT_THROW(JSONValue::parse(deep + std::string(deep.size(), ']')), JSONError);
    // Brackets inside strings do not count as nesting.
    EXPECT_NO_THROW(JSONValue::parse("\"" + deep + "\""));
    // Writing a string that ends in a lone UTF-8 lead byte throws instead of emitting invalid
    // text.
    EXPECT_THROW(JSONValue(std::string("\xc3")).dump(), JSONError);
}

TEST(JSONValueTest, BuiltObjectsReplaceDuplicateKeysInPlace) {
    // A repeated key keeps its first position and takes its last value, so a comes first holding
    // 3; set on a new key appends it at the end.
    JSONValue value = JSONValue::object({{"a", 1}, {"b", 2}, {"a", 3}});
    EXPECT_EQ(value.dump(), R"({"a":3,"b":2})");
    value.set("c", JSONValue::array({nullptr, "x"}));
    EXPECT_EQ(value.dump(), R"({"a":3,"b":2,"c":[null,"x"]})");
}

// A reply object of 100,000 members reads, compares and writes back like a small one; a
// key given twice keeps its first place and takes its last value.
TEST(JSONValueTest, LargeObjectsKeepOrderAndDuplicateRules) {
    constexpr int kMembers = 100000;
    std::string text = "{";
    // Keys run from k99999 down to k0 and then k5 repeats, so insertion order differs from key
    // order.
    for (int i = kMembers - 1; i >= 0; --i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += R"("k5":"last"})";
    auto value = JSONValue::parse(text);
    const auto& members = *value.objectValue();
    ASSERT_EQ(members.size(), std::size_t{kMembers});
    EXPECT_EQ(members.front().first, "k" + std::to_string(kMembers - 1));
    // k5 was written at index 99999 - 5 = 99994, which is kMembers - 6, and keeps that place while
    // taking the later value.
    EXPECT_EQ(members[kMembers - 6].first, "k5");
    EXPECT_EQ(*members[kMembers - 6].second.stringValue(), "last");
    EXPECT_EQ(*value.member("k0")->integerValue(), 0);

    // The reversed members still compare equal; changing the last reversed member, k99999, from
    // 99999 to 1 makes them unequal.
    JSONValue::Object reversed(members.rbegin(), members.rend());
    EXPECT_TRUE(JSONValue(reversed) == value);
    reversed.back().second = 1;
    EXPECT_FALSE(JSONValue(reversed) == value);
    // Writing, parsing and writing again gives the same text.
    EXPECT_EQ(JSONValue::parse(value.dump()).dump(), value.dump());
    EXPECT_EQ(JSONValue::parse(R"({"a":1,"b":2,"a":3})").dump(), R"({"a":3,"b":2})");
}

TEST(AgentContentBlockTest, WritesEachCaseWithItsKeysInOrder) {
    struct Case {
        AgentContentBlock block;
        const char* json;
    };
    const Case cases[] = {
        {AgentContentBlock::text("hi"), R"({"type":"text","text":"hi"})"},
        {AgentContentBlock::toolUse("t1", "read_file", JSONValue::object({{"path", "/etc"}})),
         R"({"type":"tool_use","id":"t1","name":"read_file","input":{"path":"/etc"}})"},
        {AgentContentBlock::toolResult("t1", "out", false),
         R"({"type":"tool_result","tool_use_id":"t1","content":"out","is_error":false})"},
        {AgentContentBlock::passthrough(JSONValue::object({{"type", "server_tool_use"}, {"x", 1}})),
         R"({"type":"server_tool_use","x":1})"},
    };
    // Each block writes its keys in the listed order and reads back to an equal block; a
    // passthrough block keeps its object whole.
    for (const auto& c : cases) {
        EXPECT_EQ(c.block.toJSON().dump(), c.json);
        EXPECT_EQ(AgentContentBlock::fromJSON(JSONValue::parse(c.json)), c.block) << c.json;
    }
}

TEST(AgentContentBlockTest, DecodingRules) {
    auto result = AgentContentBlock::fromJSON(
        JSONValue::parse(R"({"type":"tool_result","tool_use_id":"t"})"));
    // A tool_result without content or is_error reads as empty content that is not an error.
    EXPECT_EQ(result, AgentContentBlock::toolResult("t", "", false));
    // Type names are exact: another spelling is kept whole, never read as a known block.
    auto other = AgentContentBlock::fromJSON(JSONValue::parse(R"({"type":"Text","text":"x"})"));
    EXPECT_TRUE(std::holds_alternative<AgentContentBlock::Passthrough>(other.value));
    // A missing or non-string text, a non-string type, a non-bool is_error and a value that is not
    // an object all throw.
    for (const char* broken :
         {R"({"type":"text"})", R"({"type":"text","text":3})", R"({"type":7})",
          R"({"type":"tool_result","tool_use_id":"t","is_error":"no"})", R"("text")"})
        EXPECT_THROW(AgentContentBlock::fromJSON(JSONValue::parse(broken)), JSONError) << broken;
}

TEST(AgentMessageTest, RoundTripsAndRequiresBothMembers) {
    AgentMessage message{
        "assistant", {AgentContentBlock::text("a"), AgentContentBlock::toolUse("1", "n", nullptr)}};
    // A tool_use built with nullptr input writes input as JSON null.
    EXPECT_EQ(
        message.toJSON().dump(),
        R"({"role":"assistant","content":[{"type":"text","text":"a"},{"type":"tool_use","id":"1","name":"n","input":null}]})");
    EXPECT_EQ(AgentMessage::fromJSON(message.toJSON()), message);
    // A message needs both role and content to be read.
    EXPECT_THROW(AgentMessage::fromJSON(JSONValue::parse(R"({"role":"user"})")), JSONError);
    EXPECT_THROW(AgentMessage::fromJSON(JSONValue::parse(R"({"content":[]})")), JSONError);
}
