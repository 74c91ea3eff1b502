/*
 * Limits the height of modal sheets and opens them. `KeyboardSheetBody` takes the smaller of its
 * child's preferred height and a share of the offered height, and asks for a new layout when
 * either side changes. `AppScrollSheetBody` puts a header and a scroll area inside such a body, so
 * that content beyond the limit scrolls. The two show functions build the content, wrap it as the
 * options ask and await the result of the opened sheet.
 */
#include "ui/bottom_inset.h"

#include "kit/overlay.h"

#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuno {

namespace {
constexpr qreal defaultSheetFactor = 0.5625;

int preferredHeight(const QWidget* w, int width) {
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}
} // namespace

KeyboardSheetBody::KeyboardSheetBody(QWidget* child, qreal heightFactor, QWidget* parent)
    : QWidget(parent), _child(child), _factor(heightFactor) {
    setObjectName(QStringLiteral("keyboardSheetBody"));
    child->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Called from the size queries and not the constructor, since a body is built before it is placed
// in a sheet. It searches until a layer is found, then connects once; if that layer is destroyed
// the pointer turns null and the search starts again.
void KeyboardSheetBody::_track() const {
    if (_overlay)
        return;
    _overlay = kit::ModalOverlay::of(this);
    if (_overlay) {
        auto* self = const_cast<KeyboardSheetBody*>(this);
        connect(_overlay, &kit::ModalOverlay::availableHeightChanged, self, [self] { self->updateGeometry(); });
    }
}

int KeyboardSheetBody::offeredHeight() const {
    _track();
    if (_overlay)
        return _overlay->availableHeight();
    // A body without a parent is its own window; measuring itself would make the limit depend on
    // the height it is meant to limit.
    if (const QWidget* win = window(); win && win != this)
        return win->height();
    return screen() ? screen()->availableGeometry().height() : 720;
}

// Rounded down: 801 offered at 0.5625 gives 450.
int KeyboardSheetBody::maxChildHeight() const { return int(offeredHeight() * _factor); }

int KeyboardSheetBody::heightForWidth(int w) const { return std::min(preferredHeight(_child, w), maxChildHeight()); }

QSize KeyboardSheetBody::sizeHint() const {
    const QSize hint = _child->sizeHint();
    return {hint.width(), heightForWidth(width() > 0 ? width() : hint.width())};
}

QSize KeyboardSheetBody::minimumSizeHint() const {
    // The minimum is capped too, or a child with a tall minimum would push the sheet past its
    // limit.
    return {_child->minimumSizeHint().width(), std::min(_child->minimumSizeHint().height(), maxChildHeight())};
}

void KeyboardSheetBody::resizeEvent(QResizeEvent*) {
    // The child is placed by hand, as this widget has no layout. It is capped here again because
    // the body may be given more height than it asked for.
    _child->setGeometry(0, 0, width(), std::min(height(), maxChildHeight()));
}

bool KeyboardSheetBody::event(QEvent* e) {
    // The child's size wish changed: ours changes with it.
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(e);
}

namespace {

// The column of a scroll sheet: the header, then the list that shrink-wraps
// its single child.
class ScrollSheetColumn : public QWidget {
public:
    ScrollSheetColumn(QWidget* child, const AppScrollSheetBody::Options& options)
        : _header(options.header), _padding(options.listPadding) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (_header)
            column->addWidget(_header);
        _scroll = new QScrollArea(this);
        _scroll->setObjectName(QStringLiteral("sheetScroll"));
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setVerticalScrollBarPolicy(options.alwaysShowScrollbar ? Qt::ScrollBarAlwaysOn
                                                                          : Qt::ScrollBarAsNeeded);
        auto* holder = new QWidget;
        auto* inner = new QVBoxLayout(holder);
        inner->setContentsMargins(_padding);
        inner->setSpacing(0);
        inner->addWidget(child);
        // Takes the height left over when the viewport is taller than the content, so a child that
        // does not expand stays at the top unstretched.
        inner->addStretch(0);
        _scroll->setWidget(holder);
        _child = child;
        column->addWidget(_scroll, 1);
    }

    bool hasHeightForWidth() const override { return true; }
    // Worked out from the child because a QScrollArea's own size hint is bounded and does not
    // follow long content. With a 56 high header, a child of 300 and 12 of bottom padding the
    // column asks for 368; the child is measured at the width inside the padding.
    int heightForWidth(int w) const override {
        const int inner = w - _padding.left() - _padding.right();
        int h = preferredHeight(_child, std::max(0, inner)) + _padding.top() + _padding.bottom();
        if (_header)
            h += preferredHeight(_header, w);
        return h;
    }
    QSize sizeHint() const override { return {_child->sizeHint().width(), heightForWidth(width() > 0 ? width() : 400)}; }

private:
    QWidget* _header;
    QMargins _padding;
    QScrollArea* _scroll = nullptr;
    QWidget* _child = nullptr;
};

} // namespace

// The base constructor runs first and makes the column its child, which is why the scroll area can
// then be found by name.
AppScrollSheetBody::AppScrollSheetBody(QWidget* child, qreal heightFactor, Options options)
    : KeyboardSheetBody(new ScrollSheetColumn(child, options), heightFactor),
      _scroll(findChild<QScrollArea*>(QStringLiteral("sheetScroll"))),
      _header(options.header) {
    setObjectName(QStringLiteral("appScrollSheetBody"));
}

QCoro::Task<std::any> showAppBottomSheetAny(QWidget* context, SheetBuilder builder, AppBottomSheetOptions options) {
    QWidget* content = builder();
    if (!options.isScrollControlled)
        content = new KeyboardSheetBody(content, defaultSheetFactor);
    // Named first: GCC 12 mishandles temporaries inside co_await.
    kit::SheetOptions sheet{options.backgroundColor, options.objectName};
    auto shown = kit::openBottomSheet(context, content, std::move(sheet));
    co_return co_await std::move(shown);
}

QCoro::Task<std::any> showAppScrollSheetAny(QWidget* context, SheetBuilder builder, AppScrollSheetOptions options) {
    const AppScrollSheetBody::Options bodyOptions{options.header, false, QMargins(0, 0, 0, 12)};
    // `true` keeps the default cap off, since the body below brings its own. With both, 800
    // offered would end at 450 (0.5625) instead of 680 (0.85).
    AppBottomSheetOptions sheetOptions{true, options.backgroundColor, options.objectName};
    SheetBuilder body = [builder = std::move(builder), factor = options.maxHeightFactor, bodyOptions]() -> QWidget* {
        return new AppScrollSheetBody(builder(), factor, bodyOptions);
    };
    auto shown = showAppBottomSheetAny(context, std::move(body), std::move(sheetOptions));
    co_return co_await std::move(shown);
}

int bottomInset(const QWidget* /*context*/, int base) {
    // Desktop windows have no gesture bar or other system padding at the bottom.
    return base;
}

} // namespace zuno
