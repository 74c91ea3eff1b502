/*
 * Paints a circle filled with a fetched picture, or a placeholder while there is none. A load runs
 * from `_load` through `_startFetch` to the coroutine `_fetch`, which suspends once for the bytes
 * and once for the decoding on the thread pool. `_generation` ties these steps to the source they
 * were started for: a new session or file id raises it, and whatever an older load still brings is
 * dropped. Failed fetches go to `_failed`, which sets a timer that enters `_startFetch` again
 * under the same generation.
 */
#include "ui/avatars/group_avatar.h"

#include "core/errors.h"
#include "core/logging.h"
#include "core/no_connection_error.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "session/session.h"
#include "ui/avatars/avatar.h"
#include "ui/avatars/avatar_image.h"

#include <QPainter>
#include <QtConcurrent>
#include <QtMath>

#include <QCoro/QCoroFuture>

namespace zuno {

namespace {
constexpr int kMaxRetries = 3;
// Device pixels; the largest avatar (radius 52) at three times is well within.
constexpr int kMaxPictureSide = 1024;
} // namespace

GroupAvatar::GroupAvatar(Options options, QWidget* parent)
    : QWidget(parent)
    , _options(std::move(options)) {
    setObjectName(QStringLiteral("groupAvatar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&kit::ThemeNotifier::I(), &kit::ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
    _load();
}

GroupAvatar::~GroupAvatar() = default;

void GroupAvatar::setOptions(Options options) {
    // Compared before `_options` is overwritten. A new radius alone starts no load: the picture at
    // hand is scaled when painted.
    const bool sameSource = options.session == _options.session && options.avatarFileId == _options.avatarFileId;
    const bool resized = options.radius != _options.radius;
    _options = std::move(options);
    if (resized)
        updateGeometry();
    if (!sameSource) {
        _clear();
        _load();
    }
    update();
}

QSize GroupAvatar::sizeHint() const {
    const int d = qRound(_options.radius * 2);
    return {d, d};
}

void GroupAvatar::_clear() {
    _retry.reset();
    _bytes.reset();
    _picture = QImage();
}

void GroupAvatar::_load() {
    // Raised even when there is nothing to load, so that a fetch still under way for the former
    // file cannot put its picture on an avatar that now has none.
    ++_generation;
    _failures = 0;
    if (_options.avatarFileId.isEmpty() || !_options.session)
        return;
    _startFetch(_options.avatarFileId, _generation);
}

void GroupAvatar::_startFetch(QString fileId, qint64 generation) {
    // Not awaited: a result that is still wanted lands through the generation check.
    _fetch(QPointer<GroupAvatar>(this), QPointer<ZunoSession>(_options.session), std::move(fileId), generation);
}

// Static, with guarded pointers and arguments by value, because the frame can outlive both the
// widget and the caller. After each co_await `self` must be checked before it is used.
QCoro::Task<> GroupAvatar::_fetch(QPointer<GroupAvatar> self, QPointer<ZunoSession> session, QString fileId,
                                  qint64 generation) {
    std::optional<QByteArray> bytes;
    std::exception_ptr failure;
    try {
        if (!session)
            throw NoConnectionError();
        auto fetching = session->fetchAvatarBytes(fileId);
        bytes = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->_generation != generation)
        co_return;
    if (failure) {
        self->_failed(fileId, generation, failure);
        co_return;
    }
    self->_bytes = bytes;
    if (!bytes || bytes->isEmpty()) {
        self->update();
        co_return;
    }
    // Read after the fetch, so a radius changed meanwhile counts. Radius 20 at a device pixel
    // ratio of 1.25 gives 20 × 2 × 1.25 = 50.
    const int side = self->_pictureSide();
    QByteArray data = std::move(*bytes);
    // Built outside the co_await: GCC 12 destroys lambda temporaries of an await expression twice.
    QFuture<DecodedAvatar> job = QtConcurrent::run([data, side] { return decodeAvatarImage(data, side); });
    DecodedAvatar decoded = co_await job;
    if (!self || self->_generation != generation)
        co_return;
    // Bytes that do not decode are no failed load: nothing is retried and the placeholder stays. A
    // refused picture has already been logged by the decoder, hence the second condition.
    if (decoded.image.isNull() && !decoded.refused.isValid())
        qCDebug(lcMedia) << "avatar bytes do not decode as a picture";
    self->_picture = std::move(decoded.image);
    self->update();
}

void GroupAvatar::_failed(const QString& fileId, qint64 generation, std::exception_ptr failure) {
    // Counted first, so the delays come out as 1000 << 1, << 2 and << 3 ms, and the fourth failure
    // (4 > 3) ends the retries.
    ++_failures;
    _retry.reset();
    if (_failures > kMaxRetries) {
        // Once per load, not per attempt: a long list offline would log every row four times.
        qCDebug(lcMedia) << "avatar picture not loaded after" << _failures << "attempts:" << failureText(failure);
        return;
    }
    // The handle dies with this widget, so the callback never outlives it.
    _retry = core::Clock::I().singleShot(1000LL << _failures, [this, fileId, generation] {
        // Goes to `_startFetch` and not `_load`, which would set `_failures` back to 0 and so
        // retry without end.
        if (_generation == generation)
            _startFetch(fileId, generation);
    });
}

int GroupAvatar::_pictureSide() const {
    return std::clamp(qCeil(_options.radius * 2 * devicePixelRatioF()), 1, kMaxPictureSide);
}

void GroupAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal d = _options.radius * 2;
    const QRectF circle(0, 0, d, d);
    p.setPen(Qt::NoPen);
    if (_picture.isNull()) {
        _paintPlaceholder(p, circle);
        return;
    }
    // The brush pattern starts at the widget's origin, as the circle does, and the picture is
    // square, so one scale from its width fits both axes: 80 pixels on a diameter of 40 give 0.5.
    QBrush brush(_picture);
    const qreal scale = d / _picture.width();
    brush.setTransform(QTransform::fromScale(scale, scale));
    p.setBrush(brush);
    p.drawEllipse(circle);
}

void GroupAvatar::_paintPlaceholder(QPainter& p, const QRectF& circle) {
    const kit::Theme& theme = kit::theme();
    QColor fill = theme.color(kit::ColorRole::primaryContainer);
    QColor ink = theme.color(kit::ColorRole::onPrimaryContainer);
    // Both colours are replaced even if one is missing, so fill and ink come from the same pair.
    if (!fill.isValid() || !ink.isValid()) {
        fill = theme.color(kit::ColorRole::primary);
        ink = theme.color(kit::ColorRole::onPrimary);
    }
    p.setBrush(fill);
    p.drawEllipse(circle);
    if (_options.icon) {
        const int size = qMax(1, qRound(0.9 * _options.radius));
        const QPixmap glyph = kit::iconPixmap(*_options.icon, ink, size, devicePixelRatioF());
        p.drawPixmap(QRectF(circle.center().x() - size / 2.0, circle.center().y() - size / 2.0, size, size), glyph,
                     glyph.rect());
        return;
    }
    // Sized and chosen as on the letter avatar: a body-sized letter is lost in a
    // profile-sized circle, and a name with leading blanks would show a blank.
    QFont font = this->font();
    font.setPixelSize(qMax(1, qRound(0.8 * _options.radius)));
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(circle, Qt::AlignCenter, Vyl::avatarInitial(_options.name));
}

} // namespace zuno
