// Laying out the feed's special items beside ordinary bubbles, in one run:
// 2,000 message-sized texts as plain bubbles (the baseline), the same texts
// each holding an invite link (a card under each), and 2,000 entries of each
// special kind (post cards, poll bubbles with four options, stand-in cards,
// pills, circles). The ratios to the
// baseline are printed at the end; each case should stay within a few times it.
#include "ratio_reporter.h"

#include "kit/theme.h"
#include "ui/bubbles/message_bubble_layout.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace v1 = zuno::v1;
constexpr int kEntries = 2000;
constexpr int kWidth = 1280;

QString textOf(int i) {
    return QStringLiteral("Сообщение %1: немного текста, чтобы строки были разной длины. ").arg(i) +
           QStringLiteral("слово ").repeated(i % 13);
}

std::vector<zuno::ChatEntry> entries(v1::MessageKind kind, bool withLink) {
    std::vector<zuno::ChatEntry> out(kEntries);
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    for (int i = 0; i < kEntries; ++i) {
        zuno::ChatEntry& e = out[size_t(i)];
        e.seq = i + 1;
        e.kind = kind;
        e.senderId = 2 + i % 3;
        e.mine = i % 4 == 0;
        e.createdAt = start.addSecs(i * 60);
        e.text = textOf(i) + (withLink ? QStringLiteral("zuno://join/tok-%1").arg(i % 50) : QString());
        if (kind == v1::MESSAGE_KIND_VIDEO_NOTE || kind == v1::MESSAGE_KIND_PHOTO)
            e.attachment.emplace().set_file_id("f" + std::to_string(i));
    }
    return out;
}

void layOut(benchmark::State& state, v1::ChatType chat, v1::MessageKind kind, bool link) {
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
    zuno::BubbleContext ctx;
    ctx.theme = &kit::theme();
    ctx.chatType = chat;
    ctx.chatTitle = QStringLiteral("Новости");
    ctx.links.invitePreview = [](const QString&) { return std::optional<v1::InvitePreview>(); };
    ctx.links.emojiSetName = [](const QString&) { return std::optional<QString>(); };
    // Every poll has four options, two of them voted for, and a time limit.
    v1::PollResults poll;
    poll.set_question("Куда идём в субботу? Выберите один вариант из списка");
    for (int i = 0; i < 4; ++i) {
        poll.add_options("Вариант ответа номер " + std::to_string(i + 1));
        auto* r = poll.add_results();
        r->set_idx(i);
        r->set_count(i % 2 ? 3 : 0);
    }
    poll.set_total_voters(6);
    poll.add_my_idx(1);
    poll.mutable_expires_at()->set_seconds(1'900'000'000);
    ctx.pollResults = [&poll](qint64) { return &poll; };
    ctx.pollLoading = [](qint64) { return false; };
    const auto list = entries(kind, link);
    for (auto _ : state) {
        for (size_t i = 0; i < list.size(); ++i) {
            auto layout = zuno::layoutBlock(zuno::MessageBlock{std::span(list).subspan(i, 1)}, ctx, kWidth);
            benchmark::DoNotOptimize(layout->height);
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

#define SPECIAL_CASE(fn, label, chat, kind, link)                                                   \
    void fn(benchmark::State& s) { layOut(s, v1::chat, v1::kind, link); }                            \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Name(label)

SPECIAL_CASE(plainBubbles, "plain_bubbles", CHAT_TYPE_GROUP, MESSAGE_KIND_TEXT, false);
SPECIAL_CASE(inviteCards, "bubbles_with_invite_cards", CHAT_TYPE_GROUP, MESSAGE_KIND_TEXT, true);
SPECIAL_CASE(channelPosts, "channel_post_cards", CHAT_TYPE_CHANNEL, MESSAGE_KIND_TEXT, false);
SPECIAL_CASE(pollBubbles, "poll_bubbles", CHAT_TYPE_GROUP, MESSAGE_KIND_POLL, false);
SPECIAL_CASE(systemPills, "system_pills", CHAT_TYPE_GROUP, MESSAGE_KIND_SYSTEM, false);
SPECIAL_CASE(videoCircles, "video_circles", CHAT_TYPE_GROUP, MESSAGE_KIND_VIDEO_NOTE, false);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Each case's time per run and its ratio to the plain bubbles.
    benchsupport::RatioReporter reporter(
        "plain_bubbles", "per " + std::to_string(kEntries) + " entries, ratio to plain bubbles:",
        [](const std::string& name, double ms, double ratio) {
            std::printf("  %-28s %8.2f ms  x%.2f\n", name.c_str(), ms, ratio);
        });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
