/*
 * Shows the results of a people search as a scrolling list of recycled row widgets, with a
 * progress sign or a note above them. When the controller emits changed(), the model first turns
 * the new results into row removals and inserts, the rows view lays its widgets out again, and the
 * outer list then picks spinner, bar or note from the new row count. A row's content comes from
 * the list's rowState(); the view adds current, hover and focus before bind() fills the widget.
 * Taps and keys travel the other way, from the view through _activate() to tapRow(), which asks
 * the caller's rule and calls onTap. The controller is held weakly, and its destruction empties
 * the list.
 */
#include "ui/people/person_search_list.h"

#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/focus_marks.h"
#include "kit/icons.h"
#include "kit/progress_ring.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"
#include "l10n/texts_session.h"
#include "session/friendly_error.h"
#include "ui/avatars/avatar.h"
#include "ui/people/person_search.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;
using kit::theme;

namespace {

// The bytes are read as UTF-8.
QString text(const std::string& s) { return QString::fromStdString(s); }

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

QFont styledFont(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt) {
    QFont f = theme().font(style);
    if (weight)
        f.setWeight(*weight);
    return f;
}

// A 2-high line whose segment runs from left to right while a reply is awaited.
class LinearProgress : public QWidget {
public:
    explicit LinearProgress(QWidget* parent = nullptr) : QWidget(parent), _run(new QVariantAnimation(this)) {
        setFixedHeight(2);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        _run->setStartValue(0.0);
        _run->setEndValue(1.0);
        _run->setDuration(1400);
        // -1 loops until stop() is called; showEvent and hideEvent are what start and stop it.
        _run->setLoopCount(-1);
        connect(_run, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _phase = v.toReal();
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor primary = theme().color(ColorRole::primary);
        p.fillRect(rect(), withAlpha(primary, 0.24));
        const qreal w = width();
        const qreal segment = w * 0.35;
        // The segment starts fully outside on the left and ends fully outside on the right, so the
        // loop restarts unseen. At width 200 the segment is 70 wide and x goes from -70 at phase 0
        // through 65 at 0.5 to 200 at 1.
        const qreal x = -segment + (w + segment) * _phase;
        p.fillRect(QRectF(x, 0, segment, height()), primary);
    }
    void showEvent(QShowEvent*) override { _run->start(); }
    // A hidden bar must not keep the endless animation ticking.
    void hideEvent(QHideEvent*) override { _run->stop(); }

private:
    QVariantAnimation* _run;
    qreal _phase = 0;
};

} // namespace

// ---- RoundCheck -------------------------------------------------------------

RoundCheck::RoundCheck(bool selected, QWidget* parent) : QWidget(parent), _selected(selected) {
    setObjectName(QStringLiteral("roundCheck"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks fall through to the widget below, so the mark never toggles itself; its owner calls
    // setSelected().
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RoundCheck::setSelected(bool selected) {
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void RoundCheck::setOpacity(qreal opacity) {
    if (qFuzzyCompare(opacity, _opacity))
        return;
    _opacity = opacity;
    update();
}

void RoundCheck::paintEvent(QPaintEvent*) {
    const kit::Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_opacity);
    constexpr qreal border = 1.5;
    // A pen is centred on its path, so the circle is inset by half the border. It spans 0.75 to
    // 21.25, and the 1.5 wide stroke just fits the 22 square.
    const QRectF circle = QRectF(0, 0, 22, 22).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    if (_selected) {
        p.setPen(QPen(t.color(ColorRole::primary), border));
        p.setBrush(t.color(ColorRole::primary));
        p.drawEllipse(circle);
        const QPixmap glyph = kit::iconPixmap(QStringLiteral("check"), t.color(ColorRole::onPrimary), 15, devicePixelRatioF());
        // 3.5 + 15 + 3.5 fills the 22 square, so the glyph is centred. The source rectangle is in
        // the pixmap's own pixels, which may be more than 15 on a dense screen.
        p.drawPixmap(QRectF(3.5, 3.5, 15, 15), glyph, glyph.rect());
    } else {
        p.setPen(QPen(t.color(ColorRole::outline), border));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
    }
}

// ---- RankMark ---------------------------------------------------------------

int rankMarkBars(int index) {
    if (index == 0)
        return 3;
    if (index == 1 || index == 2)
        return 2;
    if (index == 3 || index == 4)
        return 1;
    // Negative indexes end here too, so a row of -1 earns no bars.
    return 0;
}

RankMark::RankMark(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rankMark"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RankMark::setLitBars(int lit) {
    // paintEvent compares bar numbers 0 to 2 with this value, so 3 already lights them all;
    // clamping also makes out-of-range values compare equal to the stored one and skip the
    // repaint.
    lit = std::clamp(lit, 0, 3);
    if (lit == _lit)
        return;
    _lit = lit;
    update();
}

void RankMark::paintEvent(QPaintEvent*) {
    const kit::Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (_lit == 0)
        return; // no mark, only its place
    constexpr qreal barWidth = 2.5;
    constexpr qreal litHeights[3] = {5, 9, 14};
    // Spreads three bars over the width with the outer ones touching the edges: at the hinted
    // width of 10 the step is 3.75, and the bars start at 0, 3.75 and 7.5.
    const qreal step = (width() - barWidth) / 2;
    for (int i = 0; i < 3; ++i) {
        const bool lit = i < _lit;
        // Unlit bars are short stubs. With two lit the heights are 5, 9 and 3, and all stand on
        // the bottom edge because y is height() - h.
        const qreal h = lit ? litHeights[i] : 3;
        p.setBrush(lit ? withAlpha(t.color(ColorRole::primary), 0.55) : withAlpha(t.color(ColorRole::onSurface), 0.12));
        p.drawRoundedRect(QRectF(i * step, height() - h, barWidth, h), 1.5, 1.5);
    }
}

// ---- PersonSearchModel ------------------------------------------------------

PersonSearchModel::PersonSearchModel(PersonSearchController* controller, QObject* parent)
    : QAbstractListModel(parent), _controller(controller) {
    // The controller may already hold results, and changed() tells only of later ones, so the
    // first rows are fetched here.
    _rows = controller->results();
    connect(controller, &PersonSearchController::changed, this, &PersonSearchModel::_sync);
    // The rows are the model's own vector and would outlive the controller; the reset clears them
    // and tells the view to hide its widgets.
    connect(controller, &QObject::destroyed, this, [this] {
        beginResetModel();
        _rows.clear();
        endResetModel();
    });
}

// A flat list: a valid parent is itself a row, and rows have no children.
int PersonSearchModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant PersonSearchModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const v1::Account& account = _rows[size_t(index.row())].account;
    switch (role) {
    case Qt::DisplayRole: return personName(account);
    case AccountIdRole: return QVariant::fromValue<qint64>(account.id());
    case UsernameRole: return text(account.username());
    default: return {};
    }
}

// Linear search by account id; -1 when the person is not among the rows. PersonRowsView uses it to
// find its current person again after a change.
int PersonSearchModel::rowOf(qint64 accountId) const {
    for (int i = 0; i < rowCount(); ++i)
        if (_rows[size_t(i)].account.id() == accountId)
            return i;
    return -1;
}

// Compares old and new rows by account id only. From A B C D to A X D, head is 1 and tail is 1, so
// B and C are removed at index 1 and X is inserted there, while A and D keep their places.
void PersonSearchModel::_sync() {
    if (!_controller)
        return;
    std::vector<ConversationCandidate> next = _controller->results();
    const auto same = [](const ConversationCandidate& a, const ConversationCandidate& b) {
        return a.account.id() == b.account.id();
    };
    // The rows that stay at both ends are kept; the middle is replaced.
    const int oldCount = int(_rows.size());
    const int newCount = int(next.size());
    int head = 0;
    while (head < oldCount && head < newCount && same(_rows[size_t(head)], next[size_t(head)]))
        ++head;
    // The tail may use only rows the head has not taken, or a row would count twice. For two equal
    // lists of three, head is 3 and tail stays 0, so both middles are 0 and no row signal is sent.
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && same(_rows[size_t(oldCount - 1 - tail)], next[size_t(newCount - 1 - tail)]))
        ++tail;
    const int oldMiddle = oldCount - head - tail;
    const int newMiddle = newCount - head - tail;
    if (oldMiddle > 0) {
        // The last index is inclusive. _rows must change between the begin and end calls, because
        // the view reads the model as soon as the end call signals.
        beginRemoveRows({}, head, head + oldMiddle - 1);
        _rows.erase(_rows.begin() + head, _rows.begin() + head + oldMiddle);
        endRemoveRows();
    }
    if (newMiddle > 0) {
        beginInsertRows({}, head, head + newMiddle - 1);
        // After the removal _rows holds just the head and the tail, so inserting at head puts the
        // new middle between them.
        _rows.insert(_rows.begin() + head, next.begin() + head, next.begin() + head + newMiddle);
        endInsertRows();
    }
    // Kept rows may carry newer data (a server record, a message count).
    for (int i = 0; i < newCount; ++i)
        _rows[size_t(i)] = next[size_t(i)];
    // Sent even when no row moved, since the view answers it by binding its visible rows again. It
    // is skipped for an empty list, which has no valid index to name.
    if (newCount > 0)
        Q_EMIT dataChanged(index(0), index(newCount - 1));
}

// ---- PersonSearchRow --------------------------------------------------------------

PersonSearchRow::PersonSearchRow(ZunoSession* session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("personRow"));
    // The row takes no mouse events itself; they reach the viewport under it, where PersonRowsView
    // works out hover and taps from the y position.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(0);

    _rank = new RankMark(this);
    row->addWidget(_rank, 0, Qt::AlignVCenter);
    // The gap is a widget and not layout spacing so that bind() can hide it together with the rank
    // mark.
    _rankGap = new QWidget(this);
    _rankGap->setFixedWidth(8);
    row->addWidget(_rankGap);

    _avatar = new ZunoAvatar({.name = {}, .radius = 22, .session = session}, this);
    row->addWidget(_avatar, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    _name = new kit::ClampedLabel(QString(), 1, this);
    _name->setObjectName(QStringLiteral("personRowName"));
    // Names come from accounts, so they are shown as typed and any markup in them is not
    // interpreted.
    _name->setTextFormat(Qt::PlainText);
    _name->setFont(styledFont(TextStyle::bodyLarge, QFont::DemiBold));
    _name->setProperty("kitColor", kit::colorRoleName(ColorRole::onSurface));
    _subtitle = new kit::ClampedLabel(QString(), 1, this);
    _subtitle->setObjectName(QStringLiteral("personRowSubtitle"));
    _subtitle->setTextFormat(Qt::PlainText);
    _subtitle->setFont(styledFont(TextStyle::bodyMedium));
    _subtitle->setProperty("kitColor", kit::colorRoleName(ColorRole::onSurfaceVariant));
    // Equal stretches above and below keep the two lines together and vertically centred in the
    // row.
    texts->addStretch(1);
    texts->addWidget(_name);
    texts->addWidget(_subtitle);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addSpacing(8);

    _check = new RoundCheck(false, this);
    row->addWidget(_check, 0, Qt::AlignVCenter);
    _action = new QLabel(this);
    _action->setObjectName(QStringLiteral("personRowAction"));
    _action->setTextFormat(Qt::PlainText);
    _action->setFont(styledFont(TextStyle::labelLarge, QFont::DemiBold));
    _action->setProperty("kitColor", kit::colorRoleName(ColorRole::primary));
    row->addWidget(_action, 0, Qt::AlignVCenter);
}

// Fills the recycled widget for another person or a new state. It runs for each shown row on each
// relayout, hover changes included, so every part must be set or cleared here or the previous
// person's value would stay.
void PersonSearchRow::bind(const ConversationCandidate& candidate, const State& state) {
    const v1::Account& account = candidate.account;
    _state = state;
    _accountId = account.id();
    const QString name = personName(account);
    _name->setText(name);
    QString second = QLatin1Char('@') + text(account.username());
    if (state.remoteOnly)
        second += QStringLiteral(" · ") + L::notInYourList();
    _subtitle->setText(second);

    const QString fileId = text(account.avatar_file_id());
    // An empty file id means no picture and is passed on as nullopt.
    ZunoAvatar::Options avatar{.name = name, .radius = 22, .session = _session,
                               .avatarFileId = fileId.isEmpty() ? std::nullopt : std::optional<QString>(fileId)};
    // The avatar gets new options only when the name or the picture differs, so a relayout caused
    // by hovering or scrolling by a few pixels leaves it alone.
    const ZunoAvatar::Options& had = _avatar->options();
    if (had.name != avatar.name || had.avatarFileId != avatar.avatarFileId)
        _avatar->setOptions(std::move(avatar));

    _rank->setVisible(state.reserveRankSlot);
    _rankGap->setVisible(state.reserveRankSlot);
    _rank->setLitBars(state.rankBars);

    _check->setVisible(state.selected.has_value());
    _check->setSelected(state.selected.value_or(false));
    _check->setOpacity(state.enabled ? 1.0 : 0.38);
    // The check mark and the action label exclude each other: a list with isSelected never shows
    // the label, and one without it shows the label just on server-only rows.
    const bool showAction = !state.selected && state.remoteOnly && !state.actionLabel.isEmpty();
    _action->setVisible(showAction);
    _action->setText(showAction ? state.actionLabel : QString());
    // Hover, current and focus are painted by the row itself and have no child widget that would
    // trigger a repaint.
    update();
}

void PersonSearchRow::paintEvent(QPaintEvent*) {
    const kit::Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor onSurface = t.color(ColorRole::onSurface);
    // The stronger tint wins and they are not added: a row both hovered and focused gets 0.10, not
    // 0.18. A disabled row shows no hover but can still be current.
    qreal layer = 0;
    if (_state.enabled && _state.hovered)
        layer = 0.08;
    if (_state.current && _state.focusShown)
        layer = std::max(layer, 0.10);
    if (layer > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(onSurface, layer));
        p.drawRoundedRect(box, 12, 12);
    }
    if (_state.current && _state.focusShown)
        kit::paintFocusRing(p, box, 12, t.color(ColorRole::primary));
}

// ---- PersonRowsView ---------------------------------------------------------

PersonRowsView::PersonRowsView(PersonSearchList* list, PersonSearchModel* model)
    : QAbstractScrollArea(list), _list(list), _model(model) {
    setObjectName(QStringLiteral("personSearchRows"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Without tracking, moves arrive only while a button is held, and hover would not work.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(PersonSearchRow::kHeight / 2);
    // Both signals have the same signature, so one loop can connect them; modelReset differs and
    // is connected separately.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &PersonRowsView::_modelChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &PersonRowsView::_modelChanged);
    // Changed data keeps indexes valid, so a relayout is enough and the current, hovered and
    // pressed rows stay.
    connect(model, &QAbstractItemModel::dataChanged, this, &PersonRowsView::relayout);
}

// With 3 results and a preferred minimum of 5 the hint is 5 * 60 = 300 high; with 8 results it
// grows to 480.
QSize PersonRowsView::sizeHint() const {
    return {360, std::max(_model->rowCount(), _minimumRows) * PersonSearchRow::kHeight};
}

void PersonRowsView::setPreferredMinimumRows(int rows) {
    _minimumRows = rows;
    updateGeometry();
}

// Asks for at most two rows: 0 high when empty, 60 for one person, 120 from two on. The rest is
// reached by scrolling.
QSize PersonRowsView::minimumSizeHint() const { return {120, std::min(_model->rowCount(), 2) * PersonSearchRow::kHeight}; }

// Keeps the current mark on the same person, not on the same index. If that person left, a focused
// view stays as near as it can (current 4 with 3 rows left becomes 2), while an unfocused one
// drops the mark.
void PersonRowsView::_modelChanged() {
    const int rows = _model->rowCount();
    int found = _currentId ? _model->rowOf(_currentId) : -1;
    if (found < 0 && _current >= 0)
        found = rows > 0 && hasFocus() ? std::min(_current, rows - 1) : -1;
    _current = found;
    _currentId = found >= 0 ? _model->candidate(found).account.id() : 0;
    // These are indexes into the old rows. Forgetting them keeps a press made before the change
    // from tapping whoever now sits at that index.
    _hovered = -1;
    _pressed = -1;
    updateGeometry();
    relayout();
}

// Accepts any number and clamps it, which the key handler relies on; with no rows the current row
// becomes -1. _current and _currentId must be set together, as _modelChanged() looks the person up
// by id.
void PersonRowsView::setCurrentRow(int row) {
    const int rows = _model->rowCount();
    row = rows == 0 ? -1 : std::clamp(row, 0, rows - 1);
    _current = row;
    _currentId = row >= 0 ? _model->candidate(row).account.id() : 0;
    _ensureVisible(row);
    // Needed even after _ensureVisible(), which triggers a relayout only if it really scrolls.
    relayout();
}

PersonSearchRow* PersonRowsView::rowWidget(int row) const {
    // Hidden pool widgets keep the index of their last bind, so visibility is checked as well.
    // isVisibleTo() also works while the whole view is not on screen.
    for (PersonSearchRow* w : _pool)
        if (w->isVisibleTo(viewport()) && w->index() == row)
            return w;
    return nullptr;
}

int PersonRowsView::_rowAt(int y) const {
    const int row = (y + verticalScrollBar()->value()) / PersonSearchRow::kHeight;
    // Integer division rounds toward zero, so a y of -20 above an unscrolled list would give row
    // 0; the y test rules that out. A drag with the button held can produce such values. At y 130
    // scrolled by 30 the row is 160 / 60 = 2.
    return y >= 0 && row < _model->rowCount() ? row : -1;
}

// Scrolls by the least that brings the whole row into view, and not at all if it already is. In a
// 200 high viewport scrolled to 0, row 5 spans 300 to 360, so the bar moves to 160.
void PersonRowsView::_ensureVisible(int row) {
    if (row < 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    const int top = row * PersonSearchRow::kHeight;
    const int bottom = top + PersonSearchRow::kHeight;
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height());
}

// Brings scroll range, pool and visible rows in line with the model. It can be called at any time
// and again from within itself, since moving the bar leads back here through scrollContentsBy().
void PersonRowsView::relayout() {
    const int rows = _model->rowCount();
    QScrollBar* bar = verticalScrollBar();
    const int viewHeight = viewport()->height();
    bar->setPageStep(viewHeight);
    bar->setRange(0, std::max(0, rows * PersonSearchRow::kHeight - viewHeight));

    // Read after setRange(), which may have pulled the value back because the list got shorter.
    const int offset = bar->value();
    const int first = offset / PersonSearchRow::kHeight;
    // Two extra rows cover the partly visible ones at both ends. A 200 high view scrolled by 50
    // shows 50 to 250, which touches rows 0 to 4: 200 / 60 + 2 = 5.
    const int visible = viewHeight / PersonSearchRow::kHeight + 2;
    // The pool only grows, and never beyond what the view can show or the model has. The viewport
    // is the parent and owns the widgets.
    while (int(_pool.size()) < std::min(visible, rows))
        _pool.push_back(new PersonSearchRow(_list->session(), viewport()));
    const bool focusShown = kit::FocusMarks::shown(this);
    for (size_t i = 0; i < _pool.size(); ++i) {
        PersonSearchRow* w = _pool[i];
        const int row = first + int(i);
        // The pool can be larger than needed after the view or the list has shrunk, so the surplus
        // is hidden and kept for later.
        if (row >= rows || int(i) >= visible) {
            w->hide();
            continue;
        }
        // The list fills in what depends on the person; the view adds what depends on itself. The
        // state is built anew each time, so nothing carries over between rows.
        PersonSearchRow::State state = _list->rowState(row);
        state.current = row == _current;
        state.hovered = row == _hovered;
        state.focusShown = focusShown;
        w->bind(_model->candidate(row), state);
        w->setGeometry(0, row * PersonSearchRow::kHeight - offset, viewport()->width(), PersonSearchRow::kHeight);
        w->show();
    }
}

// The deltas are not needed: relayout() places each row from the scroll bar's absolute value.
void PersonRowsView::scrollContentsBy(int, int) { relayout(); }

void PersonRowsView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

bool PersonRowsView::viewportEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseMove: {
        const int row = _rowAt(static_cast<QMouseEvent*>(e)->position().toPoint().y());
        // Moves within one row change nothing visible, so the relayout runs only when the pointer
        // crosses into another row or off the rows.
        if (row != _hovered) {
            _hovered = row;
            const bool tappable = row >= 0 && _list->rowState(row).enabled;
            viewport()->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
            relayout();
        }
        return true;
    }
    case QEvent::Leave:
        if (_hovered != -1) {
            _hovered = -1;
            relayout();
        }
        break;
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        // Only remembers the row; the tap happens on release. The second press of a double click
        // arrives as another event type and is not recorded here, so a double click taps once.
        if (me->button() == Qt::LeftButton)
            _pressed = _rowAt(me->position().toPoint().y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        const int row = _rowAt(me->position().toPoint().y());
        // Press and release must hit the same row, so dragging to another row cancels the tap.
        const bool tap = me->button() == Qt::LeftButton && row >= 0 && row == _pressed;
        _pressed = -1;
        if (tap) {
            // The current row moves first, so a handler run by _activate() already sees the tapped
            // row as current. This holds for disabled rows too, though tapRow() then refuses them.
            _current = row;
            _currentId = _model->candidate(row).account.id();
            _activate(row);
        }
        return true;
    }
    default: break;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void PersonRowsView::keyPressEvent(QKeyEvent* e) {
    const int rows = _model->rowCount();
    // At least 1, so the Page keys still move in a view lower than one row.
    const int page = std::max(1, viewport()->height() / PersonSearchRow::kHeight);
    int target = _current;
    switch (e->key()) {
    // With no current row both arrows start at the first one. Otherwise the target may leave the
    // list: Down on the last of 5 rows gives 5, which setCurrentRow() clamps back to 4.
    case Qt::Key_Down: target = _current < 0 ? 0 : _current + 1; break;
    case Qt::Key_Up: target = _current < 0 ? 0 : _current - 1; break;
    case Qt::Key_PageDown: target = std::max(0, _current) + page; break;
    case Qt::Key_PageUp: target = std::max(0, _current) - page; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = rows - 1; break;
    case Qt::Key_Space:
        // A held key repeats; ignoring the repeats keeps it from toggling a person on and off. The
        // key counts as handled either way.
        if (!e->isAutoRepeat())
            _activate(_current);
        return;
    default:
        if (kit::isEnterKey(e)) {
            if (!e->isAutoRepeat())
                _activate(_current);
            return;
        }
        e->ignore(); // Escape and the rest belong to the sheet
        return;
    }
    if (rows > 0)
        setCurrentRow(target);
}

void PersonRowsView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    // Gives the keyboard a row to start from. With a current row already set, the relayout just
    // draws its focus mark.
    if (_current < 0 && _model->rowCount() > 0)
        setCurrentRow(0);
    else
        relayout();
}

void PersonRowsView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    // Whether focus is shown is read in relayout() and stored in each row, so the rows must be
    // bound again to lose the ring.
    relayout();
}

// Accepts -1, which the keys pass when there is no current row.
void PersonRowsView::_activate(int row) {
    if (row < 0 || row >= _model->rowCount())
        return;
    // The tap may close the sheet around us; the list is then deleted later.
    QPointer<PersonRowsView> self(this);
    _list->tapRow(row);
    // The tap may have changed the selection, so the rows are bound again, unless the callback has
    // deleted this view.
    if (self)
        relayout();
}

// ---- PersonSearchList -------------------------------------------------------

PersonSearchList::PersonSearchList(PersonSearchController* controller, ZunoSession* session, Options options,
                                   QWidget* parent)
    : QWidget(parent), _controller(controller), _session(session), _options(std::move(options)) {
    setObjectName(QStringLiteral("personSearchList"));
    // The model must exist before changed() is connected to _refresh() below. Slots run in the
    // order they were connected, so the model has synced its rows by the time _refresh() counts
    // them.
    _model = new PersonSearchModel(controller, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(_options.padding);
    column->setSpacing(0);

    _bar = new LinearProgress(this);
    _bar->setObjectName(QStringLiteral("personSearchProgress"));
    column->addWidget(_bar);

    // The spinner sits in a box of its own so that its 14 pixel margins vanish with it when
    // hidden.
    _spinnerBox = new QWidget(this);
    auto* spinnerRow = new QHBoxLayout(_spinnerBox);
    spinnerRow->setContentsMargins(0, 14, 0, 14);
    _spinner = new kit::ProgressRing(20, 2, _spinnerBox);
    _spinner->setObjectName(QStringLiteral("personSearchSpinner"));
    spinnerRow->addWidget(_spinner, 0, Qt::AlignCenter);
    column->addWidget(_spinnerBox);

    _note = new QWidget(this);
    _note->setObjectName(QStringLiteral("personSearchNote"));
    auto* noteRow = new QHBoxLayout(_note);
    noteRow->setContentsMargins(8, 12, 8, 12);
    noteRow->setSpacing(8);
    _noteIcon = new kit::IconView(QStringLiteral("info_outline"), 16, _note);
    noteRow->addWidget(_noteIcon, 0, Qt::AlignTop);
    _noteText = new kit::ClampedLabel(QString(), 0, _note);
    _noteText->setObjectName(QStringLiteral("personSearchNoteText"));
    _noteText->setTextFormat(Qt::PlainText);
    kit::setTextStyle(_noteText, TextStyle::bodySmall);
    noteRow->addWidget(_noteText, 1, Qt::AlignVCenter);
    _retry = new kit::Button(kit::ButtonVariant::text, L::retry(), _note);
    _retry->setObjectName(QStringLiteral("personSearchRetry"));
    connect(_retry, &QPushButton::clicked, controller, &PersonSearchController::refresh);
    // The lambda reads _rows only when it runs, so it can be connected before the view is created.
    connect(controller, &QObject::destroyed, this, [this] { _rows->relayout(); });
    noteRow->addWidget(_retry, 0, Qt::AlignVCenter);
    column->addWidget(_note);

    _rows = new PersonRowsView(this, _model);
    column->addWidget(_rows, 1);

    connect(controller, &PersonSearchController::changed, this, &PersonSearchList::_refresh);
    _refresh();
}

void PersonSearchList::refreshRows() { _rows->relayout(); }

// Leaves current, hovered and focusShown at their defaults for the view to fill. Once the
// controller is gone it returns just the index with default values.
PersonSearchRow::State PersonSearchList::rowState(int row) const {
    const v1::Account& account = _model->candidate(row).account;
    PersonSearchRow::State state;
    state.index = row;
    if (!_controller)
        return state;
    state.remoteOnly = _controller->isRemoteOnly(account.id());
    // The bars follow from a row's position, which tells a rank only in the unfiltered list, so
    // typing a query removes them.
    const bool marks = _options.showRankMarks && _controller->normalizedQuery().isEmpty();
    if (marks) {
        // A person without messages gets no bars even in first place.
        state.rankBars = _model->candidate(row).msgCount > 0 ? rankMarkBars(row) : 0;
        // The slot is kept on every row while any row has a mark, so the avatars line up.
        for (int i = 0; i < std::min(5, _model->rowCount()) && !state.reserveRankSlot; ++i)
            state.reserveRankSlot = _model->candidate(i).msgCount > 0;
    }
    // Without isSelected the value stays empty, which hides the check mark; an empty value and
    // false are different states.
    if (_options.isSelected)
        state.selected = _options.isSelected(account);
    state.enabled = !_options.canToggle || _options.canToggle(account);
    state.actionLabel = _options.actionLabel;
    return state;
}

void PersonSearchList::tapRow(int row) {
    if (row < 0 || row >= _model->rowCount())
        return;
    // A copy, because onTap may change the results and a reference into the model's rows would
    // then dangle.
    const v1::Account account = _model->candidate(row).account;
    // Asked again here because the keys and the mouse both reach this point without looking at the
    // row's enabled state.
    if (_options.canToggle && !_options.canToggle(account))
        return;
    if (_options.onTap)
        _options.onTap(account);
}

// Runs after the model's sync and picks at most one note. An error comes first and shows even
// above rows; the hints appear only when the list is empty.
void PersonSearchList::_refresh() {
    if (!_controller)
        return;
    const bool empty = _model->rowCount() == 0;
    const bool searching = _controller->searching();
    // One sign at a time: the ring while there is nothing to show, the thin line once there are
    // rows below it.
    _spinnerBox->setVisible(searching && empty);
    _bar->setVisible(searching && !empty);

    std::optional<QString> note;
    bool failed = false;
    if (const std::exception_ptr error = _controller->error()) {
        note = friendlyError(error);
        failed = true;
    } else if (empty && _controller->normalizedQuery().isEmpty()) {
        note = L::peopleYouTalkToWillAppear();
    } else if (empty && _controller->tooShort()) {
        // The order matters: an empty query is caught by the branch above, so this hint appears
        // only after something was typed. During a first search no branch matches and the spinner
        // stands alone.
        note = L::peopleSearchTypeMore();
    } else if (empty && _controller->searched()) {
        note = L::peopleSearchNothing(_controller->normalizedQuery());
    }
    _note->setVisible(note.has_value());
    if (note) {
        _noteText->setText(*note);
        const ColorRole role = failed ? ColorRole::error : ColorRole::onSurfaceVariant;
        kit::setTextColor(_noteText, role);
        _noteIcon->setName(failed ? QStringLiteral("cloud_off") : QStringLiteral("info_outline"));
        _noteIcon->setColorRole(int(role));
        // Only an error can be retried; the hints use the same widgets, so the button must be
        // hidden again for them.
        _retry->setVisible(failed);
        _retry->setLabel(L::retry());
    }
    updateGeometry();
}

} // namespace zuno
