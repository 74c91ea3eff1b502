/*
 * Builds three dark modal dialogs and returns their answers through coroutines: a colour picker, a
 * text entry for the photo and a discard question. Each ask function puts its panel on an overlay
 * and waits; the panel's buttons close the overlay with a std::any, and a value of another type or
 * none counts as no answer. In the picker, pads and sliders write to one CustomColorModel, and a
 * single refresh then shows its state in every control. The model keeps 8-bit channels plus a
 * remembered hue, because a grey has no hue of its own.
 */
#include "screens/media/photo_dialogs.h"

#include "kit/animations.h"
#include "kit/icons.h"
#include "kit/overlay.h"
#include "l10n/texts_home.h"
#include "l10n/texts_media.h"
#include "l10n/texts_session.h"
#include "l10n/texts_settings_pages.h"
#include "screens/media/dark_controls.h"
#include "store/chat_tabs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

constexpr int textLimit = 200;
constexpr QRgb channelColors[3] = {0xFFFF6B6B, 0xFF5FE1B9, 0xFF59B8FF};

// Turns a unit value into a channel by rounding, not truncating: 0.5 gives 127.5 and so 128. The
// clamp catches values slightly outside 0 to 1.
int component(double unit) { return std::clamp(int(std::lround(unit * 255)), 0, 255); }

// The dark rounded panel both dialogs sit on.
class DarkPanel : public QWidget {
public:
    explicit DarkPanel(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(dark::hairlineColor), 1));
        p.setBrush(QColor::fromRgba(dark::panelColor));
        // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it from
        // being cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

QLabel* darkLabel(const QString& text, int px, QRgb color, QWidget* parent, bool bold = false) {
    auto* label = new QLabel(text, parent);
    // QLabel otherwise guesses the format, and a text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(px);
    if (bold)
        f.setWeight(QFont::DemiBold);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
    return label;
}

// The panel is made without a parent and handed to the overlay here. The buttons inside find that
// overlay again through ModalOverlay::of, so a panel works only once it has been placed on one.
kit::ModalOverlay* openPanel(QWidget* anchor, QWidget* panel, const QString& objectName, int maxWidth) {
    auto* overlay = new kit::ModalOverlay(anchor, kit::ModalOverlay::Placement::center,
                                          kit::AnimationPolicy::allowsMenuAnimations(), objectName);
    overlay->setMaxPanelWidth(maxWidth);
    overlay->setPanel(panel);
    return overlay;
}

