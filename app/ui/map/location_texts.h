#pragma once

#include "zuno/v1/model.pb.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zuno::locview {

// The time left of a live location with an end, never below zero; none otherwise.
std::optional<qint64> remainingMs(const v1::LocationSnapshot& location, const QDateTime& now);
// Live, not stopped, and its end (when it has one) still ahead.
bool isActive(const v1::LocationSnapshot& location, const QDateTime& now);
// The location was sent by my account (any device of it).
bool isMine(const v1::LocationSnapshot& location, qint64 myAccountId);

// "25 min", "1 h 30 min", "less than a minute", "0 min": any part of a minute counts whole.
QString formatRemaining(qint64 ms);
// "at 09:05" today, "19.12 at 09:05" on another day, in local time.
QString formatLocationMoment(const QDateTime& at, const QDateTime& now);
// "just now", "5 min ago", "1 h 1 min ago", "2 h ago".
QString formatLocationAge(const QDateTime& at, const QDateTime& now);

// Latitude and longitude with five decimals, joined by ", ".
QString coordinates5(const v1::GeoPoint& point);
// The live status: "Live · 25 min left" (active), "Live sharing ended", "Location".
QString statusText(const v1::LocationSnapshot& location, const QDateTime& now);
// The accuracy (when there is one), then when it was updated (active) or sent.
QString detailLine(const v1::LocationSnapshot& location, const QDateTime& now);

} // namespace zuno::locview
