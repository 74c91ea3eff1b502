#include "command_driver.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QScopeGuard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

constexpr int kDefaultTimeoutMs = 20'000;
constexpr int kPollMs = 25;

// What one attempt at a command came to: done (with a value), failed for good,
// or not yet (the screen is not there yet), with why for the time-out's answer.
struct Outcome {
    enum Kind { done, failed, notYet } kind = notYet;
    QJsonValue value;
    QString problem;
};
Outcome done(QJsonValue value = {}) { return {Outcome::done, std::move(value), {}}; }
Outcome failed(QString why) { return {Outcome::failed, {}, std::move(why)}; }
Outcome notYet(QString why) { return {Outcome::notYet, {}, std::move(why)}; }

// The widget's own text: what it shows or what it reads out.
QString ownText(const QWidget* w) {
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (auto* e = qobject_cast<const QLineEdit*>(w))
        text = e->text();
    else if (auto* t = qobject_cast<const QTextEdit*>(w))
        text = t->toPlainText();
    else if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        text = p->toPlainText();
    else if (auto* c = qobject_cast<const QComboBox*>(w))
        text = c->currentText();
    if (text.isEmpty())
        text = w->accessibleName();
    return text;
}

// Its own text and its visible labels', for rows built of several labels.
QString fullText(const QWidget* w) {
    QStringList parts{ownText(w)};
    for (const QLabel* label : w->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            parts << label->text();
    parts.removeAll(QString());
    parts.removeDuplicates();
    return parts.join(u'\n');
}

bool shown(const QWidget* w) { return w->isVisible() && w->window()->isVisible(); }

// Visible widgets in reading order (top to bottom, then left to right), so
// that "the second one" means the same on every run.
std::vector<QWidget*> visibleWidgets() {
    std::vector<QWidget*> all;
    for (QWidget* w : QApplication::allWidgets())
        if (shown(w))
            all.push_back(w);
    std::sort(all.begin(), all.end(), [](const QWidget* a, const QWidget* b) {
        const QPoint pa = a->mapToGlobal(QPoint()), pb = b->mapToGlobal(QPoint());
        return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
    });
    return all;
}

std::vector<QWidget*> matching(const QJsonObject& c) {
    const QString name = c.value(u"name").toString();
    const QString text = c.value(u"text").toString();
    std::vector<QWidget*> found;
    for (QWidget* w : visibleWidgets()) {
        if (!name.isEmpty() && w->objectName() != name)
            continue;
        if (!text.isEmpty() && !(name.isEmpty() ? ownText(w) : fullText(w)).contains(text))
            continue;
        found.push_back(w);
    }
    return found;
}

QString describe(const QJsonObject& c) {
    QStringList parts;
    if (c.contains(u"name"))
        parts << QStringLiteral("named \"%1\"").arg(c.value(u"name").toString());
    if (c.contains(u"text"))
        parts << QStringLiteral("with text \"%1\"").arg(c.value(u"text").toString());
    if (c.contains(u"index"))
        parts << QStringLiteral("number %1").arg(c.value(u"index").toInt());
    return QStringLiteral("no visible widget ") + parts.join(u' ');
}

QWidget* theOne(const QJsonObject& c) {
    const auto found = matching(c);
    const size_t index = size_t(std::max(0, c.value(u"index").toInt()));
    return index < found.size() ? found[index] : nullptr;
}

void clickAt(QWidget* target, QPoint pos, const QJsonObject& c) {
    // A scroll area takes the mouse through its viewport only.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target); area && area->viewport()) {
        pos = area->viewport()->mapFrom(area, pos);
        target = area->viewport();
    }
    const bool right = c.value(u"button").toString() == u"right";
    if (c.value(u"double").toBool()) {
        QTest::mouseDClick(target, Qt::LeftButton, {}, pos);
        return;
    }
    QTest::mouseClick(target, right ? Qt::RightButton : Qt::LeftButton, {}, pos);
    // A window system turns a right click into a menu request; QTest does not.
    if (right) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
        QApplication::sendEvent(target, &menu);
    }
}

