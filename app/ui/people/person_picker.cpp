/*
 * Builds the sheet in which people are chosen and the three coroutines that open it. The
 * constructor lays out the search field, the list and a footer that depends on mode(); typed text
 * goes to the search controller, and taps in the list come back through callbacks to _onTap().
 * State comes first and display second: _selection, _busy and _error are changed, then _refresh()
 * brings footer and rows in line. _commit() ends the add and limited modes by closing the modal
 * with a value that the awaiting opener returns, while a single pick closes without one and
 * reports through onPick.
 */
#include "ui/people/person_picker.h"

#include "core/errors.h"
#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/overlay.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"
#include "l10n/texts_session.h"
#include "l10n/texts_sign_in.h"
#include "ui/bottom_inset.h"
#include "ui/people/person_search.h"
#include "ui/people/person_search_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;
using kit::theme;

namespace {

constexpr qreal kSheetFactor = 0.85;

QString text(const std::string& s) { return QString::fromStdString(s); }

// A selected person under the list: "@username" and a button that lets go of them.
class SelectionChip : public QWidget {
public:
    // The chip only calls `onDelete`; it neither edits the selection nor deletes itself. The
    // sheet's _remove() does the first, and the rebuild that follows replaces the chip.
    SelectionChip(const v1::Account& account, std::function<void()> onDelete, QWidget* parent = nullptr)
        : QWidget(parent) {
        setObjectName(QStringLiteral("personPickerChip"));
        // Every chip has the same object name, so this id is what tells them apart.
        setProperty("accountId", QVariant::fromValue<qint64>(account.id()));
        setFixedHeight(32);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 2, 0);
        row->setSpacing(2);
        _label = kit::makeLabel(QLatin1Char('@') + text(account.username()), TextStyle::labelLarge,
                                ColorRole::onSurface, this);
        _label->setObjectName(QStringLiteral("personPickerChipLabel"));
        row->addWidget(_label, 0, Qt::AlignVCenter);
        auto* remove = new kit::IconButton(QStringLiteral("close"), L::remove(), this);
        remove->setObjectName(QStringLiteral("personPickerChipDelete"));
        remove->setFixedSize(28, 28);
        remove->setIconSize(QSize(18, 18));
        connect(remove, &QToolButton::clicked, this, [onDelete = std::move(onDelete)] { onDelete(); });
        row->addWidget(remove, 0, Qt::AlignVCenter);
    }
    QLabel* label() const { return _label; }

protected:
    void paintEvent(QPaintEvent*) override {
        const kit::Theme& t = theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.color(ColorRole::outlineVariant), 1));
        p.setBrush(t.color(ColorRole::surfaceContainerLow));
        // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the whole border
        // inside the widget: a chip 100 wide and 32 high is outlined from 0.5 to 99.5 and from 0.5
        // to 31.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    QLabel* _label;
};

QWidget* sheetBody(PersonPickerSheet::Options options) {
    return new KeyboardSheetBody(new PersonPickerSheet(std::move(options)), kSheetFactor);
}

} // namespace

// ---- PersonPickerSheet ------------------------------------------------------

