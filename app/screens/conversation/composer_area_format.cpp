// The composer's formatting, shortcodes, typing notice and mentions.
#include "screens/conversation/composer_area.h"

#include "screens/conversation/composer_rules.h"
#include "screens/conversation/mention_list.h"
#include "domain/emoji_shortcodes.h"
#include "domain/formatting.h"
#include "kit/dialog.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "kit/fields.h"
#include "kit/overlay.h"
#include "session/session.h"
#include "ui/composer_input.h"

#include <QLineEdit>

#include <memory>

namespace zuno {

// A selection that is empty or reaches past the end of the text changes nothing and saves no
// draft. Otherwise the new entity list replaces the old one as a whole, and the draft is stored at
// once.
void ComposerArea::applyFormat(const QString& type, int start, int end) {
    if (!composer::formattableSelection(start, end, _input->text().size()))
        return;
    _input->setEntities(formatting::applyFormat(_input->entities(), type, start, end));
    _saveDraftReporting();
}

// The range is checked against the text as it stands now, because the dialog stays open across a
// wait in which the text may have become shorter. An empty URL, which is also what Cancel leads
// to, ends here with the draft untouched.
void ComposerArea::applyLink(int start, int end, const QString& url) {
    if (url.isEmpty() || !composer::formattableSelection(start, end, _input->text().size()))
        return;
    const QString link = QString::fromLatin1(formatting::textLink);
    // Whatever link lay over the range goes or is cut back; then the new one covers it exactly.
    auto entities = formatting::applyFormat(_input->entities(), link, start, end);
    // Takes out a link that covers exactly the range, so that the new URL is laid over a range
    // without one. For start 2 and end 5 an entity at offset 2 with length 3 goes; one at offset 2
    // with length 4 stays. The sum is widened to 64 bits for the comparison with the signed
    // positions.
    std::erase_if(entities, [&](const v1::Entity& e) {
        return e.type() == formatting::textLink && qint64(e.offset()) == start && qint64(e.offset() + e.length()) == end;
    });
    _input->setEntities(formatting::applyFormat(entities, link, start, end, url));
    _saveDraftReporting();
}

namespace {

// The link dialog: one field; Cancel or an empty answer changes nothing.
QCoro::Task<> askForLinkTask(QPointer<ComposerArea> area, int start, int end) {
    auto* field = new kit::TextField;
    field->setObjectName(QStringLiteral("composerLinkField"));
    field->setLabel(QStringLiteral("https://…"));
    // Shared between the lambdas and this coroutine, so the text can be read after the wait
    // without touching the field, which may be gone with the dialog.
    auto typed = std::make_shared<QString>();
    QObject::connect(field, &kit::TextField::textChanged, field, [typed](const QString& text) { *typed = text; });
    // Submitting the field takes the text as typed; the Done button trims it.
    QObject::connect(field, &kit::TextField::submitted, field, [field, typed] {
        if (auto* overlay = kit::ModalOverlay::of(field))
            overlay->close(std::any(*typed));
    });
    kit::DialogSpec spec;
    spec.title = L::link2();
    spec.body = field;
    spec.objectName = QStringLiteral("composerLinkDialog");
    spec.actions = {
        kit::DialogAction{L::cancel(), QStringLiteral("composerLinkCancel")},
        kit::DialogAction{L::done(), QStringLiteral("composerLinkDone"), kit::ButtonVariant::text, std::any(true)},
    };
    QWidget* anchor = area.data();
    auto opening = kit::openDialog(anchor, std::move(spec));
    field->editor()->setFocus(Qt::OtherFocusReason); // the dialog is up by now
    const std::any result = co_await std::move(opening);
    // The composer may have been destroyed while the dialog was up; the QPointer is then null and
    // the answer is dropped.
    if (!area)
        co_return;
    QString url;
    // The type of the result tells how the dialog ended: a QString when the field was submitted,
    // the bool true for Done, and no value for Cancel. In the last case the URL stays empty and
    // applyLink() returns early.
    if (const auto* asText = std::any_cast<QString>(&result))
        url = *asText;
    else if (result.has_value())
        url = typed->trimmed();
    area->applyLink(start, end, url);
}

} // namespace

void ComposerArea::_askForLink(int start, int end) {
    askForLinkTask(this, start, end); // not awaited: the dialog applies its answer itself
}

// ---- typing ----

std::vector<ChatMemberInfo> ComposerArea::_members() const {
    // Reads the session's cache only; a chat whose members are not cached gives an empty list, and
    // so no suggestions.
    const auto* members = _session.cachedMembers(_chatId);
    return members ? *members : std::vector<ChatMemberInfo>{};
}

void ComposerArea::_onUserEdited() {
    const QString text = _input->text();
    const ShortcodeSubstitution substituted = substituteShortcodes(text, _input->textCursor().anchor());
    if (substituted.text != text) {
        // The emoji takes the shortcode's place; the entities follow that edit.
        qsizetype head = 0;
        while (head < text.size() && head < substituted.text.size() && text[head] == substituted.text[head])
            ++head;
        qsizetype tail = 0;
        // The tail may not run into the head. When "aa" becomes "a", head is 1 and tail stays 0,
        // so just the second letter is removed.
        while (tail < text.size() - head && tail < substituted.text.size() - head
               && text[text.size() - 1 - tail] == substituted.text[substituted.text.size() - 1 - tail])
            ++tail;
        _input->replaceRange(head, text.size() - tail, substituted.text.mid(head, substituted.text.size() - tail - head));
        QTextCursor c = _input->textCursor();
        // The caret position counts in the substituted text; the clamp keeps it valid for the text
        // the input really holds.
        c.setPosition(int(std::min<qsizetype>(substituted.caret, _input->text().size())));
        _input->setTextCursor(c);
    }
    _session.notifyTyping(_chatId);
    _refreshMentions();
    _refresh();
}

void ComposerArea::_refreshMentions() {
    const auto members = _members();
    const auto token = composer::mentionTokenBefore(_input->text(), _input->textCursor().anchor());
    std::vector<ChatMemberInfo> matching;
    // A token that matches nobody is treated like no token at all: the query becomes empty and the
    // list is hidden.
    if (token && !members.empty())
        matching = composer::mentionSuggestions(members, token->token);
    const std::optional<QString> query = matching.empty() ? std::nullopt : std::optional(token->token);
    // The list is refilled when the token changes or the number of matches does, the latter
    // because the cached members can change under the same token. The size is read before the
    // vector is moved away.
    if (query != _mentionQuery || (query && int(matching.size()) != _mentions->count())) {
        _mentionQuery = query;
        _mentions->setMembers(std::move(matching));
    }
    _mentions->setVisible(_mentionQuery && _mentions->count() > 0);
}

// The token is looked up again at the moment of choosing, and nothing happens if the caret has
// left it. With "hi @an" and the caret at 6 the token starts at 3, so choosing the user name
// "anna" replaces 3 to 6 and gives "hi @anna " with a closing space.
void ComposerArea::applyMention(const ChatMemberInfo& member) {
    const auto token = composer::mentionTokenBefore(_input->text(), _input->textCursor().anchor());
    if (!token)
        return;
    const qsizetype caret = _input->textCursor().anchor();
    // The entities after the caret move by the change in length.
    _input->replaceRange(token->start, caret, u'@' + member.username + u' ');
    _mentionQuery.reset();
    _mentions->setMembers({});
    _refresh();
    focusInput();
}

} // namespace zuno
