#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <optional>

namespace zuno {

class GroupAvatar;
class ZunoSession;

// The letter and the colours of an avatar without a picture; the same name
// gives the same result on every screen and device.
struct Vyl {
    // The first user-perceived character of the trimmed name, upper-cased; "?" when blank.
    static QString avatarInitial(const QString& name);
    // Two colours, top first, hashed from the untrimmed name.
    static std::array<QColor, 2> avatarGradient(const QString& name);
    // The letter avatar in `circle`: the gradient, and the icon or the initial in white.
    static void paintLetterAvatar(QPainter& p, const QRectF& circle, const QString& name,
                                  const std::optional<QString>& icon, QFont font);
};

// The round avatar of a person, chat, group or channel. With a session and a
// non-empty file id it shows the downloaded picture; otherwise a gradient
// circle with the initial (or the icon).
class ZunoAvatar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString name;
        qreal radius = 20;
        ZunoSession* session = nullptr;
        std::optional<QString> avatarFileId = std::nullopt;
        std::optional<QString> icon = std::nullopt; // a kit icon name, drawn instead of the letter
    };

    explicit ZunoAvatar(Options options, QWidget* parent = nullptr);
    ~ZunoAvatar() override;

    // New values; the picture reloads only when the session or file id changed.
    void setOptions(Options options);
    const Options& options() const { return _options; }

    // Whether a downloaded picture is shown (false while the placeholder or letter is).
    bool hasPicture() const;
    // The child that loads the picture; null while the letter avatar is drawn.
    GroupAvatar* groupAvatar() const { return _group; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // A picture needs the session and a file id; otherwise the letter is drawn.
    void _syncPicture();

    Options _options;
    GroupAvatar* _group = nullptr;
};

// Shrinks a picked picture to at most 512 × 512 and re-encodes it as JPEG
// (which drops its metadata); bytes that do not decode, or whose header tells
// of a picture too large to decode, come back unchanged. Runs on a worker thread.
QCoro::Task<QByteArray> compressAvatarBytes(QByteArray bytes);

} // namespace zuno
