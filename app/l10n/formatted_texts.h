#pragma once

// The texts of L written by hand rather than by a catalogue row alone: counts,
// dates, sizes and other texts that compute part of their wording.
#include "l10n/language.h"

#include <QDateTime>
#include <QStringList>

#include <optional>
#include <span>

namespace zuno::L {

// Counted texts: the count with its thousands grouped, a blank and the
// word in the Russian one/few/many form or the English singular for 1.
QString subscribersCount(qint64 count);
QString membersCount(qint64 count);
QString votesCount(qint64 count);

// The date of a chat-list entry: the time of day today, "Yesterday" on the
// previous calendar day, else the day and month (with the year when it is
// not the year of `now`). `now` defaults to the current local time.
QString chatsListDate(const QDateTime& time, std::optional<QDateTime> now = std::nullopt);
// "just now", "N minutes ago" under an hour, else chatsListDate.
QString messageTime(const QDateTime& time);
// Known Russian server texts in the current language; nothing for any other.
std::optional<QString> localizeServerMessage(const QString& message);

// An empty device description names the web client.
QString hubQrConfirmBody(const QString& device);
// Both sizes in MiB, written with one decimal.
QString theMbSizeMiBFileExceeds(double sizeMiB, double limitMiB);

// The level (0 to 1) as a whole percentage.
QString bgDim(double level);
// The last part of the path; a picture without a path is named bgWebPickedName.
QString bgPicked(const QString& path);
// The app's own version against the manifest's.
QString updateBody(const QString& latestVersion);
// The app's own version, then how the update installs (may be empty).
QString updateCardSub(const QString& via);

// The error text without a leading "Exception" or "StateError" and its colon.
QString cameraIsUnavailableFriendlyE(const QString& error);
// Coordinates in degrees with five decimals; accuracies in whole metres, rounded.
QString posLatitudeToStringAsFixed5PosLongitude(double latitude, double longitude, double accuracyMetres);
QString accuracyPointAccuracyMRoundM(double accuracyMetres);
QString addressUnavailableCoords(double latitude, double longitude);
// A length of time in whole minutes: totalminutesMin under an hour, else the
// hours with hHMMin, or privAutoHours when no minutes remain.
QString durationMinutes(qint64 total);
// The recipients of a location: all names up to three, else the first three
// and the count of the rest.
QString addressees(const QStringList& names);

// The names joined with ", "; in English "is" for one name, "are" for more.
QString chatsTyping(const QStringList& names);
// The name of a chat tab's icon key; the folder word for a key it does not know.
QString tabsIconName(const QString& key);

// The end of a mute period in local time, written yyyy-MM-dd HH:mm:ss.zzz in
// both languages.
QString notifyCatUntil(const QDateTime& until);
// An empty reason reads pushUnknownError.
QString pushTestFailed(const QString& reason);
// Kibibytes received, and the total once it is known.
QString pushDownloading(qint64 receivedKiB, std::optional<qint64> totalKiB);
// The installer's detail, when it gives one, after ": ".
QString pushErrInstaller(const QString& detail = {});
// The battery level in per cent, then whether the device is charging.
QString modeAutoNow(int level, bool charging);

// Whole milliseconds, rounded; "—" in both languages without a value.
QString callQosMs(std::optional<double> milliseconds);
// The ICE connection state, then whether the connection to the server is online.
QString callQosRoute(const QString& route, bool signalingOnline);

// For checks over the whole catalogue: every row, and the names that only
// repeat another member's text.
std::span<const TextRow> catalogue();
std::span<const QStringView> aliases();

} // namespace zuno::L
