#pragma once

#include <QAbstractButton>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace zuno {

// The small round button with a downward arrow over the feed's corner. It
// fades in while the feed is far from its end and fades out (ignoring the
// mouse) otherwise.
class FeedScrollButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit FeedScrollButton(QWidget* parent = nullptr);

    void setShown(bool shown);
    bool shown() const { return _shown; }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QGraphicsOpacityEffect* _opacity;
    QVariantAnimation* _fade;
    bool _shown = false;
};

} // namespace zuno