// The centre, or "at": [x, y] in the widget (a negative one counts from the
// right or the bottom edge), for a painted view whose parts have no widgets.
QPoint pointIn(const QWidget* w, const QJsonObject& c) {
    const QJsonArray at = c.value(u"at").toArray();
    if (at.size() != 2)
        return w->rect().center();
    const int x = at[0].toInt(), y = at[1].toInt();
    return {x < 0 ? w->width() + x : x, y < 0 ? w->height() + y : y};
}

// A window that is shown but not yet active keeps its caret to itself: keys sent
// meanwhile would start from the window, not from the field with the caret.
bool focusPending() {
    if (QApplication::focusWidget())
        return false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->focusWidget())
            return true;
    return false;
}

QWidget* keyTarget(const QJsonObject& c) {
    if (c.contains(u"name") || c.contains(u"text"))
        return theOne(c);
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

// The item models shown under a widget: its item views' and those it owns
// (a painted list keeps its model as a child of the screen).
std::vector<QAbstractItemModel*> modelsUnder(QWidget* root) {
    std::vector<QAbstractItemModel*> models;
    const auto add = [&](QAbstractItemModel* model) {
        if (std::find(models.begin(), models.end(), model) == models.end())
            models.push_back(model);
    };
    auto views = root->findChildren<QAbstractItemView*>();
    if (auto* view = qobject_cast<QAbstractItemView*>(root))
        views.prepend(view);
    for (QAbstractItemView* view : views)
        if (shown(view) && view->model())
            add(view->model());
    for (QAbstractItemModel* model : root->findChildren<QAbstractItemModel*>()) {
        auto* owner = qobject_cast<QWidget*>(model->parent());
        if (owner && shown(owner))
            add(model);
    }
    return models;
}

QString rowText(const QModelIndex& index) {
    QStringList parts{index.data(Qt::DisplayRole).toString(), index.data(Qt::AccessibleTextRole).toString()};
    parts.removeAll(QString());
    parts.removeDuplicates();
    return parts.join(u'\n');
}

std::vector<QWidget*> topLevels() {
    std::vector<QWidget*> tops;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            tops.push_back(w);
    return tops;
}

// ---- the commands ------------------------------------------------------------

Outcome click(const QJsonObject& c) {
    QWidget* w = theOne(c);
    if (!w)
        return notYet(describe(c));
    if (!w->isEnabled())
        return notYet(QStringLiteral("\"%1\" is disabled").arg(w->objectName()));
    const QString text = fullText(w);
    const QPoint at = pointIn(w, c);
    if (c.value(u"modal").toBool()) {
        // What it opens runs a loop of its own (a QMenu): the click lands on
        // the next turn, after this answer, so the next command can reach it.
        QTimer::singleShot(0, w, [w, at, c] { clickAt(w, at, c); });
        return done(text);
    }
    clickAt(w, at, c);
    return done(text);
}

// Pressed at the middle, moved by "dx"/"dy" in a few steps, released there:
// a hold-and-slide gesture such as the record button's.
Outcome drag(const QJsonObject& c) {
    QWidget* w = theOne(c);
    if (!w)
        return notYet(describe(c));
    const QPoint from = w->rect().center();
    const QPoint by(c.value(u"dx").toInt(), c.value(u"dy").toInt());
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by * i / kSteps), w->mapToGlobal(QPointF(from + by * i / kSteps)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, from + by);
    return done();
}

// The entry reading "text" of the open popup menu, chosen with the mouse.
Outcome menu(const QJsonObject& c) {
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!open)
        return notYet(QStringLiteral("no menu is open"));
    const QString text = c.value(u"text").toString();
    for (QAction* action : open->actions()) {
        if (!action->isVisible() || action->isSeparator() || !action->text().contains(text))
            continue;
        if (!action->isEnabled())
            return notYet(QStringLiteral("\"%1\" is disabled").arg(action->text()));
        QTest::mouseClick(open, Qt::LeftButton, {}, open->actionGeometry(action).center());
        return done(action->text());
    }
    return notYet(QStringLiteral("the menu has no entry \"%1\"").arg(text));
}

