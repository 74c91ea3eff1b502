#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <any>
#include <optional>

namespace kit {

struct SheetOptions {
    std::optional<QColor> background = std::nullopt;       // the theme's sheet colour when unset
    QString objectName = QStringLiteral("appBottomSheet");  // of the modal layer, for tests
};

// Opens `content` (the sheet takes ownership) in a sheet rising from the bottom
// of the window of `anchor`: at most 640 wide, top corners rounded, over a
// barrier. Completes with the value the content closes it with (closeModal),
// or empty when dismissed by the barrier or Escape. Animates only when the
// animation policy allows it at the moment it opens.
QCoro::Task<std::any> openBottomSheet(QWidget* anchor, QWidget* content, SheetOptions options = {});

// Closes the sheet or dialog around `inside` with `value`; false when there is none.
bool closeModal(const QWidget* inside, std::any value = {});

// The panel a sheet's content sits on.
class SheetPanel : public QWidget {
    Q_OBJECT
public:
    SheetPanel(QWidget* content, std::optional<QColor> background, QWidget* parent = nullptr);
    QWidget* content() const { return _content; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* _content;
    std::optional<QColor> _background;
};

} // namespace kit
