/*
 * Answers the window-geometry channel by translating between its QVariant messages and the
 * placement arithmetic. A capture takes the window's outer frame, converts it to physical pixels
 * on the monitor under it and replies with a list of name, x, y, width and height. A restore reads
 * a list in that same order, picks a target rectangle and converts it back to logical pixels for
 * the window.
 */
#include "runner/linux_geometry_host.h"

#include "runner/host_window.h"

#include <QVariantList>

namespace zuno::runner {

namespace {

// Integers stay apart from doubles here, and parseRestore accepts only doubles as bounds: an int
// 10 is refused where 10.0 passes.
CodecValue codecValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString().toStdString();
    case QMetaType::Double: return value.toDouble();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return static_cast<std::int64_t>(value.toLongLong());
    default: return OtherValue{};
    }
}

std::optional<std::vector<CodecValue>> codecList(const QVariant& argument) {
    if (argument.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    std::vector<CodecValue> items;
    for (const QVariant& item : argument.toList())
        items.push_back(codecValue(item));
    return items;
}

} // namespace

LinuxGeometryHost::LinuxGeometryHost(HostWindow& window, const ScreenSource& screens)
    : _window(window), _screens(screens) {}

QCoro::Task<ChannelReply> LinuxGeometryHost::invokeMethod(QString method, QVariant argument) {
    if (method == QStringLiteral("capture"))
        co_return ChannelReply::ok(_capture());
    if (method == QStringLiteral("restore"))
        co_return _restore(argument);
    co_return ChannelReply::notImplemented();
}

// An empty reply stands for "no placement to save", for a minimised or maximised window as well as
// for one with no monitor.
QVariant LinuxGeometryHost::_capture() const {
    if (_window.isMinimized() || _window.isMaximized())
        return {};
    const QRect frame = _window.outerRect();
    const auto monitor = monitorUnder(_screens.monitors(), frame);
    if (!monitor)
        return {};
    const Placement p = capturePlacement(physicalRect(*monitor, frame), *monitor);
    return QVariantList{QString::fromStdU16String(p.monitorName), p.x, p.y, p.width, p.height};
}

ChannelReply LinuxGeometryHost::_restore(const QVariant& argument) {
    const auto parsed = parseRestore(codecList(argument));
    if (const auto* error = std::get_if<GeometryError>(&parsed))
        return ChannelReply::failure(QString::fromUtf8(geometryErrorCode.data(), geometryErrorCode.size()),
                                     QString::fromStdString(error->message));
    // No usable monitor: the window stays where it is.
    if (const auto target = restoreTarget(_screens.monitors(), std::get<RestoreRequest>(parsed)))
        _window.placeGuarded(logicalRect(target->monitor, target->rect));
    // Also reached when no target was found, so success means the request was well formed, not
    // that the window moved.
    return ChannelReply::ok();
}

} // namespace zuno::runner
