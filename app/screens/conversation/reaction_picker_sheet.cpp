/*
 * Builds the content of the reaction sheet and turns a tapped emoji into the sheet's result. The
 * basic reactions are there from the start, while the custom sets are fetched by a coroutine and
 * added underneath when they arrive. Both kinds of cell end in _pick, which emits the reaction and
 * closes the sheet with it; showReactionPicker awaits that value and returns it.
 */
#include "screens/conversation/reaction_picker_sheet.h"

#include "core/logging.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/emoji_cells.h"
#include "ui/bubbles/reaction_chips.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zuno {

namespace {

constexpr qreal kHeightFactor = 0.65;

// The bar at the top of the sheet that says it can be dragged away.
class DragHandle : public QWidget {
public:
    explicit DragHandle(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("reactionPickerHandle"));
        setFixedHeight(20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = kit::theme().color(kit::ColorRole::onSurfaceVariant);
        c.setAlphaF(0.4);
        QPainterPath bar;
        // Centres a bar 36 wide: in a handle 400 wide it runs from 182 to 218. Vertically it
        // covers 8 to 12 of the 20 pixels, which is the middle too.
        bar.addRoundedRect(QRectF((width() - 36) / 2.0, 8, 36, 4), 2, 2);
        p.fillPath(bar, c);
    }
};

} // namespace

ReactionPickerBody::ReactionPickerBody(ZunoSession& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("reactionPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 12, 16);
    column->setSpacing(8);
    auto* basic = new QWidget(this);
    basic->setObjectName(QStringLiteral("reactionPickerBasic"));
    auto* wrap = new EmojiWrapLayout(basic);
    // The tap handler below copies the emoji, since the loop variable is gone by the time of a
    // tap.
    for (const QString& emoji : basicReactions())
        wrap->addWidget(new BasicEmojiCell(emoji, [this, emoji] { _pick(emoji); }, basic));
    column->addWidget(basic);
    // Stays empty until _loadSets fills it. Adding it before the stretch reserves the place
    // between the basic reactions and the free space at the bottom.
    _sets = new QVBoxLayout;
    _sets->setContentsMargins(0, 0, 0, 0);
    _sets->setSpacing(0);
    column->addLayout(_sets);
    column->addStretch(1);
    _loadSets();
}

QCoro::Task<> ReactionPickerBody::_loadSets() {
    // The sheet can be dismissed during the fetch, which destroys this body; the pointer then
    // turns null and the coroutine stops before touching members.
    const QPointer<ReactionPickerBody> self(this);
    v1::EmojiSetList sets;
    try {
        auto listing = _session.listEmojiSetsForPanel();
        sets = co_await std::move(listing);
    } catch (const std::exception& e) {
        // The basic reactions are enough to go on with.
        qCDebug(lcScreens) << "reaction picker: the sets did not load:" << e.what();
        sets = v1::EmojiSetList();
    }
    if (!self)
        co_return;
    // Also set after a failure, where the list is empty and the loop adds nothing.
    _loaded = true;
    // A section reports a bare file id; the prefix makes it a reaction text, so "abc" is picked as
    // "custom:abc".
    for (const v1::EmojiSet& set : sets.sets())
        _sets->addWidget(new CustomEmojiSetSection(
            _session, set,
            [this](const QString& fileId) { _pick(kCustomReactionPrefix.toString() + fileId); }, this));
    updateGeometry();
    // The sheet sizes itself once: tell it the content grew.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        w->updateGeometry();
}

void ReactionPickerBody::_pick(const QString& reaction) {
    // Emitted before closing, so listeners run while the sheet is still open.
    Q_EMIT picked(reaction);
    kit::closeModal(this, reaction);
}

QCoro::Task<std::optional<QString>> showReactionPicker(QWidget* context, ZunoSession& session) {
    // Holds the session by reference, as the body does, so the session must outlive the open
    // sheet.
    SheetBuilder builder = [&session] {
        AppScrollSheetBody::Options options;
        options.header = new DragHandle;
        return new AppScrollSheetBody(new ReactionPickerBody(session), kHeightFactor, options);
    };
    AppBottomSheetOptions sheet{.isScrollControlled = true, .objectName = QStringLiteral("reactionPickerSheet")};
    // The QString type matches the value that _pick hands to closeModal.
    co_return co_await showAppBottomSheet<QString>(context, std::move(builder), std::move(sheet));
}

} // namespace zuno