PersonPickerSheet::PersonPickerSheet(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("personPickerSheet"));
    // With a roster the controller filters those accounts and asks the server nothing; without one
    // it loads the contacts and searches the server too.
    _search = new PersonSearchController(_options.session, {.exclude = _options.exclude, .roster = _options.roster}, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, bottomInset(this, 8));
    column->setSpacing(0);

    auto* title = kit::makeLabel(_options.title, TextStyle::titleMedium, ColorRole::onSurface, this);
    title->setObjectName(QStringLiteral("personPickerTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(8);

    _field = new kit::TextField(this);
    _field->setObjectName(QStringLiteral("personPickerInput"));
    _field->setLabel(L::wzMembersSearch());
    _field->setPrefixIcon(QStringLiteral("search"));
    _field->editor()->setObjectName(QStringLiteral("personPickerInputEditor"));
    // Typing goes through the controller's delay; Enter searches at once.
    connect(_field, &kit::TextField::textChanged, _search, &PersonSearchController::setQuery);
    connect(_field, &kit::TextField::submitted, _search, &PersonSearchController::submit);
    column->addWidget(_field);
    column->addSpacing(4);

    const Mode m = mode();
    // The callbacks hold a bare `this` and read _options and _selection, so the list must not
    // outlive those members; the destructor sees to that.
    PersonSearchList::Options listOptions{
        .onTap = [this](const v1::Account& account) { _onTap(account); },
        .isSelected = {},
        .canToggle = [this](const v1::Account& account) { return _canToggle(account); },
        .actionLabel = _options.actionLabel,
        .showRankMarks = true,
        .padding = QMargins(0, 0, 0, 8),
    };
    // Left empty for a single pick, where the first tap closes the sheet and no selection builds
    // up.
    if (m != Mode::singlePick)
        listOptions.isSelected = [this](const v1::Account& account) { return _isSelected(account); };
    _list = new PersonSearchList(_search, _options.session, std::move(listOptions), this);
    _list->rowsView()->setPreferredMinimumRows(5);
    column->addWidget(_list, 1);

    if (m == Mode::limited) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        _cancelButton = new kit::Button(kit::ButtonVariant::text, L::cancel(), this);
        _cancelButton->setObjectName(QStringLiteral("personPickerCancel"));
        _cancelButton->setMinimumHeight(48);
        _cancelButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); // a third of the row
        connect(_cancelButton, &QPushButton::clicked, this, [this] { kit::closeModal(this); });
        // The empty label is filled in by _refresh() at the end of the constructor.
        _commitButton = new kit::Button(kit::ButtonVariant::filled, QString(), this);
        row->addWidget(_cancelButton, 1);
        row->addWidget(_commitButton, 2);
        column->addLayout(row);
    } else if (m == Mode::add) {
        _chipsScroll = new QScrollArea(this);
        _chipsScroll->setObjectName(QStringLiteral("personPickerChips"));
        _chipsScroll->setFrameShape(QFrame::NoFrame);
        // There from the start: a sheet that grew with the first chip would
        // move the list under the pointer.
        _chipsScroll->setFixedHeight(44);
        _chipsScroll->setWidgetResizable(true);
        _chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _chipsScroll->setFocusPolicy(Qt::NoFocus);
        _chipsScroll->viewport()->setAutoFillBackground(false);
        // Created without a parent because setWidget() below takes ownership.
        _chips = new QWidget;
        _chips->setAutoFillBackground(false);
        _chipRow = new QHBoxLayout(_chips);
        _chipRow->setContentsMargins(0, 8, 0, 4);
        _chipRow->setSpacing(6);
        // This stretch stays the last item: chips go in before it, which keeps them to the left,
        // and _rebuildChips() relies on it when it clears the row.
        _chipRow->addStretch(1);
        _chipsScroll->setWidget(_chips);
        column->addWidget(_chipsScroll);

        _errorLabel = new QLabel(this);
        _errorLabel->setObjectName(QStringLiteral("personPickerError"));
        // The message contains a user name, which must not be read as markup.
        _errorLabel->setTextFormat(Qt::PlainText);
        _errorLabel->setWordWrap(true);
        QFont f = theme().font(TextStyle::bodySmall);
        f.setPixelSize(12);
        _errorLabel->setFont(f);
        kit::setTextColor(_errorLabel, ColorRole::error);
        _errorLabel->setContentsMargins(0, 4, 0, 0);
        column->addWidget(_errorLabel);
        column->addSpacing(8);

        _commitButton = new kit::Button(kit::ButtonVariant::filled, QString(), this);
        column->addWidget(_commitButton);
    }
    // Stays null for a single pick, which has no footer.
    if (_commitButton) {
        _commitButton->setObjectName(QStringLiteral("personPickerCommit"));
        connect(_commitButton, &QPushButton::clicked, this, [this] {
            _commit(); // not awaited: the sheet shows progress and closes itself
        });
    }
    // Has to come last, as it uses the footer widgets and _list.
    _refresh();
}

