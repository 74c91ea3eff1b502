/*
 * Builds the poll creation page and runs the create. Input signals write to _form and then call
 * _refresh, which copies the form's state back into the rows, switches, chips and button, so a
 * rule such as a quiz turning off multiple answers shows up without the widgets knowing each
 * other. _rows stays parallel to the form's options, index for index; adding and removing change
 * the form first and the row after it. send blocks a second create through _sending, waits for the
 * session, then closes the page or keeps the failure for _refresh to show.
 */
#include "screens/compose/poll_create_screen.h"

#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/multi_line_field.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/texts_media.h"
#include "screens/compose/poll_create_page.h"
#include "screens/compose/poll_create_widgets.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/settings_kit.h"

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

// Both limits count graphemes, since beyondCharacterLimit does the cutting.
constexpr int kQuestionLimit = 256;
constexpr int kOptionLimit = 100;

// Gives a chip an object name that does not depend on the language: one hour becomes 3600, no
// expiry becomes none.
QString expiryKey(std::optional<qint32> seconds) {
    return seconds ? QString::number(*seconds) : QStringLiteral("none");
}

} // namespace

PollCreateScreen::PollCreateScreen(ZunoSession& session, qint64 chatId, QWidget* parent)
    : kit::Page(QString(), parent), _session(session), _chatId(chatId) {
    setObjectName(QStringLiteral("pollCreateScreen"));

    _list = new SettingsListView({}, QMargins(16, 16, 16, bottomInset(this, 16)));
    _list->setObjectName(QStringLiteral("pollCreateList"));
    QVBoxLayout* column = _list->column();
    column->setSpacing(0);

    _question = new kit::MultiLineField(1, 2);
    _question->setObjectName(QStringLiteral("pollQuestion"));
    _question->editor()->setObjectName(QStringLiteral("pollQuestionEditor"));
    _question->setTrim([](const QString& text) { return beyondCharacterLimit(text, kQuestionLimit); });
    connect(_question, &kit::MultiLineField::textChanged, this, [this](const QString& text) {
        _form.setQuestion(text);
        _refresh();
    });
    column->addWidget(_question);
    column->addSpacing(12);

    auto* options = new QWidget;
    _optionColumn = new QVBoxLayout(options);
    _optionColumn->setContentsMargins(0, 0, 0, 0);
    _optionColumn->setSpacing(8);
    for (int i = 0; i < _form.optionCount(); ++i) {
        _rows.push_back(_makeOptionRow());
        _optionColumn->addWidget(_rows.back().row);
    }
    column->addWidget(options);

    _add = new kit::Button(kit::ButtonVariant::text, QString());
    _add->setObjectName(QStringLiteral("pollAddOption"));
    _add->setIconName(QStringLiteral("add"));
    connect(_add, &QPushButton::clicked, this, &PollCreateScreen::addOption);
    column->addSpacing(4);
    column->addWidget(_add, 0, Qt::AlignLeft);
    column->addSpacing(8);

    // apply takes the form as an argument, so a lambda without captures is enough for each switch.
    // The _refresh after it also updates the other switches, as turning on the quiz clears and
    // disables multiple answers.
    const auto makeSwitch = [&](const char* name, auto apply) {
        auto* row = new PollSwitchRow;
        row->setObjectName(QLatin1String(name));
        row->toggle()->setObjectName(QLatin1String(name) + QStringLiteral("Switch"));
        connect(row, &PollSwitchRow::toggled, this, [this, apply](bool on) {
            apply(_form, on);
            _refresh();
        });
        column->addWidget(row);
        return row;
    };
    _anonymous = makeSwitch("pollAnonymous", [](PollCreateForm& f, bool on) { f.setAnonymous(on); });
    _multiple = makeSwitch("pollMultiple", [](PollCreateForm& f, bool on) { f.setMultiple(on); });
    _suggestions = makeSwitch("pollSuggestions", [](PollCreateForm& f, bool on) { f.setAllowSuggestions(on); });
    _quiz = makeSwitch("pollQuiz", [](PollCreateForm& f, bool on) { f.setQuiz(on); });

    _expiryHeading = kit::makeLabel(QString(), TextStyle::titleSmall, ColorRole::onSurface);
    _expiryHeading->setContentsMargins(16, 16, 16, 8);
    column->addWidget(_expiryHeading);
    auto* chips = new QWidget;
    auto* chipRow = new PollWrapLayout(chips, 8);
    chipRow->setContentsMargins(16, 0, 16, 0);
    for (const PollDurationPreset& preset : pollDurationPresets()) {
        auto* chip = new kit::Chip(preset.label);
        chip->setObjectName(QStringLiteral("pollExpiry-") + expiryKey(preset.seconds));
        chipRow->addWidget(chip);
        _chips.emplace_back(preset.seconds, chip);
        connect(chip, &QAbstractButton::clicked, this, [this, seconds = preset.seconds] {
            _form.setExpiry(seconds);
            _refresh();
        });
    }
    column->addWidget(chips);

    _errorSpace = new QWidget;
    _errorSpace->setFixedHeight(8);
    column->addWidget(_errorSpace);
    _errorLabel = kit::makeLabel(QString(), TextStyle::bodyMedium, ColorRole::error);
    _errorLabel->setObjectName(QStringLiteral("pollError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setContentsMargins(16, 0, 16, 0);
    column->addWidget(_errorLabel);

    column->addSpacing(16);
    _create = new kit::Button(kit::ButtonVariant::filled, QString());
    _create->setObjectName(QStringLiteral("pollCreate"));
    _create->setIconName(QStringLiteral("poll"));
    connect(_create, &QPushButton::clicked, this, [this] {
        send(); // not awaited: the page closes itself or shows why not
    });
    column->addWidget(_create);
    column->addStretch(1);
    setBody(_list);

    connect(&localeNotifier(), &LocaleNotifier::changed, this, &PollCreateScreen::_applyTexts);
    _orderTabs();
    // Comes last: it fills in the empty labels and calls _refresh, and both use the widgets made
    // above.
    _applyTexts();
}

PollCreateScreen::~PollCreateScreen() = default;

// The handlers capture the row widget, not an index, because removing an earlier row shifts the
// later ones; _rowIndex looks the number up when the signal arrives. The caller still has to put
// the row into _rows and into the column.
PollCreateScreen::OptionRow PollCreateScreen::_makeOptionRow() {
    OptionRow r;
    r.row = new QWidget;
    auto* layout = new QHBoxLayout(r.row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    r.mark = new PollMarkButton(r.row);
    layout->addWidget(r.mark, 0, Qt::AlignVCenter);
    r.field = new kit::TextField(r.row);
    layout->addWidget(r.field, 1);
    r.remove = new kit::IconButton(QStringLiteral("close"), QString(), r.row);
    layout->addWidget(r.remove, 0, Qt::AlignVCenter);

    QWidget* row = r.row;
    kit::TextField* field = r.field;
    connect(field, &kit::TextField::textChanged, this, [this, row, field](const QString& text) {
        if (const auto cut = beyondCharacterLimit(text, kOptionLimit)) {
            // With 101 characters in the field, setText re-enters this handler with 100, which
            // stores them; the outer call returns so that the long text never reaches the form.
            field->setText(*cut); // comes back here with the text that fits
            return;
        }
        _form.setOption(_rowIndex(row), text);
        _refresh();
    });
    connect(r.mark, &QAbstractButton::clicked, this, [this, row] {
        _form.toggleCorrect(_rowIndex(row));
        _refresh();
    });
    connect(r.remove, &QAbstractButton::clicked, this, [this, row] { removeOption(_rowIndex(row)); });
    return r;
}

// Gives -1 for a row that has left _rows; setOption, toggleCorrect and removeOption in the form
// all refuse that value.
int PollCreateScreen::_rowIndex(const QWidget* row) const {
    for (size_t i = 0; i < _rows.size(); ++i)
        if (_rows[i].row == row)
            return int(i);
    return -1;
}

void PollCreateScreen::addOption() {
    if (!_form.addOption())
        return;
    _rows.push_back(_makeOptionRow());
    // The row has no parent until the column takes it, and QWidget::setTabOrder links only widgets
    // of one window, so this comes before _orderTabs.
    _optionColumn->addWidget(_rows.back().row);
    _orderTabs();
    _refresh();
    kit::TextField* field = _rows.back().field;
    field->setFocus(Qt::OtherFocusReason);
    // Once the list has laid the new row out.
    QMetaObject::invokeMethod(
        _list, [list = _list, field = QPointer<QWidget>(field)] {
            // The QPointer turns null if the field is deleted before the queued call runs.
            if (field)
                list->ensureWidgetVisible(field);
        },
        Qt::QueuedConnection);
}

void PollCreateScreen::_orderTabs() {
    // Rows added later would otherwise come last, after the button.
    QList<QWidget*> chain{_question->editor()};
    for (const OptionRow& r : _rows)
        chain << r.mark << r.field->editor() << r.remove;
    chain << _add << _anonymous << _multiple << _suggestions << _quiz;
    for (const auto& [seconds, chip] : _chips)
        chain << chip;
    chain << _create;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void PollCreateScreen::removeOption(int index) {
    // The form checks the index, so the access to _rows below needs no test of its own.
    if (!_form.removeOption(index))
        return;
    QWidget* gone = _rows[size_t(index)].row;
    // The row leaves _rows before _refresh, so that the later rows take their new numbers and
    // marks from the form.
    _rows.erase(_rows.begin() + index);
    _optionColumn->removeWidget(gone);
    gone->hide();
    // Not at once: the click that asked for it is still being delivered to its button.
    gone->deleteLater();
    _refresh();
}

// Works in three steps: claim the page with _sending, await the session, then touch the page again
// only if it still exists. After a success _sending stays true, so the button cannot start a
// second poll while the page goes away.
QCoro::Task<> PollCreateScreen::send() {
    if (_sending || !_form.canSend())
        co_return;
    const bool focusWasHere = _create->hasFocus();
    _sending = true;
    _failure = nullptr;
    // The button is about to be disabled; Qt would hand its focus to whatever comes next.
    if (focusWasHere)
        setFocus(Qt::OtherFocusReason);
    _refresh();

    // Lives in the coroutine frame, so it stays unchanged across the wait even if the fields are
    // edited meanwhile.
    const PollCreateRequest request = _form.request();
    // Taken before the wait: after it the page may be gone, and even reading _life would be
    // invalid.
    const auto alive = _life.watch();
    std::exception_ptr failure;
    try {
        auto creating = _session.createPoll(_chatId, request.question, request.options, request.settings);
        co_await std::move(creating);
    } catch (...) {
        // Stored and not handled here, because the page may be touched only after the check of
        // alive.
        failure = std::current_exception();
    }
    if (!alive)
        co_return; // the page was closed meanwhile: nothing left to change
    if (!failure) {
        if (auto* nav = kit::Navigator::of(this))
            nav->popPage(this);
        co_return;
    }
    qCInfo(lcScreens) << "poll: the create failed";
    _sending = false;
    _failure = failure;
    _refresh();
    // The focus returns to the button just when the page itself still holds it, so a user who
    // moved to a field meanwhile is not pulled away.
    if (focusWasHere && hasFocus())
        _create->setFocus(Qt::OtherFocusReason);
}

std::optional<QString> PollCreateScreen::errorText() const {
    if (!_failure)
        return std::nullopt;
    // Worded on each call, so a change of language also changes a failure already on show.
    return friendlyError(_failure);
}

void PollCreateScreen::_applyTexts() {
    appBar()->setTitle(L::newPoll());
    _question->setLabel(L::question());
    _question->setHint(L::askAQuestion());
    _add->setLabel(L::addAnOption());
    _anonymous->setTexts(L::anonymousVoting(), L::nobodyWillSeeWhoVotedHow());
    _multiple->setTexts(L::multipleAnswers(), L::moreThanOneOptionCanBe());
    _suggestions->setTexts(L::allowSuggestions(), L::membersCanAddTheirOwnOptions());
    _quiz->setTexts(L::quiz(), L::correctAnswersStayHiddenUntilA());
    _expiryHeading->setText(L::expiry());
    const auto presets = pollDurationPresets();
    for (size_t i = 0; i < _chips.size() && i < presets.size(); ++i) {
        _chips[i].second->setText(presets[i].label);
        // The new label may need another width, so the wrapping layout has to measure the chip
        // again.
        _chips[i].second->updateGeometry();
    }
    _create->setLabel(L::createAPoll());
    _refresh();
}

// Can be repeated freely, since it derives the whole display from _form, _sending and _failure.
// The switches take their value through PollSwitchRow::setChecked, which sends no toggled signal,
// so a refresh does not set off another one.
void PollCreateScreen::_refresh() {
    const bool quiz = _form.quiz();
    for (size_t i = 0; i < _rows.size(); ++i) {
        const OptionRow& r = _rows[i];
        const int n = int(i);
        // Numbers count from 1 and are given anew here, so after the first of three rows goes, the
        // former row 2 is called row 1.
        const QString suffix = QString::number(n + 1);
        const bool marked = quiz && _form.isCorrect(n);
        r.row->setObjectName(QStringLiteral("pollOptionRow-") + suffix);
        r.field->setObjectName(QStringLiteral("pollOption-") + suffix);
        r.field->editor()->setObjectName(QStringLiteral("pollOptionEditor-") + suffix);
        r.mark->setObjectName(QStringLiteral("pollOptionMark-") + suffix);
        r.remove->setObjectName(QStringLiteral("pollOptionRemove-") + suffix);

        QString label = L::option2() + suffix;
        if (marked)
            label += L::correct2();
        r.field->setLabel(label);
        r.mark->setVisible(quiz);
        r.mark->setMarked(marked);
        const QString markTip =
            marked ? L::correctAnswerClear() : L::markAsCorrect();
        r.mark->setToolTip(markTip);
        r.mark->setAccessibleName(markTip);
        r.remove->setVisible(_form.canRemoveOption());
        const QString removeTip = L::deleteTheOption();
        r.remove->setToolTip(removeTip);
        r.remove->setAccessibleName(removeTip);
    }
    _add->setVisible(_form.canAddOption());

    _anonymous->setChecked(_form.anonymous());
    _multiple->setChecked(_form.multiple());
    _multiple->setEnabled(!quiz);
    _suggestions->setChecked(_form.allowSuggestions());
    _quiz->setChecked(quiz);

    for (const auto& [seconds, chip] : _chips) {
        // Two empty optionals compare equal, so the chip without seconds is the chosen one until
        // an expiry is set.
        const bool chosen = seconds == _form.expiry();
        if (chip->isChecked() != chosen) {
            chip->setChecked(chosen);
            chip->updateGeometry();
        }
    }

    const std::optional<QString> error = errorText();
    _errorSpace->setVisible(error.has_value());
    _errorLabel->setVisible(error.has_value());
    _errorLabel->setText(error.value_or(QString()));

    _create->setEnabled(_form.canSend() && !_sending);
    _create->setBusy(_sending, 18);
}

QCoro::Task<> openPollCreateScreen(QWidget* context, ZunoSession& session, qint64 chatId) {
    kit::Navigator* nav = kit::Navigator::of(context);
    // Checked before the page is made, so no page is left without an owner.
    if (!nav) {
        qCWarning(lcScreens) << "poll: no navigator to open the creation page on";
        co_return;
    }
    co_await nav->pushAny(new PollCreateScreen(session, chatId));
}

} // namespace zuno
