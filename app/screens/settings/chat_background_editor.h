#pragma once

#include "models/chat_background.h"

#include <QColor>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;

namespace kit {
class Slider;
}

namespace zuno {

class ChatBackgroundPainter;
class ChatBackgroundPreview;
class ColorSwatch;
class PollSwitchRow;

// Copies a picked picture into the chat backgrounds folder as bg_<ms>.jpg,
// scaled down to at most 1600 wide; the copy's full path, or nullopt when
// reading or writing failed. Blocking: run it off the UI thread.
std::optional<QString> copyBackgroundPicture(const QString& source, qint64 nowMs);

// The panel that designs a chat background: a live preview with two sample
// bubbles, the type, colour swatches, a picture, blur, motion and dimming.
// It keeps no value of its own beyond what the host last gave it: every
// change goes out through `changed` and the host hands the new value back.
class ChatBackgroundEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<quint32, 8> swatchColors = {0xFFE6EBEEu, 0xFFFDF2E3u, 0xFFE3F2E8u, 0xFFE8E4F3u,
                                                            0xFFF3E3E3u, 0xFF202B38u, 0xFF2B2420u, 0xFF16241Bu};
    // Picks a picture file over `context`; nothing when cancelled.
    using PickPicture = std::function<QCoro::Task<std::optional<QString>>(QWidget* context)>;

    explicit ChatBackgroundEditor(QWidget* parent = nullptr);
    ~ChatBackgroundEditor() override;

    void setValue(const ChatBackground& bg, std::optional<QColor> ownBubble, qreal bubbleRadius);
    const ChatBackground& background() const { return _bg; }
    // What the picture row says now.
    QString pictureLabel() const;
    ChatBackgroundPainter& previewPainter() const;

    void setPicturePicker(PickPicture pick) { _pick = std::move(pick); }
    // Picks, copies and reports the copy; silent on cancel or failure.
    QCoro::Task<> pickImage();

Q_SIGNALS:
    // `live` while the dimming slider is dragged; a final value follows on release.
    void changed(const ChatBackground& bg, bool live);

private:
    void _send(const ChatBackground& bg, bool live = false);
    void _sync();

    ChatBackground _bg;
    ChatBackgroundPreview* _preview;
    QButtonGroup* _types;
    QWidget* _solidRow;
    QWidget* _gradRows;
    QWidget* _imageRows;
    QLabel* _colorTitle;
    QLabel* _gradStartTitle;
    QLabel* _gradEndTitle;
    std::array<ColorSwatch*, 8> _solid{};
    std::array<ColorSwatch*, 8> _gradStart{};
    std::array<ColorSwatch*, 8> _gradEnd{};
    QLabel* _picture;
    QWidget* _pickButton;
    PollSwitchRow* _blur;
    PollSwitchRow* _motion;
    QLabel* _dimLabel;
    kit::Slider* _dim;
    PickPicture _pick;
};

} // namespace zuno
