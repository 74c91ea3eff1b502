/*
 * Keeps the comment thread of a post in step with the session and carries out what the user does
 * to a comment. Session changes arrive in _onSessionChanged(), which may start
 * loadThreadHistory(); a loaded page adds to _threadSeqs, and comments() uses that set to pick the
 * thread out of the discussion chat. The user's actions wait for dialogs or the server, during
 * which the page can be closed, so they test a QPointer before touching it again. When such an
 * action fails, the message goes to _error and _refreshBars() shows it.
 */
#include "screens/community/channel_comments_screen.h"

#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/multi_line_field.h"
#include "kit/snack_bar.h"
#include "l10n/texts_community_posts.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_settings_pages.h"
#include "models/appearance_controller.h"
#include "screens/community/comment_report_dialog.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/confirm_dialog.h"

#include <QPointer>

namespace zuno {

// Works in one pass, so a comment must come before its answers in the list. With root 10 and
// entries 11 (answers 10), 12 (answers 11, deleted) and 13 (answers 12), the set grows to 10, 11,
// 12, 13 and the result is 11 and 13. Seqs in threadSeqs count even when the comment they answer
// is not in the list.
std::vector<ChatEntry> ChannelCommentsScreen::threadComments(const std::vector<ChatEntry>& entries, qint64 threadSeq,
                                                             const std::set<qint64>& threadSeqs) {
    std::set<qint64> working = threadSeqs;
    working.insert(threadSeq);
    std::vector<ChatEntry> out;
    for (const ChatEntry& entry : entries) {
        if (entry.seq == threadSeq)
            continue; // the root is the post itself
        // An own comment that has no seq yet still belongs through the one it answers.
        const bool belongs = (entry.seq && working.count(*entry.seq)) || (entry.replyToSeq && working.count(*entry.replyToSeq));
        if (!belongs)
            continue;
        if (entry.seq)
            working.insert(*entry.seq); // later answers to it belong too
        // Tested after the seq was added above, so that answers to a deleted comment are still
        // found.
        if (!entry.deleted)
            out.push_back(entry);
    }
    return out;
}

ChannelCommentsScreen::~ChannelCommentsScreen() {
    // Must come first: a change signalled by the next call would otherwise run _onSessionChanged()
    // on a page that is being destroyed.
    disconnect(&_session, nullptr, this, nullptr);
    _session.markChatOpen(std::nullopt);
}

std::vector<ChatEntry> ChannelCommentsScreen::comments() const {
    return threadComments(_session.messagesOf(_thread.discussionChatId), _thread.threadSeq, _threadSeqs);
}

// The pointer leads into the session's entries. Callers use it at once and do not keep it, since a
// change to the chat may move them.
const ChatEntry* ChannelCommentsScreen::_post() const {
    for (const ChatEntry& entry : _session.messagesOf(_thread.channelChatId))
        if (entry.seq == _thread.postSeq)
            return &entry;
    return nullptr;
}

std::optional<qint64> ChannelCommentsScreen::_commentCount() const {
    if (const v1::ChannelPostMeta* meta = _session.postMeta(_thread.channelChatId, _thread.postSeq))
        return meta->comments_count();
    // No value means the count is unknown, which _onSessionChanged() tells apart from a count of
    // 0.
    return std::nullopt;
}

bool ChannelCommentsScreen::amAdmin() const {
    // 0 stands for an unknown account and is refused below, so it cannot match a member by chance.
    const qint64 me = _session.myAccountId().value_or(0);
    const auto* members = _session.cachedMembers(_thread.discussionChatId);
    if (!members || me == 0)
        return false;
    for (const ChatMemberInfo& member : *members)
        if (member.accountId == me)
            return (member.rights & 3) != 0;
    return false;
}

QCoro::Task<> ChannelCommentsScreen::_loadMembers() {
    const QPointer<ChannelCommentsScreen> self(this);
    try {
        auto loading = _session.loadMembers(_thread.discussionChatId);
        co_await std::move(loading);
    } catch (...) {
        // Without the list the user counts as no administrator and authors show without names.
    }
    if (self)
        self->_rebuild();
}

void ChannelCommentsScreen::_onSessionChanged() {
    const bool online = _session.state() == SessionState::online;
    const std::optional<qint64> count = _commentCount();
    // A reload is due on coming online and, while online, when the comment count differs from the
    // last one seen. Going from 4 to 5 comments online reloads; the same change offline waits for
    // the connection to return.
    const bool due = online && !(_wasOnline && count == _lastCount);
    // Stored before the load starts, so a change signalled during it compares equal and does not
    // ask for another.
    _wasOnline = online;
    _lastCount = count;
    if (due)
        loadThreadHistory(); // not awaited: the page lands in the read model and rebuilds the list
    _rebuild();
}

// One request runs at a time. Without beforeSeq it fetches the newest page, with it the page
// before that seq.
QCoro::Task<> ChannelCommentsScreen::loadThreadHistory(std::optional<qint64> beforeSeq) {
    if (_loading) {
        // Reloads asked for meanwhile are merged into one that follows this request. A request for
        // older comments is dropped, as its button is disabled while loading.
        if (!beforeSeq)
            _reloadPending = true;
        co_return;
    }
    _loading = true;
    _rebuild();
    const QPointer<ChannelCommentsScreen> self(this);
    try {
        auto loading = _session.loadCommentHistory(_thread.discussionChatId, _thread.threadSeq, beforeSeq);
        const std::optional<v1::MessagePage> page = co_await std::move(loading);
        if (self && page && page->thread_seq() == _thread.threadSeq) {
            for (const v1::Message& message : page->messages())
                _threadSeqs.insert(message.seq());
            // The page is taken to be oldest first. A full page of 50 starting at seq 120 makes
            // 120 the next cursor; a shorter one gives 0, meaning nothing older is left.
            const qint64 next = page->messages_size() >= kPageSize ? page->messages(0).seq() : 0;
            // A reload of the newest page must not move the cursor back after older pages have
            // been read, so it sets the cursor just once.
            if (beforeSeq || !_olderBefore)
                _olderBefore = next;
        }
    } catch (...) {
        if (self)
            self->_error = friendlyError(std::current_exception());
    }
    if (!self)
        co_return;
    _loading = false;
    _rebuild();
    // The flag is cleared before the call, or the new request would find it still set and repeat
    // itself.
    if (std::exchange(_reloadPending, false))
        loadThreadHistory(); // not awaited, as above
}

// Nothing is awaited in here, so the page cannot vanish midway and no QPointer is needed.
QCoro::Task<> ChannelCommentsScreen::send() {
    const QString text = _input->text().trimmed();
    if (text.isEmpty() || _sending)
        co_return;
    _sending = true;
    _refreshBars();
    try {
        // Without a chosen comment it answers the root. That link is what makes threadComments()
        // count the new entry as part of the thread before it has a seq.
        _session.enqueueMessage(_thread.discussionChatId, text,
                                {.replyTo = _replyToSeq.value_or(_thread.threadSeq)});
        _input->setText({});
        cancelReply();
    } catch (...) {
        // Shown where the user looks; the typed text stays for another try.
        _error = friendlyError(std::current_exception());
    }
    _sending = false;
    _refreshBars();
    _rebuild();
}

void ChannelCommentsScreen::startReply(const ChatEntry& entry) {
    // An entry without a seq leaves no target: the reply bar stays hidden and the next comment
    // answers the root.
    _replyToSeq = entry.seq;
    _replyPreview = entry.text.isEmpty() ? L::media() : entry.text;
    _refreshBars();
}

void ChannelCommentsScreen::cancelReply() {
    _replyToSeq.reset();
    _replyPreview.reset();
    _refreshBars();
}

// The role is read once, when the menu is built. Administrators get delete, and ban for the
// comments of others; everyone else gets report. The handlers hold copies of the entry, since the
// list may be rebuilt while the menu is open.
MessageMenuOptions ChannelCommentsScreen::commentMenuOptions(const ChatEntry& entry) {
    MessageMenuOptions options;
    const QPointer<ChannelCommentsScreen> self(this);
    options.onReply = [self, entry] {
        if (self)
            self->startReply(entry);
    };
    options.reactionCount = 6;
    options.allowPin = false;
    const bool admin = amAdmin();
    options.allowDelete = admin;
    if (admin)
        options.onDelete = [self, entry]() -> QCoro::Task<> {
            if (self)
                co_await self->deleteComment(entry);
        };
    if (!admin) {
        options.extraActions.push_back({.icon = QStringLiteral("flag"), .label = L::report(), .onTap = [self, entry] {
            if (self)
                self->reportComment(entry); // not awaited: it reports its own outcome
        }});
    } else if (!entry.mine) {
        options.extraActions.push_back({.icon = QStringLiteral("block"),
                                        .label = L::banTheSubscriber(),
                                        .destructive = true,
                                        .onTap = [self, entry] {
                                            if (self)
                                                self->banAuthor(entry); // not awaited, as above
                                        }});
    }
    return options;
}

void ChannelCommentsScreen::showCommentMenu(const ChatEntry& entry, std::optional<QPoint> globalPos) {
    showMessageContextMenu(this, entry, globalPos, _session, commentMenuOptions(entry));
}

// The entry is passed by value because it has to outlive the dialog and the request. No reason
// means the user backed out.
QCoro::Task<> ChannelCommentsScreen::reportComment(ChatEntry entry) {
    const QPointer<ChannelCommentsScreen> self(this);
    auto asking = askReportReason(this);
    const std::optional<QString> reason = co_await std::move(asking);
    if (!self || !reason || !entry.seq)
        co_return;
    try {
        auto reporting = _session.reportMessage(_thread.discussionChatId, *entry.seq, *reason);
        co_await std::move(reporting);
        if (self)
            kit::SnackBarHost::of(self->window())->post(L::theReportHasBeenSentTo());
    } catch (...) {
        if (self) {
            self->_error = friendlyError(std::current_exception());
            self->_refreshBars();
        }
    }
}

QCoro::Task<> ChannelCommentsScreen::banAuthor(ChatEntry entry) {
    if (entry.mine || !entry.seq)
        co_return;
    const QPointer<ChannelCommentsScreen> self(this);
    auto asking = showConfirmDialog(this, L::ban(), L::banTheSubscriber2(),
                                    {.content = L::theAuthorWillBeRemovedFrom(), .destructive = true,
                                     .objectName = QStringLiteral("commentBanDialog")});
    if (!co_await std::move(asking) || !self)
        co_return;
    try {
        // The ban applies to the channel, not to the discussion chat the comment stands in; the
        // comment's seq goes into the reason text.
        auto banning = _session.setChannelBan(_thread.channelChatId, entry.senderId, true,
                                              L::forTheCommentSeqESeq(*entry.seq));
        co_await std::move(banning);
        if (self)
            kit::SnackBarHost::of(self->window())->post(L::theSubscriberHasBeenBanned());
    } catch (...) {
        if (self) {
            self->_error = friendlyError(std::current_exception());
            self->_refreshBars();
        }
    }
}

QCoro::Task<> ChannelCommentsScreen::deleteComment(ChatEntry entry) {
    if (!entry.seq)
        co_return;
    const QPointer<ChannelCommentsScreen> self(this);
    auto asking = showConfirmDialog(this, L::emojiDelete(), L::deleteTheComment(),
                                    {.content = L::theCommentWillBeRemovedFor(), .destructive = true,
                                     .objectName = QStringLiteral("commentDeleteDialog")});
    // The answer is awaited first and the pointer tested after it, as the page may close while the
    // dialog is open.
    if (!co_await std::move(asking) || !self)
        co_return;
    try {
        auto deleting = _session.deleteMessage(_thread.discussionChatId, *entry.seq);
        // Success needs no step here, because the list is drawn from the session's entries.
        co_await std::move(deleting);
    } catch (...) {
        if (self) {
            self->_error = friendlyError(std::current_exception());
            self->_refreshBars();
        }
    }
}

} // namespace zuno
