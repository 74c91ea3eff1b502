/*
 * Builds the parts the creation wizards are made of: the frame with its progress band, page stack,
 * error line and buttons, and the photo picker, fields and cards that stand on its pages. State
 * comes in through setters and user actions go out through callbacks and signals, so a choice card
 * or the photo picker changes its look when its owner sets the new state, not on the tap itself. A
 * page has to be added to the frame before it is shown, and the frame starts on its spinner until
 * busy is set to false. The address rules and the avatar picking stand apart from the widgets.
 */
#include "screens/create/create_wizard_kit.h"

#include "kit/app_bar.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/fields.h"
#include "kit/focus_marks.h"
#include "kit/focus_return.h"
#include "kit/icons.h"
#include "kit/multi_line_field.h"
#include "kit/progress_ring.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/texts_community.h"
#include "l10n/texts_home.h"
#include "l10n/texts_media.h"
#include "screens/account/avatar_upload.h"
#include "screens/account/account_platform.h"
#include "store/chat_tabs.h"
#include "ui/avatars/avatar.h"
#include "ui/people/person_search_list.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zuno {

Q_LOGGING_CATEGORY(lcCreate, "zuno.create")

using kit::ColorRole;
using kit::TextStyle;

namespace {

// Asks the theme on each call, so the paint code below picks up changed colours at its next
// repaint.
QColor role(ColorRole r) { return kit::theme().color(r); }

// The picture scaled to cover `circle` and cut to it.
void paintCoverCircle(QPainter& p, const QRectF& circle, const QImage& picture) {
    QPainterPath clip;
    clip.addEllipse(circle);
    // The clip has to end with the picture: PhotoPicker's circle goes on painting with the same
    // painter, and its plus button's face would otherwise be cut by the ellipse.
    p.save();
    p.setClipPath(clip);
    // The shorter side fills the circle and the longer one overhangs equally at both ends. A 200
    // by 100 picture in a circle of 112 becomes 224 by 112 and starts 56 pixels left of the
    // circle.
    const QSizeF scaled = QSizeF(picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(circle.center().x() - scaled.width() / 2, circle.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    p.drawImage(target, picture);
    p.restore();
}

// A label at weight 600: no text style, whose rule would set the weight back.
void makeBold(QLabel* label, TextStyle style, ColorRole color) {
    QFont bold = kit::theme().font(style);
    bold.setWeight(QFont::DemiBold);
    label->setFont(bold);
    // Titles and summary values can hold what the user typed; plain text shows markup characters
    // as they are instead of interpreting them.
    label->setTextFormat(Qt::PlainText);
    kit::setTextColor(label, color);
}

// Missing bytes and bytes that are no readable picture both give a null image, which the painting
// code tests for before it draws.
QImage decoded(const std::optional<QByteArray>& bytes) {
    return bytes ? QImage::fromData(*bytes) : QImage();
}

} // namespace

// ---- address rules ----

QString CommunityLimits::normalizeAddress(const QString& text) {
    // Brings an address to the form the checks work on: " @My_News " becomes "my_news". One @ is
    // removed, wherever it stands; a second one stays and fails the character check in
    // addressError.
    QString out = text.trimmed();
    const qsizetype at = out.indexOf(u'@');
    if (at >= 0)
        out.remove(at, 1);
    return out.toLower();
}

// Gives the first rule the address breaks. An empty address is no error, since the field may
// simply not be filled in yet. Of the others, "ab" is too short, "my-news" has a character outside
// the set and "1news" starts with a digit.
std::optional<QString> CommunityLimits::addressError(const QString& text) {
    static const QRegularExpression charset(QStringLiteral("^[a-z0-9_]+$"));
    const QString address = normalizeAddress(text);
    if (address.isEmpty())
        return std::nullopt;
    if (address.size() < 3)
        return L::wzAddressTooShort();
    if (!charset.match(address).hasMatch())
        return L::wzAddressCharset();
    // The character check has passed, so the first character is a lowercase letter, a digit or an
    // underscore, and comparing with a and z is enough to single out the letters.
    if (address.front() < u'a' || address.front() > u'z')
        return L::wzAddressFirstLetter();
    return std::nullopt;
}

// Needed beside addressError because that one accepts an empty text: here an address must be
// present as well as correct.
bool CommunityLimits::addressComplete(const QString& text) {
    return !normalizeAddress(text).isEmpty() && !addressError(text);
}

// A cancelled picker, an empty file, a picture that could not be prepared and a thrown error all
// end as nullopt, so the caller cannot tell them apart. The context widget is used just to start
// the picker and is not touched after the first await.
QCoro::Task<std::optional<QByteArray>> pickSquareAvatar(QWidget* context) {
    try {
        // Desktop pickers cannot bound the picture; the compression below brings it to 512 pixels.
        auto picking = AccountPlatform::I().pickImage(context);
        const std::optional<QByteArray> picked = co_await std::move(picking);
        if (!picked || picked->isEmpty())
            co_return std::nullopt;
        auto preparing = avatarUploadFrom(*picked);
        std::optional<BytesUpload> upload = co_await std::move(preparing);
        if (!upload)
            co_return std::nullopt;
        co_return upload->bytes;
    } catch (...) {
        co_return std::nullopt; // the picker or the file failed: nothing was chosen
    }
}

QWidget* wizardGap(int px) {
    auto* gap = new QWidget;
    gap->setFixedHeight(px);
    return gap;
}

QWidget* wizardScroll(QWidget* content, const QString& objectName) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    // Not a stop of its own: Tab goes to the fields in it, and it scrolls to each.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width and wraps in it, so there is nothing to scroll
    // sideways and the horizontal bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// ---- the frame ----

namespace {

// The thin bar under the title: how far through the three steps the user is.
class ProgressBand : public QWidget {
public:
    explicit ProgressBand(QWidget* parent) : QWidget(parent) { setFixedHeight(3); }
    // The value is the filled share of the width, from 0 to 1; it is not clamped here.
    void setValue(qreal value) {
        _value = value;
        update();
    }
    qreal value() const { return _value; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track = rect();
        p.setBrush(role(ColorRole::surfaceContainerHighest));
        p.drawRoundedRect(track, 2, 2);
        p.setBrush(role(ColorRole::primary));
        p.drawRoundedRect(QRectF(track.x(), track.y(), track.width() * _value, track.height()), 2, 2);
    }

private:
    qreal _value = 0;
};

// Lays out an icon with wrapping text beside it, both aligned to the top so that the icon stays at
// the first line. The label may come without a parent: adding it to the layout makes it a child of
// the row, which then owns it.
QWidget* noteRow(const QString& icon, ColorRole iconRole, kit::ClampedLabel* text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* iconView = new kit::IconView(icon, 18, row);
    iconView->setColorRole(int(iconRole));
    layout->addWidget(iconView, 0, Qt::AlignTop);
    kit::setTextStyle(text, TextStyle::bodySmall);
    kit::setTextColor(text, ColorRole::onSurfaceVariant);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text, 1, Qt::AlignTop);
    return row;
}

} // namespace

WizardFrame::WizardFrame(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _bar = new kit::AppBar(QString(), this);
    _bar->setObjectName(QStringLiteral("wizardAppBar"));
    _bar->setBackVisible(true);
    connect(_bar, &kit::AppBar::backRequested, this, &WizardFrame::backRequested);
    outer->addWidget(_bar);

    // The band under the title: the bar, and 5 pixels under it the step caption.
    auto* bandBox = new QWidget(this);
    // Of the 34 pixels, 4 are the top margin, 3 the bar and 5 the spacing, which leaves 22 for the
    // caption.
    bandBox->setFixedHeight(34);
    auto* band = new QVBoxLayout(bandBox);
    band->setContentsMargins(16, 4, 16, 0);
    band->setSpacing(5);
    _band = new ProgressBand(bandBox);
    band->addWidget(_band);
    _caption = kit::makeLabel(QString(), TextStyle::labelSmall, ColorRole::onSurfaceVariant, bandBox);
    _caption->setObjectName(QStringLiteral("wizardStepCaption"));
    _caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    band->addWidget(_caption);
    band->addStretch(1);
    outer->addWidget(bandBox);

    // The body column: centred, never wider than 720.
    auto* centre = new QHBoxLayout;
    centre->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(this);
    // The layout centres a widget that may not grow to the full width: in a window 1000 pixels
    // wide, 140 stay free on either side.
    column->setMaximumWidth(720);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    centre->addWidget(column);
    outer->addLayout(centre, 1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 8, 0, 16);
    layout->setSpacing(8);

    auto* restoredText = new kit::ClampedLabel(L::wzDraftRestored(), 3);
    _restoredNote = noteRow(QStringLiteral("history"), ColorRole::primary, restoredText, column);
    _restoredNote->setObjectName(QStringLiteral("wizardRestoredNote"));
    _restoredNote->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(_restoredNote);

    _bodies = new QStackedWidget(column);
    auto* spinnerBox = new QWidget(_bodies);
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    auto* ring = new kit::ProgressRing(36, 4, spinnerBox);
    ring->setObjectName(QStringLiteral("wizardSpinner"));
    spinnerLayout->addWidget(ring, 0, Qt::AlignCenter);
    _spinner = spinnerBox;
    // The first page added to a stack becomes its current one, so the frame starts out busy. Until
    // setBusy(false) is called, showBody just remembers its page.
    _bodies->addWidget(_spinner);
    layout->addWidget(_bodies, 1);

    _error = kit::makeLabel(QString(), TextStyle::bodyMedium, ColorRole::error, column);
    _error->setObjectName(QStringLiteral("wizardError"));
    _error->setWordWrap(true);
    _error->setContentsMargins(16, 0, 16, 0);
    _error->hide();
    layout->addWidget(_error);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(16, 0, 16, 0);
    actions->setSpacing(12);
    _back = new kit::Button(kit::ButtonVariant::text, L::wzBack(), column);
    _back->setObjectName(QStringLiteral("wizardBack"));
    connect(_back, &QAbstractButton::clicked, this, [this] {
        if (_onBack)
            _onBack();
    });
    _primary = new kit::Button(kit::ButtonVariant::filled, QString(), column);
    _primary->setObjectName(QStringLiteral("wizardPrimary"));
    _primary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_primary, &QAbstractButton::clicked, this, [this] {
        if (_onPrimary) {
            auto run = _onPrimary; // the action may change the frame's action
            run();
        }
    });
    actions->addWidget(_back);
    actions->addWidget(_primary, 1);
    layout->addLayout(actions);

