#pragma once

// The demo's bot: a hiking helper Alice has a chat with. Its reply keyboard
// offers the packing list, the weekend weather and the route; the packing
// list is an inline keyboard whose items the presses tick (the ticks live in
// the message itself, so they outlive a restart of the server), its last
// button sums up with an alert; the weather buttons answer a little later,
// with an alert. Any other text brings its greeting and keyboard back.

#include "devserver/loopback_bot.h"
#include "devserver/loopback_demo.h"

#include <QDateTime>
#include <QString>

namespace testsupport {

QString demoBotUsername();
LoopbackBot demoBotScript();
// How long the weather buttons take to answer.
inline constexpr qint64 kDemoBotWeatherDelayMs = 1500;

// The bot's account and its chat with Alice, with the start of a talk that
// shows both keyboards; nothing when they exist already.
void seedDemoBot(LoopbackState& state, qint64 aliceId, const QDateTime& now, DemoSeedResult& result);

} // namespace testsupport
