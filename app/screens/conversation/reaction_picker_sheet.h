#pragma once

#include "zuno/v1/model.pb.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QVBoxLayout;

namespace zuno {

class ZunoSession;

// The body of the reaction picker: the ten basic reactions, then the user's
// emoji sets (fetched once per opening; none while they load or when they
// fail). A pick closes the sheet with the reaction text.
class ReactionPickerBody : public QWidget {
    Q_OBJECT
public:
    explicit ReactionPickerBody(ZunoSession& session, QWidget* parent = nullptr);

    // The sets have been asked for and answered (or failed).
    bool setsLoaded() const { return _loaded; }

Q_SIGNALS:
    // Besides closing the sheet (for a body shown on its own).
    void picked(const QString& reaction);

private:
    QCoro::Task<> _loadSets();
    void _pick(const QString& reaction);

    ZunoSession& _session;
    QVBoxLayout* _sets = nullptr;
    bool _loaded = false;
};

// Opens the picker over the window of `context`: the chosen reaction text (an
// emoji, or "custom:" and a file id), or none when dismissed.
QCoro::Task<std::optional<QString>> showReactionPicker(QWidget* context, ZunoSession& session);

} // namespace zuno