// dispose() runs first so that a reply still on its way counts as stale. The list is deleted by
// hand because its callbacks read members that are destroyed before the base class removes the
// child widgets.
PersonPickerSheet::~PersonPickerSheet() {
    _search->dispose();
    delete _list; // before the controller it reads
}

// `maximum` wins over `add`, and `onPick` plays no part in the choice. Only the presence of a
// maximum counts, so a maximum of 0 still gives a limited sheet.
PersonPickerSheet::Mode PersonPickerSheet::mode() const {
    if (_options.maximum)
        return Mode::limited;
    if (_options.add)
        return Mode::add;
    return Mode::singlePick;
}

QList<v1::Account> PersonPickerSheet::selection() const { return {_selection.begin(), _selection.end()}; }

// Places the focus on the first show only; when the sheet is hidden and shown again, the focus is
// left alone.
void PersonPickerSheet::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (_focused)
        return;
    _focused = true;
    // The overlay gives the first control the focus once it shows; a limited
    // selection starts in the list instead, so queue behind it.
    if (mode() == Mode::limited)
        QMetaObject::invokeMethod(
            this, [list = QPointer<PersonSearchList>(_list)] {
                if (list)
                    list->rowsView()->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    else
        _field->editor()->setFocus(Qt::OtherFocusReason);
}

// Compares ids only, so two copies of an account with different names are still the same person.
bool PersonPickerSheet::_isSelected(const v1::Account& account) const {
    return std::any_of(_selection.begin(), _selection.end(),
                       [&](const v1::Account& a) { return a.id() == account.id(); });
}

// At the limit, selected people can still be toggled, or nobody could be exchanged. With a maximum
// of 3 and 3 selected, a fourth is refused because 3 < 3 fails, while each of the three can be let
// go.
bool PersonPickerSheet::_canToggle(const v1::Account& account) const {
    return !_options.maximum || _isSelected(account) || int(_selection.size()) < *_options.maximum;
}

void PersonPickerSheet::_onTap(const v1::Account& account) {
    if (mode() == Mode::singlePick) {
        // Copied before closing, since the sheet and its _options may go with the modal.
        const auto onPick = _options.onPick;
        kit::closeModal(this);
        if (onPick)
            onPick(account);
        return;
    }
    if (_busy)
        return; // the add loop owns the selection meanwhile
    if (_isSelected(account)) {
        _remove(account.id());
        return;
    }
    if (!_canToggle(account))
        return;
    // Appending keeps the order of the taps, which the chips, the returned ids and the order of
    // adding all follow.
    _selection.push_back(account);
    // Selecting someone clears the last failure message; letting someone go leaves it.
    _error.reset();
    _refresh();
}

// Serves both a second tap in the list and the button of a chip. The chip does not pass through
// _onTap(), so the busy check is needed here as well.
void PersonPickerSheet::_remove(qint64 accountId) {
    if (_busy)
        return;
    std::erase_if(_selection, [&](const v1::Account& a) { return a.id() == accountId; });
    _refresh();
}

// A sheet outside any overlay counts as shown. Inside one, the overlay can be closed while the
// sheet object still exists, which is why _commit() asks this in addition to its QPointer.
bool PersonPickerSheet::_stillShown() const {
    const kit::ModalOverlay* overlay = kit::ModalOverlay::of(this);
    return !overlay || !overlay->isClosed();
}

// Looks for known fragments in the error's text, and the first match wins: a text with both
// ALREADY_EXISTS and FORBIDDEN gives alreadyAMember(). The localized already() wording is matched
// as well as the code. A text with none of them gives notAdded().
QString PersonPickerSheet::errorReason(const std::exception& error) {
    const auto* own = dynamic_cast<const Error*>(&error);
    const QString form = own ? own->text() : QString::fromUtf8(error.what());
    if (form.contains(QStringLiteral("ALREADY_EXISTS")) || form.contains(L::already()))
        return L::alreadyAMember();
    if (form.contains(QStringLiteral("NOT_FOUND")))
        return L::notFound();
    if (form.contains(QStringLiteral("FORBIDDEN")) || form.contains(QStringLiteral("PERMISSION")))
        return L::noPermission();
    return L::notAdded();
}

// Limited mode closes at once with the ids. Add mode adds people one after another and stays open
// if an attempt threw. Say the second of three throws: the first and third are added and leave the
// selection, the second stays with its message, and the next press tries only that one, then
// closes with all three names.
QCoro::Task<> PersonPickerSheet::_commit() {
    if (_selection.empty() || _busy)
        co_return;
    if (mode() == Mode::limited) {
        QList<qint64> ids;
        for (const v1::Account& a : _selection)
            ids.push_back(a.id());
        kit::closeModal(this, ids);
        co_return;
    }
    // Set before _refresh() so that the button is disabled. While it is set, _onTap() and
    // _remove() refuse changes, which leaves the selection to this loop.
    _busy = true;
    _error.reset();
    _refresh();

    QPointer<PersonPickerSheet> self(this);
    // These copies live in the coroutine, so the loop does not depend on the sheet while it waits.
    // `people` is also needed because _selection shrinks during the loop.
    const AddFunction add = _options.add;
    const std::vector<v1::Account> people = _selection;
    std::optional<QString> failure;
    for (const v1::Account& person : people) {
        bool accepted = false;
        try {
            // Call and await are both inside the try, so a throw from either counts as this
            // person's failure and the loop goes on.
            auto adding = add(person);
            accepted = co_await std::move(adding);
        } catch (const std::exception& e) {
            // Only the first failure is kept. Nothing here may touch a member, as the sheet may be
            // gone and is checked only below; errorReason() is static.
            if (!failure)
                failure = QLatin1Char('@') + text(person.username()) + QStringLiteral(": ") + errorReason(e);
        }
        // A dismissed sheet is gone: the people after this one are not added.
        if (!self || !self->_stillShown())
            co_return;
        // Leaving the selection at once keeps an accepted person from being added again by a later
        // press.
        if (accepted) {
            _added.push_back(text(person.username()));
            std::erase_if(_selection, [&](const v1::Account& a) { return a.id() == person.id(); });
            _refresh();
        }
    }
    // Cleared before _refresh(), which otherwise would keep the button disabled and block a retry.
    _busy = false;
    _error = failure;
    _refresh();
    if (!failure)
        kit::closeModal(this, _added);
}

// Throws away every chip and builds them anew from _selection, so chips and selection cannot drift
// apart.
void PersonPickerSheet::_rebuildChips() {
    if (!_chipRow)
        return;
    // Stops at the trailing stretch: with two chips the count is 3, and two items are taken.
    while (_chipRow->count() > 1) {
        QLayoutItem* item = _chipRow->takeAt(0);
        // Later: the chip whose button asked for this is still handling the click.
        if (QWidget* w = item->widget()) {
            // deleteLater() leaves the widget alive until the event loop runs; unhidden, it would
            // stay visible beside the new chips.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting that does not delete its widget.
        delete item;
    }
    int at = 0;
    for (const v1::Account& account : _selection) {
        // The id is captured by value, because a reference into _selection would dangle once the
        // account is erased.
        const qint64 id = account.id();
        auto* chip = new SelectionChip(account, [this, id] { _remove(id); }, _chips);
        _chipRow->insertWidget(at++, chip);
        chip->show();
    }
}

// Derives the whole footer from _selection, _busy and _error, so it can be called after any change
// to them. A single pick has only rows to refresh.
void PersonPickerSheet::_refresh() {
    const Mode m = mode();
    const int count = int(_selection.size());
    if (m == Mode::limited) {
        // With the action label "Add", 2 people selected and a maximum of 5 this reads "Add
        // (2/5)".
        _commitButton->setLabel(_options.actionLabel + QStringLiteral(" (") + QString::number(count) + QLatin1Char('/')
                                + QString::number(*_options.maximum) + QLatin1Char(')'));
        _commitButton->setEnabled(count > 0);
    } else if (m == Mode::add) {
        _rebuildChips();
        _errorLabel->setVisible(_error.has_value());
        _errorLabel->setText(_error.value_or(QString()));
        // Busy is tested first: once the last person is accepted the count is 0, yet the label
        // stays adding() until the loop is over.
        _commitButton->setLabel(_busy ? L::adding() : count > 0 ? L::addSelectedLength(count) : L::contactsAdd());
        _commitButton->setEnabled(count > 0 && !_busy);
    }
    // One change can affect other rows too: reaching the maximum makes canToggle false for
    // everyone not selected.
    _list->refreshRows();
}

// ---- the ways to open it ----------------------------------------------------

QCoro::Task<> showPersonPicker(QString actionLabel, QWidget* context, std::function<void(const v1::Account&)> onPick,
                               ZunoSession* session, QString title, QSet<qint64> exclude) {
    PersonPickerSheet::Options options{.session = session,
                                       .title = std::move(title),
                                       .actionLabel = std::move(actionLabel),
                                       .onPick = std::move(onPick),
                                       .exclude = std::move(exclude)};
    // The builder passes a copy and keeps its own options whole, so it could run more than once.
    SheetBuilder builder = [options = std::move(options)] { return sheetBody(options); };
    AppBottomSheetOptions sheet{.isScrollControlled = true, .objectName = QStringLiteral("personPicker")};
    co_await showAppBottomSheetAny(context, std::move(builder), std::move(sheet));
}

QCoro::Task<QStringList> showMultiPersonPicker(QWidget* context, QSet<qint64> exclude,
                                               PersonPickerSheet::AddFunction add, ZunoSession* session,
                                               QString title) {
    // Giving `add` and no `maximum` is what selects the add mode.
    PersonPickerSheet::Options options{.session = session,
                                       .title = std::move(title),
                                       .actionLabel = {},
                                       .add = std::move(add),
                                       .exclude = std::move(exclude)};
    SheetBuilder builder = [options = std::move(options)] { return sheetBody(options); };
    AppBottomSheetOptions sheet{.isScrollControlled = true, .objectName = QStringLiteral("personPicker")};
    const std::optional<QStringList> added =
        co_await showAppBottomSheet<QStringList>(context, std::move(builder), std::move(sheet));
    co_return added.value_or(QStringList{});
}

QCoro::Task<std::optional<QList<qint64>>> showLimitedPersonPicker(QWidget* context, ZunoSession* session, QString title,
                                                                  QString actionLabel, int maximum,
                                                                  QList<v1::Account> roster) {
    // `maximum` selects the limited mode, and `roster` keeps the search local.
    PersonPickerSheet::Options options{.session = session,
                                       .title = std::move(title),
                                       .actionLabel = std::move(actionLabel),
                                       .maximum = maximum,
                                       .roster = std::move(roster)};
    SheetBuilder builder = [options = std::move(options)] { return sheetBody(options); };
    AppBottomSheetOptions sheet{.isScrollControlled = true, .objectName = QStringLiteral("personPicker")};
    // A list that arrives here is never empty, since _commit() does nothing without a selection;
    // cancelling therefore stays distinct from a choice.
    co_return co_await showAppBottomSheet<QList<qint64>>(context, std::move(builder), std::move(sheet));
}

} // namespace zuno