Outcome type(const QJsonObject& c) {
    if (!c.contains(u"name") && !c.contains(u"text") && focusPending())
        return notYet(QStringLiteral("the window is not active yet"));
    QWidget* target = keyTarget(c);
    if (!target)
        return notYet(QStringLiteral("nothing has the keyboard focus"));
    if (target != QApplication::focusWidget() && target->focusPolicy() != Qt::NoFocus)
        target->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(target, c.value(u"input").toString());
    return done();
}

Outcome key(const QJsonObject& c) {
    const QKeySequence keys = QKeySequence::fromString(c.value(u"keys").toString(), QKeySequence::PortableText);
    if (keys.isEmpty())
        return failed(QStringLiteral("not a key sequence: ") + c.value(u"keys").toString());
    if (!c.contains(u"name") && !c.contains(u"text") && focusPending())
        return notYet(QStringLiteral("the window is not active yet"));
    QWidget* target = keyTarget(c);
    if (!target)
        return notYet(QStringLiteral("nothing has the keyboard focus"));
    for (int i = 0; i < keys.count(); ++i) {
        // Each press goes to whoever has the focus by then: a key may move it.
        QWidget* now = i == 0 ? target : keyTarget(c);
        if (!now)
            return failed(QStringLiteral("the focus went nowhere after a key"));
        QTest::keyClick(now, keys[i].key(), keys[i].keyboardModifiers());
    }
    return done();
}

Outcome wait(const QJsonObject& c) {
    QWidget* w = theOne(c);
    return w ? done(fullText(w)) : notYet(describe(c));
}

Outcome gone(const QJsonObject& c) {
    return theOne(c) ? notYet(QStringLiteral("still visible")) : done();
}

Outcome read(const QJsonObject& c) {
    QWidget* w = theOne(c);
    if (!w)
        return notYet(describe(c));
    if (const QString property = c.value(u"property").toString(); !property.isEmpty()) {
        const QVariant value = w->property(property.toUtf8().constData());
        if (value.typeId() == QMetaType::QSize)
            return done(QJsonArray{value.toSize().width(), value.toSize().height()});
        return done(QJsonValue::fromVariant(value));
    }
    return done(fullText(w));
}

Outcome findOnce(const QJsonObject& c);

// With "absent": until the text is nowhere on screen.
Outcome find(const QJsonObject& c) {
    if (!c.value(u"absent").toBool())
        return findOnce(c);
    const Outcome present = findOnce(QJsonObject{{QStringLiteral("text"), c.value(u"text")}});
    if (present.kind == Outcome::done)
        return notYet(QStringLiteral("still shows \"%1\"").arg(present.value.toString()));
    return done();
}

Outcome findOnce(const QJsonObject& c) {
    const QString text = c.value(u"text").toString();
    const bool wantClick = c.value(u"click").toBool();
    if (QWidget* w = theOne(QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("index"), c.value(u"index")}})) {
        if (wantClick)
            clickAt(w, w->rect().center(), c);
        return done(ownText(w));
    }
    for (QWidget* top : topLevels())
        for (QAbstractItemModel* model : modelsUnder(top))
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, 0);
                const QString shownText = rowText(index);
                if (!shownText.contains(text))
                    continue;
                if (!wantClick)
                    return done(shownText);
                for (QAbstractItemView* view : top->findChildren<QAbstractItemView*>()) {
                    if (view->model() != model || !shown(view))
                        continue;
                    view->scrollTo(index);
                    clickAt(view->viewport(), view->visualRect(index).center(), c);
                    return done(shownText);
                }
                return failed(QStringLiteral("\"%1\" is in a painted list without row geometry").arg(text));
            }
    return notYet(QStringLiteral("no visible text \"%1\"").arg(text));
}

