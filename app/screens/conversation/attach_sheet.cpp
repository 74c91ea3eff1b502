/*
 * Builds the attachment sheet and returns the user's choice. attachEntries decides what is offered
 * and in which order, lookOf gives each entry its row name, icon and text, and a click closes the
 * modal with the entry that showAttachSheet is awaiting. The object name doubles as the lookup
 * key, so row() needs no map of its own.
 */
#include "screens/conversation/attach_sheet.h"

#include "kit/action_menu.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/texts_accessibility.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_conversation.h"
#include "ui/bottom_inset.h"

#include <QVBoxLayout>

namespace zuno {

namespace {

// The calls' video-source word, which their texts will bring.
QString videoText() { return L::a11yKindVideo(); }

// The text is a function, not a string, so it is looked up when a sheet is built and follows the
// language set at that time.
struct EntryLook {
    const char* objectName;
    const char* icon;
    QString (*text)();
};

// The switch has no default, which lets compilers warn about an entry without a case. Such an
// entry would fall through to the look of the task list, and two rows would then share one object
// name.
EntryLook lookOf(AttachEntry entry) {
    switch (entry) {
    case AttachEntry::camera:
        return {"attachEntryCamera", "photo_camera", &L::callSourceCamera};
    case AttachEntry::photo:
        return {"attachEntryPhoto", "photo", &L::chatsKindPhoto};
    case AttachEntry::video:
        return {"attachEntryVideo", "videocam", &videoText};
    case AttachEntry::audio:
        return {"attachEntryAudio", "audiotrack", &L::audio};
    case AttachEntry::document:
        return {"attachEntryDocument", "description", &L::document};
    case AttachEntry::poll:
        return {"attachEntryPoll", "poll", &L::poll};
    case AttachEntry::location:
        return {"attachEntryLocation", "location_on", &L::myLocation};
    case AttachEntry::liveLocation:
        return {"attachEntryLiveLocation", "share_location", &L::shareLiveLocation};
    case AttachEntry::taskList:
        break;
    }
    return {"attachEntryTaskList", "checklist", &L::taskList};
}

constexpr int kRowHeight = 56;

} // namespace

// An ordinary chat gets nine entries, a channel's discussion group the first five.
std::vector<AttachEntry> attachEntries(bool discussionOfChannel) {
    std::vector<AttachEntry> out{AttachEntry::camera, AttachEntry::photo, AttachEntry::video, AttachEntry::audio, AttachEntry::document};
    if (!discussionOfChannel) {
        out.push_back(AttachEntry::poll);
        out.push_back(AttachEntry::taskList);
        out.push_back(AttachEntry::location);
        out.push_back(AttachEntry::liveLocation);
    }
    return out;
}

AttachSheet::AttachSheet(bool discussionOfChannel, QWidget* parent)
    : QWidget(parent), _entries(attachEntries(discussionOfChannel)) {
    setObjectName(QStringLiteral("attachSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    for (const AttachEntry entry : _entries) {
        const EntryLook look = lookOf(entry);
        auto* row = new kit::MenuRow(kit::MenuAction{QString::fromLatin1(look.icon), look.text(), false, {}},
                                     kRowHeight, this);
        row->setObjectName(QString::fromLatin1(look.objectName));
        // The icon is found by its object name inside the menu row; if there is none, the row
        // simply keeps its own look.
        if (auto* icon = row->findChild<kit::IconView*>(QStringLiteral("actionMenuEntryIcon")))
            icon->setColorRole(int(kit::ColorRole::primary));
        // The value passed on has the type that showAppScrollSheet is instantiated with below, and
        // the two must stay the same.
        connect(row, &QAbstractButton::clicked, this, [row, entry] { kit::closeModal(row, entry); });
        column->addWidget(row);
    }
}

QWidget* AttachSheet::row(AttachEntry entry) const {
    return findChild<QWidget*>(QString::fromLatin1(lookOf(entry).objectName));
}

QCoro::Task<std::optional<AttachEntry>> showAttachSheet(QWidget* context, bool discussionOfChannel) {
    // The flag is captured by value, so the factory does not depend on this function's parameter.
    auto opening = showAppScrollSheet<AttachEntry>(
        context, [discussionOfChannel] { return new AttachSheet(discussionOfChannel); },
        {.objectName = QStringLiteral("attachSheetLayer")});
    co_return co_await std::move(opening);
}

} // namespace zuno
