/*
 * Shows the emoji sets of one chosen scope and runs the actions on them. reload() asks the session
 * for the list and stores either the sets or a failure text; _refresh() then turns that state into
 * the widget on screen. Most actions ask in a dialog, start a session call and pass it to
 * _change(), which reports a failure above the list or reloads it. The page can be destroyed
 * during a wait, so code that goes on to use it first checks the watch taken from `_life`.
 */
#include "screens/settings/emoji_sets_page.h"

#include "core/logging.h"
#include "domain/emoji_links.h"
#include "kit/action_menu.h"
#include "kit/buttons.h"
#include "kit/file_pick.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/texts_content.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "l10n/texts_settings_pages.h"
#include "screens/settings/emoji_sets_page_parts.h"
#include "screens/settings/settings_dialogs.h"
#include "screens/settings/settings_extra_texts.h"
#include "session/emoji_sets.h"
#include "session/media/attachment_uploader.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/emoji_cells.h"
#include "ui/list_kit.h"
#include "ui/loading_stack.h"
#include "ui/settings_kit.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

// Emoji pictures are small; a larger file is refused before it is read.
constexpr qint64 kMaxEmojiFileBytes = 8 * 1024 * 1024;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

QString installLink(const v1::EmojiSet& set) { return QStringLiteral("zuno://set/") + text(set.install_token()); }

// Plain text is forced because QLabel otherwise guesses the format, and a set or owner name
// holding tags would be drawn as markup.
QLabel* label(const QString& s, TextStyle style, ColorRole color, const QString& name = {}) {
    auto* l = new QLabel(s);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(name);
    kit::setTextStyle(l, style);
    kit::setTextColor(l, color);
    return l;
}

// The fixed policy stops a layout from stretching or squeezing the button: it keeps to its size
// hint, or to `minimum` where that is larger.
kit::Button* tonal(const QString& icon, const QString& text, QSize minimum, const QString& name) {
    auto* b = new kit::Button(kit::ButtonVariant::tonal, text);
    b->setIconName(icon);
    b->setObjectName(name);
    b->setMinimumSize(minimum);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

} // namespace

