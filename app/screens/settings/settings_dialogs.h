#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;

namespace zuno {

// The dialogs the emoji-set and bot pages share.

struct ConfirmAsk {
    QString title;
    QString body;
    QString confirm;
    QString objectName;
    bool destructive = false;
};
// Cancel and a filled confirm button; true only from the latter.
QCoro::Task<bool> askToConfirm(QWidget* context, ConfirmAsk ask);

struct TextAsk {
    QString title;
    QString label;
    QString initial = {};
    int maxLength = 200;
    QString confirm;
    QString objectName;
};
// One focused field; the text trimmed at both ends, or nothing when cancelled.
QCoro::Task<std::optional<QString>> askForText(QWidget* context, TextAsk ask);

struct UntilDone {
    QString title;
    QWidget* body = nullptr;           // taken over
    QAbstractButton* extraButton = nullptr; // before Done; pressing it keeps the dialog open
    QString done;
    QString objectName;
};
// A dialog that only its Done button closes: neither the barrier nor Escape.
QCoro::Task<> showDialogUntilDone(QWidget* context, UntilDone spec);

// The text style at weight 600 (the kit's style sheet would reset a plain font weight).
void setSemiBold(QWidget* label, int textStyle);

// Selectable monospace text (a token, a link), never rich text.
QWidget* monospaceSelectable(const QString& text, const QString& objectName);

// The rows one under the other, without spacing (the content of a settings card).
class SettingsRowsColumn : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRowsColumn(const QList<QWidget*>& rows, QWidget* parent = nullptr);
};

} // namespace zuno
