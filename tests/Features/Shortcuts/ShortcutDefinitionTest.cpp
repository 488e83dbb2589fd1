/*
 * Checks how a key binding is read from JSON and written back, alone and in a table of named
 * bindings, and how two bindings compare. Decoding gives either a binding or one error that tells
 * broken JSON, a wrong type, a missing member and a number out of range apart. Integers have to
 * survive exactly over the full unsigned 64-bit range, since modifier bits are stored as they are.
 * Dropping the bits that do not matter is a separate step, normalized(), which neither reading nor
 * writing performs.
 */
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Features/Shortcuts/ShortcutJson.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

TEST(ShortcutDefinitionJson, ReadsIntegersExactlyAndRejectsWhatIsNotABinding)
{
    using E = ShortcutDecodingError;
    struct Case {
        const char *json;
        std::expected<ShortcutDefinition, E> expected;
    };
    // Syntax is judged before meaning: 048 and +1 are invalid JSON, while 48.5 and 1e6 are valid
    // numbers that are refused as integers, although 1e6 is whole. The limits are 65535 for the
    // key code and 18446744073709551615 for the modifiers; one more is out of range, as is -1, but
    // -0 reads as 0. Unknown members are skipped, yet they must still be well formed: a lone
    // surrogate in an unrelated name fails the whole text, and a proper pair does not.
    const Case cases[] = {
        {R"({"keyCode":48,"modifiers":1048576})", ShortcutDefinition{48, 0x100000}},
        {R"({ "modifiers" : 1179648 , "keyCode" : 48 })", ShortcutDefinition{48, 0x120000}},
        {R"({"keyCode":0,"modifiers":0,"extra":[1,{"x":null}],"name":"Left"})", ShortcutDefinition{0, 0}},
        {R"({"keyCode":65535,"modifiers":-0})", ShortcutDefinition{65535, 0}},
        // Above 2^53 a double would round; above 2^63 a signed integer would overflow.
        {R"({"keyCode":1,"modifiers":9007199254740993})", ShortcutDefinition{1, 9007199254740993ull}},
        {R"({"keyCode":1,"modifiers":9223372036854775809})", ShortcutDefinition{1, 9223372036854775809ull}},
        {R"({"keyCode":1,"modifiers":18446744073709551615})", ShortcutDefinition{1, 18446744073709551615ull}},
        {R"({"keyCode":1,"modifiers":18446744073709551616})", std::unexpected(E::outOfRange)},
        {R"({"keyCode":1,"modifiers":99999999999999999999999})", std::unexpected(E::outOfRange)},
        {R"({"keyCode":1,"modifiers":-1})", std::unexpected(E::outOfRange)},
        {R"({"keyCode":70000,"modifiers":0})", std::unexpected(E::outOfRange)},
        {R"({"keyCode":65536,"modifiers":0})", std::unexpected(E::outOfRange)},
        {R"({"keyCode":-1,"modifiers":0})", std::unexpected(E::outOfRange)},
        {R"({"keyCode":48})", std::unexpected(E::missingMember)},
        {R"({"modifiers":0})", std::unexpected(E::missingMember)},
        {R"({"keyCode":"48","modifiers":0})", std::unexpected(E::notAnInteger)},
        {R"({"keyCode":48.5,"modifiers":0})", std::unexpected(E::notAnInteger)},
        {R"({"keyCode":48,"modifiers":1e6})", std::unexpected(E::notAnInteger)},
        {R"({"keyCode":48,"modifiers":null})", std::unexpected(E::notAnInteger)},
        {R"({"keyCode":48,"modifiers":true})", std::unexpected(E::notAnInteger)},
        {R"([48,0])", std::unexpected(E::notAnObject)},
        {R"("text")", std::unexpected(E::notAnObject)},
        {R"({"keyCode":48,"modifiers":0)", std::unexpected(E::invalidJson)},
        {R"({"keyCode":048,"modifiers":0})", std::unexpected(E::invalidJson)},
        {R"({"keyCode":48,"modifiers":0} x)", std::unexpected(E::invalidJson)},
        {R"({"keyCode":48,"modifiers":+1})", std::unexpected(E::invalidJson)},
        {R"({'keyCode':48,'modifiers':0})", std::unexpected(E::invalidJson)},
        {"", std::unexpected(E::invalidJson)},
        {"{\"key\xff\":1,\"keyCode\":1,\"modifiers\":0}", std::unexpected(E::invalidJson)},
        {R"({"\ud800":1,"keyCode":1,"modifiers":0})", std::unexpected(E::invalidJson)},
        {R"({"\ud83d\ude00":1,"keyCode":1,"modifiers":0})", ShortcutDefinition{1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        // QByteArray copies up to the terminating zero byte, so a row can hold a stray \xff but no
        // zero byte.
        EXPECT_EQ(ShortcutDefinition::decodeJson(QByteArray(c.json)), c.expected);
    }
}

TEST(ShortcutDefinitionJson, RefusesDeepNestingInsteadOfExhaustingTheStack)
{
    // The brackets balance, so the text is well-formed JSON. The expected error therefore comes
    // from the depth limit; a shallow array such as [48,0] gives notAnObject instead.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_EQ(ShortcutDefinition::decodeJson(deep), std::unexpected(ShortcutDecodingError::invalidJson));
}

TEST(ShortcutDefinitionJson, WritesKeyCodeFirstAndEveryModifierBitAsStored)
{
    EXPECT_EQ(ShortcutDefinition({48, 0x100000}).encodeJson(), R"({"keyCode":48,"modifiers":1048576})");
    // Bit 63 is set, so a signed 64-bit conversion would print a negative number. The value is
    // 9223372036854775808 plus 0xF20000, which is 15859712, and it has to come back unchanged.
    const ShortcutDefinition wide{123, 0x8000000000F20000ull};
    EXPECT_EQ(wide.encodeJson(), R"({"keyCode":123,"modifiers":9223372036870635520})");
    EXPECT_EQ(ShortcutDefinition::decodeJson(wide.encodeJson()), wide);
}

TEST(ShortcutJsonTable, KeepsDocumentOrderLetsTheLastDuplicateWinAndFailsAsAWhole)
{
    const auto table = ShortcutJson::decodeTable(
        R"({"b":{"keyCode":2,"modifiers":0},"a":{"keyCode":1,"modifiers":0},"b":{"keyCode":3,"modifiers":1}})");
    ASSERT_TRUE(table);
    // The second "b" replaces the value but keeps the place of the first, so "b" with {3, 1} still
    // stands before "a". The list comparison depends on that order.
    const QList<ShortcutJson::Entry> expected{{"b", {3, 1}}, {"a", {1, 0}}};
    EXPECT_EQ(*table, expected);
    EXPECT_EQ(ShortcutJson::decodeTable(ShortcutJson::encodeTable(expected)), expected);
    EXPECT_EQ(ShortcutJson::encodeTable({{"q\"\\\n", {1, 2}}}), R"({"q\"\\\u000a":{"keyCode":1,"modifiers":2}})");

    // The valid entry "a" is not returned once "b" fails; the caller gets the error alone.
    EXPECT_EQ(ShortcutJson::decodeTable(R"({"a":{"keyCode":1,"modifiers":0},"b":{"keyCode":1}})"),
              std::unexpected(ShortcutDecodingError::missingMember));
    EXPECT_EQ(ShortcutJson::decodeTable(R"({"a":5})"), std::unexpected(ShortcutDecodingError::notAnObject));
    EXPECT_EQ(ShortcutJson::decodeTable("[]"), std::unexpected(ShortcutDecodingError::notAnObject));
    // An empty object is a valid table without entries, which callers must tell apart from an
    // error.
    EXPECT_EQ(ShortcutJson::decodeTable("{}"), QList<ShortcutJson::Entry>());
}

TEST(ShortcutDefinition, EqualityKeepsEveryBitButNormalisingKeepsTheFourModifiers)
{
    // 0x1E0000 is the sum of Shift 0x20000, Control 0x40000, Option 0x80000 and Command 0x100000.
    const ShortcutDefinition plain{123, 0x1E0000};
    const ShortcutDefinition withFunction{123, 0x1E0000 | ModifierFlag::function | ModifierFlag::capsLock};
    // Equality sees the extra bits although both bindings display the same text, so code that
    // compares combinations has to normalize both sides first.
    EXPECT_NE(plain, withFunction);
    EXPECT_EQ(withFunction.normalized(), plain);
    EXPECT_EQ(withFunction.displayString(nullptr), plain.displayString(nullptr));
    // Equal bindings must have equal hashes, or a lookup in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(plain), qHash(ShortcutDefinition{123, 0x1E0000}));
}

} // namespace
} // namespace Vorazar
