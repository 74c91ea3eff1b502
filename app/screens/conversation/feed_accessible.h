#pragma once

#include "ui/painted_list_accessible.h"

#include <chrono>

namespace zuno {

class FeedView;
struct BubbleContext;
struct ChatEntry;

// What a screen reader hears for one message: who wrote it, what it says (a
// kind's name when it has no text), when, and for one's own its send state.
QString feedMessageName(const ChatEntry& entry, const BubbleContext& context);
// A message's player for the ear: "playing, 0:03" or "paused, 0:03".
QString feedPlaybackName(bool playing, std::chrono::microseconds at);

// The message feed for a screen reader: one list item per message on screen,
// oldest first; press is Enter's action, show menu the message menu.
class FeedAccessible : public PaintedListAccessible {
public:
    explicit FeedAccessible(FeedView* view);

    QStringList rowKeys() const override;
    QString rowName(const QString& key) const override;
    QString rowDescription(const QString& key) const override;
    QRect rowRect(const QString& key) const override;
    bool rowFocused(const QString& key) const override;
    void pressRow(const QString& key) override;
    void showRowMenu(const QString& key) override;
    void focusRow(const QString& key) override;

    // Makes QAccessible build this for every FeedView (once per process).
    static void install();

private:
    FeedView* view() const;
};

} // namespace zuno
