#pragma once

// Pictures of an open chat's feed for the render runs.
#include "chat_screen_fixture.h"

#include "kit/theme.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"

#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_locale.h"

namespace chatscreentest {

// The start and the end of the open feed in light and dark, English and
// Russian: `<prefix>_top_<theme>_<lang>` and `<prefix>_<theme>_<lang>`.
inline void renderFeedEnds(ChatScreenFixture& f, const QString& prefix) {
    const auto view = [&f] { return f.screen->feed()->findChild<zuno::FeedView*>(); };
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            testsupport::ScopedLocale locale(lang);
            testsupport::processQueuedEvents();
            f.settle();
            const QString dark = brightness == kit::Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
            view()->jumpToRow(0, -zuno::kFeedPadding);
            testsupport::processQueuedEvents();
            testsupport::renderPngSizes(f.window.get(), QStringLiteral("%1_top_%2_%3").arg(prefix, dark, lang));
            view()->jumpToEnd();
            f.settle();
            view()->jumpToEnd();
            testsupport::processQueuedEvents();
            testsupport::renderPngSizes(f.window.get(), QStringLiteral("%1_%2_%3").arg(prefix, dark, lang));
        }
    }
}

} // namespace chatscreentest