EmojiSetsPage::EmojiSetsPage(ZunoSession& session, QWidget* parent)
    : kit::Page(L::emojiTitle(), parent), _session(session) {
    setObjectName(QStringLiteral("emojiSetsPage"));
    auto* install = new kit::IconButton(QStringLiteral("download"), L::emojiInstallByLink());
    install->setObjectName(QStringLiteral("emojiSetsInstallByLink"));
    connect(install, &QAbstractButton::clicked, this, [this] { installByLink(); }); // not awaited: reports itself
    appBar()->addAction(install);
    auto* add = new kit::IconButton(QStringLiteral("add"), L::emojiNewSet());
    add->setObjectName(QStringLiteral("emojiSetsCreate"));
    connect(add, &QAbstractButton::clicked, this, [this] { createSet(); }); // not awaited, as above
    appBar()->addAction(add);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _chips = new QWidget;
    auto* chips = new QHBoxLayout(_chips);
    chips->setContentsMargins(16, 8, 16, 8);
    _chips->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    chips->setSpacing(8);
    const std::pair<QString, QString> scopes[] = {{QStringLiteral("mine"), L::emojiTabMine()},
                                                  {QStringLiteral("published"), L::emojiTabPublished()},
                                                  {QStringLiteral("installed"), L::emojiTabInstalled()}};
    // The key is copied into the handler, as `scopes` ends with the constructor. It also becomes
    // the end of the chip's object name, by which _refreshChips() finds the chip to check, so the
    // prefix must stay the same in both places.
    for (const auto& [key, title] : scopes) {
        auto* chip = new kit::Chip(title);
        chip->setObjectName(QStringLiteral("emojiSetsScope-") + key);
        chip->setCheckable(true);
        connect(chip, &QAbstractButton::clicked, this, [this, k = key] { setScope(k); });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    // The chips and the error line keep to the list's centred column.
    _chips->setMaximumWidth(SettingsListView::maxContentWidth);
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    // The stretch of 1000 against 1 on either side gives the chips nearly the whole width until
    // they reach their maximum; what is left over is then split evenly between the two sides.
    centred->addWidget(_chips, 1000);
    centred->addStretch(1);
    column->addLayout(centred);
    _errorLabel = label({}, TextStyle::bodyMedium, ColorRole::error, QStringLiteral("emojiSetsError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setContentsMargins(16, 0, 16, 8);
    _errorLabel->hide();
    _errorLabel->setMaximumWidth(SettingsListView::maxContentWidth);
    _errorLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* centredError = new QHBoxLayout;
    centredError->setContentsMargins(0, 0, 0, 0);
    centredError->addStretch(1);
    centredError->addWidget(_errorLabel, 1000);
    centredError->addStretch(1);
    column->addLayout(centredError);
    _stack = new LoadingStack;
    column->addWidget(_stack, 1);
    setBody(body);
    _refreshChips();
    // Comes last because a QCoro task starts running at once: before its first wait reload()
    // already uses the chips, the error line and `_stack`.
    reload(); // not awaited: the page shows what it brings
}

EmojiSetsPage::~EmojiSetsPage() = default;


// Zero stands for no account. _setBlock() compares the result with a set's owner, so without an
// account a set with a real owner id does not count as one's own.
qint64 EmojiSetsPage::_myId() const {
    const auto& account = _session.account();
    return account ? account->id() : 0;
}

// The error line belongs to an action taken under the former scope, so it is cleared before the
// new list is requested. Tapping the current chip comes here too and simply loads its list again.
void EmojiSetsPage::setScope(const QString& scope) {
    _scope = scope;
    _error.reset();
    _refreshChips();
    reload(); // not awaited, as above
}

// Brings the chips and the error line in step with `_scope` and `_error`. The line above the list
// is for failed actions; a list that could not be loaded is kept in `_listError` and takes the
// place of the list itself.
void EmojiSetsPage::_refreshChips() {
    for (auto* chip : _chips->findChildren<kit::Chip*>()) {
        // A click toggles a checkable button by itself, so the state is set again from `_scope`:
        // without this, tapping the current chip would leave it unchecked.
        chip->setChecked(chip->objectName() == QStringLiteral("emojiSetsScope-") + _scope);
        chip->updateGeometry(); // the check mark widens it
    }
    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(bool(_error));
}

// Shows the progress state at once, then fetches the list for the current scope. Overlapping calls
// are fine, since each takes a new number. If request 4 for one scope is still out when the user
// switches and request 5 starts, the answer to 4 finds 5 in `_generation` and is dropped,
// whichever of them arrives first.
QCoro::Task<> EmojiSetsPage::reload() {
    const auto alive = _life.watch();
    // Only the latest request's answer is shown.
    const quint64 generation = ++_generation;
    _loading = true;
    _refreshChips();
    _refresh();
    // The outcome is gathered in locals, so the page's fields stay untouched until it is clear
    // that the page still exists and still wants this answer.
    std::optional<v1::EmojiSetList> sets;
    std::optional<QString> failure;
    try {
        auto listing = _session.listEmojiSets(_scope);
        sets = co_await std::move(listing);
    } catch (...) {
        failure = friendlyError(std::current_exception());
    }
    // `alive` must be tested first, as `_generation` is a field of the page. An outdated request
    // leaves `_loading` set, because the newer one is responsible for clearing it.
    if (!alive || generation != _generation)
        co_return;
    // Both fields are replaced together: a failure empties `_sets`, and a success clears the
    // former `_listError`.
    _sets = std::move(sets);
    _listError = std::move(failure);
    _loading = false;
    _refresh();
}

// Builds the content anew from the stored state, with loading taking precedence over a failure, a
// failure over an empty list, and that over the rows. Change the fields first and call this
// afterwards.
void EmojiSetsPage::_refresh() {
    if (_loading) {
        _stack->showProgress();
        return;
    }
    QWidget* shown;
    if (_listError) {
        shown = new EmptyState(QStringLiteral("cloud_off"), *_listError);
    } else if (!_sets || _sets->sets().empty()) {
        shown = new EmptyState(QStringLiteral("emoji_emotions"),
                               _scope == QStringLiteral("mine") ? L::emojiNoSets() : L::emojiEmpty());
    } else {
        auto* list = new SettingsListView({}, QMargins(0, 0, 0, bottomInset(this, 12)));
        list->setObjectName(QStringLiteral("emojiSetsList"));
        QList<QWidget*> blocks;
        for (const v1::EmojiSet& set : _sets->sets())
            blocks << _setBlock(set);
        list->addChild(new SettingsCard(new SettingsRowsColumn(settingsRows(blocks))));
        shown = list;
    }
    // The list has been given its name above; content still without one gets the placeholder's
    // name.
    shown->setObjectName(shown->objectName().isEmpty() ? QStringLiteral("emojiSetsPlaceholder") : shown->objectName());
    _stack->showContent(shown);
}

// Builds one set's block: name and badges, owner, pictures, then the buttons its state allows. An
// own set that is neither built in, published nor installed gets four: add, rename, publish and
// install. A built-in set that is installed gets none.
QWidget* EmojiSetsPage::_setBlock(const v1::EmojiSet& set) {
    const bool mine = set.owner_id() == _myId();
    // A built-in set can't be edited here, even by the account that owns it.
    const bool editable = mine && !set.is_default();
    const QString id = QString::number(set.id());
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("emojiSet-") + id);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* name = label(text(set.name()), TextStyle::titleMedium, ColorRole::onSurface, QStringLiteral("emojiSetName"));
    setSemiBold(name, int(TextStyle::titleMedium));
    head->addWidget(name);
    if (set.installed()) {
        auto* check = new kit::IconView(QStringLiteral("check_circle"), 18);
        check->setObjectName(QStringLiteral("emojiSetInstalled"));
        head->addWidget(check, 0, Qt::AlignVCenter);
    }
    // One badge at most: a set that is both built in and published is shown as built in.
    if (set.is_default() || set.published())
        head->addWidget(label(set.is_default() ? L::emojiBuiltin() : L::emojiPublishedShort(), TextStyle::labelSmall,
                              ColorRole::onSurfaceVariant, QStringLiteral("emojiSetBadge")),
                        0, Qt::AlignVCenter);
    head->addStretch(1);
    column->addLayout(head);
    if (!mine && !set.owner_name().empty())
        column->addWidget(label(L::emojiOwner(text(set.owner_name())), TextStyle::bodySmall,
                                ColorRole::onSurfaceVariant, QStringLiteral("emojiSetOwner")));

    if (set.items().empty()) {
        column->addWidget(label(L::emojiNoItems(), TextStyle::bodyMedium, ColorRole::onSurfaceVariant,
                                QStringLiteral("emojiSetNoItems")));
    } else {
        QList<QWidget*> thumbs;
        for (const v1::EmojiItem& item : set.items()) {
            auto* thumb = new EmojiThumb(_session, text(item.file_id()), 36);
            thumb->setFixedSize(36, 36);
            const QString tip = text(item.name());
            if (!editable) {
                thumb->setToolTip(tip);
                thumb->setObjectName(QStringLiteral("emojiItem-") + QString::number(item.id()));
                thumbs << thumb;
                continue;
            }
            // In an editable set the thumbnail is wrapped in a target that offers deletion from a
            // menu. The handlers capture copies of `set` and `item`: the references point into
            // `_sets`, which the next reload replaces, perhaps while the menu is still open.
            auto* target = new kit::ActionMenuTarget(
                thumb, {.menu = [this, set, item](QWidget* context, std::optional<QPoint> at) {
                    std::vector<kit::MenuAction> entries{{.icon = QStringLiteral("delete"),
                                                          .label = L::emojiDelete(),
                                                          .destructive = true,
                                                          .onTap = [this, set, item] { deleteEmoji(set, item); }}};
                    kit::showActionMenu(context, std::move(entries), at);
                }, .onTap = {}, .skipTraversal = true});
            target->setObjectName(QStringLiteral("emojiItem-") + QString::number(item.id()));
            target->setToolTip(tip + QStringLiteral(" (") + settings_texts::emojiDeleteHint() + QStringLiteral(")"));
            target->setFixedSize(36, 36);
            thumbs << target;
        }
        column->addWidget(new WrapRow(thumbs, 6));
    }

    QList<QWidget*> buttons;
    // Returns the button so that it can be created, connected and appended in one expression. With
    // the page as the receiver, the connection ends when the page is destroyed.
    auto connectTo = [this](kit::Button* b, std::function<void()> run) {
        connect(b, &QPushButton::clicked, this, std::move(run));
        return b;
    };
    // Each action below reports itself; none is awaited here.
    if (editable) {
        buttons << connectTo(tonal(QStringLiteral("add_photo_alternate"), L::emojiAdd(), {120, 44},
                                   QStringLiteral("emojiSetAdd-") + id),
                             [this, set] { addEmoji(set); });
        buttons << connectTo(tonal(QStringLiteral("edit"), L::emojiRename(), {120, 44},
                                   QStringLiteral("emojiSetRename-") + id),
                             [this, set] { renameSet(set); });
        if (!set.published())
            buttons << connectTo(tonal(QStringLiteral("public"), settings_texts::emojiPublish(), {110, 44},
                                       QStringLiteral("emojiSetPublish-") + id),
                                 [this, set] { publishSet(set); });
    }
    // Depends on the installed state and not on ownership, so one's own set can be uninstalled as
    // well. Built-in sets are left out.
    if (set.installed() && !set.is_default())
        buttons << connectTo(tonal(QStringLiteral("remove_circle_outline"), L::emojiUninstall(), {120, 44},
                                   QStringLiteral("emojiSetUninstall-") + id),
                             [this, setId = set.id()] { uninstallSet(setId); });
    // The opposite case of the one above, so a set has an install or an uninstall button but not
    // both.
    if (!set.installed())
        buttons << connectTo(tonal(QStringLiteral("download"), L::emojiInstall(), {120, 44},
                                   QStringLiteral("emojiSetInstall-") + id),
                             [this, setId = set.id()] { installSet(setId); });
    if (!buttons.isEmpty())
        column->addWidget(new WrapRow(buttons, 8));
    return block;
}

// Common ending of the actions that need no answer from the server. The task passed in is already
// running, since QCoro starts it on creation; what it throws is kept until the await here. A
// failure goes to the error line and leaves the list as it is, while a success clears that line
// and reloads. The result tells whether the action itself succeeded, even when the page has gone
// in the meantime and nothing could be shown.
QCoro::Task<bool> EmojiSetsPage::_change(QCoro::Task<> action) {
    const auto alive = _life.watch();
    try {
        co_await std::move(action);
    } catch (...) {
        if (alive) {
            _error = friendlyError(std::current_exception());
            _refreshChips();
        }
        co_return false;
    }
    if (alive) {
        _error.reset();
        reload(); // not awaited: the list shows what it brings
    }
    co_return true;
}

QCoro::Task<> EmojiSetsPage::createSet() {
    const auto alive = _life.watch();
    auto asking = askForText(this, {.title = L::emojiNewSet(),
                                    .label = L::emojiNameField(),
                                    .maxLength = 64,
                                    .confirm = L::createBotAction(),
                                    .objectName = QStringLiteral("emojiCreateDialog")});
    const std::optional<QString> name = co_await std::move(asking);
    // The page is checked before the answer: a dismissed dialog or an empty name ends the action
    // without a request.
    if (!alive || !name || name->isEmpty())
        co_return;
    // The lambda takes parameters and captures nothing on purpose. The closure is a temporary that
    // dies at the end of this statement, while its coroutine may still be suspended; captures
    // would dangle then, but parameters live in the coroutine's frame. The wrapper also gives
    // _change() the Task<> it expects, whatever createEmojiSet() yields.
    auto creating = [](ZunoSession& s, QString n) -> QCoro::Task<> { co_await s.createEmojiSet(n); }(_session, *name);
    co_await _change(std::move(creating));
}

// Takes the set by value, so the coroutine has its own copy while the dialog is open; a reference
// to a list element could dangle after a reload.
QCoro::Task<> EmojiSetsPage::renameSet(v1::EmojiSet set) {
    const auto alive = _life.watch();
    const QString current = text(set.name());
    auto asking = askForText(this, {.title = L::emojiRename(),
                                    .label = L::emojiNameField(),
                                    .initial = current,
                                    .confirm = L::emojiOk(),
                                    .objectName = QStringLiteral("emojiRenameDialog")});
    const std::optional<QString> name = co_await std::move(asking);
    // Confirming the unchanged name counts as doing nothing, so no request is sent and the list is
    // not reloaded.
    if (!alive || !name || name->isEmpty() || *name == current)
        co_return;
    co_await _change(_session.renameEmojiSet(set.id(), *name));
}

// Doesn't go through _change(), which reports success or failure but can't hand over the published
// set, and the link is built from that set's install token. The failure branch therefore repeats
// what _change() does: it shows the error and leaves the list alone.
QCoro::Task<> EmojiSetsPage::publishSet(v1::EmojiSet set) {
    const auto alive = _life.watch();
    v1::EmojiSet published;
    try {
        auto publishing = _session.publishEmojiSet(set.id());
        published = co_await std::move(publishing);
    } catch (...) {
        if (alive) {
            _error = friendlyError(std::current_exception());
            _refreshChips();
        }
        co_return;
    }
    // With the page gone there is no parent for the dialog, and the clipboard is left as it was.
    if (!alive)
        co_return;
    const QString link = installLink(published);
    // Copied before the dialog opens, because its text already says that the link has been copied.
    // The button in the dialog copies it once more, in case the clipboard has been used for
    // something else since.
    QGuiApplication::clipboard()->setText(link);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* note = label(L::emojiInstallLinkNote(), TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addWidget(monospaceSelectable(link, QStringLiteral("emojiPublishedLink")));
    column->addWidget(label(L::emojiLinkCopied(), TextStyle::bodySmall, ColorRole::onSurfaceVariant));
    auto* copy = new kit::Button(kit::ButtonVariant::text, L::emojiCopy());
    copy->setObjectName(QStringLiteral("emojiPublishedCopy"));
    // The button is its own receiver and the link is captured by value, so the handler depends
    // neither on the page nor on this coroutine.
    connect(copy, &QPushButton::clicked, copy, [link] { QGuiApplication::clipboard()->setText(link); });
    auto showing = showDialogUntilDone(this, {.title = L::emojiPublished(),
                                              .body = body,
                                              .extraButton = copy,
                                              .done = L::done(),
                                              .objectName = QStringLiteral("emojiPublishedDialog")});
    co_await std::move(showing);
    // The list is reloaded after the dialog has closed, so until then the block behind it still
    // shows the state from before publishing.
    if (alive) {
        _error.reset();
        reload(); // not awaited, as above
    }
}

// Runs in order: pick a file, ask for a name, check the content, upload the picture, attach it to
// the set. Cancelling either dialog ends it quietly. A file that can't be opened, is too large or
// is not recognised as a picture ends at the message on the last lines, before anything is
// uploaded.
QCoro::Task<> EmojiSetsPage::addEmoji(v1::EmojiSet set) {
    const auto alive = _life.watch();
    kit::FilePickOptions options{
        .title = L::emojiAdd(),
        .objectName = QStringLiteral("emojiImageFileDialog"),
        // Both cases: the file dialog matches names case-sensitively on some systems.
        .nameFilter = settings_texts::emojiImagesFilter() +
                      QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.webp *.PNG *.JPG *.JPEG *.GIF *.WEBP)"),
        .directory = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)};
    auto picking = kit::pickExistingFile(this, std::move(options));
    const std::optional<QString> path = co_await std::move(picking);
    if (!alive || !path)
        co_return;
    auto asking = askForText(this, {.title = L::emojiItemName(),
                                    .label = L::emojiItemNameHint(),
                                    .initial = proposedEmojiName(*path),
                                    .confirm = L::emojiOk(),
                                    .objectName = QStringLiteral("emojiItemNameDialog")});
    const std::optional<QString> name = co_await std::move(asking);
    if (!alive || !name || name->isEmpty())
        co_return;
    QFile file(*path);
    std::optional<QString> type;
    // The size is tested before readAll(), so a huge file is not pulled into memory. The limit is
    // inclusive: 8388608 bytes pass, one more is refused.
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxEmojiFileBytes) {
        const QByteArray bytes = file.readAll();
        auto checking = emojiImageTypeAsync(bytes);
        // The type comes from the file's bytes and not from its extension, since the dialog's
        // filter looks at names alone. It is also the MIME type sent with the upload.
        type = co_await std::move(checking);
        if (!alive)
            co_return;
        if (type) {
            // Joins the upload and the naming into one task, so that _change() treats them as a
            // single action: an exception from either reaches the same error line, and the list is
            // reloaded once, after both. The second step needs the file id that the first returns,
            // so they can't run side by side. As in createSet(), the values are passed as
            // parameters so that they live in the coroutine's frame.
            auto adding = [](ZunoSession& s, qint64 setId, QByteArray data, QString mime, QString fileName,
                             QString emojiName) -> QCoro::Task<> {
                BytesUpload upload;
                upload.bytes = std::move(data);
                upload.mime = std::move(mime);
                upload.name = std::move(fileName);
                upload.encrypt = false;
                upload.publicPlaintext = true;
                auto uploading = s.uploadMedia(std::move(upload));
                const v1::Attachment stored = co_await std::move(uploading);
                auto naming = s.addEmoji(setId, QString::fromStdString(stored.file_id()), emojiName);
                co_await std::move(naming);
            }(_session, set.id(), bytes, *type, QFileInfo(*path).fileName(), *name);
            co_await _change(std::move(adding));
            // Leaves here whether or not the change went through: _change() has shown the outcome,
            // and going on would replace it with the message that the file is not a picture.
            co_return;
        }
    }
    // Not a picture we can show (or not readable): nothing is sent.
    _error = settings_texts::emojiNotImage();
    _refreshChips();
}

