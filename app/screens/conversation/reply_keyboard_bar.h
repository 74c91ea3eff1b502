#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <string>

class QScrollArea;
class QVBoxLayout;

namespace kit {
class IconButton;
}

namespace zuno {

class ZunoSession;

// One key of a bot's reply keyboard: outlined, its text centred on one line.
class ReplyKeyboardKey : public QAbstractButton {
    Q_OBJECT
public:
    ReplyKeyboardKey(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
};

// The bot's reply keyboard of a chat, above the composer row: one row of
// keys per keyboard row and, under them on the right, the hide button. A key
// sends its text as an ordinary message. Shown only while the chat has a
// keyboard with rows that the user has not hidden, and where the composer is.
class ReplyKeyboardBar : public QWidget {
    Q_OBJECT
public:
    ReplyKeyboardBar(ZunoSession& session, qint64 chatId, QWidget* parent = nullptr);

    // False where the user cannot write (a channel they do not publish in).
    void setAllowed(bool allowed);
    // Re-reads the chat's keyboard from the session.
    void refresh();

    // Rows shown at most; more scroll.
    static constexpr int kVisibleRows = 4;

Q_SIGNALS:
    // A key's text went to the outbox.
    void keySent();

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void _rebuild();
    void _retranslate();

    ZunoSession& _session;
    qint64 _chatId;
    bool _allowed = true;
    std::string _shownMarkup; // the markup the keys were made from, serialised
    QScrollArea* _scroll = nullptr; // a long keyboard scrolls instead of pushing the feed away
    QWidget* _keys = nullptr;
    QVBoxLayout* _rows = nullptr;
    kit::IconButton* _hide = nullptr;
};

} // namespace zuno
