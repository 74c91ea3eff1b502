// The chat list with 1,000 chats of mixed kinds, unread counts and senders:
// what the model costs when the session reports a change, and what painting
// one full viewport of 1280 × 720 costs, offscreen. A change and a repaint
// together should fit in one 16 ms frame.
#include "bench_world.h"

#include "models/chat_list_model.h"
#include "screens/home/chat_list_screen.h"
#include "ui/chat_list_delegate.h"

#include "support/run_task.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

namespace v1 = zuno::v1;
constexpr int kChats = 1'000;

// One signed-in session over a seeded loopback service, built once.
struct World : benchsupport::BenchWorld {
    qint64 lastChat = 0;

    World() {
        const qint64 me = addPerson(QStringLiteral("bob"), QStringLiteral("Bob"));
        std::vector<qint64> people;
        for (int i = 0; i < 40; ++i)
            people.push_back(addPerson(QStringLiteral("user%1").arg(i), QStringLiteral("Person number %1").arg(i)));
        for (int i = 0; i < kChats; ++i) {
            const qint64 other = people[size_t(i % people.size())];
            qint64 chat = 0;
            switch (i % 4) {
            case 0: chat = service.addChat(v1::CHAT_TYPE_GROUP, {other, me}, QStringLiteral("Group %1").arg(i)); break;
            case 1: chat = service.addChat(v1::CHAT_TYPE_CHANNEL, {me}, QStringLiteral("Channel %1").arg(i)); break;
            default: chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {me, other});
            }
            const qint64 sender = (i % 4 == 1 || i % 3 == 0) ? me : other;
            for (int m = 0; m < 1 + i % 3; ++m)
                service.postMessage(chat, sender, QStringLiteral("Message %1 of chat %2 with some words").arg(m).arg(i));
            clock->advance(1000);
            lastChat = chat;
        }
        signInBob();
        testsupport::waitUntil([&] { return session->chatsList().size() >= size_t(kChats); }, std::chrono::seconds(120));
        std::printf("chats in the list: %zu\n", session->chatsList().size());
    }
};

World& world() {
    static World w;
    return w;
}

// One chat reported changed: the model reads the list, diffs it and reports the row.
void ModelChange(benchmark::State& state) {
    World& w = world();
    zuno::ChatListModel model(*w.session);
    const qint64 chat = w.lastChat;
    for (auto _ : state) {
        Q_EMIT w.session->chatChanged(chat);
        Q_EMIT w.session->changed();
    }
    state.counters["rows"] = model.rowCount();
}

// A change the per-chat signals do not describe: every row is worked out anew when painted.
void ModelBroadChange(benchmark::State& state) {
    World& w = world();
    zuno::ChatListModel model(*w.session);
    for (auto _ : state)
        Q_EMIT w.session->changed();
}

void paintViewport(benchmark::State& state, bool invalidate) {
    World& w = world();
    zuno::ChatListPage page(*w.session, std::nullopt);
    page.resize(1280, 720);
    page.show();
    QCoreApplication::processEvents();
    QImage image(page.view()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        if (invalidate)
            Q_EMIT w.session->changed();
        QPainter painter(&image);
        page.view()->viewport()->render(&painter);
    }
}

void PaintViewport(benchmark::State& state) { paintViewport(state, false); }
void ChangeAndPaintViewport(benchmark::State& state) { paintViewport(state, true); }

} // namespace

BENCHMARK(ModelChange)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ModelBroadChange)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PaintViewport)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ChangeAndPaintViewport)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("zuno-bench"));
    QApplication::setApplicationName(QStringLiteral("chat-list"));
    benchmark::Initialize(&argc, argv);
    world();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world().session->dispose();
    return 0;
}
