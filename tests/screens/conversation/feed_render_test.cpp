// Pictures of a long Russian group chat in the feed, for looking at: light and
// dark, Russian and English, at both window sizes (written only when
// ZUNO_RENDER_DIR is set). The test itself checks the feed shows the end.
#include "kit/theme.h"
#include "models/message_feed_model.h"
#include "screens/conversation/message_feed.h"

#include "support/render_png.h"
#include "support/scoped_locale.h"
#include "support/signed_in_env.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

namespace v1 = zuno::v1;
using testsupport::LoopbackServer;

class FeedRenderTest : public ::testing::Test, public testsupport::SignedInEnv {};

// Fills the chat on the service first, signs Bob in, adds one failed and one pending send, and
// only then builds a new feed for each theme and language.
TEST_F(FeedRenderTest, LongRussianGroupChat) {
    const qint64 bob = addPerson("bob", "Борис Смирнов");
    const std::vector<qint64> people = {addPerson("anna", "Анна Петрова"), addPerson("oleg", "Олег Кузнецов"),
                                        addPerson("masha", "Мария Иванова"), addPerson("dima", "Дмитрий Соколов")};
    // Bob is kept apart from the others because he is the one signed in, so his messages are the
    // feed's own.
    QList<qint64> members{bob};
    for (qint64 p : people)
        members << p;
    const qint64 chat = service.addChat(v1::CHAT_TYPE_GROUP, members, QStringLiteral("Поход на выходных"));
    const QStringList lines = {
        QStringLiteral("Всем привет! Кто едет в субботу?"),
        QStringLiteral("Я еду, возьму палатку и котелок"),
        QStringLiteral("Я тоже, только могу опоздать на полчаса"),
        QStringLiteral("Электричка в 7:40 с Ярославского вокзала, билеты лучше купить заранее через приложение, "
                       "в субботу утром очередь в кассы огромная, а турникеты иногда не пропускают по QR-коду"),
        QStringLiteral("Маршрут тут: https://example.com/route/42"),
        QStringLiteral("Отлично"),
        QStringLiteral("Кто берёт газовую горелку? У меня баллон почти пустой"),
        QStringLiteral("Я возьму"),
        QStringLiteral("Прогноз: +12, без дождя 🌤"),
        QStringLiteral("Напоминаю про спальники — ночью будет холодно, до +3"),
    };
    const std::vector<qint64> order = {people[0], bob, people[1], people[2], people[0], bob, people[3], people[3],
                                       people[1], people[2]};
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < lines.size(); ++i) {
            const auto posted = service.postMessage(chat, order[size_t(i)], lines[i]);
            if (i == 5 || i == 7)
                service.editMessage(chat, posted.seq(), [&](v1::Message& m) { m.set_reply_to_seq(posted.seq() - 2); });
            clock->advance(i % 3 == 0 ? 400'000 : 30'000);
        }
    }
    // A photo with a preview, a document, a reply to it and formatted text.
    QImage preview(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x)
            preview.setPixel(x, y, qRgb(60 + x, 120 + y, 200 - x / 2));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Encoded once into memory, since the attachment carries its preview as JPEG bytes.
    preview.save(&buffer, "JPEG");
    const auto photo = service.postMessage(chat, people[0], QStringLiteral("Вид с перевала"));
    service.editMessage(chat, photo.seq(), [&](v1::Message& m) {
        m.set_kind(v1::MESSAGE_KIND_PHOTO);
        auto* a = m.mutable_attachment();
        a->set_file_id("photo1");
        // The full size is given although only the small preview exists. Both are 4:3, so the
        // preview fits the space without distortion.
        a->set_width(1600);
        a->set_height(1200);
        a->set_thumb(jpeg.toStdString());
    });
    clock->advance(30'000);
    // Posted without text: the tile has to stand alone, with only a name and a size of 2 MiB.
    const auto doc = service.postMessage(chat, people[1], QString());
    service.editMessage(chat, doc.seq(), [&](v1::Message& m) {
        m.set_kind(v1::MESSAGE_KIND_DOCUMENT);
        auto* a = m.mutable_attachment();
        a->set_file_id("doc1");
        a->set_name("Список снаряжения.pdf");
        a->set_size(2 * 1024 * 1024);
    });
    clock->advance(30'000);
    const auto reply = service.postMessage(chat, bob, QStringLiteral("Жирный, код и спойлер: ответ в конце"));
    service.editMessage(chat, reply.seq(), [&](v1::Message& m) {
        // Quotes the document, which has no text of its own to show in the quote.
        m.set_reply_to_seq(doc.seq());
        // Ranges count characters of the text above, not bytes. "Жирный" is 0 to 5, "код" is 8 to
        // 10, and the spoiler runs from 23 to 35, the text's last character. Changing the text
        // means counting again.
        const auto add = [&](const char* type, int offset, int length) {
            auto* e = m.add_entities();
            e->set_type(type);
            e->set_offset(quint32(offset));
            e->set_length(quint32(length));
        };
        add("bold", 0, 6);
        add("code", 8, 3);
        add("spoiler", 23, 13);
    });
    clock->advance(30'000);
    signIn("bob");
    // 1000 is well above the 33 messages posted, so the page ends with the newest.
    testsupport::runTask(session->loadHistory(chat, 1000));
    testsupport::runTask(session->loadMembers(chat, true));

    // One send the server refuses, then one that waits for its answer.
    int sends = 0;
    // Replaces the server's answer to sends from now on. The count is captured by reference, so it
    // has to live as long as requests can arrive.
    service.endpoint().setHandler(v1::Envelope::kSendMessage, [&](const LoopbackServer::Request&) {
        return ++sends == 1 ? testsupport::Reply::error(v1::ERROR_CODE_FORBIDDEN,
                                                                      QStringLiteral("нельзя"))
                            : testsupport::Reply::silence();
    });
    session->enqueueMessage(chat, QStringLiteral("Это сообщение не отправилось"));
    // The second message is queued only after the first has failed, so the refusal surely falls on
    // the first and the silence on the second.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !session->failedItems().empty(); }));
    session->enqueueMessage(chat, QStringLiteral("А это ещё в пути"));
    // Once the second request has arrived and stays unanswered, its message is pictured as still
    // on its way.
    testsupport::waitUntil([&] { return sends >= 2; });

    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
        for (const char* lang : {"ru", "en"}) {
            // Outlives the feed declared below it, so no text of that feed is made in another
            // language.
            testsupport::ScopedLocale locale(QString::fromLatin1(lang));
            zuno::MessageFeed feed(*session, chat);
            zuno::FeedLook look;
            // Set before the feed is sized and shown, so that its first layout is already grouped.
            look.groupMessages = true;
            feed.setLook(look);
            feed.resize(1280, 720);
            feed.show();
            QApplication::processEvents();
            feed.settleToBottom();
            // Further rounds let events that were posted while handling earlier ones run before
            // the check.
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            // Zero means the newest message is fully in view, with the failed and the pending send
            // at the end of the picture.
            EXPECT_EQ(feed.distanceFromBottom(), 0);
            // Gives names such as feed_dark_ru, a different one for each pass, so no picture
            // replaces another.
            const QString name = QStringLiteral("feed_%1_%2")
                                     .arg(brightness == kit::Brightness::dark ? u"dark" : u"light")
                                     .arg(QString::fromLatin1(lang));
            testsupport::renderPngSizes(&feed, name);
        }
    }
}

} // namespace
