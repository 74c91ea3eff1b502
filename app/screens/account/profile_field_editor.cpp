/*
 * Shows a dialog for editing one text value and returns what was typed, or nothing.
 * showProfileFieldEditor() builds either a MultiLineField or a kit::TextField, then treats both
 * alike through two locals, read for the text and focus for the widget to type in. Save closes the
 * dialog with read() as its result and Cancel closes it with none; the coroutine waits for that
 * result and hands it on.
 */
#include "screens/account/profile_field_editor.h"

#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/fields.h"
#include "kit/result_as.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

// A few lines of text with its label above and a counter below; no more than
// `maxLength` characters are kept, wherever they come from (typing or pasting).
class MultiLineField : public QWidget {
public:
    MultiLineField(const ProfileFieldSpec& spec, QWidget* parent = nullptr) : QWidget(parent), _max(spec.maxLength) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(kit::makeLabel(spec.label, TextStyle::bodySmall, ColorRole::primary));
        _edit = new QPlainTextEdit;
        _edit->setObjectName(QStringLiteral("profileFieldEditor"));
        _edit->setPlainText(spec.current);
        // Tab moves on to the buttons instead of being typed into the text.
        _edit->setTabChangesFocus(true);
        // The same box as the one-line fields: rounded, filled, primary outline when focused.
        const QFont font = kit::theme().font(TextStyle::bodyLarge);
        _edit->setFont(font);
        const auto& t = kit::theme();
        _edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                            " border-radius: 8px; padding: 6px 8px; }"
                                            "QPlainTextEdit:focus { border: 2px solid %4; }")
                                 .arg(t.color(ColorRole::surfaceContainerHighest).name(),
                                      t.color(ColorRole::onSurface).name(), t.color(ColorRole::outlineVariant).name(),
                                      t.color(ColorRole::primary).name()));
        // Room for three lines: a line spacing of 20 gives 3 * 20 + 24 = 84 pixels.
        _edit->setFixedHeight(QFontMetrics(font).lineSpacing() * 3 + 24);
        column->addWidget(_edit);
        _counter = kit::makeLabel(QString(), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
        _counter->setAlignment(Qt::AlignRight);
        column->addWidget(_counter);
        connect(_edit, &QPlainTextEdit::textChanged, this, [this] { _limit(); });
        // The text was set before the connection, so this first call cuts a too long current value
        // and fills the counter.
        _limit();
        _edit->moveCursor(QTextCursor::End);
    }
    QString text() const { return _edit->toPlainText(); }
    QWidget* editor() const { return _edit; }

private:
    // Length is counted in UTF-16 units. With a limit of 64, a paste of 100 units is cut to 64; if
    // unit 64 is the first half of a pair, as in an emoji, it goes too and 63 remain.
    void _limit() {
        QString t = _edit->toPlainText();
        if (t.size() > _max) {
            t.truncate(_max);
            if (!t.isEmpty() && t.back().isHighSurrogate())
                t.chop(1);
            // setPlainText() emits textChanged, which would call _limit() again. It also moves the
            // cursor to the start, hence the move to the end after it.
            const QSignalBlocker quiet(_edit);
            _edit->setPlainText(t);
            _edit->moveCursor(QTextCursor::End);
        }
        _counter->setText(QStringLiteral("%1/%2").arg(t.size()).arg(_max));
    }
    QPlainTextEdit* _edit;
    QLabel* _counter;
    int _max;
};

} // namespace

QCoro::Task<std::optional<QString>> showProfileFieldEditor(QWidget* context, ProfileFieldSpec spec) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("profileFieldBody"));
    body->setMinimumWidth(360);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    std::function<QString()> read;
    QWidget* focus;
    if (spec.multiline) {
        auto* field = new MultiLineField(spec);
        column->addWidget(field);
        // The lambda holds a bare pointer to the field, which the body owns; read may therefore be
        // called only while the body lives.
        read = [field] { return field->text(); };
        focus = field->editor();
    } else {
        auto* field = new kit::TextField;
        field->setObjectName(QStringLiteral("profileField"));
        field->setLabel(spec.label);
        if (spec.helper)
            field->setHelperText(*spec.helper, 3);
        if (spec.prefixIcon)
            field->setPrefixIcon(*spec.prefixIcon);
        field->setCounter(spec.maxLength);
        field->setText(spec.current.left(spec.maxLength));
        field->editor()->setObjectName(QStringLiteral("profileFieldEditor"));
        column->addWidget(field);
        read = [field] { return field->text(); };
        focus = field->editor();
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* cancel = new kit::Button(kit::ButtonVariant::text, L::cancel());
    cancel->setObjectName(QStringLiteral("profileFieldCancel"));
    auto* save = new kit::Button(kit::ButtonVariant::filled, L::save());
    save->setObjectName(QStringLiteral("profileFieldSave"));
    for (auto* b : {cancel, save}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        actions->addWidget(b);
    }
    column->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, body, [body] { kit::closeModal(body); });
    // read() runs at the click, before closeModal() starts, so the field is still there. It gives
    // a QString, the type that resultAs() asks for at the end; the two must stay the same.
    QObject::connect(save, &QPushButton::clicked, body, [body, read] { kit::closeModal(body, read()); });

    // The queued call runs only when control is back in the event loop, after openDialog() below
    // has been called. The QPointer covers a field that is destroyed by then.
    QPointer<QWidget> focusLater(focus);
    // Once the dialog is on screen.
    QMetaObject::invokeMethod(
        body,
        [focusLater] {
            if (focusLater)
                focusLater->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);

    kit::DialogSpec dialog{.title = spec.title, .body = body, .objectName = spec.objectName};
    auto asking = kit::openDialog(context, std::move(dialog));
    const std::any answer = co_await std::move(asking);
    co_return kit::resultAs<QString>(answer);
}

} // namespace zuno
