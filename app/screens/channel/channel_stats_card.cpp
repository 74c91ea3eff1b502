/*
 * Turns the loaded channel statistics into a card with figures, a growth chart with its legend and
 * an export button. The card is a snapshot: figures, chart and export all work from the values
 * present when it was built. The chart and the legend take their colours from the same sources, so
 * the dots match the bars. Exporting formats the numbers as text, puts them on the clipboard and
 * shows a short notice.
 */
#include "screens/channel/channel_admin_rules.h"
#include "screens/channel/channel_settings_screen.h"
#include "screens/channel/channel_stats_views.h"
#include "screens/settings/emoji_sets_page_parts.h"

#include "kit/buttons.h"
#include "kit/theme.h"
#include "l10n/texts_channel_admin.h"
#include "session/session.h"
#include "ui/settings_kit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

// The primary colour at 35% opacity, which sets posts apart from the solid bars without a second
// theme colour. It is worked out on each call, so it follows the theme in force when a card is
// built.
QColor postsColor() {
    QColor c = kit::theme().color(ColorRole::primary);
    c.setAlphaF(0.35f);
    return c;
}

// Fixed at 10 by 10 pixels, so the ellipse that fills its rectangle is a circle and the layout
// cannot distort it.
class LegendDot : public QWidget {
public:
    explicit LegendDot(QColor color) : _color(color) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_color);
        p.drawEllipse(rect());
    }

private:
    QColor _color;
};

QWidget* chartLegend(QColor color, const QString& label) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new LegendDot(color), 0, Qt::AlignVCenter);
    auto* text = new QLabel(label);
    text->setTextFormat(Qt::PlainText);
    kit::setTextStyle(text, TextStyle::bodySmall);
    kit::setTextColor(text, ColorRole::onSurfaceVariant);
    layout->addWidget(text);
    // Takes up the spare width, so that the dot and its label stay together at the left.
    layout->addStretch(1);
    return line;
}

} // namespace

QWidget* ChannelSettingsScreen::_buildStatsCard() {
    // No statistics have arrived, either because the load is not done, has failed or was not made
    // for this viewer; the page then has no card.
    if (!_stats)
        return nullptr;
    const v1::ChannelStats& s = *_stats;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("channelStats"));
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new SettingsSectionLabel(L::statistics()));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 14, 16, 6);
    column->setSpacing(10);
    QList<QWidget*> figures;
    // The figures appear in this order, read from left to right and then down.
    const std::pair<qint64, QString> values[] = {
        {s.subscribers(), L::subscribers2()},    {s.admins(), L::admins()},
        {s.new_7d(), L::newIn7Days()},           {s.unsubscribed_total(), L::unsubscribes()},
        {s.posts(), L::posts2()},                {s.posts_today(), L::today()},
        {s.reactions_total(), L::reactions()},   {s.comments_total(), L::comments2()},
        {s.pending_requests(), L::requests()},
    };
    for (const auto& [value, label] : values) {
        auto* stat = new SettingsStat(label, value);
        // A common minimum width gives short numbers the same room as longer ones when the figures
        // wrap.
        stat->setMinimumWidth(96);
        figures << stat;
    }
    column->addWidget(new WrapRow(figures, 16));
    // Caption, chart and legend come together or not at all, so a reply without daily entries
    // leaves no empty chart behind.
    if (s.daily_size() > 0) {
        auto* caption = new QLabel(L::growthOver14Days());
        caption->setTextFormat(Qt::PlainText);
        kit::setTextStyle(caption, TextStyle::bodySmall);
        kit::setTextColor(caption, ColorRole::onSurfaceVariant);
        column->addWidget(caption);
        column->addWidget(new GrowthChart(std::vector<v1::DailyGrowth>(s.daily().begin(), s.daily().end()),
                                          kit::theme().color(ColorRole::primary), postsColor()));
        column->addWidget(chartLegend(kit::theme().color(ColorRole::primary), L::subscribers()));
        column->addWidget(chartLegend(postsColor(), L::posts()));
    }
    auto* exporting = new kit::Button(kit::ButtonVariant::text, L::actionExport());
    exporting->setObjectName(QStringLiteral("channelStatsExport"));
    exporting->setIconName(QStringLiteral("share"));
    exporting->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Stays enabled while the page is busy: it only copies.
    connect(exporting, &QPushButton::clicked, this, [this, s] { _exportStats(s); });
    column->addWidget(exporting, 0, Qt::AlignRight);
    outer->addWidget(new SettingsCard(body));
    return box;
}

// The body never waits, and QCoro tasks start at once, so all the work is done when the call
// returns and the click handler can drop the task.
QCoro::Task<> ChannelSettingsScreen::_exportStats(v1::ChannelStats stats) {
    const QString text = channelStatsExport(stats, _session.chatTitle(_chatId), _chatId);
    // The clipboard pointer is tested before use, so a missing clipboard does not crash the
    // export.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    snack(L::statisticsCopiedToTheClipboard());
    co_return;
}

} // namespace zuno
