#pragma once

#include <QObject>

namespace zuno::runner {

// With ZUNO_MARK_FIRST_PAINT=1 in the environment, one line on standard error
// ("zuno.runner: chat list painted with N rows, stored history …") just after
// the chat list first paints with rows in the shown window: the moment a
// whole-process start benchmark measures to. Without it nothing is installed.
class FirstPaintMark : public QObject {
    Q_OBJECT
public:
    static void installIfAsked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstPaintMark();
    bool _seen = false;
};

} // namespace zuno::runner
