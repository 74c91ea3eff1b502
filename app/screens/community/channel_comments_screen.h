#pragma once

#include "kit/app_bar.h"
#include "screens/conversation/message_context_menu.h"
#include "session/chat_entry.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <set>
#include <span>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kit {
class Button;
class IconButton;
class MultiLineField;
}

namespace zuno {

class EmojiPictures;
class ZunoSession;

// The comment thread of one channel post: the post on top, the comments of its
// discussion group in bubbles, a reply bar and a composer. What it shows is
// recomputed from the read model of the discussion chat on every change;
// pages of older comments come from the server on demand.
class ChannelCommentsScreen : public kit::Page {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;

    struct Thread {
        qint64 channelChatId = 0;
        qint64 postSeq = 0;
        qint64 discussionChatId = 0;
        qint64 threadSeq = 0; // 0 when the post carries no thread
    };

    ChannelCommentsScreen(ZunoSession& session, Thread thread, QWidget* parent = nullptr);
    ~ChannelCommentsScreen() override;

    // The visible comments of a thread out of the discussion chat's entries:
    // what answers the root or, transitively, another comment, in list order;
    // the root itself and deleted comments are not listed (their replies are).
    static std::vector<ChatEntry> threadComments(const std::vector<ChatEntry>& entries, qint64 threadSeq,
                                                 const std::set<qint64>& threadSeqs);

    const Thread& thread() const { return _thread; }
    std::vector<ChatEntry> comments() const;
    std::optional<qint64> olderBefore() const { return _olderBefore; }
    bool loading() const { return _loading; }
    bool sending() const { return _sending; }
    const std::optional<QString>& error() const { return _error; }
    std::optional<qint64> replyToSeq() const { return _replyToSeq; }
    const std::optional<QString>& replyPreview() const { return _replyPreview; }
    bool amAdmin() const;
    kit::MultiLineField* input() const { return _input; }

    QCoro::Task<> loadThreadHistory(std::optional<qint64> beforeSeq = std::nullopt);
    QCoro::Task<> send();
    void startReply(const ChatEntry& entry);
    void cancelReply();
    // The menu a comment opens: reply, reactions, and report, ban or delete by role.
    MessageMenuOptions commentMenuOptions(const ChatEntry& entry);
    void showCommentMenu(const ChatEntry& entry, std::optional<QPoint> globalPos);
    QCoro::Task<> reportComment(ChatEntry entry);
    QCoro::Task<> banAuthor(ChatEntry entry);
    QCoro::Task<> deleteComment(ChatEntry entry);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::optional<qint64> _commentCount() const;
    const ChatEntry* _post() const;
    QCoro::Task<> _loadMembers();
    void _onSessionChanged();
    void _rebuild();
    void _refreshBars();
    QString _signature(const std::vector<ChatEntry>& comments) const;
    QWidget* _bubble(std::span<const ChatEntry> block);
    QWidget* _commentRow(const ChatEntry& entry, bool showTime, bool mine);
    std::optional<QString> _quoteOf(const ChatEntry& entry) const;

    ZunoSession& _session;
    EmojiPictures* _pictures; // the custom emoji of every comment
    Thread _thread;
    std::optional<qint64> _replyToSeq;
    std::optional<QString> _replyPreview;
    bool _sending = false;
    std::optional<QString> _error;
    std::set<qint64> _threadSeqs;
    std::optional<qint64> _olderBefore;
    bool _loading = false;
    bool _wasOnline = false;
    std::optional<qint64> _lastCount;
    bool _reloadPending = false;
    QString _shown; // what the list was last built from

    QScrollArea* _scroll;
    QVBoxLayout* _list;
    QLabel* _errorLine;
    QWidget* _replyBar;
    QLabel* _replyText;
    kit::MultiLineField* _input;
    kit::IconButton* _sendButton;
};

} // namespace zuno
