#pragma once

#include "ui/people/person_ranking.h"
#include "ui/people/person_search.h"

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QVariantAnimation;

namespace kit {
class Button;
class ClampedLabel;
class IconView;
class ProgressRing;
} // namespace kit

namespace zuno {

class ZunoAvatar;
class ZunoSession;

// A round check mark: filled in the primary colour with a check when selected,
// an outlined empty circle when not.
class RoundCheck : public QWidget {
    Q_OBJECT
public:
    explicit RoundCheck(bool selected = false, QWidget* parent = nullptr);
    bool selected() const { return _selected; }
    void setSelected(bool selected);
    // A check that cannot be toggled now is drawn at 0.38.
    qreal opacity() const { return _opacity; }
    void setOpacity(qreal opacity);
    QSize sizeHint() const override { return {22, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _selected;
    qreal _opacity = 1.0;
};

// Three bars telling how much the user talks to someone: 0 to 3 lit.
class RankMark : public QWidget {
    Q_OBJECT
public:
    explicit RankMark(QWidget* parent = nullptr);
    int litBars() const { return _lit; }
    void setLitBars(int lit);
    QSize sizeHint() const override { return {10, 14}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int _lit = 0;
};

// The bars a row at `index` of the unfiltered list earns: 3 for the first,
// 2 for the next two, 1 for the two after, none from the sixth on.
int rankMarkBars(int index);

// The controller's results as rows. It follows the controller's changes with
// the rows that were really removed and inserted, so a selection or a scroll
// position survives a reply that changes nothing above it.
class PersonSearchModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { AccountIdRole = Qt::UserRole + 1, UsernameRole };
    explicit PersonSearchModel(PersonSearchController* controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const ConversationCandidate& candidate(int row) const { return _rows.at(size_t(row)); }
    int rowOf(qint64 accountId) const;

private:
    void _sync();
    QPointer<PersonSearchController> _controller;
    std::vector<ConversationCandidate> _rows;
};

class PersonSearchList;

// One person row; rows are recycled as the list scrolls.
class PersonSearchRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    struct State {
        int index = -1;
        bool remoteOnly = false;
        int rankBars = 0;
        bool reserveRankSlot = false;
        std::optional<bool> selected; // a check mark when set
        bool enabled = true;
        QString actionLabel;
        bool current = false;
        bool hovered = false;
        bool focusShown = false;
    };
    PersonSearchRow(ZunoSession* session, QWidget* parent = nullptr);
    void bind(const ConversationCandidate& candidate, const State& state);

    int index() const { return _state.index; }
    qint64 accountId() const { return _accountId; }
    bool isRowEnabled() const { return _state.enabled; }
    kit::ClampedLabel* nameLabel() const { return _name; }
    kit::ClampedLabel* subtitleLabel() const { return _subtitle; }
    RoundCheck* check() const { return _check; }
    RankMark* rankMark() const { return _rank; }
    QLabel* actionLabel() const { return _action; }
    ZunoAvatar* avatar() const { return _avatar; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ZunoSession* _session;
    State _state;
    qint64 _accountId = 0;
    RankMark* _rank;
    QWidget* _rankGap;
    ZunoAvatar* _avatar;
    kit::ClampedLabel* _name;
    kit::ClampedLabel* _subtitle;
    RoundCheck* _check;
    QLabel* _action;
};

// The scrolling rows: only the visible ones have widgets. Arrows, Page keys,
// Home and End move the current row; Enter and Space tap it.
class PersonRowsView : public QAbstractScrollArea {
    Q_OBJECT
public:
    PersonRowsView(PersonSearchList* list, PersonSearchModel* model);

    int currentRow() const { return _current; }
    void setCurrentRow(int row);
    // The widget showing `row` now, or null when it is scrolled away.
    PersonSearchRow* rowWidget(int row) const;
    void relayout();
    // The view asks for room for at least this many rows, so a sheet around
    // it keeps its height while the results come and go.
    void setPreferredMinimumRows(int rows);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool viewportEvent(QEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    int _rowAt(int y) const;
    void _ensureVisible(int row);
    void _activate(int row);
    void _modelChanged();

    PersonSearchList* _list;
    PersonSearchModel* _model;
    std::vector<PersonSearchRow*> _pool;
    int _current = -1;
    qint64 _currentId = 0;
    int _hovered = -1;
    int _pressed = -1;
    int _minimumRows = 0;
};

// The people of a search: a progress line or spinner while the server is
// asked, one note (an error with a retry, or a hint), then one row per result.
class PersonSearchList : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void(const v1::Account&)> onTap;
        std::function<bool(const v1::Account&)> isSelected = {}; // rows show a RoundCheck when given
        std::function<bool(const v1::Account&)> canToggle = {};  // rows it refuses are disabled
        QString actionLabel = {};                                // at the end of server-only rows
        bool showRankMarks = false;
        QMargins padding = {};
    };
    PersonSearchList(PersonSearchController* controller, ZunoSession* session, Options options,
                     QWidget* parent = nullptr);

    PersonSearchController* controller() const { return _controller.data(); }
    PersonSearchModel* model() const { return _model; }
    PersonRowsView* rowsView() const { return _rows; }
    // The selection or the toggling rule changed outside: draw the rows again.
    void refreshRows();

    // What a row shows, as it would be bound.
    PersonSearchRow::State rowState(int row) const;
    // Taps the row when it is enabled.
    void tapRow(int row);

    ZunoSession* session() const { return _session; }

private:
    void _refresh();

    // The owner may end the controller first; the list then shows nobody.
    QPointer<PersonSearchController> _controller;
    ZunoSession* _session;
    Options _options;
    PersonSearchModel* _model;
    QWidget* _spinnerBox;
    kit::ProgressRing* _spinner;
    QWidget* _bar;
    QWidget* _note;
    kit::IconView* _noteIcon;
    kit::ClampedLabel* _noteText;
    kit::Button* _retry;
    PersonRowsView* _rows;
};

} // namespace zuno