// The saturation and value field, or the hue strip: both set the colour from
// a press or a drag anywhere on them, clamped to their edges.
class ColorPad : public QWidget {
public:
    enum class Kind { field, hue };
    // The model is held by reference and shared by both pads, so its owner must keep it for as
    // long as they paint or take input.
    ColorPad(Kind kind, CustomColorModel& model, std::function<void()> changed, QWidget* parent)
        : QWidget(parent), _kind(kind), _model(model), _changed(std::move(changed)) {
        setObjectName(kind == Kind::field ? QStringLiteral("colorField") : QStringLiteral("hueStrip"));
        // The field's height has to equal fieldHeight, because pickField and the ring below divide
        // or multiply by that constant and not by the widget's height.
        setFixedHeight(kind == Kind::field ? int(CustomColorModel::fieldHeight) : 22);
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const CustomColorModel::Hsv hsv = _model.hsv();
        if (_kind == Kind::field) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), 10, 10);
            p.setClipPath(clip);
            // Two layers make the field: white to the full hue from left to right is saturation,
            // then transparent to black from top to bottom is value.
            QLinearGradient across(0, 0, w, 0);
            across.setColorAt(0, Qt::white);
            across.setColorAt(1, QColor::fromHsvF(std::min(hsv.h / 360, 0.999999), 1, 1));
            p.fillRect(rect(), across);
            QLinearGradient down(0, 0, 0, height());
            down.setColorAt(0, Qt::transparent);
            down.setColorAt(1, Qt::black);
            p.fillRect(rect(), down);
            // Clipping ends before the ring is drawn, so the rounded corners don't cut into it.
            p.setClipping(false);
            // The ring's box is 18 wide and centred on the saturation, but kept inside the pad: at
            // full saturation in a 300 pixel field, 291 is pulled back to 282.
            const double x = std::clamp(hsv.s * w - 9, 0.0, std::max(w - 18, 0.0));
            const double y = std::clamp((1 - hsv.v) * CustomColorModel::fieldHeight - 9, 0.0, 132.0);
            p.setBrush(Qt::NoBrush);
            // A wider dark ring lies under the white one, so the marker stays visible on light and
            // dark colours alike.
            p.setPen(QPen(QColor(0, 0, 0, 80), 4));
            p.drawEllipse(QRectF(x + 1, y + 1, 16, 16));
            p.setPen(QPen(Qt::white, 2));
            p.drawEllipse(QRectF(x + 1, y + 1, 16, 16));
            return;
        }
        QLinearGradient hues(0, 0, w, 0);
        const QRgb stops[] = {0xFFFF0000, 0xFFFFFF00, 0xFF00FF00, 0xFF00FFFF, 0xFF0000FF, 0xFFFF00FF, 0xFFFF0000};
        // The seven stops lie 60 degrees apart, and red stands at both ends because the hue circle
        // closes there.
        for (int i = 0; i < 7; ++i)
            hues.setColorAt(i / 6.0, QColor::fromRgba(stops[i]));
        p.setPen(Qt::NoPen);
        p.setBrush(hues);
        p.drawRoundedRect(QRectF(rect()), 11, 11);
        // A hue of 180 on a 300 pixel strip puts the 14 pixel thumb at 143, centred on 150; at the
        // ends it is held inside the strip.
        const double x = std::clamp(hsv.h / 360 * w - 7, 0.0, std::max(w - 14, 0.0));
        p.setPen(QPen(QColor(0, 0, 0, 110), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(x, 0.5, 14, 21), 5, 5);
    }
    void mousePressEvent(QMouseEvent* e) override { _pick(e->position()); }
    void mouseMoveEvent(QMouseEvent* e) override {
        // A drag goes on outside the pad, since Qt keeps sending moves to the pressed widget; the
        // model clamps such points to the edge.
        if (e->buttons() & Qt::LeftButton)
            _pick(e->position());
    }

private:
    void _pick(QPointF p) {
        if (_kind == Kind::field)
            _model.pickField(p, width());
        else
            _model.pickHue(p.x(), width());
        // Comes after the model has changed, because the callback reads the new colour back from
        // it.
        _changed();
    }

    Kind _kind;
    CustomColorModel& _model;
    std::function<void()> _changed;
};

