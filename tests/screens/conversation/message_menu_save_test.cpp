// "Save as…" of the message menu with the real media pipeline: the bytes come
// from the server, the dialog stand-in writes them, and a save counts as an
// opened medium; a cancelled dialog shows and reports nothing.
#include "attach_fixture.h"

#include "kit/action_menu.h"
#include "kit/snack_bar.h"
#include "l10n/l10n.h"
#include "screens/conversation/message_context_menu.h"

#include "support/open_popup.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace attachtest {
namespace {

using zuno::AttachmentSaveDialog;

class RecordingSaveDialog final : public AttachmentSaveDialog {
public:
    // Name and bytes are recorded before the failure check, so a failing save still leaves its
    // trace. The co_return makes this a coroutine, so the exception is kept in the task and
    // reaches whoever awaits it.
    QCoro::Task<std::optional<QString>> save(QWidget*, QString suggestedName, QByteArray bytes) override {
        names << suggestedName;
        written = bytes;
        if (failWith)
            throw std::runtime_error(failWith->toStdString());
        co_return answer;
    }
    QStringList names;
    QByteArray written;
    // Empty plays a cancelled dialog, a path plays a finished save.
    std::optional<QString> answer;
    std::optional<QString> failWith;
};

class MessageMenuSaveTest : public AttachFixture {
protected:
    // The registered pointer refers to a member, which outlives the destructor body, so it is
    // cleared before the object dies.
    MessageMenuSaveTest() { AttachmentSaveDialog::setInstance(&saver); }
    ~MessageMenuSaveTest() override { AttachmentSaveDialog::setInstance(nullptr); }

    // Bob's sent document, as his feed holds it.
    zuno::ChatEntry sentDocument(const QByteArray& bytes) {
        start();
        attachThrough(AttachEntry::document, writeFile(QStringLiteral("Отчёт.txt"), bytes));
        EXPECT_TRUE(roadEnded());
        EXPECT_TRUE(waitUntil([&] { return !withAttachment().isEmpty(); }, std::chrono::seconds(30)));
        zuno::ChatEntry found;
        // An entry counts only with both a sequence number and a server file id. On a timeout the
        // returned entry has no seq, which the caller must check.
        EXPECT_TRUE(waitUntil([&] {
            for (const auto& e : session->messagesOf(privateChat))
                if (e.seq && e.attachment && !e.attachment->file_id().empty())
                    found = e;
            return found.seq.has_value();
        }));
        return found;
    }
    void saveThroughTheMenu(const zuno::ChatEntry& entry) {
        zuno::showMessageContextMenu(window.get(), entry, window->mapToGlobal(QPoint(100, 100)), *session);
        ASSERT_TRUE(waitUntil([] { return testsupport::openPopupMenu() != nullptr; }));
        for (auto* row : testsupport::openPopupMenu()->findChildren<kit::MenuRow*>())
            if (row->label() == zuno::L::saveAs()) {
                QTest::mouseClick(row, Qt::LeftButton);
                window->activateWindow();
                return;
            }
        FAIL() << "no Save as…";
    }
    int openReports() const {
        int n = 0;
        // A request with the time left at zero is an ordinary fetch and is not counted.
        for (const auto& r : requests(v1::Envelope::kGetFile))
            n += r.get_file().opened_at_ms() > 0 ? 1 : 0;
        return n;
    }
    std::optional<QString> snack() { return kit::SnackBarHost::of(window.get())->currentText(); }

    testsupport::ScopedLocale en{QStringLiteral("en")};
    RecordingSaveDialog saver;
};

TEST_F(MessageMenuSaveTest, TheDocumentIsOfferedUnderItsOwnNameAndASaveCountsAsAnOpen) {
    const QByteArray bytes = QByteArray("a report body ").repeated(40);
    const zuno::ChatEntry entry = sentDocument(bytes);
    ASSERT_TRUE(entry.seq.has_value());

    saver.answer.reset();
    saveThroughTheMenu(entry);
    ASSERT_TRUE(waitUntil([&] { return saver.names.size() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(saver.names[0], u"Отчёт.txt"_qs);
    EXPECT_EQ(saver.written, bytes) << "the bytes as sent, decrypted";
    testsupport::processQueuedEvents();
    roundTrip(); // a report sent meanwhile would have reached the service first
    EXPECT_EQ(snack(), std::nullopt) << "a cancelled dialog says nothing";
    EXPECT_EQ(openReports(), 0) << "and reports no open";

    saver.answer = files.filePath(QStringLiteral("saved.txt"));
    saveThroughTheMenu(entry);
    EXPECT_TRUE(waitUntil([&] { return snack() == u"File saved: Отчёт.txt"_qs; }, std::chrono::seconds(20)));
    EXPECT_TRUE(waitUntil([&] { return openReports() == 1; }, std::chrono::seconds(10)));

    saver.failWith = u"disk full"_qs;
    saveThroughTheMenu(entry);
    // The previous success text may still be on screen, so the wait has to exclude it.
    EXPECT_TRUE(waitUntil([&] { return snack() && snack() != u"File saved: Отчёт.txt"_qs; }, std::chrono::seconds(20)))
        << "a failed write ends as a snack bar";
}

} // namespace
} // namespace attachtest
