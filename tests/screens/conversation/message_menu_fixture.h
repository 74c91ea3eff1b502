#pragma once

// The conversation page with the helpers of the message menu and the reaction
// chips: where a message's bubble and chips are, a right click or a long press
// on them, the popup's entries, the sheets and the snack bar.
#include "chat_screen_fixture.h"

#include "kit/action_menu.h"
#include "kit/overlay.h"
#include "kit/snack_bar.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"

#include "support/open_popup.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>

namespace chatscreentest {

class MessageMenuFixture : public ChatScreenFixture {
public:
    zuno::FeedView* list() const { return screen->feed()->list(); }
    QWidget* viewport() const { return list()->viewport(); }

    // The middle of the message's row in its bubble, in viewport coordinates.
    QPoint bubblePoint(qint64 seq) {
        zuno::FeedView* view = list();
        const int row = screen->feed()->model().rowOfSeq(seq);
        EXPECT_GE(row, 0) << "seq " << seq << " is not in the feed";
        view->centreRow(row);
        const auto top = view->rowTop(row);
        EXPECT_TRUE(top.has_value());
        const zuno::BlockLayout& layout = view->blockLayout(row);
        QRectF box = layout.bubble;
        for (const auto& r : layout.rows)
            if (r.seq == seq)
                box = r.body ? QRectF(r.bodyPos, r.body->size()) : r.rect;
        return (box.center() + QPointF(0, top.value_or(0))).toPoint();
    }
    // The chip of the reaction (empty: the add button), in viewport coordinates; none without one.
    std::optional<QPoint> chipPoint(qint64 seq, const QString& emoji = {}) {
        zuno::FeedView* view = list();
        const int row = screen->feed()->model().rowOfSeq(seq);
        if (row < 0)
            return std::nullopt;
        view->centreRow(row);
        const auto top = view->rowTop(row);
        for (const auto* chips : view->blockLayout(row).reactionChips()) {
            if (chips->seq != seq)
                continue;
            if (emoji.isEmpty())
                return (chips->addButton.center() + QPointF(0, *top)).toPoint();
            if (const auto* chip = chips->chipOf(emoji))
                return (chip->rect.center() + QPointF(0, *top)).toPoint();
        }
        return std::nullopt;
    }
    // "👍 2"-like labels of the message's chips, mine marked with "*".
    QStringList chipsOf(qint64 seq) {
        QStringList out;
        const int row = screen->feed()->model().rowOfSeq(seq);
        if (row < 0)
            return out;
        for (const auto* chips : list()->blockLayout(row).reactionChips())
            if (chips->seq == seq)
                for (const auto& chip : chips->chips)
                    out << chip.emoji + u' ' + QString::number(chip.count) + (chip.mine ? QStringLiteral("*") : QString());
        return out;
    }
    void rightClick(QPoint at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport()->mapToGlobal(at));
        QApplication::sendEvent(viewport(), &event);
    }
    void tap(QPoint at) { QTest::mouseClick(viewport(), Qt::LeftButton, {}, at); }

    // The labels of the open popup's entries; empty when none is open.
    QStringList popupLabels() {
        QStringList out;
        if (QWidget* popup = testsupport::openPopupMenu())
            for (auto* row : popup->findChildren<kit::MenuRow*>())
                out << row->label();
        return out;
    }
    bool waitForPopup() { return testsupport::waitUntil([] { return testsupport::openPopupMenu() != nullptr; }); }
    void choose(const QString& label) {
        QWidget* popup = testsupport::openPopupMenu();
        ASSERT_NE(popup, nullptr);
        for (auto* row : popup->findChildren<kit::MenuRow*>())
            if (row->label() == label) {
                QTest::mouseClick(row, Qt::LeftButton);
                testsupport::waitUntil([] { return testsupport::openPopupMenu() == nullptr; });
                window->activateWindow();
                return;
            }
        FAIL() << "no entry " << label.toStdString();
    }
    kit::ModalOverlay* overlay(const QString& name) {
        for (auto* o : window->findChildren<kit::ModalOverlay*>(name))
            if (!o->isClosed())
                return o;
        return nullptr;
    }
    kit::ModalOverlay* waitForOverlay(const QString& name) {
        testsupport::waitUntil([&] { return overlay(name) != nullptr; });
        return overlay(name);
    }
    std::optional<QString> snack() { return kit::SnackBarHost::of(window.get())->currentText(); }
    bool waitForSnack(const QString& text) {
        return testsupport::waitUntil([&] { return snack() == text; });
    }
    // A text message from `sender` that has reached Ann's feed.
    qint64 arrived(qint64 chatId, qint64 sender, const QString& text) {
        const qint64 seq = service.postMessage(chatId, sender, text).seq();
        EXPECT_TRUE(testsupport::waitUntil([&] { return screen->feed()->model().rowOfSeq(seq) >= 0; }));
        return seq;
    }
};

} // namespace chatscreentest
