#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace zuno {

// An entry of the attachment sheet.
enum class AttachEntry { camera, photo, video, audio, document, poll, taskList, location, liveLocation };

// The entries offered in a chat, top to bottom: a channel's discussion group
// has the camera and the file entries only.
std::vector<AttachEntry> attachEntries(bool discussionOfChannel);

// The sheet's content: one row with an icon per entry; a row closes the
// sheet with its entry.
class AttachSheet : public QWidget {
    Q_OBJECT
public:
    explicit AttachSheet(bool discussionOfChannel, QWidget* parent = nullptr);
    const std::vector<AttachEntry>& entries() const { return _entries; }
    // The row of an entry ("attachEntryPhoto", …), null when not offered.
    QWidget* row(AttachEntry entry) const;

private:
    std::vector<AttachEntry> _entries;
};

// Opens the sheet over the window of `context`; the chosen entry, none when
// it was dismissed.
QCoro::Task<std::optional<AttachEntry>> showAttachSheet(QWidget* context, bool discussionOfChannel);

} // namespace zuno
