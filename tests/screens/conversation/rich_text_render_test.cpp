// Pictures of rich message texts in the feed, for looking at: every entity
// style, a hidden and a revealed spoiler, links, custom emoji, and the link
// menu; light and dark, English and Russian, at both window sizes. Written
// only when ZUNO_RENDER_DIR is set.
#include "devserver/loopback_demo.h"
#include "devserver/loopback_media.h"
#include "kit/animations.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "media/cache.h"
#include "media/cache_backend_io.h"
#include "media/received_media.h"

#include "support/open_popup.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"
#include "support/signed_in_env.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

namespace v1 = zuno::v1;
using zuno::TextLinkKind;

// One run of a message's text. A null type means plain text without an entity; value is the
// entity's extra data, used here for the id of a custom emoji.
struct Piece {
    QString text;
    const char* type = nullptr;
    QString value = {};
};

// Fills the development server with formatted messages, signs in as one of the members and draws
// the real feed from the loaded history.
class RichTextRenderTest : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    // Posts a message of pieces, each with its entity.
    qint64 post(qint64 chat, qint64 sender, const std::vector<Piece>& pieces) {
        QString text;
        std::vector<v1::Entity> entities;
        for (const Piece& p : pieces) {
            if (p.type) {
                v1::Entity e;
                e.set_type(p.type);
                // The offset is the text's length before this piece is added, in UTF-16 units. In
                // the first message "Жирный" gets offset 0 and length 6, the plain ", " adds 2, so
                // "курсив" gets offset 8. Appending the piece before this point would shift its
                // entity past its own text.
                e.set_offset(quint32(text.size()));
                e.set_length(quint32(p.text.size()));
                e.set_value(p.value.toStdString());
                entities.push_back(e);
            }
            text += p.text;
        }
        // postMessage takes only text, so the entities are written into the stored message by an
        // edit right after it.
        const auto m = service.postMessage(chat, sender, text);
        service.editMessage(chat, m.seq(), [&](v1::Message& stored) {
            for (const auto& e : entities)
                *stored.add_entities() = e;
        });
        // A minute passes after each post, so no two messages share a time. The returned seq lets
        // a test find the message's row later.
        clock->advance(60'000);
        return m.seq();
    }
};

