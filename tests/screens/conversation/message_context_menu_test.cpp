// Which entries the message menu offers for which message, and the names it saves under.
#include "screens/conversation/message_context_menu.h"

#include "screens/conversation/reaction_pop.h"
#include "ui/bubbles/reaction_chips.h"

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using I = MessageMenuItem;
using Items = std::vector<I>;

// Checks the menu's list of entries, the quick reactions, the suggested file names and the scale
// curve of the reaction animation, all without a window or a session. Small builders make an entry
// or an options value that differs from the default in a few fields, and tables pair them with the
// expected result. The entry built here is a plain text that already has a seq; the tests clear or
// change fields to reach the other states.
ChatEntry entryOf(bool mine, QString text = QStringLiteral("hello")) {
    ChatEntry e;
    e.chatId = 5;
    e.seq = 7;
    e.mine = mine;
    e.text = std::move(text);
    return e;
}

// The entry's text is kept, so a caller that wants an attachment alone passes an entry with an
// empty text.
ChatEntry withAttachment(ChatEntry e, v1::MessageKind kind, const char* mime, const char* name = "") {
    e.kind = kind;
    v1::Attachment a;
    a.set_file_id("f-1");
    a.set_mime(mime);
    a.set_name(name);
    e.attachment = a;
    return e;
}

// The name is printed when a case fails. The expected items are compared as a whole vector, so
// their order counts as well as their presence.
struct MenuCase {
    const char* name;
    ChatEntry entry;
    MessageMenuOptions options;
    MessageMenuFacts facts;
    Items expected;
};

MessageMenuOptions selecting(QString text) {
    MessageMenuOptions o;
    o.selectedText = std::move(text);
    return o;
}

MessageMenuOptions editable() {
    MessageMenuOptions o;
    o.showEdit = true;
    return o;
}

// The callback does nothing; its presence alone brings in the remove entry, even for another's
// message without canDeleteOthers.
MessageMenuOptions withOwnDelete() {
    MessageMenuOptions o;
    o.onDelete = []() -> QCoro::Task<> { co_return; };
    return o;
}

// The extras differ in their third field, true for one and false for the other, and the expected
// menu has one on either side of remove.
MessageMenuOptions channelPostLike() {
    MessageMenuOptions o;
    o.allowReply = false;
    o.allowPin = false;
    o.extraActions = {{QStringLiteral("flag"), QStringLiteral("Report"), true, {}},
                      {QStringLiteral("link"), QStringLiteral("Copy link"), false, {}}};
    return o;
}

TEST(MessageContextMenu, EntriesFollowTheMessageAndTheRights) {
    ChatEntry sending = entryOf(true);
    // Without a seq the entry counts as still sending and gets no menu.
    sending.seq.reset();
    ChatEntry deleted = entryOf(false);
    deleted.deleted = true;
    const ChatEntry photo = withAttachment(entryOf(false, QString()), v1::MESSAGE_KIND_PHOTO, "image/jpeg", "a.jpg");
    const std::vector<MenuCase> cases = {
        // The facts say whether a group's or channel's rights let the user delete others'
        // messages; in a private chat canDeleteOthers is always false.
        {"own text, private", entryOf(true), {}, {}, {I::reply, I::copyText, I::forward, I::pin, I::remove}},
        {"own text, editable", entryOf(true), editable(), {},
         {I::reply, I::copyText, I::forward, I::pin, I::edit, I::remove}},
        {"other's, private (no right)", entryOf(false), {}, {}, {I::reply, I::copyText, I::forward, I::pin}},
        {"other's, group or channel without the right", entryOf(false), {}, {.canDeleteOthers = false},
         {I::reply, I::copyText, I::forward, I::pin}},
        {"other's, group or channel with the right", entryOf(false), {}, {.canDeleteOthers = true},
         {I::reply, I::copyText, I::forward, I::pin, I::remove}},
        {"other's, the caller deletes", entryOf(false), withOwnDelete(), {},
         {I::reply, I::copyText, I::forward, I::pin, I::remove}},
        {"pinned", entryOf(false), {}, {.pinned = true}, {I::reply, I::copyText, I::forward, I::unpin}},
        {"attachment, no text", photo, {}, {}, {I::reply, I::forward, I::saveAs, I::pin}},
        {"expired attachment", photo, {}, {.attachmentExpired = true}, {I::reply, I::forward, I::pin}},
        {"a selection", entryOf(false), selecting(QStringLiteral(" ell ")), {},
         {I::reply, I::copyText, I::copySelection, I::forward, I::pin}},
        {"a blank selection", entryOf(false), selecting(QStringLiteral(" \n\t")), {},
         {I::reply, I::copyText, I::forward, I::pin}},
        {"a post's options: extras around delete", entryOf(true), channelPostLike(), {},
         {I::copyText, I::forward, I::extra, I::remove, I::extra}},
        {"still sending", sending, {}, {}, {}},
        {"deleted", deleted, {}, {}, {}},
    };
    for (const MenuCase& c : cases)
        EXPECT_EQ(messageMenuItems(c.entry, c.options, c.facts), c.expected) << c.name;
    EXPECT_FALSE(hasMessageMenu(sending));
    EXPECT_FALSE(hasMessageMenu(deleted));
}

