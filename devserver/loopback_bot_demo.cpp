/*
 * Plays a hiking helper: a text picks a prompt or the greeting, and a press ticks an item, sums up
 * the list or brings a forecast. The packing list keeps no state outside its message:
 * packingKeyboard writes the ticks into the button texts and tickedIn reads them back, so both
 * depend on kTick and on the data itemData makes. seedDemoBot creates the account and a past talk
 * from the same prompts and keyboards that the script uses.
 */
#include "devserver/loopback_bot_demo.h"

#include "devserver/loopback_state.h"

#include <QUuid>
#include <QStringList>

#include <array>
#include <set>

namespace testsupport {

namespace v1 = zuno::v1;

namespace {

// Both written and searched for, space included. With another mark, ticks in messages already
// stored would read as not set.
const QString kTick = QStringLiteral("✓ ");

struct Item {
    // Becomes the callback data after "pack:", so it must be unique and can't be "done", which the
    // last button uses.
    const char* id;
    const char* name;
};
constexpr std::array kItems = {Item{"tent", "Палатка"}, Item{"bag", "Спальник"}, Item{"torch", "Фонарик"},
                               Item{"kit", "Аптечка"}};

// These are the labels of the reply keyboard and also the texts onText compares with, so a label
// and its command change together.
const QString kPackingList = QStringLiteral("Список вещей");
const QString kWeather = QStringLiteral("Погода");
const QString kRoute = QStringLiteral("Маршрут");

void addRow(v1::KeyboardRow* row, std::initializer_list<std::pair<QString, QString>> buttons) {
    for (const auto& [text, data] : buttons) {
        auto* button = row->add_buttons();
        button->set_text(text.toStdString());
        // Reply buttons pass no data and keep the field unset; they work by their text alone.
        if (!data.isEmpty())
            button->set_callback_data(data.toStdString());
    }
}

v1::Keyboard replyKeyboard() {
    v1::Keyboard keyboard;
    auto* reply = keyboard.mutable_reply();
    addRow(reply->add_rows(), {{kPackingList, {}}, {kWeather, {}}});
    addRow(reply->add_rows(), {{kRoute, {}}});
    return keyboard;
}

QString itemData(const Item& item) { return QStringLiteral("pack:") + QLatin1String(item.id); }

// The set holds whole callback data such as "pack:tent", not bare item ids.
v1::Keyboard packingKeyboard(const std::set<QString>& ticked) {
    v1::Keyboard keyboard;
    auto* rows = keyboard.mutable_inline_();
    // Two items to a row: four items make rows at i = 0 and i = 2. The second bound on j lets an
    // odd last item stand alone.
    for (size_t i = 0; i < kItems.size(); i += 2) {
        auto* row = rows->add_rows();
        for (size_t j = i; j < i + 2 && j < kItems.size(); ++j) {
            const QString data = itemData(kItems[j]);
            const QString name = QString::fromUtf8(kItems[j].name);
            addRow(row, {{ticked.contains(data) ? kTick + name : name, data}});
        }
    }
    addRow(rows->add_rows(), {{QStringLiteral("Готово"), QStringLiteral("pack:done")}});
    return keyboard;
}

v1::Keyboard weatherKeyboard() {
    v1::Keyboard keyboard;
    addRow(keyboard.mutable_inline_()->add_rows(),
           {{QStringLiteral("Суббота"), QStringLiteral("weather:sat")},
            {QStringLiteral("Воскресенье"), QStringLiteral("weather:sun")}});
    return keyboard;
}

// The ticked items of a packing list, read off its buttons.
std::set<QString> tickedIn(const v1::Message& message) {
    // A message without an inline keyboard gives an empty set, as protobuf then reads default
    // values.
    std::set<QString> ticked;
    for (const auto& row : message.keyboard().inline_().rows())
        for (const auto& button : row.buttons())
            if (QString::fromStdString(button.text()).startsWith(kTick))
                ticked.insert(QString::fromStdString(button.callback_data()));
    return ticked;
}

QString packingSummary(const std::set<QString>& ticked) {
    QStringList missing;
    for (const Item& item : kItems)
        if (!ticked.contains(itemData(item)))
            missing << QString::fromUtf8(item.name).toLower();
    if (missing.isEmpty())
        return QStringLiteral("Всё собрано. Хорошего похода!");
    // With only the tent ticked three items are missing, so the text says 4 - 3 = 1 of 4 and names
    // the other three in the order of kItems.
    return QStringLiteral("Собрано %1 из %2. Осталось: %3.")
        .arg(int(kItems.size()) - int(missing.size()))
        .arg(int(kItems.size()))
        .arg(missing.join(QStringLiteral(", ")));
}

const QString kGreeting =
    QStringLiteral("Я походный бот: помогу собрать рюкзак и подскажу погоду. Выберите внизу, что нужно.");
const QString kPackingPrompt = QStringLiteral("Что уже в рюкзаке? Нажмите на вещь, чтобы отметить её.");
const QString kWeatherPrompt = QStringLiteral("Прогноз у старой мельницы. На какой день?");

void onText(LoopbackBotActions& bot, const v1::Message& message) {
    // Apart from outer spaces the text must match a label exactly; a label typed in small letters
    // brings the greeting.
    const QString text = QString::fromStdString(message.text()).trimmed();
    if (text == kPackingList)
        bot.send(message.chat_id(), kPackingPrompt, packingKeyboard({}));
    else if (text == kWeather)
        bot.send(message.chat_id(), kWeatherPrompt, weatherKeyboard());
    else if (text == kRoute)
        bot.send(message.chat_id(), QStringLiteral("От станции вдоль реки до старой мельницы: 14 км, около четырёх "
                                                   "часов. Обратно — электричка в 18:40."));
    else
        bot.send(message.chat_id(), kGreeting, replyKeyboard());
}

void onCallback(LoopbackBotActions& bot, const v1::CallbackQuery& query) {
    const QString data = QString::fromStdString(query.callback_data());
    const v1::Message* message = bot.message(query.chat_id(), query.message_seq());
    // The press is answered even when its message can't be found, with an empty alert.
    if (!message) {
        bot.answer(query, {});
        return;
    }
    // Tested before the "pack:" prefix, which this data has too; the other way round the button
    // would be ticked like an item.
    if (data == u"pack:done") {
        bot.answer(query, packingSummary(tickedIn(*message)));
    } else if (data.startsWith(u"pack:")) {
        std::set<QString> ticked = tickedIn(*message);
        // erase returns 0 when the item wasn't ticked, which makes this a toggle: pressing
        // "pack:bag" on {tent} gives {tent, bag}, and pressing it again gives {tent}.
        if (!ticked.erase(data))
            ticked.insert(data);
        bot.editKeyboard(query.chat_id(), query.message_seq(), packingKeyboard(ticked));
        bot.answer(query, {});
    } else if (data == u"weather:sat") {
        bot.answer(query, QStringLiteral("Суббота: +14°, без осадков, ветер слабый."), kDemoBotWeatherDelayMs);
    } else if (data == u"weather:sun") {
        bot.answer(query, QStringLiteral("Воскресенье: +11°, после обеда дождь. Возьмите дождевики."),
                   kDemoBotWeatherDelayMs);
    } else {
        bot.answer(query, {});
    }
}

} // namespace

QString demoBotUsername() { return QStringLiteral("hike_bot"); }

LoopbackBot demoBotScript() { return {onText, onCallback}; }

// The account and the chat are checked apart, so an existing bot without a chat with Alice still
// gets one. The result counts only what was created here.
void seedDemoBot(LoopbackState& state, qint64 aliceId, const QDateTime& now, DemoSeedResult& result) {
    qint64 botId = 0;
    if (const auto* existing = state.accounts.findByUsername(demoBotUsername())) {
        botId = existing->account.id();
    } else {
        // Nobody signs in as the bot: its password is thrown away.
        const QString password = QUuid::createUuid().toString(QUuid::Id128);
        botId = state.accounts.create({demoBotUsername(), QStringLiteral("hike-bot@example.com"), password,
                                       QStringLiteral("Походный бот"), v1::ACCOUNT_TYPE_BOT});
        ++result.accounts;
    }
    if (state.chats.privateChat(aliceId, botId))
        return;
    // A few hours ago, a few seconds apart.
    const auto at = [&](qint64 secondsAgo) { return now.addSecs(-secondsAgo); };
    // The chat is dated 18'600 seconds back, ten minutes before the first message at 18'000 (five
    // hours ago).
    auto& chat = state.createChat(v1::CHAT_TYPE_PRIVATE, {aliceId, botId}, {}, at(18'600));
    ++result.chats;
    const auto say = [&](qint64 sender, qint64 secondsAgo, const QString& text, std::optional<v1::Keyboard> keyboard) {
        v1::Message message;
        message.set_sender_id(sender);
        message.set_kind(v1::MESSAGE_KIND_TEXT);
        message.set_text(text.toStdString());
        if (keyboard)
            *message.mutable_keyboard() = std::move(*keyboard);
        state.store(chat, std::move(message), at(secondsAgo));
        ++result.messages;
    };
    say(botId, 18'000, kGreeting, replyKeyboard());
    say(aliceId, 17'880, kPackingList, std::nullopt);
    // Seeded with the first item ticked, given as callback data because that is what
    // packingKeyboard looks up.
    say(botId, 17'878, kPackingPrompt, packingKeyboard({itemData(kItems[0])}));
    say(aliceId, 17'700, kWeather, std::nullopt);
    say(botId, 17'698, kWeatherPrompt, weatherKeyboard());
}

} // namespace testsupport