TEST_F(RichTextRenderTest, RichTextAndTheLinkMenuForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    // Without animations a picture cannot catch a half-finished transition. The source is global,
    // so it is reset at the end of the test.
    kit::AnimationPolicy::setSource([] { return false; });
    const qint64 bob = addPerson("bob", "Борис Смирнов");
    const qint64 anna = addPerson("anna", "Анна Петрова");
    const qint64 oleg = addPerson("oleg", "Олег Кузнецов");
    const qint64 chat = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna, oleg}, QStringLiteral("Книжный клуб"));
    // The object replacement character holds the place of a custom emoji. It is one unit long:
    // after "Эмодзи " the first one is an entity at offset 7 with length 1.
    const QChar stand(0xFFFC);
    const QString smile = service.mediaStore()->storePublic(anna, testsupport::demoEmojiPng(0), u"image/png"_qs);
    const QString wink = service.mediaStore()->storePublic(anna, testsupport::demoEmojiPng(2), u"image/png"_qs);
    service.addEmojiSet(anna, u"Колобки"_qs, {{smile, u"улыбка"_qs}, {wink, u"подмигивание"_qs}}, true);
    post(chat, anna,
         {{u"Жирный"_qs, "bold"}, {u", "_qs}, {u"курсив"_qs, "italic"}, {u", "_qs}, {u"подчёркнутый"_qs, "underline"},
          {u", "_qs}, {u"зачёркнутый"_qs, "strikethrough"}, {u" и "_qs}, {u"inline_code()"_qs, "code"},
          {u" — "_qs}, {u"жирный курсив"_qs, "bold"}});
    post(chat, oleg, {{u"Пример:\n"_qs}, {u"for (int i = 0; i < 3; ++i)\n    print(i);"_qs, "pre"}});
    post(chat, anna, {{u"Чем кончилось: "_qs}, {u"все выжили и поженились"_qs, "spoiler"}, {u" 😉"_qs}});
    // The seq is kept because this spoiler is opened by a click before the picture, while the one
    // in the message before it stays hidden.
    const qint64 revealed = post(chat, oleg, {{u"А тут открытый спойлер: "_qs}, {u"дворецкий"_qs, "spoiler"}});
    post(chat, anna,
         {{u"Ссылки: https://example.com/книги/42, почта anna@example.com, профиль @oleg, бот "_qs},
          {u"/start"_qs, "bot_command"}});
    post(chat, bob,
         {{u"Эмодзи "_qs}, {QString(stand), "custom_emoji", u"default-emoji-1F31E"_qs}, {u" и "_qs},
          {QString(stand), "custom_emoji", u"default-emoji-1F30D"_qs}, {u" и свои "_qs},
          {QString(stand), "custom_emoji", smile}, {QString(stand), "custom_emoji", wink},
          {u" посреди достопримечательностей"_qs}});
    // 72 letters without a space, so the line has no word boundary to break at.
    post(chat, anna, {{u"Длинное слово: "_qs}, {u"человеконенавистничество"_qs.repeated(3), "italic"}});

    QTemporaryDir dir;
    // Declared after the directory and before the media object, so it is destroyed before its
    // directory and after the media.
    zuno::MediaCache cache{std::make_unique<zuno::IoMediaCache>(dir.filePath(u"media_cache"_qs))};
    zuno::MediaCache::setInstance(&cache);
    signIn("bob");
    zuno::ReceivedMedia media(*session);
    session->setAttachmentMedia(&media);
    // The whole history, the members and the emoji sets are loaded before any feed is built, so
    // the first picture does not depend on a later answer.
    testsupport::runTask(session->loadHistory(chat, 1000));
    testsupport::runTask(session->loadMembers(chat, true));
    testsupport::runTask(session->listEmojiSetsForPanel());

    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
        for (const char* lang : {"en", "ru"}) {
            testsupport::ScopedLocale locale(QString::fromLatin1(lang));
            // A new navigator and feed for each theme and language, so the spoiler starts hidden
            // again. The two sizes below share one feed.
            kit::Navigator nav;
            auto* feed = new zuno::MessageFeed(*session, chat);
            nav.setRoot(feed);
            for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
                nav.resize(size);
                nav.show();
                nav.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
                // Worker jobs are finished before the scroll to the bottom and once more after it,
                // so jobs started by the scroll are also done before the picture.
                testsupport::finishWorkerJobs();
                feed->settleToBottom();
                testsupport::finishWorkerJobs();
                auto* view = feed->findChild<zuno::FeedView*>();
                // Reveal the second spoiler by a tap on it.
                const int row = feed->model().rowOfSeq(revealed);
                // At the second size the spoiler is already open from the first, so the check
                // skips the click. A row without a top position is skipped too.
                if (const auto top = view->rowTop(row); top && view->blockLayout(row).rows.front().body->hasHiddenSpoiler()) {
                    const auto& entry = view->blockLayout(row).rows.front();
                    // The spoiler is the last piece of its one-line text, so a point 6 pixels in
                    // from the right edge, at half height, falls on it. The body's position and
                    // the row's top turn that point into viewport coordinates.
                    const QPointF end(entry.body->size().width() - 6, entry.body->size().height() / 2);
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                      (entry.bodyPos + end).toPoint() + QPoint(0, *top));
                    testsupport::drainQueuedEvents();
                }
                const QString name = QStringLiteral("richtext_%1_%2_%3x%4")
                                         .arg(brightness == kit::Brightness::dark ? u"dark" : u"light")
                                         .arg(QString::fromLatin1(lang))
                                         .arg(size.width())
                                         .arg(size.height());
                testsupport::renderPng(&nav, name, size.width(), size.height());

                // The link menu of the web address in the links message.
                const int links = feed->model().rowCount() - 3;
                // The emoji message and the long word were posted after the links, which puts the
                // links third from the end. Another post after them would need a different offset
                // here.
                const auto& entry = view->blockLayout(links).rows.front();
                std::optional<QPoint> at;
                // Probes the text from the top left, 2 pixels across and 4 down, and stops at the
                // first web address. The kind is checked because the same message also holds a
                // mail address, a profile and a bot command.
                for (qreal y = 2; !at && y < entry.body->size().height(); y += 4)
                    for (qreal x = 1; !at && x < entry.body->size().width(); x += 2)
                        if (const auto l = entry.body->linkAt(QPointF(x, y)); l && l->kind() == TextLinkKind::url)
                            at = (entry.bodyPos + QPointF(x, y)).toPoint() + QPoint(0, view->rowTop(links).value_or(0));
                ASSERT_TRUE(at);
                QContextMenuEvent menu(QContextMenuEvent::Mouse, *at, view->viewport()->mapToGlobal(*at));
                QApplication::sendEvent(view->viewport(), &menu);
                ASSERT_TRUE(testsupport::waitUntil([] { return testsupport::openPopupMenu() != nullptr; }));
                ASSERT_TRUE(testsupport::waitForAnimations());
                QWidget* popup = testsupport::openPopupMenu();
                // The popup is a window of its own and is not part of the navigator's grab, so it
                // is painted on top at its position mapped into the navigator.
                QPixmap shot = nav.grab();
                QPainter painter(&shot);
                painter.drawPixmap(nav.mapFromGlobal(popup->pos()), popup->grab());
                painter.end();
                shot.save(QDir(qEnvironmentVariable("ZUNO_RENDER_DIR")).filePath(name + u"_menu.png"_qs));
                // Hidden before the next pass, where the wait for an open menu would otherwise
                // find this one.
                popup->hide();
                testsupport::drainQueuedEvents();
            }
        }
    }
    kit::AnimationPolicy::setSource({});
    // The session ends while the media object and the cache it was given still exist. The cache is
    // then flushed, and the global pointer is cleared before the cache goes out of scope.
    endSession();
    testsupport::runTask(cache.flush());
    zuno::MediaCache::setInstance(nullptr);
}

} // namespace
