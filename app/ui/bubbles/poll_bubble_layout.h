#pragma once

#include "ui/bubbles/special_bubble_layout.h"

#include "zuno/v1/model.pb.h"

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace zuno {

// The taps a poll bubble answers with (FeedTap::Kind::special, the message's seq).
inline constexpr QStringView kPollVoteAction = u"poll.vote";           // index: the option
inline constexpr QStringView kPollAddOptionAction = u"poll.addOption"; // no index

// What a poll bubble shows of its results, read again on every layout.
struct PollView {
    struct Option {
        QString text;
        qint32 count = 0;
        double share = 0; // of the voters; a poll of several answers may pass 1 in sum
        bool mine = false;
        bool correct = false; // a quiz's right answer, once the answers are known
        bool operator==(const Option&) const = default;
    };
    QString question;
    bool quiz = false;
    bool anonymous = false;
    bool multiple = false; // check boxes in place of radio buttons
    std::vector<Option> options;
    std::optional<bool> verdict; // a quiz voter's result once the answers are known
    QString footer;              // the voters, the time left, "Finished"
    bool canVote = false;        // not closed: the rows take taps
    bool addOption = false;      // suggestions allowed and not closed
};

// The bubble's state from the results, the own account (0 when unknown) and now.
PollView pollViewOf(const v1::PollResults& results, qint64 myAccountId, const QDateTime& now);

// A sent poll in the feed: the spinner while its first fetch runs, its text
// when there are no results, else the question, one row per option with its
// count and bar, the quiz verdict, the footer and "Add an option"; the author
// above, the reaction chips and the time below. Tapping a row votes.
class PollBubbleLayout final : public SpecialLayout {
public:
    enum class Mode { loading, text, poll };

    // The item of a sent poll for a list item `width` wide.
    static SpecialItem make(const ChatEntry& entry, const BubbleContext& context, int width);
    ~PollBubbleLayout() override;

    void paint(QPainter& p, const kit::Theme& theme) const override;
    std::optional<FeedTap> tapAt(QPointF point) const override;
    QString toolTipAt(QPointF point) const override;

    Mode mode() const { return _mode; }
    const PollView& view() const { return _view; }
    // Item coordinates, for the feed's tests.
    const std::vector<QRectF>& optionRects() const { return _rows; }
    QRectF addOptionRect() const { return _addRect; }
    QRectF box() const { return _box; }

private:
    struct Parts;
    void _paintPoll(QPainter& p, const kit::Theme& theme) const;

    Mode _mode = Mode::text;
    qint64 _seq = 0;
    PollView _view;
    QRectF _box;
    std::vector<QRectF> _rows;
    QRectF _addRect;
    std::unique_ptr<Parts> _parts;
};

inline SpecialItem layoutPollBubble(const ChatEntry& entry, const BubbleContext& context, int width) {
    return PollBubbleLayout::make(entry, context, width);
}

} // namespace zuno
