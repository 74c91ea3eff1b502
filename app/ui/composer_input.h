#pragma once

#include "ui/formatted_text.h"

#include <QPlainTextEdit>
#include <QStringList>

class QMenu;

namespace zuno {

class EntityHighlighter;

// The label of a format in menus: "Bold", "Italic"…; an unknown type shows as itself.
QString composerFormatLabel(const QString& type);

// The message input of the composer: plain text whose formatting lives in
// entities (UTF-16 ranges, as the wire wants) and is painted over the text,
// never taken from the clipboard. Entities follow every edit. Enter submits,
// Shift+Enter breaks the line, Up in an empty input asks to edit the last own
// message, Escape cancels a reply or edit when there is one, and the format
// chords and the context menu's format items ask the owner to apply a format.
class ComposerInput : public QPlainTextEdit {
    Q_OBJECT
public:
    // The formats of the chords and the menu, in menu order.
    static const QStringList& formatTypes();
    static constexpr int kMaxVisibleLines = 6;

    explicit ComposerInput(QWidget* parent = nullptr);
    ~ComposerInput() override;

    QString text() const { return toPlainText(); }
    const formatted_text::Entities& entities() const { return _entities; }
    // Replaces the list as a whole and repaints.
    void setEntities(formatted_text::Entities entities);
    // The program's value: text and entities, the caret at the end; no userEdited().
    void setValue(const QString& text, formatted_text::Entities entities);
    // The program replaces [start, end) by `text`; entities follow, the caret lands after it.
    void replaceRange(qsizetype start, qsizetype end, const QString& text);
    qsizetype caret() const;

    // Whether Escape is the composer's (a reply or an edit to cancel); otherwise it goes on to the page.
    void setEscapeHandled(bool handled) { _escapeHandled = handled; }
    // The standard editing menu, led by the format items while text is selected.
    // A child of the input that the caller owns (and deletes before the input goes).
    QMenu* buildContextMenu(const QPoint& pos);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void submitted();
    void editLastRequested();
    void cancelRequested();
    void formatRequested(const QString& type, int start, int end);
    void linkRequested(int start, int end);
    // A change the user made (typing, pasting, cutting, undo); after the entities followed it.
    void userEdited();
    // The text or the entities changed, by anyone.
    void valueChanged();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    std::optional<QString> _chordFormat(const QKeyEvent* e) const;
    void _onContentsChange(int position, int removed, int added);
    void _refreshHeight();
    void _togglePending(const QString& type);
    void _applyPending(qint64 position, qint64 added);

    // Formats a chord switched at `at` with nothing selected, for what is typed there next.
    struct PendingFormats {
        qsizetype at = -1;
        QStringList on;
        QStringList off;
    };
    PendingFormats _pending;

    formatted_text::Entities _entities;
    EntityHighlighter* _highlighter = nullptr;
    int _programDepth = 0;
    qsizetype _length = 0;
    bool _escapeHandled = false;
};

} // namespace zuno
