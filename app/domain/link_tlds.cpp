/*
 * Holds the fixed list of endings that lets a bare domain name count as a link, and answers
 * lookups in it. The list exists twice, both built at compile time: as written, for callers that
 * want it whole, and sorted, for the lookup. A lookup folds the label to lower case in a buffer on
 * the stack and searches the sorted copy, so it allocates nothing and changes no shared state.
 */
#include "domain/link_tlds.h"

#include <algorithm>
#include <array>

namespace zuno::link_grammar {

namespace {

using namespace std::string_view_literals;

// Entries must be lower-case ASCII letters, at least two of them: the lookup turns down anything
// else before it searches.
constexpr std::array kListed = {
    "com"sv,     "net"sv,        "org"sv,       "info"sv,      "biz"sv,       "name"sv,      "pro"sv,
    "mobi"sv,    "edu"sv,        "gov"sv,       "int"sv,       "mil"sv,       "io"sv,        "ai"sv,
    "co"sv,      "me"sv,         "tv"sv,        "cc"sv,        "gg"sv,        "to"sv,        "xyz"sv,
    "app"sv,     "dev"sv,        "site"sv,      "online"sv,    "shop"sv,      "store"sv,     "blog"sv,
    "cloud"sv,   "tech"sv,       "space"sv,     "club"sv,      "top"sv,       "live"sv,      "news"sv,
    "world"sv,   "life"sv,       "art"sv,       "design"sv,    "digital"sv,   "email"sv,     "gallery"sv,
    "global"sv,  "group"sv,      "guide"sv,     "help"sv,      "host"sv,      "website"sv,   "wiki"sv,
    "work"sv,    "zone"sv,       "today"sv,     "studio"sv,    "fun"sv,       "run"sv,       "social"sv,
    "media"sv,   "network"sv,    "services"sv,  "solutions"sv, "systems"sv,   "technology"sv, "agency"sv,
    "company"sv, "one"sv,        "plus"sv,      "ru"sv,        "su"sv,        "ua"sv,        "by"sv,
    "kz"sv,      "uz"sv,         "ge"sv,        "am"sv,        "az"sv,        "kg"sv,        "tm"sv,
    "tj"sv,      "de"sv,         "fr"sv,        "it"sv,        "es"sv,        "nl"sv,        "pl"sv,
    "cz"sv,      "sk"sv,         "hu"sv,        "ro"sv,        "bg"sv,        "hr"sv,        "si"sv,
    "ee"sv,      "lv"sv,         "lt"sv,        "lu"sv,        "fi"sv,        "se"sv,        "no"sv,
    "dk"sv,      "is"sv,         "ch"sv,        "at"sv,        "be"sv,        "ie"sv,        "pt"sv,
    "gr"sv,      "tr"sv,         "il"sv,        "in"sv,        "id"sv,        "cn"sv,        "jp"sv,
    "kr"sv,      "tw"sv,         "hk"sv,        "sg"sv,        "vn"sv,        "th"sv,        "my"sv,
    "au"sv,      "nz"sv,         "ca"sv,        "mx"sv,        "br"sv,        "ar"sv,        "cl"sv,
    "pe"sv,      "ve"sv,         "za"sv,        "ng"sv,        "ke"sv,        "eg"sv,        "ma"sv,
    "sa"sv,      "ae"sv,         "qa"sv,        "eu"sv,        "uk"sv,
};

// Follows the list by itself: "technology" makes it 10 now, and a longer entry would widen the
// lookup's buffer with it.
constexpr std::size_t kLongest = std::ranges::max(kListed, {}, &std::string_view::size).size();

// Binary search needs sorted input, while the list above keeps its written order.
constexpr auto kSorted = [] {
    auto sorted = kListed;
    std::ranges::sort(sorted);
    return sorted;
}();

} // namespace

std::span<const std::string_view> listedTopLevelDomains() {
    return kListed;
}

bool isListedTopLevelDomain(QStringView label) {
    // The upper bound also keeps the writes below inside the buffer, however long a run domainEnd
    // passes in.
    if (label.size() < 2 || std::size_t(label.size()) > kLongest)
        return false;
    std::array<char, kLongest> lower{};
    for (qsizetype i = 0; i < label.size(); ++i) {
        // One digit, hyphen, underscore or non-ASCII character settles it: "COM" folds to "com",
        // but "com_" is refused.
        const char16_t c = label[i].unicode();
        if (c >= u'A' && c <= u'Z')
            lower[std::size_t(i)] = char(c - u'A' + u'a');
        else if (c >= u'a' && c <= u'z')
            lower[std::size_t(i)] = char(c);
        else
            return false;
    }
    // The view takes just the label's length, leaving out the buffer's zero padding, which would
    // make "com" unequal to its entry.
    return std::ranges::binary_search(kSorted, std::string_view(lower.data(), std::size_t(label.size())));
}

} // namespace zuno::link_grammar