// Both arguments are copies that have to last through the confirmation: the title needs the item's
// name, and the request afterwards needs both ids.
QCoro::Task<> EmojiSetsPage::deleteEmoji(v1::EmojiSet set, v1::EmojiItem item) {
    const auto alive = _life.watch();
    auto asking = askToConfirm(this, {.title = L::emojiDeleteTitle(text(item.name())),
                                      .body = L::emojiDeleteBody(),
                                      .confirm = L::emojiDelete(),
                                      .objectName = QStringLiteral("emojiDeleteDialog"),
                                      .destructive = true});
    const bool confirmed = co_await std::move(asking);
    if (!alive || !confirmed)
        co_return;
    co_await _change(_session.deleteEmoji(set.id(), item.id()));
}

// Nothing but empty input is turned away here. Other text goes through tokenFromInput(), and if
// the request then throws, _change() shows the reason.
QCoro::Task<> EmojiSetsPage::installByLink() {
    const auto alive = _life.watch();
    auto asking = askForText(this, {.title = L::emojiInstallByLink(),
                                    .label = L::emojiInstallByLinkHint(),
                                    .confirm = L::emojiOk(),
                                    .objectName = QStringLiteral("emojiInstallDialog")});
    const std::optional<QString> input = co_await std::move(asking);
    if (!alive || !input || input->isEmpty())
        co_return;
    // The options are named before the wait: GCC 12 mishandles braced temporaries inside co_await.
    auto installing = [](ZunoSession& s, QString token) -> QCoro::Task<> {
        InstallEmojiSetOptions options{.installToken = std::move(token)};
        auto request = s.installEmojiSet(std::move(options));
        co_await std::move(request);
    }(_session, EmojiSetLink::tokenFromInput(*input));
    co_await _change(std::move(installing));
}

// Sends the same request as installByLink(), but names the set by its id and leaves the token
// empty. Nothing is awaited before _change(), so no life check is needed here.
QCoro::Task<> EmojiSetsPage::installSet(qint64 setId) {
    auto installing = [](ZunoSession& s, qint64 id) -> QCoro::Task<> {
        InstallEmojiSetOptions options{.installToken = {}, .setId = id};
        auto request = s.installEmojiSet(std::move(options));
        co_await std::move(request);
    }(_session, setId);
    co_await _change(std::move(installing));
}

// Takes effect without a confirmation dialog, unlike deleting an emoji.
QCoro::Task<> EmojiSetsPage::uninstallSet(qint64 setId) { co_await _change(_session.uninstallEmojiSet(setId)); }

// The navigator is looked up first, so that no page is created, and no list requested, when there
// is nowhere to show it. The page keeps a reference to `session`, which must therefore outlive it.
QCoro::Task<> openEmojiSetsPage(QWidget* context, ZunoSession& session) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "emoji sets: no navigator to open the page on";
        co_return;
    }
    co_await nav->pushAny(new EmojiSetsPage(session));
}

} // namespace zuno