class CustomColorDialog : public DarkPanel {
public:
    explicit CustomColorDialog(const QColor& start) : _model(start) {
        setObjectName(QStringLiteral("customColorDialog"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 16);
        column->setSpacing(12);
        column->addWidget(darkLabel(L::photoEditCustomColor(), 18, dark::textColor, this, true));
        auto* preview = new QHBoxLayout;
        _swatch = new QWidget(this);
        _swatch->setFixedSize(44, 44);
        preview->addWidget(_swatch);
        _hex = darkLabel(QString(), 15, dark::textColor, this);
        _hex->setObjectName(QStringLiteral("colorHex"));
        preview->addWidget(_hex, 1);
        column->addLayout(preview);
        auto refresh = [this] { _refresh(); };
        _pads[0] = new ColorPad(ColorPad::Kind::field, _model, refresh, this);
        _pads[1] = new ColorPad(ColorPad::Kind::hue, _model, refresh, this);
        column->addWidget(_pads[0]);
        column->addWidget(_pads[1]);
        const QString letters[3] = {QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")};
        for (int i = 0; i < 3; ++i) {
            auto* row = new QHBoxLayout;
            row->addWidget(darkLabel(letters[i], 13, channelColors[i], this, true));
            auto* slider = new QSlider(Qt::Horizontal, this);
            slider->setObjectName(QStringLiteral("colorChannel") + letters[i]);
            slider->setRange(0, 255);
            const QString c = QColor::fromRgba(channelColors[i]).name();
            slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 3px; background: #33FFFFFF; }"
                                                 "QSlider::sub-page:horizontal { background: %1; }"
                                                 "QSlider::handle:horizontal { background: %1; width: 14px; "
                                                 "margin: -6px 0; border-radius: 7px; }")
                                      .arg(c));
            // setValue in _refresh also emits this signal. Without the flag each slider would call
            // setChannel and refresh again in the middle of a refresh, and the hue picked on the
            // strip would be replaced by one worked out from rounded channels.
            connect(slider, &QSlider::valueChanged, this, [this, i](int v) {
                if (_refreshing)
                    return;
                _model.setChannel(i, v);
                _refresh();
            });
            _sliders[i] = slider;
            row->addWidget(slider, 1);
            _numbers[i] = darkLabel(QString(), 13, dark::textColor, this);
            _numbers[i]->setFixedWidth(32);
            _numbers[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(_numbers[i]);
            column->addLayout(row);
        }
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* cancel = new dark::TextButton(L::cancel(), false, this);
        cancel->setObjectName(QStringLiteral("colorCancel"));
        auto* apply = new dark::TextButton(L::apply(), true, this);
        apply->setObjectName(QStringLiteral("colorApply"));
        // An empty answer means cancelled: askCustomColor finds no colour in it and returns
        // nullopt.
        connect(cancel, &QToolButton::clicked, this, [this] { kit::ModalOverlay::of(this)->close({}); });
        connect(apply, &QToolButton::clicked, this, [this] { kit::ModalOverlay::of(this)->close(_model.color()); });
        buttons->addWidget(cancel);
        buttons->addWidget(apply);
        column->addLayout(buttons);
        // Has to come last, as it writes to the swatch, the hex label and every slider, number and
        // pad.
        _refresh();
    }

private:
    // Brings all controls in line with the model, whichever of them changed it. The control being
    // dragged gets its value back too, so it shows what the model stored after rounding.
    void _refresh() {
        _refreshing = true;
        const int values[3] = {_model.r(), _model.g(), _model.b()};
        for (int i = 0; i < 3; ++i) {
            _sliders[i]->setValue(values[i]);
            _numbers[i]->setText(QString::number(values[i]));
        }
        _refreshing = false;
        _hex->setText(_model.hex());
        _swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(_model.color().name()));
        _pads[0]->update();
        _pads[1]->update();
    }

    CustomColorModel _model;
    QWidget* _swatch;
    QLabel* _hex;
    ColorPad* _pads[2];
    QSlider* _sliders[3];
    QLabel* _numbers[3];
    bool _refreshing = false;
};

// A given `initial`, even an empty string, means editing and adds the delete button; nullopt means
// a new text. Deleting answers with true and no text, confirming with false and the trimmed text,
// and cancelling with nothing.
class TextEntryDialog : public DarkPanel {
public:
    explicit TextEntryDialog(const std::optional<QString>& initial) {
        setObjectName(QStringLiteral("photoTextDialog"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 16);
        column->setSpacing(12);
        column->addWidget(
            darkLabel(initial ? L::editText() : L::photoEditTextTitleAdd(), 18, dark::textColor, this, true));
        _edit = new QPlainTextEdit(this);
        _edit->setObjectName(QStringLiteral("photoTextField"));
        _edit->setPlaceholderText(L::photoEditTextPlaceholder());
        _edit->setPlainText(initial.value_or(QString()));
        // Tab moves on to the buttons instead of putting a tab character into the text.
        _edit->setTabChangesFocus(true);
        _edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #11161C; color: #F2F5F7; border: 1px solid "
                                            "#24FFFFFF; border-radius: 12px; padding: 6px; font-size: 15px; }"
                                            "QPlainTextEdit:focus { border: 1px solid %1; }")
                                 .arg(dark::accent().name()));
        column->addWidget(_edit);
        _counter = darkLabel(QString(), 12, dark::secondaryColor, this);
        _counter->setAlignment(Qt::AlignRight);
        column->addWidget(_counter);
        // Connected only after the initial text is set, so the constructor calls _limit itself to
        // cut and count that text.
        connect(_edit, &QPlainTextEdit::textChanged, this, [this] { _limit(); });
        auto* buttons = new QHBoxLayout;
        if (initial) {
            auto* remove = new dark::TextButton(L::emojiDelete(), false, this);
            remove->setObjectName(QStringLiteral("photoTextDelete"));
            remove->setForeground(QColor::fromRgba(0xFFFF8A80));
            remove->setIcon(kit::icon(QStringLiteral("delete_outline"), QColor::fromRgba(0xFFFF8A80), 18));
            remove->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            connect(remove, &QToolButton::clicked, this,
                    [this] { kit::ModalOverlay::of(this)->close(PhotoTextAnswer{true, std::nullopt}); });
            buttons->addWidget(remove);
        }
        buttons->addStretch();
        auto* cancel = new dark::TextButton(L::cancel(), false, this);
        cancel->setObjectName(QStringLiteral("photoTextCancel"));
        connect(cancel, &QToolButton::clicked, this, [this] { kit::ModalOverlay::of(this)->close({}); });
        buttons->addWidget(cancel);
        auto* confirm = new dark::TextButton(initial ? L::save() : L::contactsAdd(), true, this);
        confirm->setObjectName(QStringLiteral("photoTextConfirm"));
        connect(confirm, &QToolButton::clicked, this, [this] {
            const QString text = _edit->toPlainText().trimmed();
            // Text of nothing but spaces trims to empty, and the dialog then stays open without an
            // answer.
            if (!text.isEmpty())
                kit::ModalOverlay::of(this)->close(PhotoTextAnswer{false, text});
        });
        buttons->addWidget(confirm);
        column->addLayout(buttons);
        _limit();
        _refreshHeight();
    }

    // Puts the cursor behind the existing text, so typing continues it.
    void showEvent(QShowEvent*) override {
        _edit->setFocus(Qt::OtherFocusReason);
        _edit->moveCursor(QTextCursor::End);
    }

