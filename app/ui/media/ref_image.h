#pragma once

#include "media/media_ref.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace zuno {

// How a picture fills its box.
enum class ImageFit { contain, cover };

struct RefImageOptions {
    ImageFit fit = ImageFit::cover;
    std::optional<int> width, height; // a fixed size when given
    std::optional<int> cacheWidth;    // decode no wider than this
    // Shown instead of the broken-media box when the file does not decode.
    std::function<QWidget*(QWidget* parent)> errorBuilder;
};

// A picture from a local media file. A file that does not decode shows the
// error view, and, when it is a media cache file, is deleted with its index
// entry so the next download fetches a fresh copy; any other file is kept.
class RefImage : public QWidget {
    Q_OBJECT
public:
    explicit RefImage(const MediaRef& ref, RefImageOptions options = {}, QWidget* parent = nullptr);

    bool failed() const { return _failed; }
    const QImage& image() const { return _image; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RefImageOptions _options;
    QImage _image;
    bool _failed = false;
};

// The default error view: a box in the highest surface-container colour with a
// centred broken-image icon.
class BrokenMediaStub : public QWidget {
    Q_OBJECT
public:
    explicit BrokenMediaStub(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace zuno
