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
    const auto set = [](qint64 id, bool isDefault = false) {
        v1::EmojiSet s;
        s.set_id(id);
        s.set_is_default(isDefault);
        auto* item = s.add_items();
        item->set_file_id("f" + std::to_string(id));
        item->set_name("n" + std::to_string(id));
        return s;
    };
    const auto sets = panelSets({set(1), set(2)}, {set(2), set(3), set(1)});
    QList<qint64> ids;
    for (const auto& s : sets)
        ids << s.id();
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 3}));

    const auto names = defaultSetNames({set(1), set(2, true), set(3, true)});
    EXPECT_EQ(names.size(), 1);
    EXPECT_EQ(names.value(u"f2"_qs), u"n2"_qs);
}

TEST(EmojiSetRules, InstallRequests) {
    const auto settings = installFromSettings(9);
    EXPECT_EQ(settings.set_id(), 9);
    EXPECT_TRUE(settings.has_install_token());
    EXPECT_EQ(settings.install_token(), "");
    const auto link = installFromLink(u"tok_1"_qs);
    EXPECT_TRUE(link.has_set_id());
    EXPECT_EQ(link.set_id(), 0);
    EXPECT_EQ(link.install_token(), "tok_1");
}