private:
    // Counts graphemes, so an emoji built from several code units is one of the 200. Only the
    // start of the text is kept: a paste of 250 leaves the first 200, and typing in the middle of
    // a full text pushes out its last one.
    void _limit() {
        const QString text = _edit->toPlainText();
        if (graphemeCount(text) > textLimit) {
            // setPlainText would emit textChanged and enter this method again. The block ends with
            // the braces, before the counter and height are brought up to date.
            const QSignalBlocker block(_edit);
            _edit->setPlainText(firstGraphemes(text, textLimit));
            // setPlainText puts the cursor at the start, where the next typed letters would land
            // in front of the text.
            _edit->moveCursor(QTextCursor::End);
        }
        _counter->setText(QStringLiteral("%1/%2").arg(graphemeCount(_edit->toPlainText())).arg(textLimit));
        _refreshHeight();
    }

    // One to three lines, then it scrolls.
    void _refreshHeight() {
        const int line = _edit->fontMetrics().lineSpacing();
        // The layout of QPlainTextEdit gives the document's height in lines, not pixels, so it can
        // be compared with 3 directly. With a line spacing of 20, two lines give a field 70 high,
        // and five give 90 with a scroll bar.
        const int wanted = int(_edit->document()->size().height());
        const int lines = std::clamp(wanted, 1, 3);
        _edit->setVerticalScrollBarPolicy(wanted > 3 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        _edit->setFixedHeight(lines * line + 30);
    }

    QPlainTextEdit* _edit;
    QLabel* _counter;
};

