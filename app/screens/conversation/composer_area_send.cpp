// The composer's draft binding and its send road.
#include "screens/conversation/composer_area.h"

#include "screens/conversation/composer_rules.h"
#include "screens/conversation/recording_controls.h"
#include "core/logging.h"
#include "domain/formatting.h"
#include "domain/message_rules.h"
#include "l10n/texts_conversation.h"
#include "session/messages/composer_drafts.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/composer_input.h"

#include <QScopeGuard>

namespace zuno {

// ---- the draft binding ----

bool ComposerArea::_boundToCurrent() const {
    // The QPointer turns null when the old store is destroyed, and the address differs when the
    // session has moved on to another store; both count as unbound.
    return _drafts && _drafts.data() == &_session.composerDrafts();
}

void ComposerArea::_bindComposer() {
    // A voice message recorded for the other account does not go out under this one.
    if (_recording && _recording->machine().stage() == RecordStage::review && _recording->reviewPath() &&
        _recording->reviewKind() == QStringLiteral("voice"))
        _recording->discardReview(); // not awaited: it ends before its first wait
    // The old store must no longer reach _onDraftChanged(), or its changes would be compared with
    // the new store's revision.
    if (_draftsConnection)
        disconnect(_draftsConnection);
    _drafts = &_session.composerDrafts();
    // Revisions of different stores are not comparable: if both stood at 3, _restoreDraft() would
    // take the new draft for the one already shown. Resetting the mark makes it load.
    _lastDraftRevision = -1;
    _restoreDraft();
    _draftsConnection = connect(_drafts.data(), &ComposerDrafts::changed, this, &ComposerArea::_onDraftChanged);
}

void ComposerArea::_saveDraft() {
    if (_applyingDraft || !_boundToCurrent())
        return;
    // While the flag is up, a change signal raised by this very save is ignored by
    // _onDraftChanged(), so the input is not rewritten under the user's hands. The scope guard
    // lowers it even when the store throws.
    _applyingDraft = true;
    const auto release = qScopeGuard([this] { _applyingDraft = false; });
    composer::Targets targets{_replyTo, _replyPreview, _editingSeq, _emojiFileIds};
    _drafts->change(_chatId, composer::snapshotDraft(_input->text(), _input->entities(), targets));
    // Remembers the revision this save produced, so that a later signal for it is recognised as
    // the composer's own and not restored.
    _lastDraftRevision = _drafts->state(_chatId).revision;
}

void ComposerArea::_saveDraftReporting() {
    try {
        _saveDraft();
    } catch (const std::exception& e) {
        // The text stays in the input; only keeping it on the device failed.
        qCWarning(lcScreens) << "composer: the draft was not stored:" << e.what();
        showError(friendlyError(e));
    }
}

void ComposerArea::_restoreDraft() {
    if (_applyingDraft || !_drafts)
        return;
    const ComposerDraftState state = _drafts->state(_chatId);
    if (state.revision == _lastDraftRevision)
        return;
    _lastDraftRevision = state.revision;
    _applyingDraft = true;
    const auto release = qScopeGuard([this] { _applyingDraft = false; });
    const auto& d = state.draft;
    // Without a draft every target becomes empty, and the input is cleared below. Nothing of the
    // previously shown draft is kept.
    _replyTo = d && d->has_reply_to_seq() ? std::optional(d->reply_to_seq()) : std::nullopt;
    _replyPreview = d && d->has_reply_preview() ? std::optional(QString::fromStdString(d->reply_preview())) : std::nullopt;
    _editingSeq = d && d->has_editing_seq() ? std::optional(d->editing_seq()) : std::nullopt;
    _mentionQuery.reset();
    _emojiFileIds.clear();
    formatted_text::Entities entities;
    if (d) {
        for (const auto& id : d->emoji_file_ids())
            _emojiFileIds.append(QString::fromStdString(id));
        entities.assign(d->entities().begin(), d->entities().end());
    }
    // Still under the flag: a save set off by filling the input returns at once and does not write
    // the restored draft back.
    _input->setValue(d ? QString::fromStdString(d->text()) : QString(), std::move(entities));
    _refreshMentions();
}

void ComposerArea::_onDraftChanged() {
    if (_applyingDraft || !_drafts)
        return;
    if (_drafts->state(_chatId).revision != _lastDraftRevision) {
        _restoreDraft();
        _refresh();
    }
}

void ComposerArea::_onDraftAccountChanged() {
    if (_boundToCurrent())
        return;
    // Another account's store (or the old one went): bind to the session's current one.
    _bindComposer();
}

// ---- sending ----

QCoro::Task<> ComposerArea::send() {
    // The composer can be destroyed, or bound to another store, during the waits below. What is
    // needed after them is therefore taken into locals, and members are reached only through the
    // guarded pointer.
    const QPointer<ComposerArea> self(this);
    ZunoSession& session = _session;
    const qint64 chat = _chatId;
    const QPointer<ComposerDrafts> drafts = _drafts;
    const composer::Outgoing out = composer::trimmedForSend(_input->text(), _input->entities());
    if (out.text.isEmpty() || !_boundToCurrent())
        co_return;
    // The limit applies to the trimmed text, so surrounding spaces do not count.
    if (out.text.size() > maxMessageTextLength) {
        showError(L::theMessageIsTooLong(maxMessageTextLength));
        co_return;
    }
    // Mentions and custom emoji are derived from the trimmed text, so their offsets fit those in
    // out.entities, which trimmedForSend() has already moved.
    auto extra = session.buildMentionEntities(chat, out.text);
    for (auto& e : formatting::customEntitiesFromText(out.text, _emojiFileIds))
        extra.push_back(std::move(e));
    std::vector<v1::Entity> entities = formatting::mergeEntities(extra, out.entities);

    // Saved first, so that the revision read next stands for the content being sent. If the draft
    // cannot be stored, nothing is sent and the text stays.
    try {
        _saveDraft();
    } catch (const std::exception& e) {
        showError(friendlyError(e));
        co_return;
    }
    const qint64 revision = drafts->state(chat).revision;
    // Store, chat and revision together identify one state of the draft. A second press on the
    // same state ends here, while a further edit yields a new revision and may be sent behind the
    // first.
    const SendKey key{drafts.data(), chat, revision};
    if (_sendsInFlight.count(key))
        co_return; // this very draft is on its way already
    _sendsInFlight.insert(key);
    // Copied before the wait, since restoring another draft overwrites these members.
    const std::optional<qint64> editing = _editingSeq;
    const std::optional<qint64> replyTo = _replyTo;
    // Each send waits for the one before it and leaves its own completer for the next. Three quick
    // sends thus form a line: the second waits for the first, the third for the second. No wait
    // lies between reading and replacing the link, so two sends cannot take the same predecessor.
    const auto previous = _sendChain;
    const auto mine = std::make_shared<core::Completer<bool>>();
    _sendChain = mine;

    const auto stillHere = [&] { return self && self->_drafts == drafts && self->_chatId == chat; };
    std::exception_ptr failure;
    try {
        // One send at a time, in the order of the presses.
        if (previous) {
            auto waiting = previous->wait();
            co_await std::move(waiting);
        }
        // Checked again after waiting in line: if the account's store was replaced meanwhile, the
        // message is not sent under the new one.
        if (drafts && drafts.data() == &session.composerDrafts()) {
            if (editing) {
                auto editingMessage = session.editMessage(chat, *editing, out.text, entities);
                co_await std::move(editingMessage);
            } else {
                auto enqueueing = session.enqueueMessageDurable(chat, out.text, entities, replyTo);
                co_await std::move(enqueueing);
            }
            // Cleared only when nothing was typed since; the input follows the store.
            if (drafts)
                drafts->clearIfCurrent(chat, revision);
            if (stillHere())
                Q_EMIT self->sent();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // An error is shown only if the composer still displays the chat and store it belongs to.
    if (failure && stillHere())
        self->showError(friendlyError(failure));
    if (self)
        self->_sendsInFlight.erase(key);
    // Completed after a failure too, and even when the composer is gone; otherwise every send
    // queued behind this one would wait forever.
    mine->complete(true);
}

} // namespace zuno
