#include "domain/builtin_emoji.h"

#include "l10n/texts_session.h"

#include <QStringView>

#include <array>

namespace zuno {

namespace {

struct GroupRow {
    QString (*title)();
    QStringView emoji; // separated by single spaces
};

// Some entries end in U+FE0F, which asks for the emoji form of a character
// that also has a text form (✌️, ☝️, ❤️, ✈️ and the like).
const std::array<GroupRow, 8> kGroups = {{
    {&L::smileysPeople,
        u"😀 😃 😄 😁 😆 😅 🤣 😂 🙂 🙃 😉 😊 "
        u"😇 🥰 😍 🤩 😘 😗 😚 😙 😋 😛 😜 🤪 "
        u"🤨 🧐 🤓 😎 🥳 😏 😒 😞 😔 😟 🤔 🤗 "
        u"🤫 😴 🥱 😷 🤒 🤕 🥴 😵 🤯 🤠 🥸 🤥"},
    {&L::gestures,
        u"👋 🤚 ✋ 🖖 👌 🤏 ✌️ 🤞 🤟 🤘 👈 👉 "
        u"👆 👇 ☝️ 👏 🙌 👐 🤲 🤝 🙏 ✍️ 💪 🦾"},
    {&L::hearts,
        u"❤️ 🧡 💛 💚 💙 💜 🖤 🤍 🤎 💔 ❣️ 💕 "
        u"💞 💓 💗 💖 💘 💝"},
    {&L::animals,
        u"🐶 🐱 🐭 🐹 🐰 🦊 🐻 🐼 🐨 🐯 🦁 🐮 "
        u"🐷 🐸 🐵 🐔 🐧 🐦 🦄 🐝 🦋 🐌 🐢 🐍"},
    {&L::food,
        u"🍏 🍎 🍐 🍊 🍋 🍌 🍉 🍇 🍓 🫐 🍒 🍑 "
        u"🥭 🍍 🥝 🍅 🥑 🍞 🧀 🍕 🌭 🍔 🍟 🍿 "
        u"☕ 🍵 🍺"},
    {&L::travelWeather,
        u"🚗 🚕 🚌 🏍️ 🚲 ✈️ 🚀 🛸 🚢 ⛵ 🏠 🏢 "
        u"🌍 🌙 ⭐ ☀️ ⛅ 🌧️ ❄️ 🔥 💨 🌈"},
    {&L::objects,
        u"🎧 🎤 🎸 🎹 🥁 🎮 💻 📱 🔋 💡 📸 🔎 "
        u"🔧 🔨 🎁 🎈 🎉 🎊 ✉️ 📦 🔒 🔑"},
    {&L::sportSymbols,
        u"⚽ 🏀 🏈 🎾 🏓 🎯 🎲 🎴 ♟️ 🏆 🥇 🥈 "
        u"🥉 ⚡ ☎️ 🔔 ♻️ ✅ ❌ ⚠️ ❓ 💯"},
}};

} // namespace

QList<EmojiGroup> builtinEmojiGroups() {
    QList<EmojiGroup> groups;
    groups.reserve(qsizetype(kGroups.size()));
    for (const GroupRow& row : kGroups) {
        QStringList emoji;
        for (QStringView item : row.emoji.split(u' '))
            emoji << item.toString();
        groups.append({row.title(), emoji});
    }
    return groups;
}

} // namespace zuno