Outcome rows(const QJsonObject& c) {
    QWidget* w = theOne(c);
    if (!w)
        return notYet(describe(c));
    QJsonArray texts;
    for (QAbstractItemModel* model : modelsUnder(w))
        for (int row = 0; row < model->rowCount(); ++row)
            texts.append(rowText(model->index(row, 0)));
    if (texts.size() < c.value(u"atLeast").toInt())
        return notYet(QStringLiteral("%1 rows so far").arg(texts.size()));
    return done(texts);
}

// What a screen reader hears of the named widget's items: each child's name
// and, after a line break when it has one, its description.
Outcome a11y(const QJsonObject& c) {
    QWidget* w = theOne(c);
    if (!w)
        return notYet(describe(c));
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(w);
    if (!self)
        return failed(QStringLiteral("\"%1\" has no accessible interface").arg(w->objectName()));
    QJsonArray items;
    for (int i = 0; i < self->childCount(); ++i) {
        QAccessibleInterface* child = self->child(i);
        if (!child)
            continue;
        QStringList parts{child->text(QAccessible::Name), child->text(QAccessible::Description)};
        parts.removeAll(QString());
        items.append(parts.join(u'\n'));
    }
    return done(items);
}

Outcome focused(const QJsonObject&) {
    if (focusPending())
        return notYet(QStringLiteral("the window is not active yet"));
    QWidget* w = QApplication::focusWidget();
    if (!w)
        return done(QJsonObject{});
    QJsonArray within;
    for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
        if (!up->objectName().isEmpty())
            within.append(up->objectName());
    return done(QJsonObject{{QStringLiteral("name"), w->objectName()},
                            {QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
                            {QStringLiteral("text"), fullText(w)},
                            {QStringLiteral("within"), within}});
}

Outcome pickFile(const QJsonObject& c) {
    QFileDialog* dialog = nullptr;
    for (QWidget* w : visibleWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w);
            d && (!c.contains(u"name") || d->objectName() == c.value(u"name").toString()))
            dialog = d;
    if (!dialog)
        return notYet(QStringLiteral("no file dialog is open"));
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!field || !buttons)
        return failed(QStringLiteral("the file dialog is not Qt's own (no name field)"));
    // Typed into a field without the focus, each prefix of the path ("/", "/tmp", …)
    // stays selected in the dialog's list, and Save then opens "/" instead of saving.
    if (!dialog->isActiveWindow())
        return notYet(QStringLiteral("the file dialog is not active yet"));
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    QTest::keyClicks(field, c.value(u"path").toString());
    QPushButton* accept = buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                          : QDialogButtonBox::Open);
    if (!accept || !accept->isEnabled())
        return failed(QStringLiteral("the file dialog does not take ") + c.value(u"path").toString());
    QTest::mouseClick(accept, Qt::LeftButton);
    return done(dialog->objectName());
}

// Every visible widget with a name or a text, for a failing test's message.
Outcome dump(const QJsonObject&) {
    QJsonArray lines;
    for (QWidget* w : visibleWidgets()) {
        const QString text = ownText(w).left(80).replace(u'\n', u' ');
        if (w->objectName().isEmpty() && text.isEmpty())
            continue;
        lines.append(QStringLiteral("%1 [%2] %3").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()), text));
    }
    return done(lines);
}

// The app's main window (the one holding the root view).
QWidget* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->findChild<QWidget*>(QStringLiteral("zunoApp")) || w->objectName() == u"zunoApp")
            return w;
    return nullptr;
}

