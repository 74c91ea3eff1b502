#pragma once

// The interactive half of the end-to-end driver: the test writes one command a
// line on the client's standard input (a JSON object), the driver carries it
// out on the UI thread as a user would and answers on standard output:
//   E2E reply {"id":N,"ok":true,"value":...}   or   {"id":N,"ok":false,"error":"..."}
// A command waits (polling) until what it needs is on screen, up to its
// "timeout" in milliseconds, so the test never sleeps.
//
// Commands ("do"), with the widget they act on chosen by objectName ("name"),
// a piece of its visible text ("text") and which of the matches ("index", 0):
//   click     a visible, enabled widget ("button": "right", "double": true),
//             at its centre or "at": [x, y] (negative: from the right/bottom);
//             "modal": true when it opens a menu with a loop of its own
//   menu      the entry with "text" of the open popup menu
//   drag      press a widget, move by "dx"/"dy", release (a hold-and-slide)
//   type      "input" into the focused widget, or into the one named
//   key       "keys" (a key sequence such as "Ctrl+B", "Return", "Shift+F10")
//             to the focused widget, or to the one named
//   wait      until a widget is visible; value: its text
//   gone      until no such widget is visible
//   read      a widget's text, or its "property" (a size as [width, height])
//   find      "text" anywhere visible: widgets' texts and the rows of the item
//             models shown (display and accessible texts); "click": true clicks
//             the widget or the row (item views only); value: the whole text;
//             "absent": true waits until the text is nowhere
//   rows      the texts of the rows of the models under the named widget,
//             once there are "atLeast" of them
//   a11y      what a screen reader hears of the named widget's items: each
//             child's accessible name, and its description after a line break
//   focused   the focused widget: {"name","class","text","within": [named ancestors]}
//   pickFile  "path" into the visible file dialog, accepted
//   dump      the visible widgets: name, class, text
//   grab      the window as an image at "path"
//   window    the main window's state {"minimized","visible"}; "minimize": true
//             minimises it first, "until": "restored" waits until it is back
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <deque>

class CommandDriver : public QObject {
public:
    explicit CommandDriver(QObject* parent = nullptr);

private:
    struct Pending {
        QJsonObject command;
        QDeadlineTimer deadline; // monotonic: a wall-clock step must not end every wait at once
        QString lastProblem;
    };

    void _readInput();
    void _poll();
    void _reply(const QJsonObject& command, const QJsonObject& answer);

    QSocketNotifier _input;
    QByteArray _buffer;
    QTimer _tick;
    std::deque<Pending> _queue;
    bool _busy = false;
};
