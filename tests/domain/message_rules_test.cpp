/*
 * Pins small rules for messages: which reaction a tap sends, when an entity range counts, how
 * missed calls, voice messages and edits are recognised, what a reply keyboard asks for and when a
 * draft is empty. The last test drives PendingCallbacks through a press, its result and its answer
 * on a clock moved by hand.
 */
#include "domain/message_rules.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

using namespace zuno;

TEST(MessageRules, ReactionTapToggles) {
    v1::MessageReactions reactions;
    auto* thumbs = reactions.add_groups();
    thumbs->set_emoji("👍");
    thumbs->add_account_ids(3);
    thumbs->add_account_ids(7);
    auto* heart = reactions.add_groups();
    heart->set_emoji("❤️");
    heart->add_account_ids(3);
    struct Row {
        QString tapped;
        QString sent;
    };
    // Account 7 is in the thumbs group, so tapping that emoji again sends an empty string. The
    // heart was given only by account 3 and the flame by nobody, so both are sent.
    const Row rows[] = {{u"👍"_qs, QString()}, {u"❤️"_qs, u"❤️"_qs}, {u"🔥"_qs, u"🔥"_qs}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tapped.toStdString());
        EXPECT_EQ(reactionToSend(reactions, row.tapped, 7), row.sent);
    }
}

TEST(MessageRules, EntityRanges) {
    // Two letters, one emoji of two UTF-16 units, four letters: 8 units.
    const QString text = u"ab😀cdef"_qs;
    ASSERT_EQ(text.size(), 8);
    struct Row {
        quint32 offset, length;
        bool applies;
    };
    // 6 + 4 passes the 8 units, and offset 8 is already the end. 0xFFFFFFFF + 2 would wrap to 1 in
    // 32 bits and seem to fit, so the check must not wrap.
    const Row rows[] = {{4, 4, true}, {4, 0, false}, {6, 4, false}, {0, 8, true}, {8, 1, false}, {0xFFFFFFFFu, 2, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.offset);
        v1::Entity entity;
        entity.set_type("bold");
        entity.set_offset(row.offset);
        entity.set_length(row.length);
        EXPECT_EQ(entityApplies(entity, text.size()), row.applies);
    }
}

TEST(MessageRules, MessageKinds) {
    struct Row {
        v1::MessageKind kind;
        const char* text;
        bool missed;
    };
    // A missed call must be of the call kind and begin with the word for missed once leading
    // blanks are skipped; what follows may vary.
    const Row rows[] = {
        {v1::MESSAGE_KIND_CALL, "  Пропущенный аудиозвонок", true},
        {v1::MESSAGE_KIND_CALL, "Пропущенный видеозвонок · 12:00", true},
        {v1::MESSAGE_KIND_CALL, "Исходящий аудиозвонок", false},
        {v1::MESSAGE_KIND_TEXT, "Пропущенный аудиозвонок", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        v1::Message message;
        message.set_kind(row.kind);
        message.set_text(row.text);
        EXPECT_EQ(isMissedCallSummary(message), row.missed);
    }

    v1::Message voice;
    voice.mutable_attachment()->set_file_id("f");
    EXPECT_FALSE(isVoiceMessage(voice));
    // Waveform samples make the attachment a voice message; the file id alone did not.
    voice.mutable_attachment()->add_waveform(12);
    EXPECT_TRUE(isVoiceMessage(voice));

    v1::Message edited;
    EXPECT_FALSE(isEdited(edited));
    edited.mutable_edited_at(); // seconds 0, nanos 0 still counts
    EXPECT_TRUE(isEdited(edited));
    EXPECT_TRUE(reportReasonFits(QString(200, u'r')));
    EXPECT_FALSE(reportReasonFits(QString(201, u'r')));
}

TEST(MessageRules, ReplyKeyboardAndDrafts) {
    v1::Message message;
    EXPECT_EQ(replyKeyboardChange(message), ReplyKeyboardChange::none);
    message.mutable_keyboard()->mutable_inline_()->add_rows();
    EXPECT_EQ(replyKeyboardChange(message), ReplyKeyboardChange::none);
    // A reply keyboard that is present but has no rows means remove; the row added next turns it
    // into replace.
    message.mutable_keyboard()->mutable_reply();
    EXPECT_EQ(replyKeyboardChange(message), ReplyKeyboardChange::remove);
    message.mutable_keyboard()->mutable_reply()->add_rows()->add_buttons()->set_text("Да");
    EXPECT_EQ(replyKeyboardChange(message), ReplyKeyboardChange::replace);

    v1::ComposerDraft draft;
    EXPECT_TRUE(isEmptyDraft(draft));
    draft.set_reply_to_seq(5);
    EXPECT_FALSE(isEmptyDraft(draft));
    draft.clear_reply_to_seq();
    draft.set_text("x");
    EXPECT_FALSE(isEmptyDraft(draft));
}

TEST(PendingCallbacks, OnePressAtATime) {
    // Declared before pending, so the clock is in place first and destroyed last.
    testsupport::ScopedManualClock clock;
    PendingCallbacks pending;
    const QString key = PendingCallbacks::keyFor(12, 40, u"buy:1"_qs);
    EXPECT_EQ(key, u"12:40:buy:1"_qs);

    ASSERT_TRUE(pending.begin(key));
    EXPECT_FALSE(pending.begin(key)); // a second press sends nothing
    pending.succeeded(key);
    clock->advance(5999);
    EXPECT_TRUE(pending.isPending(key));
    clock->advance(1);
    EXPECT_FALSE(pending.isPending(key)); // cleared 6 s after success anyway

    ASSERT_TRUE(pending.begin(key));
    pending.failed(key);
    EXPECT_FALSE(pending.isPending(key));

    // An answer before the 6 s clears it and the old timer does not touch a new press.
    ASSERT_TRUE(pending.begin(key));
    pending.succeeded(key);
    clock->advance(1000);
    pending.answered(key);
    ASSERT_TRUE(pending.begin(key));
    // This runs past the earlier press's deadline, which was 5000 ms away. The new press has had
    // no succeeded() call, so no 6 s timer was started for it.
    clock->advance(10000);
    EXPECT_TRUE(pending.isPending(key));
    EXPECT_TRUE(pending.begin(PendingCallbacks::keyFor(12, 41, u"buy:1"_qs)));
}
