#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace kit {
class AppBar;
class Button;
class ClampedLabel;
class IconView;
class MultiLineField;
class TextField;
} // namespace kit

namespace zuno {

class RoundCheck;
class ZunoAvatar;

Q_DECLARE_LOGGING_CATEGORY(lcCreate) // zuno.create

// The rules of a community's public address.
struct CommunityLimits {
    // Trimmed, the first "@" removed wherever it stands, lower-cased.
    static QString normalizeAddress(const QString& text);
    // None for an acceptable (or empty) address, else the first broken rule's text.
    static std::optional<QString> addressError(const QString& text);
    // A non-empty acceptable address.
    static bool addressComplete(const QString& text);
};

// The picked picture shrunk to an avatar (at most 512 pixels on its longer
// side, JPEG); none when the user picked nothing or it is no picture.
QCoro::Task<std::optional<QByteArray>> pickSquareAvatar(QWidget* context);

// The three-step frame of a creation wizard: the app bar with its progress
// band, the draft-restored note, the step's body (or a spinner while busy),
// the error line and the action buttons.
class WizardFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepCount = 3;
    explicit WizardFrame(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setStep(int step);
    int step() const { return _step; }
    // The frame shows the page; the caller keeps it alive (pages are reparented here).
    void addBody(QWidget* body);
    void showBody(QWidget* body);
    void setBusy(bool busy);
    // No action: the main button is disabled.
    void setPrimary(const QString& label, std::function<void()> onPrimary);
    // Runs the main button's action when it is enabled, as a click would.
    bool triggerPrimary();
    // No action: no Back button.
    void setOnBack(std::function<void()> onBack);
    void setError(const std::optional<QString>& error);
    void setRestored(bool restored);

    kit::AppBar* appBar() const { return _bar; }
    kit::Button* primaryButton() const { return _primary; }
    kit::Button* backButton() const { return _back; }
    QLabel* stepCaption() const { return _caption; }
    QWidget* restoredNote() const { return _restoredNote; }
    QLabel* errorLabel() const { return _error; }
    qreal progress() const;

Q_SIGNALS:
    // The app bar's back arrow.
    void backRequested();

private:
    void _refreshNote();
    // A new step, or the step back after the spinner: the focus into it unless
    // the user has it somewhere that is still shown.
    void _focusShownBody(bool newStep);

    kit::AppBar* _bar;
    QWidget* _band;
    QLabel* _caption;
    QWidget* _restoredNote;
    QStackedWidget* _bodies;
    QWidget* _spinner;
    QWidget* _shownBody = nullptr;
    QLabel* _error;
    kit::Button* _back;
    kit::Button* _primary;
    std::function<void()> _onPrimary;
    std::function<void()> _onBack;
    int _step = 0;
    bool _restored = false;
};

// An information line: an icon and a small text.
class WizardNote : public QWidget {
    Q_OBJECT
public:
    explicit WizardNote(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    kit::ClampedLabel* _text;
};

// The round photo: the picture cut to a circle or a camera, a plus button on
// its edge, and under it the choose or remove button.
class PhotoPicker : public QWidget {
    Q_OBJECT
public:
    PhotoPicker(std::function<void()> onPick, std::function<void()> onRemove, QWidget* parent = nullptr);
    void setBytes(const std::optional<QByteArray>& bytes);
    bool hasPhoto() const { return _bytes.has_value(); }
    // Whether the bytes decoded to a picture.
    bool showsPicture() const { return !_picture.isNull(); }
    kit::Button* actionButton() const { return _action; }

private:
    class Circle;
    std::optional<QByteArray> _bytes;
    QImage _picture;
    Circle* _circle;
    kit::Button* _action;
    std::function<void()> _onPick;
    std::function<void()> _onRemove;
};

// A text field that counts user-perceived characters: it keeps no more than
// `maxLength` of them and shows "n / max" beside the helper line.
class CounterField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        int maxLength = 0;
        QString hint = {};
        int minLines = 1;
        int maxLines = 1;
        QString prefix = {};
    };
    explicit CounterField(Options options, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // The label and the hint in a new language.
    void setTexts(const QString& label, const QString& hint = {});
    void setHelper(const QString& helper);
    void setError(const std::optional<QString>& error);
    QLabel* counterLabel() const { return _counter; }
    QLabel* helperLabel() const { return _helper; }
    // The one-line or the multi-line field, whichever this is.
    kit::TextField* lineField() const { return _line; }
    kit::MultiLineField* multiField() const { return _multi; }
    QWidget* editor() const;

Q_SIGNALS:
    void textChanged(const QString& text);
    // Return in a one-line field.
    void submitted();

private:
    void _edited(const QString& text);
    void _refreshCounter();

    Options _options;
    kit::TextField* _line = nullptr;
    kit::MultiLineField* _multi = nullptr;
    QLabel* _helper;
    QLabel* _counter;
    bool _cutting = false;
};

// A card the user picks among a few: a round check, a title and a subtitle.
class ChoiceCard : public QWidget {
    Q_OBJECT
public:
    ChoiceCard(const QString& title, const QString& subtitle, std::function<void()> onTap, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return _selected; }
    void setTexts(const QString& title, const QString& subtitle);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    RoundCheck* _check;
    QLabel* _title;
    QLabel* _subtitle;
    std::function<void()> _onTap;
    bool _selected = false;
    bool _hover = false;
};

// Label-value rows on a rounded card.
class SummaryCard : public QWidget {
    Q_OBJECT
public:
    using Rows = std::vector<std::pair<QString, QString>>;
    explicit SummaryCard(QWidget* parent = nullptr);
    void setRows(const Rows& rows);
    Rows rows() const { return _rows; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* _column;
    Rows _rows;
};

// How the new community will look in the chat list.
class CommunityPreviewCard : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString caption;
        QString title; // as typed
        QString placeholder;
        QString icon;
        QString description; // trimmed
        QString address;     // normalised
        std::optional<QByteArray> photo;
    };
    explicit CommunityPreviewCard(QWidget* parent = nullptr);
    void setContent(const Content& content);

    QLabel* titleLabel() const { return _title; }
    QLabel* secondLabel() const { return _second; }
    bool showsPlaceholder() const { return _placeholder; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    class Photo;
    QLabel* _caption;
    QWidget* _card;
    ZunoAvatar* _avatar;
    Photo* _photo;
    QLabel* _title;
    QLabel* _second;
    bool _placeholder = false;
};

// A row with a title, a subtitle and a switch.
class WizardSwitchRow : public QWidget {
    Q_OBJECT
public:
    WizardSwitchRow(const QString& title, const QString& subtitle, std::function<void(bool)> onToggle,
                    QWidget* parent = nullptr);
    void setChecked(bool on);
    void setTexts(const QString& title, const QString& subtitle);
    QAbstractButton* toggle() const;

private:
    QLabel* _title;
    kit::ClampedLabel* _subtitle;
    QAbstractButton* _switch;
};

// A fixed-height gap in a column.
QWidget* wizardGap(int px);

// The column a step body scrolls in, centred and at most 720 pixels wide.
QWidget* wizardScroll(QWidget* content, const QString& objectName);

} // namespace zuno
