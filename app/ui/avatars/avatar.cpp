/*
 * Draws a round avatar and prepares avatar image bytes. ZunoAvatar keeps its options and lets
 * _syncPicture() decide between two states: with a session and a file id, a child GroupAvatar
 * covers the widget and does the drawing; otherwise paintEvent() draws an icon or the initial on a
 * gradient derived from the name. compressAvatarBytes() stands apart from the widget and runs the
 * compression on a pool thread.
 */
#include "ui/avatars/avatar.h"

#include "kit/icons.h"
#include "ui/avatars/avatar_image.h"
#include "ui/avatars/group_avatar.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

namespace zuno {

namespace {
constexpr std::array<QRgb, 7> kPalette{0xFFE17076, 0xFFFAA774, 0xFFA695E7, 0xFF7BC862,
                                       0xFF6EC9CB, 0xFF65AADD, 0xFFEE7AAE};

// Cuts by user-perceived character, so a letter with a combining accent or a surrogate pair stays
// whole.
QString firstGrapheme(const QString& s)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    const qsizetype end = finder.toNextBoundary();
    return s.left(end > 0 ? end : s.size());
}

QColor towardsWhite(QColor c, qreal t)
{
    // Truncates: at t = 0.18, red 225 becomes 225 + 5.4, stored as 230. Alpha 255 stays 255.
    auto mix = [t](int v) { return int(v + t * (255 - v)); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()), mix(c.alpha()));
}
} // namespace

QString Vyl::avatarInitial(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    return firstGrapheme(trimmed).toUpper();
}

std::array<QColor, 2> Vyl::avatarGradient(const QString& name)
{
    const QString text = name.isEmpty() ? QStringLiteral("?") : name;
    // The hash wraps and is cut to 31 bits, and it has no random seed, so a name keeps its colour
    // between runs. "Bo" gives 66 * 31 + 111 = 2157, and 2157 % 7 = 1 picks the second palette
    // entry.
    quint32 h = 0;
    for (QChar c : text)
        h = (h * 31u + c.unicode()) & 0x7FFFFFFFu;
    const QColor base = QColor::fromRgba(kPalette[h % kPalette.size()]);
    return {towardsWhite(base, 0.18), base};
}

ZunoAvatar::ZunoAvatar(Options options, QWidget* parent)
    : QWidget(parent)
    , _options(std::move(options))
{
    setObjectName(QStringLiteral("zunoAvatar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _syncPicture();
}

ZunoAvatar::~ZunoAvatar() = default;

void ZunoAvatar::setOptions(Options options)
{
    _options = std::move(options);
    _syncPicture();
    updateGeometry();
    update();
}

bool ZunoAvatar::hasPicture() const
{
    return _group && _group->hasPicture();
}

void ZunoAvatar::_syncPicture()
{
    const bool wantsPicture = _options.session && _options.avatarFileId && !_options.avatarFileId->isEmpty();
    if (!wantsPicture) {
        delete _group;
        // Back to null, since paintEvent() and hasPicture() read this pointer to tell the two
        // states apart.
        _group = nullptr;
        return;
    }
    GroupAvatar::Options group{.session = _options.session,
                               .avatarFileId = *_options.avatarFileId,
                               .name = _options.name,
                               .radius = _options.radius,
                               .icon = _options.icon};
    if (_group) {
        _group->setOptions(std::move(group));
    } else {
        _group = new GroupAvatar(std::move(group), this);
        // A child created after its parent is on screen stays hidden until shown.
        _group->show();
    }
    _group->setGeometry(rect());
}

void ZunoAvatar::resizeEvent(QResizeEvent*)
{
    if (_group)
        _group->setGeometry(rect());
}

QSize ZunoAvatar::sizeHint() const
{
    const int d = qRound(_options.radius * 2);
    return {d, d};
}

void ZunoAvatar::paintEvent(QPaintEvent*)
{
    if (_group)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = _options.radius * 2;
    Vyl::paintLetterAvatar(p, QRectF(0, 0, d, d), _options.name, _options.icon, font());
}

void Vyl::paintLetterAvatar(QPainter& p, const QRectF& circle, const QString& name, const std::optional<QString>& icon,
                            QFont font)
{
    const auto colors = avatarGradient(name);
    QLinearGradient gradient(circle.center().x(), circle.top(), circle.center().x(), circle.bottom());
    gradient.setColorAt(0, colors[0]);
    gradient.setColorAt(1, colors[1]);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(circle);
    const qreal radius = circle.width() / 2;
    if (icon) {
        // For a circle 40 wide the icon is 18 pixels and, below, the letter 16.
        const int size = qRound(0.9 * radius);
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QPixmap glyph = kit::iconPixmap(*icon, Qt::white, size, dpr);
        p.drawPixmap(QRectF(circle.center().x() - size / 2.0, circle.center().y() - size / 2.0, size, size),
                     glyph, glyph.rect());
        return;
    }
    // At least 1, because QFont refuses a pixel size of zero or less.
    font.setPixelSize(qMax(1, qRound(0.8 * radius)));
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(circle, Qt::AlignCenter, avatarInitial(name));
}

// The lambda holds its own copy of the bytes, so the job does not depend on this coroutine's
// frame.
QCoro::Task<QByteArray> compressAvatarBytes(QByteArray bytes)
{
    // Built outside the co_await: GCC 12 destroys lambda temporaries of an await expression twice.
    QFuture<QByteArray> job = QtConcurrent::run([bytes] { return compressAvatarBytesNow(bytes); });
    QByteArray compressed = co_await job;
    co_return compressed;
}

} // namespace zuno