// The main window's state; "minimize": true minimises it first, "until":
// "restored" waits until it is shown again and not minimised.
Outcome window(const QJsonObject& c) {
    QWidget* w = mainWindow();
    if (!w)
        return notYet(QStringLiteral("no main window"));
    if (c.value(u"minimize").toBool() && !w->isMinimized())
        w->showMinimized();
    if (c.value(u"until").toString() == u"restored" && (w->isMinimized() || !w->isVisible()))
        return notYet(QStringLiteral("the window is still minimised"));
    return done(QJsonObject{{QStringLiteral("minimized"), w->isMinimized()}, {QStringLiteral("visible"), w->isVisible()}});
}

// The window as it looks now, saved as an image (for a failing journey's author).
Outcome grab(const QJsonObject& c) {
    QWidget* window = QApplication::activeWindow();
    if (!window && !topLevels().empty())
        window = topLevels().front();
    if (!window)
        return notYet(QStringLiteral("no window"));
    const QString path = c.value(u"path").toString();
    return window->grab().save(path) ? done(path) : failed(QStringLiteral("cannot write ") + path);
}

Outcome run(const QJsonObject& c) {
    using Handler = Outcome (*)(const QJsonObject&);
    static const std::pair<const char16_t*, Handler> handlers[] = {
        {u"click", click}, {u"type", type},   {u"key", key},         {u"wait", wait},         {u"gone", gone},
        {u"read", read},   {u"find", find},   {u"rows", rows},       {u"focused", focused},   {u"pickFile", pickFile},
        {u"dump", dump},   {u"grab", grab},   {u"menu", menu},       {u"drag", drag},         {u"a11y", a11y},
        {u"window", window},
    };
    const QString what = c.value(u"do").toString();
    for (const auto& [name, handler] : handlers)
        if (what == QStringView(name))
            return handler(c);
    return failed(QStringLiteral("unknown command \"%1\"").arg(what));
}

} // namespace

CommandDriver::CommandDriver(QObject* parent)
    : QObject(parent), _input(STDIN_FILENO, QSocketNotifier::Read) {
    connect(&_input, &QSocketNotifier::activated, this, &CommandDriver::_readInput);
    connect(&_tick, &QTimer::timeout, this, &CommandDriver::_poll);
    _tick.setInterval(kPollMs);
    std::fprintf(stdout, "E2E ready\n");
    std::fflush(stdout);
}

void CommandDriver::_readInput() {
    char chunk[4096];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
        // The test is gone: nobody is left to give commands.
        _input.setEnabled(false);
        return;
    }
    _buffer.append(chunk, qsizetype(n));
    for (qsizetype end = _buffer.indexOf('\n'); end >= 0; end = _buffer.indexOf('\n')) {
        const QByteArray line = _buffer.left(end).trimmed();
        _buffer.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        const QJsonObject command = QJsonDocument::fromJson(line).object();
        const int timeout = command.value(u"timeout").toInt(kDefaultTimeoutMs);
        _queue.push_back({command, QDeadlineTimer(timeout), {}});
    }
    // Commands run in order, on the next turn of the loop: the screens may
    // still be settling from what set this one off.
    if (!_queue.empty() && !_tick.isActive())
        _tick.start();
}

void CommandDriver::_poll() {
    // A command that opens a modal loop must not see itself run again inside it.
    if (_busy)
        return;
    _busy = true;
    const auto idle = qScopeGuard([this] { _busy = false; });
    while (!_queue.empty()) {
        Pending& pending = _queue.front();
        const Outcome outcome = run(pending.command);
        if (outcome.kind == Outcome::notYet && !pending.deadline.hasExpired()) {
            pending.lastProblem = outcome.problem;
            return;
        }
        if (outcome.kind == Outcome::done)
            _reply(pending.command, {{QStringLiteral("ok"), true}, {QStringLiteral("value"), outcome.value}});
        else
            _reply(pending.command, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), outcome.problem}});
        _queue.pop_front();
    }
    _tick.stop();
}

void CommandDriver::_reply(const QJsonObject& command, const QJsonObject& answer) {
    QJsonObject line = answer;
    line.insert(QStringLiteral("id"), command.value(u"id"));
    std::fprintf(stdout, "E2E reply %s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}
