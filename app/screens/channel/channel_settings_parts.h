#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kit {
class IconButton;
}

namespace zuno {

class ZunoSession;

// Small pieces the channel settings sections share.
namespace channelparts {

// A question with "Cancel" and a filled confirm button (in the error colours
// when destructive); true only from the latter.
QCoro::Task<bool> ask(QWidget* context, QString title, std::optional<QString> text, QString confirm,
                      bool destructive, QString objectName, QWidget* body = nullptr, QString cancel = {});

// A row of the sections: a leading view, the title and subtitle (each cut to
// its lines), and the trailing views. Tapping runs onTap when given.
QWidget* row(QWidget* leading, const QString& title, int titleLines, const QString& subtitle, int subtitleLines,
             const QList<QWidget*>& trailing, std::function<void()> onTap = {});

// A round avatar of a person for the rows.
QWidget* personAvatar(ZunoSession& session, const QString& name, const QString& fileId, qreal radius);

kit::IconButton* iconButton(const QString& icon, const QString& tooltip, const QString& objectName,
                            std::function<void()> onClick);

// The section heading, with an optional trailing control.
QWidget* section(const QString& label, const QList<QWidget*>& rows, QWidget* trailing = nullptr,
                 const QString& objectName = {});

} // namespace channelparts
} // namespace zuno