    // Redoes the texts the frame chose itself. The title and the main button's label came from the
    // owner, who has to set them again in the new language.
    connect(&LocaleNotifier::instance(), &LocaleNotifier::changed, this, [this, restoredText] {
        restoredText->setText(L::wzDraftRestored());
        _back->setLabel(L::wzBack());
        setStep(_step);
    });
    // Has to come after the band, the caption and the restored note were made, since setStep
    // writes to all three.
    setStep(0);
    _back->hide();
}

void WizardFrame::setTitle(const QString& title) { _bar->setTitle(title); }

// Steps count from 0, the caption from 1. With three steps, step 0 fills a third of the band and
// step 2 fills all of it. The restored note depends on the step too, so it is refreshed along with
// them.
void WizardFrame::setStep(int step) {
    _step = step;
    static_cast<ProgressBand*>(_band)->setValue(qreal(step + 1) / kStepCount);
    _caption->setText(L::wzStepOf(step + 1));
    _refreshNote();
}

qreal WizardFrame::progress() const { return static_cast<ProgressBand*>(_band)->value(); }

// Puts a page in the stack without showing it. Its controls must already be there, because the Tab
// order is worked out once, here; a control added later is not taken into account when the buttons
// are placed behind the page.
void WizardFrame::addBody(QWidget* body) {
    _bodies->addWidget(body);
    // Pages come after the frame's own controls were made; Tab still goes
    // through the page first, then the main button, Back, and the app bar's
    // arrow last, as on the other pages.
    QWidget* last = nullptr;
    // Follows the focus chain from the page for as long as it stays inside it, and keeps the last
    // widget that Tab can reach. With several pages added, the buttons end up behind the last
    // control of the latest page that has one.
    for (QWidget* w = body->nextInFocusChain(); w != body && body->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            last = w;
    if (!last)
        return; // nothing to reach on it: the buttons stay after the pages before
    QWidget::setTabOrder(last, _primary);
    QWidget::setTabOrder(_primary, _back);
    QWidget::setTabOrder(_back, _bar->backButton());
}

// Lets code press the main button, for instance from a key. It goes through click(), so it takes
// the same path as the mouse, and it returns false when the button is disabled or has no action.
bool WizardFrame::triggerPrimary() {
    if (!_primary->isEnabled() || !_onPrimary)
        return false;
    _primary->click();
    return true;
}

// The page must have been added with addBody. While the spinner is up just the record changes, and
// setBusy(false) brings up whichever page was named last.
void WizardFrame::showBody(QWidget* body) {
    // Compared before the record is overwritten; afterwards the two would be equal and no step
    // would count as new.
    const bool newStep = _shownBody != body;
    _shownBody = body;
    if (_bodies->currentWidget() != _spinner) {
        _bodies->setCurrentWidget(body);
        _focusShownBody(newStep);
    }
}

// Covers the page with the spinner or brings back the remembered one. If no page was named yet,
// ending the busy state leaves the spinner where it is.
void WizardFrame::setBusy(bool busy) {
    if (busy) {
        _bodies->setCurrentWidget(_spinner);
    } else if (_shownBody) {
        _bodies->setCurrentWidget(_shownBody);
        _focusShownBody(false);
    }
}

// Decides whether the keyboard focus has to move after a page came up. It stays when it is on a
// visible widget outside the frame, or on a usable one inside while the step is the same. It moves
// when nothing usable holds it, as after the spinner hid the page, or when the step is new: after
// a click on the main button the focus would otherwise remain on that button instead of going to
// the next page's first control.
void WizardFrame::_focusShownBody(bool newStep) {
    if (!_shownBody || !isVisible())
        return;
    QWidget* focus = window()->focusWidget();
    const bool inPlace = focus && focus->isVisible() && focus->isEnabled() && isAncestorOf(focus);
    const bool elsewhere = focus && focus->isVisible() && !isAncestorOf(focus);
    if (elsewhere || (inPlace && !newStep))
        return;
    // A page without a control to focus hands the focus to the main button, provided that one is
    // enabled.
    if (!kit::focusFirstControl(_shownBody) && _primary->isEnabled())
        _primary->setFocus(Qt::OtherFocusReason);
}

// The action doubles as the enabled state: an empty function greys the button out, so an owner
// blocks a step by passing none.
void WizardFrame::setPrimary(const QString& label, std::function<void()> onPrimary) {
    _primary->setLabel(label);
    _onPrimary = std::move(onPrimary);
    _primary->setEnabled(bool(_onPrimary));
}

// An empty function hides Back altogether, which leaves the whole row to the main button.
void WizardFrame::setOnBack(std::function<void()> onBack) {
    _onBack = std::move(onBack);
    _back->setVisible(bool(_onBack));
}

// An empty message counts as no error; the label is then hidden and takes no room in the column.
void WizardFrame::setError(const std::optional<QString>& error) {
    _error->setText(error.value_or(QString()));
    _error->setVisible(error.has_value() && !error->isEmpty());
}

void WizardFrame::setRestored(bool restored) {
    _restored = restored;
    _refreshNote();
}

// The flag outlives the step: the note goes away on the second step and is back when the user
// returns to the first.
void WizardFrame::_refreshNote() { _restoredNote->setVisible(_restored && _step == 0); }

// ---- the note ----

WizardNote::WizardNote(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    _text = new kit::ClampedLabel(text, 6);
    layout->addWidget(noteRow(QStringLiteral("info"), ColorRole::onSurfaceVariant, _text, this));
}

void WizardNote::setText(const QString& text) { _text->setText(text); }

QString WizardNote::text() const { return _text->text(); }

// ---- the photo picker ----

class PhotoPicker::Circle : public QWidget {
public:
    explicit Circle(PhotoPicker* owner) : QWidget(owner), _owner(owner) {
        setFixedSize(112, 112);
        _plus = new kit::IconButton(QStringLiteral("add"), L::wzPhotoPick(), this);
        _plus->setObjectName(QStringLiteral("photoPickerPlus"));
        _plus->setColorRole(int(ColorRole::onPrimary));
        _plus->setFixedSize(32, 32);
        // Puts the button 2 pixels from the right and bottom edges: 112 - 2 - 32 = 78, so it
        // covers 78 to 110 both ways.
        _plus->move(width() - 2 - 32, height() - 2 - 32);
        connect(_plus, &QAbstractButton::clicked, owner, [owner] {
            if (owner->_onPick)
                owner->_onPick();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF circle = rect();
        p.setPen(Qt::NoPen);
        p.setBrush(role(ColorRole::surfaceContainerHighest));
        p.drawEllipse(circle);
        // Three cases: a decoded picture fills the circle, no photo shows the camera icon, and
        // bytes that could not be decoded leave the plain disc, because a photo is set even though
        // it cannot be drawn.
        if (!_owner->_picture.isNull())
            paintCoverCircle(p, circle, _owner->_picture);
        else if (!_owner->_bytes) {
            const int size = 34;
            p.drawPixmap(QRect((width() - size) / 2, (height() - size) / 2, size, size),
                         kit::iconPixmap(QStringLiteral("photo_camera"), role(ColorRole::onSurfaceVariant), size,
                                         devicePixelRatioF()));
        }
        // The plus button's round face.
        p.setBrush(role(ColorRole::primary));
        // Drawn after the picture so that it lies over it. The button itself is a child widget and
        // paints its icon on top of this disc.
        p.drawEllipse(QRectF(_plus->geometry()));
    }

private:
    PhotoPicker* _owner;
    kit::IconButton* _plus;
};

PhotoPicker::PhotoPicker(std::function<void()> onPick, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), _onPick(std::move(onPick)), _onRemove(std::move(onRemove)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    _circle = new Circle(this);
    layout->addWidget(_circle, 0, Qt::AlignHCenter);
    _action = new kit::Button(kit::ButtonVariant::text, QString(), this);
    _action->setObjectName(QStringLiteral("photoPickerAction"));
    connect(_action, &QAbstractButton::clicked, this, [this] {
        // The text button removes a photo that is there and picks one otherwise. The plus button
        // picks in both cases, so it is the way to replace a photo.
        const auto& run = _bytes ? _onRemove : _onPick;
        if (run)
            run();
    });
    layout->addWidget(_action, 0, Qt::AlignHCenter);
    // Gives the action button its first label and icon, so the circle and the button must exist by
    // now.
    setBytes(std::nullopt);
}

// Keeps the bytes beside the decoded picture, since their presence decides what the action button
// does. The labels are read anew on each call, so passing the same bytes again brings them to the
// current language.
void PhotoPicker::setBytes(const std::optional<QByteArray>& bytes) {
    _bytes = bytes;
    _picture = decoded(bytes);
    if (_bytes) {
        _action->setLabel(L::wzPhotoRemove());
        _action->setIconName(QStringLiteral("close"), 18);
    } else {
        _action->setLabel(L::wzPhotoPick());
        _action->setIconName(QStringLiteral("add_photo_alternate"), 20);
    }
    _circle->update();
}

// ---- the counter field ----

CounterField::CounterField(Options options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // One line or several decides which of the two inner fields exists; the other pointer stays
    // null, and the remaining methods choose their path by testing _line.
    if (_options.maxLines <= 1) {
        _line = new kit::TextField(this);
        _line->setLabel(_options.label);
        layout->addWidget(_line);
        connect(_line, &kit::TextField::textChanged, this, &CounterField::_edited);
        connect(_line, &kit::TextField::submitted, this, &CounterField::submitted);
        if (!_options.prefix.isEmpty()) {
            // The fixed text before the input, shown once the label has floated away.
            QLineEdit* edit = _line->editor();
            auto* prefix = kit::makeLabel(_options.prefix, TextStyle::bodyLarge, ColorRole::onSurfaceVariant, edit);
            prefix->setObjectName(QStringLiteral("counterFieldPrefix"));
            prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
            const int w = prefix->fontMetrics().horizontalAdvance(_options.prefix) + 2;
            // While the field is empty and without focus the label rests where the text would go,
            // so the prefix is hidden and the margin is 0. Otherwise the left margin equals the
            // prefix's width, and typed text starts right after it.
            auto place = [edit, prefix, w] {
                const bool shown = edit->hasFocus() || !edit->text().isEmpty();
                prefix->setVisible(shown);
                edit->setTextMargins(shown ? w : 0, 0, 0, 0);
                prefix->setGeometry(0, 0, w, edit->height());
            };
            connect(edit, &QLineEdit::textChanged, prefix, place);
            // Focus and size changes do not come with a textChanged, so they are caught here. Qt
            // switches the focus widget before it sends either focus event, so hasFocus() already
            // gives the new state. Returning false lets the editor handle the event as usual.
            struct Watch : QObject {
                std::function<void()> place;
                bool eventFilter(QObject*, QEvent* e) override {
                    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut || e->type() == QEvent::Resize)
                        place();
                    return false;
                }
            };
            auto* watch = new Watch;
            // The prefix owns the filter, so it goes when the editor and its children go, and the
            // pointers held in place do not outlive their widgets.
            watch->setParent(prefix);
            watch->place = place;
            edit->installEventFilter(watch);
            place();
        }
    } else {
        _multi = new kit::MultiLineField(_options.minLines, _options.maxLines, this);
        _multi->setLabel(_options.label);
        _multi->setHint(_options.hint);
        const int max = _options.maxLength;
        // The field's own counter stays hidden; the limit is in user-perceived characters.
        _multi->setTrim([max](const QString& text) -> std::optional<QString> {
            // size() counts UTF-16 units, and a visible character takes at least one, so a short
            // text passes without the slower count. With a limit of 10, six emoji of two units
            // each are 12 units but 6 characters and stay; 12 letters are cut to 10. A limit of 0
            // or less means none.
            if (max <= 0 || text.size() <= max || graphemeCount(text) <= max)
                return std::nullopt;
            return firstGraphemes(text, max);
        });
        layout->addWidget(_multi);
        connect(_multi, &kit::MultiLineField::textChanged, this, &CounterField::_edited);
    }
    auto* under = new QHBoxLayout;
    under->setContentsMargins(16, 0, 16, 0);
    under->setSpacing(12);
    _helper = kit::makeLabel(QString(), TextStyle::bodySmall, ColorRole::onSurfaceVariant, this);
    _helper->setObjectName(QStringLiteral("counterFieldHelper"));
    _helper->setWordWrap(true);
    _helper->hide();
    _counter = kit::makeLabel(QString(), TextStyle::bodySmall, ColorRole::onSurfaceVariant, this);
    _counter->setObjectName(QStringLiteral("counterFieldCounter"));
    _counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    under->addWidget(_helper, 1);
    under->addStretch(0);
    under->addWidget(_counter, 0, Qt::AlignTop | Qt::AlignRight);
    layout->addLayout(under);
    editor()->setObjectName(QStringLiteral("counterFieldEditor"));
    // Giving the focus to the whole field puts it in the editor, whichever of the two kinds it is.
    setFocusProxy(editor());
    _refreshCounter();
}

QWidget* CounterField::editor() const {
    return _line ? static_cast<QWidget*>(_line->editor()) : static_cast<QWidget*>(_multi->editor());
}

QString CounterField::text() const { return _line ? _line->text() : _multi->text(); }

// Setting the text it already has does nothing, so an owner can push its state back while the user
// types without disturbing the cursor. The counter is refreshed here as well, so it does not
// depend on the inner field reporting the change.
void CounterField::setText(const QString& text) {
    if (text == this->text())
        return;
    if (_line)
        _line->setText(text);
    else
        _multi->setText(text);
    _refreshCounter();
}

void CounterField::setTexts(const QString& label, const QString& hint) {
    _options.label = label;
    _options.hint = hint;
    if (_line) {
        _line->setLabel(label);
    } else {
        _multi->setLabel(label);
        _multi->setHint(hint);
    }
}

void CounterField::setHelper(const QString& helper) {
    _helper->setText(helper);
    _helper->setVisible(!helper.isEmpty());
}

// Shown by the one-line field; with several lines the call has no effect.
void CounterField::setError(const std::optional<QString>& error) {
    if (_line)
        _line->setErrorText(error);
}

// Passes on each edit after holding the one-line field to its limit; the multi-line one is cut by
// its own trim function. Setting the shortened text makes the field report a change again, and
// _cutting swallows that one, so listeners get a single signal with the text as it finally stands.
void CounterField::_edited(const QString& text) {
    if (_cutting)
        return;
    const int max = _options.maxLength;
    if (_line && max > 0 && text.size() > max && graphemeCount(text) > max) {
        // A paste or a keystroke past the limit: keep the first `max` characters.
        _cutting = true;
        // Setting the text would leave the cursor at the end, so its place is kept. With a limit
        // of 5, typing x after "he" in "hello" gives "hexllo" with the cursor at 3; the text
        // becomes "hexll" and the cursor stays at 3. At the very end it would move from 6 to 5.
        const int cursor = _line->editor()->cursorPosition();
        const QString cut = firstGraphemes(text, max);
        _line->setText(cut);
        _line->editor()->setCursorPosition(std::min<int>(cursor, int(cut.size())));
        _cutting = false;
        _refreshCounter();
        Q_EMIT textChanged(cut);
        return;
    }
    _refreshCounter();
    Q_EMIT textChanged(text);
}

void CounterField::_refreshCounter() {
    _counter->setText(L::wzCounter(graphemeCount(text()), _options.maxLength));
}

// ---- the choice card ----

ChoiceCard::ChoiceCard(const QString& title, const QString& subtitle, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("choiceCard"));
    setFocusPolicy(Qt::StrongFocus);
    kit::FocusMarks::I();
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    _check = new RoundCheck(false, this);
    // A click on the round mark falls through to the card, so the whole surface acts as one
    // target.
    _check->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(_check, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new QLabel(title, this);
    makeBold(_title, TextStyle::bodyLarge, ColorRole::onSurface);
    _subtitle = kit::makeLabel(subtitle, TextStyle::bodyMedium, ColorRole::onSurfaceVariant, this);
    _subtitle->setWordWrap(true);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    row->addLayout(texts, 1);
}

// Changes the look and does not call onTap. A tap in turn does not select the card: the owner
// calls this on the chosen card and on the one that gives way.
void ChoiceCard::setSelected(bool selected) {
    _selected = selected;
    _check->setSelected(selected);
    update();
}

void ChoiceCard::setTexts(const QString& title, const QString& subtitle) {
    _title->setText(title);
    _subtitle->setText(subtitle);
}

void ChoiceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is 1.5 pixels wide and centred on the box's edge; moving the edge in by half of
    // that, 0.75, keeps the widget's border from cutting it.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QColor fill;
    if (_selected) {
        fill = role(ColorRole::primaryContainer);
        if (!fill.isValid())
            fill = role(ColorRole::primary);
        fill.setAlphaF(0.35);
    } else {
        fill = role(ColorRole::surfaceContainerLow);
    }
    p.setBrush(fill);
    p.setPen(_selected ? QPen(role(ColorRole::primary), 1.5) : QPen(Qt::transparent, 1.5));
    p.drawRoundedRect(box, 16, 16);
    const bool keyboardFocus = kit::FocusMarks::shown(this);
    if (_hover || keyboardFocus) {
        QColor layer = role(ColorRole::onSurface);
        // Keyboard focus takes precedence when the card is hovered as well: one layer at 10
        // percent is drawn, not both.
        layer.setAlphaF(keyboardFocus ? 0.10 : 0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(layer);
        p.drawRoundedRect(box, 16, 16);
    }
    if (keyboardFocus)
        kit::paintFocusRing(p, QRectF(rect()), 16, kit::theme().textColor(ColorRole::primary));
}

void ChoiceCard::mouseReleaseEvent(QMouseEvent* e) {
    // A press that is dragged off the card and released outside it does not count as a tap.
    if (rect().contains(e->position().toPoint()) && _onTap)
        _onTap();
}

// Space, Return and Enter act as a tap and stop here. Other keys go to the base class, which
// ignores what it does not use, so they can reach the widgets around the card.
void ChoiceCard::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && _onTap) {
        _onTap();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ChoiceCard::enterEvent(QEnterEvent*) {
    _hover = true;
    update();
}

void ChoiceCard::leaveEvent(QEvent*) {
    _hover = false;
    update();
}

// ---- the summary card ----

SummaryCard::SummaryCard(QWidget* parent) : QWidget(parent) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
}

// Equal rows return at once, so calling this on each refresh does not rebuild the card; changed
// rows replace all the old ones.
void SummaryCard::setRows(const Rows& rows) {
    if (rows == _rows)
        return;
    _rows = rows;
    // takeAt hands over the layout item but does not delete its widget, so both are deleted;
    // otherwise the old rows would stay on the card as children.
    while (QLayoutItem* item = _column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("summaryRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->setSpacing(12);
        auto* label = kit::makeLabel(rows[i].first, TextStyle::bodyMedium, ColorRole::onSurfaceVariant, row);
        // The same width in each row makes the values start at one common left edge.
        label->setFixedWidth(96);
        label->setWordWrap(true);
        auto* value = new QLabel(rows[i].second, row);
        makeBold(value, TextStyle::bodyMedium, ColorRole::onSurface);
        value->setWordWrap(true);
        layout->addWidget(label, 0, Qt::AlignTop);
        layout->addWidget(value, 1, Qt::AlignTop);
        _column->addWidget(row);
    }
    update();
}

void SummaryCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(role(ColorRole::surfaceContainerLow));
    p.drawRoundedRect(QRectF(rect()), 16, 16);
    QColor divider = role(ColorRole::outlineVariant);
    if (!divider.isValid())
        divider = kit::theme().color(ColorRole::onSurface);
    divider.setAlphaF(divider.alphaF() * 0.5);
    // Starts at the second row, so that lines fall between rows: three rows get two, each along
    // the top edge of its row and from 16 pixels in to the right edge.
    for (int i = 1; i < _column->count(); ++i) {
        const QWidget* row = _column->itemAt(i)->widget();
        if (row)
            p.fillRect(QRectF(16, row->y(), width() - 16, 1), divider);
    }
}

// ---- the preview card ----

class CommunityPreviewCard::Photo : public QWidget {
public:
    // 52 pixels is twice the avatar's radius of 26, so switching between the two does not shift
    // the texts.
    explicit Photo(QWidget* parent) : QWidget(parent) { setFixedSize(52, 52); }
    void setPicture(QImage picture) {
        _picture = std::move(picture);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setPen(Qt::NoPen);
        p.setBrush(role(ColorRole::surfaceContainerHighest));
        p.drawEllipse(QRectF(rect()));
        if (!_picture.isNull())
            paintCoverCircle(p, QRectF(rect()), _picture);
    }

private:
    QImage _picture;
};

CommunityPreviewCard::CommunityPreviewCard(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(6);
    _caption = kit::makeLabel(QString(), TextStyle::labelMedium, ColorRole::onSurfaceVariant, this);
    _caption->setWordWrap(true);
    layout->addWidget(_caption);
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("previewCardBox"));
    auto* row = new QHBoxLayout(_card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    _avatar = new ZunoAvatar({.name = QString(), .radius = 26}, _card);
    _photo = new Photo(_card);
    row->addWidget(_avatar, 0, Qt::AlignVCenter);
    row->addWidget(_photo, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new kit::ClampedLabel(QString(), 1, _card);
    _title->setObjectName(QStringLiteral("previewTitle"));
    makeBold(_title, TextStyle::bodyLarge, ColorRole::onSurface);
    _second = new kit::ClampedLabel(QString(), 1, _card);
    _second->setObjectName(QStringLiteral("previewSecondLine"));
    kit::setTextStyle(_second, TextStyle::bodyMedium);
    kit::setTextColor(_second, ColorRole::onSurfaceVariant);
    for (QLabel* label : {static_cast<QLabel*>(_title), static_cast<QLabel*>(_second)}) {
        label->setTextFormat(Qt::PlainText);
        // Ignoring the width they would like keeps a long title from widening the card; the labels
        // take what the row has left and are clamped to one line.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // With equal stretches above and below, the texts stay centred in height beside the picture,
    // also when the second line is hidden.
    texts->addStretch(1);
    texts->addWidget(_title);
    texts->addWidget(_second);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    layout->addWidget(_card);
}

// Shows what the new chat will look like. A title of nothing but spaces counts as missing and
// gives way to the placeholder in the dimmer colour. The description has precedence for the second
// line; the address stands in when there is none, and with neither the line is hidden.
void CommunityPreviewCard::setContent(const Content& content) {
    _caption->setText(content.caption);
    const QString trimmed = content.title.trimmed();
    _placeholder = trimmed.isEmpty();
    _title->setText(_placeholder ? content.placeholder : trimmed);
    kit::setTextColor(_title, _placeholder ? ColorRole::onSurfaceVariant : ColorRole::onSurface);
    QString second;
    if (!content.description.isEmpty())
        second = content.description;
    else if (!content.address.isEmpty())
        second = L::chatsChannelAddress(content.address);
    // One line each: a description of several lines shows its first.
    _second->setText(second.section(u'\n', 0, 0));
    _second->setVisible(!second.isEmpty());
    // Goes by whether bytes are there, not by whether they decode: an unreadable photo shows the
    // plain disc, not the avatar.
    _photo->setVisible(content.photo.has_value());
    _avatar->setVisible(!content.photo.has_value());
    if (content.photo)
        _photo->setPicture(decoded(content.photo));
    else
        _avatar->setOptions({.name = content.title, .radius = 26, .icon = content.icon});
}

void CommunityPreviewCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(role(ColorRole::surfaceContainerLow));
    // Just the inner box gets the background; the caption stands above it on the page's own.
    p.drawRoundedRect(QRectF(_card->geometry()), 16, 16);
}

// ---- the switch row ----

WizardSwitchRow::WizardSwitchRow(const QString& title, const QString& subtitle, std::function<void(bool)> onToggle,
                                 QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = kit::makeLabel(title, TextStyle::bodyLarge, ColorRole::onSurface, this);
    _subtitle = new kit::ClampedLabel(subtitle, 3, this);
    kit::setTextStyle(_subtitle, TextStyle::bodyMedium);
    kit::setTextColor(_subtitle, ColorRole::onSurfaceVariant);
    _subtitle->setTextFormat(Qt::PlainText);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    row->addLayout(texts, 1);
    auto* toggle = new kit::Switch(this);
    toggle->setObjectName(QStringLiteral("wizardSwitch"));
    _switch = toggle;
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    // Fires for changes made in code as well as for the user's, so setChecked with a new value
    // also ends up in onToggle.
    connect(toggle, &QAbstractButton::toggled, this, [onToggle = std::move(onToggle)](bool on) {
        if (onToggle)
            onToggle(on);
    });
}

void WizardSwitchRow::setChecked(bool on) {
    // Stops at an equal value, so a handler that writes the state back to the row does not start
    // another round.
    if (_switch->isChecked() != on)
        _switch->setChecked(on);
}

void WizardSwitchRow::setTexts(const QString& title, const QString& subtitle) {
    _title->setText(title);
    _subtitle->setText(subtitle);
}

QAbstractButton* WizardSwitchRow::toggle() const { return _switch; }

} // namespace zuno
