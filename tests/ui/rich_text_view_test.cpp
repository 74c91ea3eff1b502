// The message-text widget of posts and comments, and the transfer overlay over post media.
#include "ui/rich_text_view.h"
#include "ui/media/transfer_overlay_view.h"

#include "core/clock.h"
#include "media/media_transfers.h"
#include "support/scoped_env.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using zuno::RichTextView;
using zuno::TextLink;
using zuno::TextLinkKind;
namespace v1 = zuno::v1;

// The casts turn a negative offset or length into a huge unsigned number, so pass values from zero
// up.
v1::Entity entity(const char* type, int offset, int length, const char* value = "") {
    v1::Entity e;
    e.set_type(type);
    e.set_offset(quint32(offset));
    e.set_length(quint32(length));
    e.set_value(value);
    return e;
}

// The middle of character `index` of the view's first line.
QPoint pointAt(const RichTextView& view, int index) {
    // Probes the view instead of computing a position: x moves one pixel at a time at half the
    // line height until linkAt() reports a link whose range, end excluded, covers the index. The
    // two extra pixels step off the link's edge. It finds characters inside links, not plain text.
    const QFontMetrics fm(view.font());
    for (int x = 0; x < view.width(); ++x)
        if (const auto link = view.linkAt(QPoint(x, fm.height() / 2)); link && link->start() <= index && index < link->end())
            return {x + 2, fm.height() / 2};
    // A default QPoint is (0, 0) and counts as null, which the caller asserts against.
    return {};
}

// Presses go to the parent unless the view takes them.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    // Qt offers a mouse press to the parent when the child ignores it, so in the test below the
    // count rises when the view declines a press.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(RichTextViewTest, LinksOpenOnAClickAndMarkupStaysText) {
    const QString text = QStringLiteral("<b>see</b> https://example.org now");
    PressCounter parent;
    // The bold range covers "<b>see</b>", which is 3 + 3 + 4 = 10 characters, tags included. The
    // parent owns the view and deletes it.
    auto* view = new RichTextView(text, {entity("bold", 0, 10)}, &parent);
    parent.resize(600, 100);
    view->setGeometry(0, 0, 600, view->heightForWidth(600));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_EQ(view->text(), text) << "the angle brackets are characters, not markup";

    const QPoint onLink = pointAt(*view, int(text.indexOf(QLatin1String("https"))));
    ASSERT_FALSE(onLink.isNull()) << "the address is a link";
    std::vector<TextLink> opened;
    QObject::connect(view, &RichTextView::linkActivated, view, [&](const TextLink& l) { opened.push_back(l); });
    QTest::mouseClick(view, Qt::LeftButton, {}, onLink);
    // One click must give one signal, and the link's value must stop before the space and "now".
    ASSERT_EQ(opened.size(), 1u);
    const TextLink link = opened.front();
    EXPECT_EQ(link.kind(), TextLinkKind::url);
    EXPECT_EQ(link.value(), QStringLiteral("https://example.org"));

    // Unselectable: a press off the links is the parent's (a bubble's drag).
    view->setSelectable(false);
    // The point (3, 5) lies on the opening "<b>", well before the address, so no link takes the
    // press.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(3, 5));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(3, 5));
    EXPECT_EQ(parent.presses, 1);
    // The view still takes a press on a link while unselectable, so the parent's count stays at 1.
    QTest::mouseClick(view, Qt::LeftButton, {}, onLink);
    EXPECT_EQ(opened.size(), 2u) << "its links still open";
    EXPECT_EQ(parent.presses, 1);
}

TEST(RichTextViewTest, ADragSelectsAndTheCopyShortcutCopiesIt) {
    RichTextView view(QStringLiteral("first second third"), {});
    view.resize(600, view.heightForWidth(600));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The drag's end is measured with this font, so it has to match the one the view draws with,
    // or the selection would stop at another letter.
    const QFontMetrics fm(kit::theme().font(kit::TextStyle::bodyMedium));
    const int y = fm.height() / 2;
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(1, y));
    // A move event has no button of its own; the left button goes into the set of held buttons,
    // which is what marks the move as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(fm.horizontalAdvance(QStringLiteral("first")), y),
                     view.mapToGlobal(QPointF(fm.horizontalAdvance(QStringLiteral("first")), y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(fm.horizontalAdvance(QStringLiteral("first")), y));
    EXPECT_EQ(view.selectedText(), QStringLiteral("first"));
    QTest::keySequence(&view, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first"));
}

TEST(RichTextViewTest, ShortTextsHugAndLongOnesWrapToTheWidth) {
    RichTextView shortText(QStringLiteral("Hi"), {});
    RichTextView longText(QString(QStringLiteral("word ")).repeated(60), {});
    EXPECT_LT(shortText.sizeHint().width(), 60);
    // Sixty times "word " is 300 characters, which need many lines at 200 pixels and few at 2000.
    EXPECT_GT(longText.heightForWidth(200), 2 * longText.heightForWidth(2000));
    // "Hi" fits on one line at both widths, so the height must not change.
    EXPECT_EQ(shortText.heightForWidth(200), shortText.heightForWidth(2000));
}

TEST(TransferOverlayViewTest, ShowsItsOwnKeysTransferOnlyWhileItRuns) {
    // The manual clock comes first, so the removal delay is passed by advance() and not by
    // waiting.
    testsupport::ScopedManualClock clock;
    auto& transfers = zuno::MediaTransfers::I();
    // The transfers object is shared by the whole process. It is cleared here and again at the
    // end, so that no transfer passes between tests.
    transfers.dispose();
    zuno::TransferOverlayView view(QStringLiteral("post-editor"), {.onMedia = false, .compact = true});
    EXPECT_FALSE(view.showing());
    // A running transfer under another key must leave this view hidden, although both report to
    // the same object.
    transfers.begin(QStringLiteral("someone-else"), 5 * 1048576);
    transfers.update(QStringLiteral("someone-else"), 1048576, 5 * 1048576);
    EXPECT_FALSE(view.showing());
    // A large upload shows as soon as bytes flow.
    transfers.begin(QStringLiteral("post-editor"), 5 * 1048576);
    transfers.update(QStringLiteral("post-editor"), 1048576, 5 * 1048576);
    EXPECT_TRUE(view.showing());
    // The ended transfer is removed kRemoveAfterMs later, so the clock moves on by that much
    // before the view is checked.
    transfers.finish(QStringLiteral("post-editor"));
    clock->advance(zuno::MediaTransfers::kRemoveAfterMs);
    EXPECT_FALSE(view.showing()) << "gone once the ended transfer leaves";
    transfers.dispose();
}

} // namespace
