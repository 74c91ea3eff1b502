/*
 * Checks the rules around emoji sets: the type and name offered for an uploaded picture, the sets
 * shown in the panel, the index of the default set from file id to name, its stored JSON form, and
 * install requests. The index is optional throughout, and an empty index is kept apart from having
 * none.
 */
#include "domain/emoji_set_rules.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::emoji_sets;

TEST(EmojiSetRules, UploadTypeAndOfferedName) {
    struct Row {
        QString file;
        const char* mime;
        QString name;
    };
    // The extension is matched without regard to case, and anything not recognised, even .webp or
    // no extension, is given as image/jpeg. The name loses only its last extension, so my.cool.gif
    // offers my.cool.
    const Row rows[] = {
        {u"party.gif"_qs, "image/gif", u"party"_qs},
        {u"Cat.PNG"_qs, "image/png", u"Cat"_qs},
        {u"photo.jpeg"_qs, "image/jpeg", u"photo"_qs},
        {u"sticker.webp"_qs, "image/jpeg", u"sticker"_qs},
        {u"my.cool.gif"_qs, "image/gif", u"my.cool"_qs},
        {u"noext"_qs, "image/jpeg", u"noext"_qs},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file.toStdString());
        EXPECT_EQ(mimeForFileName(row.file), QString::fromLatin1(row.mime));
        EXPECT_EQ(offeredName(row.file), row.name);
    }
}

TEST(EmojiSetRules, PanelUnionAndDefaultIndex) {
    // File id and name are derived from the set id, so set 2 holds f2 with the name n2 and a
    // result shows which set it came from.
    const auto set = [](qint64 id, bool isDefault = false) {
        v1::EmojiSet s;
        s.set_id(id);
        s.set_is_default(isDefault);
        auto* item = s.add_items();
        item->set_file_id("f" + std::to_string(id));
        item->set_name("n" + std::to_string(id));
        return s;
    };
    // The first list keeps its order and comes first; the second adds only ids not yet present.
    // From 1, 2 and then 2, 3, 1 only the 3 is new.
    const auto sets = panelSets({set(1), set(2)}, {set(2), set(3), set(1)});
    QList<qint64> ids;
    for (const auto& s : sets)
        ids << s.id();
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 3}));

    // Two sets are marked as default here; the first one wins and the two are not merged, hence
    // one entry, from set 2.
    const auto names = defaultSetNames({set(1), set(2, true), set(3, true)});
    ASSERT_TRUE(names);
    EXPECT_EQ(names->size(), 1);
    EXPECT_EQ(names->value(u"f2"_qs), u"n2"_qs);
    // Without a default set there is no index at all, which callers can tell from the empty index
    // of a default set without items.
    EXPECT_FALSE(defaultSetNames({set(1), set(3)}));
    EXPECT_FALSE(defaultSetNames({}));

    // An empty default set still is one; a later item with the same file id wins.
    v1::EmojiSet empty;
    empty.set_is_default(true);
    EXPECT_EQ(defaultSetNames({empty}), (QHash<QString, QString>()));
    auto twice = set(4, true);
    auto* again = twice.add_items();
    again->set_file_id("f4");
    again->set_name("later");
    EXPECT_EQ(defaultSetNames({twice})->value(u"f4"_qs), u"later"_qs);

    v1::EmojiSetList list;
    *list.add_sets() = set(5);
    *list.add_sets() = set(6, true);
    EXPECT_EQ(setsOf(list).size(), 2);
    EXPECT_EQ(setsOf(list)[1].id(), 6);
}

TEST(EmojiSetRules, StoredIndexRoundTripsAndOddValuesReadAsText) {
    // The quotes in a key and the line break in a value have to be escaped in JSON, so putting the
    // text together by hand would fail this.
    const QHash<QString, QString> index{{u"file-1"_qs, u"лайк"_qs}, {u"file \"2\""_qs, u"a\nb"_qs}};
    EXPECT_EQ(defaultIndexFromJson(defaultIndexToJson(index)), index);
    EXPECT_EQ(defaultIndexFromJson(defaultIndexToJson({})), (QHash<QString, QString>()));

    // Values that are not strings are kept as their compact JSON text instead of spoiling the
    // whole index: 5 stays 5, and the nested object loses the space after its colon.
    const auto odd = defaultIndexFromJson(uR"({"a": 5, "b": 1.5, "c": true, "d": null, "e": [1], "f": {"x": "y"}})"_qs);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->value(u"a"_qs), u"5"_qs);
    EXPECT_EQ(odd->value(u"b"_qs), u"1.5"_qs);
    EXPECT_EQ(odd->value(u"c"_qs), u"true"_qs);
    EXPECT_EQ(odd->value(u"d"_qs), u"null"_qs);
    EXPECT_EQ(odd->value(u"e"_qs), u"[1]"_qs);
    EXPECT_EQ(odd->value(u"f"_qs), uR"({"x":"y"})"_qs);

    // Valid JSON is not enough: a list, a string, a number or null gives no index, just like
    // broken text, because only an object can map ids to names.
    for (const char* bad : {"", "[]", "\"text\"", "{", "{\"a\": }", "42", "null"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(defaultIndexFromJson(QString::fromLatin1(bad)));
    }
}

TEST(EmojiSetRules, InstallRequests) {
    // Both kinds of request set both fields, with the unused one at its default. The has_ checks
    // matter because a field never set would read the same as one set to its default.
    const auto settings = installFromSettings(9);
    EXPECT_EQ(settings.set_id(), 9);
    EXPECT_TRUE(settings.has_install_token());
    EXPECT_EQ(settings.install_token(), "");
    const auto link = installFromLink(u"tok_1"_qs);
    EXPECT_TRUE(link.has_set_id());
    EXPECT_EQ(link.set_id(), 0);
    EXPECT_EQ(link.install_token(), "tok_1");
}