// Answers with a plain bool: false to keep editing, true to discard.
class DiscardDialog : public DarkPanel {
public:
    DiscardDialog() {
        setObjectName(QStringLiteral("discardDialog"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(22, 22, 22, 16);
        column->setSpacing(12);
        column->addWidget(darkLabel(L::photoEditDiscardTitle(), 18, dark::textColor, this, true));
        auto* body = darkLabel(L::photoEditDiscardBody(), 14, dark::secondaryColor, this);
        body->setWordWrap(true);
        column->addWidget(body);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* keep = new dark::TextButton(L::photoEditKeepEditing(), false, this);
        keep->setObjectName(QStringLiteral("discardKeep"));
        connect(keep, &QToolButton::clicked, this, [this] { kit::ModalOverlay::of(this)->close(false); });
        auto* discard = new dark::TextButton(L::photoEditDiscard(), true, this);
        discard->setObjectName(QStringLiteral("discardConfirm"));
        connect(discard, &QToolButton::clicked, this, [this] { kit::ModalOverlay::of(this)->close(true); });
        buttons->addWidget(keep);
        buttons->addWidget(discard);
        column->addLayout(buttons);
    }
};

} // namespace

// A grey start colour has a hue of -1 in Qt; the lower bound turns that into 0, so the strip
// begins at red.
CustomColorModel::CustomColorModel(const QColor& start)
    : _r(component(start.redF())), _g(component(start.greenF())), _b(component(start.blueF())),
      _hue(std::max(0.0, double(start.hsvHueF()) * 360)) {}

// Each channel is padded to two digits, so 255, 10, 0 reads #FF0A00 and not #FFA0.
QString CustomColorModel::hex() const {
    return QStringLiteral("#%1%2%3")
        .arg(_r, 2, 16, QLatin1Char('0'))
        .arg(_g, 2, 16, QLatin1Char('0'))
        .arg(_b, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// White, greys and black carry no hue in their channels, so the remembered one is returned.
// Without it the strip's thumb and the field would jump to red as soon as the saturation reached
// 0.
CustomColorModel::Hsv CustomColorModel::hsv() const {
    const QColor c = color();
    float h = 0, s = 0, v = 0;
    c.getHsvF(&h, &s, &v);
    return {s == 0 || h < 0 ? _hue : double(h) * 360, double(s), double(v)};
}

// Stores only the rounded channels and leaves _hue to the caller. The clamp keeps the hue just
// under a full turn.
void CustomColorModel::_setHsv(double h, double s, double v) {
    const QColor c = QColor::fromHsvF(float(std::clamp(h / 360, 0.0, 0.999999)), float(s), float(v));
    _r = component(c.redF());
    _g = component(c.greenF());
    _b = component(c.blueF());
}

// A point halfway across and a quarter of the way down gives saturation 0.5 and value 0.75. The
// hue is read before the channels are overwritten, so a move over the field keeps it, apart from
// rounding.
void CustomColorModel::pickField(QPointF point, double width) {
    const double s = width > 0 ? std::clamp(point.x() / width, 0.0, 1.0) : 0;
    const double v = 1 - std::clamp(point.y() / fieldHeight, 0.0, 1.0);
    _setHsv(hsv().h, s, v);
}

void CustomColorModel::pickHue(double x, double width) {
    const double h = (width > 0 ? std::clamp(x / width, 0.0, 0.999999) : 0) * 360;
    const Hsv now = hsv();
    _setHsv(h, now.s, now.v);
    // On a grey the channels come out the same for any hue, so this is the only place where the
    // pick is kept; it takes effect once the field adds saturation.
    _hue = h;
}

// Channel 0 is red, 1 is green and any other number blue. The remembered hue follows only while
// the colour has one: sliding to a grey such as 90, 90, 90 keeps the last hue.
void CustomColorModel::setChannel(int channel, double value) {
    const int v = std::clamp(int(std::lround(value)), 0, 255);
    (channel == 0 ? _r : channel == 1 ? _g : _b) = v;
    float h = 0, s = 0, val = 0;
    color().getHsvF(&h, &s, &val);
    if (s > 0 && h >= 0)
        _hue = double(h) * 360;
}

QCoro::Task<std::optional<QColor>> askCustomColor(QWidget* anchor, QColor start) {
    auto* overlay = openPanel(anchor, new CustomColorDialog(start), QStringLiteral("customColorLayer"), 380);
    const std::any answer = co_await overlay->result();
    // The pointer form of any_cast gives null for an empty answer or another type, where the value
    // form would throw.
    if (const auto* color = std::any_cast<QColor>(&answer))
        co_return *color;
    co_return std::nullopt;
}

// nullopt means the dialog was left without a decision; a deletion is an answer of its own, so
// callers must tell the two apart.
QCoro::Task<std::optional<PhotoTextAnswer>> askPhotoText(QWidget* anchor, std::optional<QString> initial) {
    auto* overlay = openPanel(anchor, new TextEntryDialog(initial), QStringLiteral("photoTextLayer"), 420);
    const std::any answer = co_await overlay->result();
    if (const auto* text = std::any_cast<PhotoTextAnswer>(&answer))
        co_return *text;
    co_return std::nullopt;
}

QCoro::Task<bool> askDiscard(QWidget* anchor) {
    auto* overlay = openPanel(anchor, new DiscardDialog, QStringLiteral("discardLayer"), 380);
    const std::any answer = co_await overlay->result();
    const auto* yes = std::any_cast<bool>(&answer);
    // Only an explicit true discards; an empty answer counts as keeping the edits.
    co_return yes && *yes;
}

} // namespace zuno
