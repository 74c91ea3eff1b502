#pragma once

#include "kit/result_as.h"
#include "kit/sheets.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <any>
#include <functional>
#include <optional>

class QScrollArea;

namespace kit {
class ModalOverlay;
}

namespace zuno {

// Caps its child at `heightFactor` of the height the sheet is offered (the
// window's height above the keyboard); width stays as offered. A taller child
// is cut to that height and must scroll by itself.
class KeyboardSheetBody : public QWidget {
    Q_OBJECT
public:
    KeyboardSheetBody(QWidget* child, qreal heightFactor, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    qreal heightFactor() const { return _factor; }
    // The largest height offered: that of the sheet layer around it, else of the window.
    int offeredHeight() const;
    int maxChildHeight() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    void _track() const;
    QWidget* _child;
    qreal _factor;
    mutable QPointer<kit::ModalOverlay> _overlay;
};

// A sheet body whose single child scrolls under an optional fixed header. A
// short child makes a short sheet; a long one stops at the factor and scrolls.
class AppScrollSheetBody : public KeyboardSheetBody {
    Q_OBJECT
public:
    struct Options {
        QWidget* header = nullptr;
        bool alwaysShowScrollbar = false;
        QMargins listPadding = {};
    };
    AppScrollSheetBody(QWidget* child, qreal heightFactor, Options options);
    AppScrollSheetBody(QWidget* child, qreal heightFactor) : AppScrollSheetBody(child, heightFactor, Options{}) {}

    QScrollArea* scrollArea() const { return _scroll; }
    QWidget* header() const { return _header; }

private:
    QScrollArea* _scroll = nullptr;
    QWidget* _header = nullptr;
};

using SheetBuilder = std::function<QWidget*()>;

struct AppBottomSheetOptions {
    bool isScrollControlled = false;
    std::optional<QColor> backgroundColor = std::nullopt;
    QString objectName = QStringLiteral("appBottomSheet");
};

struct AppScrollSheetOptions {
    QWidget* header = nullptr;
    qreal maxHeightFactor = 0.85;
    std::optional<QColor> backgroundColor = std::nullopt;
    QString objectName = QStringLiteral("appBottomSheet");
};

// Every modal sheet of the app opens here. The builder's content closes the
// sheet with a value through kit::closeModal(widget, value); a dismissal
// (barrier, Escape) gives nothing. Without isScrollControlled the content is
// capped at nine sixteenths of the offered height.
QCoro::Task<std::any> showAppBottomSheetAny(QWidget* context, SheetBuilder builder, AppBottomSheetOptions options = {});

template <typename T>
QCoro::Task<std::optional<T>> showAppBottomSheet(QWidget* context, SheetBuilder builder,
                                                 AppBottomSheetOptions options = {}) {
    co_return kit::resultAs<T>(co_await showAppBottomSheetAny(context, std::move(builder), std::move(options)));
}

// A sheet whose content scrolls under an optional fixed header, capped at
// maxHeightFactor of the offered height.
QCoro::Task<std::any> showAppScrollSheetAny(QWidget* context, SheetBuilder builder, AppScrollSheetOptions options = {});

template <typename T>
QCoro::Task<std::optional<T>> showAppScrollSheet(QWidget* context, SheetBuilder builder,
                                                 AppScrollSheetOptions options = {}) {
    co_return kit::resultAs<T>(co_await showAppScrollSheetAny(context, std::move(builder), std::move(options)));
}

// `base` plus the system's bottom padding of the view (none on the desktop).
int bottomInset(const QWidget* context, int base);

} // namespace zuno