TEST(MessageContextMenu, QuickReactionsAreAPrefixOfTheBasicTen) {
    // The heart is two code points, U+2764 and the variation selector U+FE0F; without the selector
    // the strings would not compare equal.
    EXPECT_EQ(quickReactions(4), (QStringList{u"👍"_qs, u"👎"_qs, u"\u2764\uFE0F"_qs, u"😂"_qs}));
    EXPECT_TRUE(quickReactions(0).isEmpty());
    // A count beyond the ten gives the whole list.
    EXPECT_EQ(quickReactions(25), basicReactions());
    EXPECT_EQ(basicReactions().size(), 10);
    EXPECT_EQ(basicReactions().last(), u"🎉"_qs);
}

TEST(MessageContextMenu, SaveNamesByKindAndMime) {
    // A fixed time makes the names predictable: it becomes part of the voice and circle names,
    // where a sender's own name such as rec.ogg is dropped.
    constexpr qint64 now = 1766200000123;
    struct Case {
        v1::MessageKind kind;
        const char* mime;
        const char* name;
        QString expected;
    };
    const std::vector<Case> cases = {
        {v1::MESSAGE_KIND_AUDIO, "audio/webm", "rec.ogg", u"zuno-voice-1766200000123.webm"_qs},
        {v1::MESSAGE_KIND_AUDIO, "audio/mp4", "", u"zuno-voice-1766200000123.m4a"_qs},
        {v1::MESSAGE_KIND_AUDIO, "audio/webm;codecs=opus", "", u"zuno-voice-1766200000123.m4a"_qs},
        {v1::MESSAGE_KIND_VIDEO_NOTE, "video/webm", "", u"zuno-circle-1766200000123.webm"_qs},
        {v1::MESSAGE_KIND_VIDEO_NOTE, "video/mp4", "", u"zuno-circle-1766200000123.mp4"_qs},
        {v1::MESSAGE_KIND_DOCUMENT, "application/pdf", "Отчёт 2025.pdf", u"Отчёт 2025.pdf"_qs},
        // A name the sender chose never points the dialog at another folder.
        {v1::MESSAGE_KIND_DOCUMENT, "text/plain", "../../.bashrc", u".bashrc"_qs},
        {v1::MESSAGE_KIND_DOCUMENT, "text/plain", "C:\\Windows\\evil.exe", u"evil.exe"_qs},
        {v1::MESSAGE_KIND_DOCUMENT, "text/plain", "a\nb\x07.txt", u"ab.txt"_qs},
        // Nor hides where it ends: direction marks, zero-width characters, a BOM, C1 controls.
        {v1::MESSAGE_KIND_DOCUMENT, "text/plain", "Invoice\u202Efdp.exe", u"Invoicefdp.exe"_qs},
        {v1::MESSAGE_KIND_DOCUMENT, "text/plain", "\uFEFFphoto\u200B.jpg\u200D\u2066.exe", u"photo.jpg.exe"_qs},
        {v1::MESSAGE_KIND_DOCUMENT, "text/plain", "a\u0085b\u009B.txt", u"ab.txt"_qs},
        {v1::MESSAGE_KIND_DOCUMENT, "text/plain", "..", u"file"_qs},
        {v1::MESSAGE_KIND_PHOTO, "image/png", "", u"file"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(suggestedSaveName(withAttachment(entryOf(false), c.kind, c.mime, c.name), now), c.expected)
            << c.mime << " " << c.name;
}

TEST(ReactionPop, GrowsToAQuarterMoreThenSettlesBackWithASlightOvershoot) {
    EXPECT_DOUBLE_EQ(ReactionPop::scaleAt(0), 1.0);
    // The peak of 1.25 lies at 0.4 and both ends are at 1, so the animation starts and stops at
    // the normal size.
    EXPECT_NEAR(ReactionPop::scaleAt(0.4), 1.25, 1e-9);
    EXPECT_NEAR(ReactionPop::scaleAt(1), 1.0, 1e-9);
    EXPECT_GT(ReactionPop::scaleAt(0.2), 1.1) << "eases out: most of the growth early";
    // Starts above the peak so that the first sample replaces it. The samples run from 0.41 to
    // 0.99, after the peak, and their minimum must fall below 1 but stay above 0.95.
    qreal lowest = 2;
    for (int i = 41; i < 100; ++i)
        lowest = std::min(lowest, ReactionPop::scaleAt(i / 100.0));
    EXPECT_LT(lowest, 1.0);
    EXPECT_GT(lowest, 0.95);
    ReactionPop pop;
    EXPECT_EQ(pop.scaleOf(u"9!👍"_qs), 1.0) << "nothing pops before a tap";
}

} // namespace
