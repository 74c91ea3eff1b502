/*
 * Builds two scripted conversations as plain lists of sender, age and text; storing them is left
 * to the caller. Each builder appends its lines oldest first with the age still 0, then walks the
 * finished list to fill in the ages, because the oldest age depends on how many lines there are.
 * The texts come from fixed tables, either whole or as a word put into sentence templates, so the
 * same argument gives the same history each time.
 */
#include "devserver/loopback_demo_history.h"

#include <array>

namespace testsupport {

namespace {

// These values go straight into DemoHistoryLine::sender and must keep the numbering given there.
constexpr int kAlice = 0;
constexpr int kBob = 1;
constexpr int kCarol = 2;
// The gap between neighbouring lines, in both conversations. Raising it makes the whole history
// reach further back.
constexpr qint64 kStepMinutes = 25;

// What to take on the hike, in the form "кто возьмёт …" needs.
constexpr std::array kGear = {
    "палатку",        "котелок",      "газовую горелку", "запасной баллон", "аптечку",      "фонарик",
    "дождевики",      "термос",       "карту района",    "компас",          "верёвку",      "топорик",
    "спички",         "чай",          "гречку",          "тушёнку",         "хлеб",         "сыр",
    "яблоки",         "пауэрбанк",    "складные стулья", "гамак",           "репеллент",    "мешки для мусора",
};

// Each row is a sender and a line, in the order spoken. The count is part of the type, so it has
// to change along with the rows.
constexpr std::array<std::pair<int, const char*>, 30> kRouteTalk = {{
    {kCarol, "Друзья, предлагаю в эти выходные выбраться за город с ночёвкой."},
    {kBob, "Я за! Давно не были в походе."},
    {kAlice, "Отличная идея. Куда поедем?"},
    {kCarol, "Есть маршрут вдоль реки до старой мельницы, около четырнадцати километров."},
    {kBob, "Не слишком много для первого дня?"},
    {kCarol, "Дорога ровная, с привалами выйдет часов пять."},
    {kAlice, "Нормально. Главное — выйти пораньше."},
    {kBob, "А где ночуем?"},
    {kCarol, "У мельницы есть поляна со старым кострищем, там всегда стоят палатки."},
    {kAlice, "Вода там есть?"},
    {kCarol, "Родник в двухстах метрах, вода чистая."},
    {kBob, "Тогда берём фильтр на всякий случай."},
    {kAlice, "Какая погода обещает быть?"},
    {kCarol, "В субботу солнечно, +18, в воскресенье возможен небольшой дождь."},
    {kBob, "Значит, дождевики обязательно."},
    {kAlice, "Составим общий список, чтобы ничего не забыть?"},
    {kCarol, "Давайте. Я буду отмечать, кто что берёт."},
    {kBob, "Поехали по списку."},
    {kAlice, "Как добираемся до станции?"},
    {kBob, "Электричка в 9:12, билеты можно купить в приложении."},
    {kCarol, "Обратно в воскресенье есть поезд в 17:40."},
    {kAlice, "Успеем к нему, если выйдем с поляны в два."},
    {kBob, "Кто-нибудь знает, там ловит связь?"},
    {kCarol, "У мельницы слабо, но сообщения уходят."},
    {kAlice, "Отлично, Zuno отправит всё само, когда сеть появится."},
    {kBob, "Сколько денег скидываем на продукты?"},
    {kCarol, "Думаю, по тысяче хватит с запасом."},
    {kAlice, "Перевела."},
    {kBob, "Я тоже."},
    {kCarol, "Спасибо! Список почти готов, осталось распределить снаряжение."},
}};

// Each screen in the accusative, as "посмотри …" needs.
constexpr std::array kScreens = {
    "экран входа",    "список чатов",      "настройки",          "профиль",         "экран звонка",
    "поиск",          "контакты",          "окно чата",          "меню сообщения",  "панель эмодзи",
    "черновики",      "уведомления",       "тёмную тему",        "вложения",        "голосовые сообщения",
    "экран устройств", "вход по QR-коду",  "закреплённые сообщения", "папки чатов", "экран обновления",
};

} // namespace

// Gives the 30 lines of kRouteTalk and then three for each of the 24 things in kGear, 102 in all.
// The talk must come first, as its last lines lead into handing out the gear.
std::vector<DemoHistoryLine> demoGroupPlanning(qint64 newestMinutesAgo) {
    std::vector<DemoHistoryLine> lines;
    for (const auto& [sender, text] : kRouteTalk)
        lines.push_back({sender, 0, QString::fromUtf8(text)});
    // The turn passes round this list: for the first thing Alice asks and Bob takes it, for the
    // second Bob asks and Carol takes it, for the third Carol asks and Alice takes it. The taker
    // is the next in the list, so nobody answers their own question.
    const std::array<int, 3> askers = {kAlice, kBob, kCarol};
    for (size_t i = 0; i < kGear.size(); ++i) {
        const QString gear = QString::fromUtf8(kGear[i]);
        const int asker = askers[i % 3];
        const int taker = askers[(i + 1) % 3];
        lines.push_back({asker, 0, QStringLiteral("Кто возьмёт %1?").arg(gear)});
        lines.push_back({taker, 0, QStringLiteral("Могу взять %1.").arg(gear)});
        // Carol keeps the list whoever asked or took, so in a third of the rounds she confirms
        // what she has just taken herself.
        lines.push_back({kCarol, 0, QStringLiteral("Записала: %1 — есть.").arg(gear)});
    }
    // Counts back from the full length, so the newest line ends up one step older than the
    // argument. With 0 the 102 lines run from 2550 minutes ago to 25 minutes ago.
    qint64 minutes = newestMinutesAgo + kStepMinutes * qint64(lines.size());
    for (auto& line : lines) {
        line.minutesAgo = minutes;
        minutes -= kStepMinutes;
    }
    return lines;
}

// Four lines for each screen, Bob and Alice in turn, so 20 screens give 80 lines. A new entry in
// kScreens lengthens the history at its old end: the newest line keeps its age and the earlier
// ones move back by 100 minutes.
std::vector<DemoHistoryLine> demoDesignReview(qint64 newestMinutesAgo) {
    std::vector<DemoHistoryLine> lines;
    for (const char* screen : kScreens) {
        const QString name = QString::fromUtf8(screen);
        lines.push_back({kBob, 0, QStringLiteral("Посмотри, пожалуйста, %1 — я обновил макет.").arg(name)});
        lines.push_back({kAlice, 0, QStringLiteral("Посмотрела %1: в целом хорошо, но отступы слева крупноваты.").arg(name)});
        lines.push_back({kBob, 0, QStringLiteral("Поправил, выложил новую сборку.")});
        lines.push_back({kAlice, 0, QStringLiteral("Принимаю %1, так гораздо лучше.").arg(name)});
    }
    // The same count back as in demoGroupPlanning: with 0 the lines run from 2000 minutes ago to
    // 25.
    qint64 minutes = newestMinutesAgo + kStepMinutes * qint64(lines.size());
    for (auto& line : lines) {
        line.minutesAgo = minutes;
        minutes -= kStepMinutes;
    }
    return lines;
}

} // namespace testsupport
