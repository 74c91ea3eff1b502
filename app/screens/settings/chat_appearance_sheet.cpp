/*
 * Builds the bottom sheet that edits one chat's background and opens it over a window. Edits
 * travel in a circle: the editor emits a changed background, the sheet writes it to the appearance
 * controller under the chat's id, and the controller's own signal leads back to _refresh, which
 * hands the stored look to the editor. The sheet keeps no copy of the background, so the
 * controller alone decides what is shown.
 */
#include "screens/settings/chat_appearance_sheet.h"

#include "kit/buttons.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "l10n/texts_conversation.h"
#include "models/appearance_controller.h"
#include "screens/settings/chat_background_editor.h"
#include "ui/bottom_inset.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zuno {

namespace {

constexpr qreal kHeightFactor = 0.75;

// The sheet stands at its share of the window whatever its content asks for;
// the content scrolls inside it.
class FixedShareBody : public AppScrollSheetBody {
public:
    using AppScrollSheetBody::AppScrollSheetBody;
    // The width and the content are ignored on purpose: the editor shows and hides rows with the
    // background type, and the sheet should not change height with them.
    int heightForWidth(int) const override { return maxChildHeight(); }
};

} // namespace

ChatAppearanceSheet::ChatAppearanceSheet(qint64 chatId, QWidget* parent) : QWidget(parent), _chatId(chatId) {
    setObjectName(QStringLiteral("chatAppearanceSheet"));
    // The editor pads its own rows by 16; the title and the button line up with them.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, bottomInset(this, 16));
    column->setSpacing(0);

    auto* title = kit::makeLabel(L::chatAppearance(), kit::TextStyle::titleMedium, kit::ColorRole::onSurface, this);
    title->setObjectName(QStringLiteral("chatAppearanceTitle"));
    title->setContentsMargins(16, 0, 16, 0);
    column->addWidget(title);
    column->addSpacing(12);

    _editor = new ChatBackgroundEditor(this);
    // A dragged slider shows in the chat at once; the release stores the value.
    connect(_editor, &ChatBackgroundEditor::changed, this, [this](const ChatBackground& bg, bool live) {
        auto& look = AppearanceController::I();
        if (live)
            look.updateLive([&](AppearanceSettings& s) { s.chatBgs[_chatId] = bg; });
        else
            look.setChatBackground(_chatId, bg);
    });
    column->addWidget(_editor);
    column->addSpacing(8);

    auto* same = new kit::Button(kit::ButtonVariant::outlined, L::sameAsTheApp(), this);
    same->setObjectName(QStringLiteral("chatAppearanceSameAsApp"));
    // An empty background drops the chat's own one, so it follows the app's default again. The
    // write comes before the close because it still needs this sheet's _chatId.
    connect(same, &QAbstractButton::clicked, this, [this] {
        AppearanceController::I().setChatBackground(_chatId, std::nullopt);
        kit::closeModal(this);
    });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(16, 0, 16, 0);
    buttonRow->addWidget(same);
    column->addLayout(buttonRow);
    column->addStretch(1);

    connect(&AppearanceController::I(), &AppearanceController::changed, this, &ChatAppearanceSheet::_refresh);
    // The signal only tells of later changes, so the first fill is done by hand.
    _refresh();
}

void ChatAppearanceSheet::_refresh() {
    const auto& look = AppearanceController::I();
    const AppearanceSettings& s = look.settings();
    // Bubble colour and radius are app-wide settings; the editor needs them only for its preview.
    _editor->setValue(look.backgroundFor(_chatId), s.ownBubble, s.bubbleRadius);
}

QCoro::Task<> showChatAppearanceSheet(QWidget* context, qint64 chatId) {
    SheetBuilder builder = [chatId] { return new FixedShareBody(new ChatAppearanceSheet(chatId), kHeightFactor); };
    auto showing = showAppBottomSheetAny(context, std::move(builder),
                                         {.isScrollControlled = true, .objectName = QStringLiteral("chatAppearance")});
    co_await std::move(showing);
}

} // namespace zuno
