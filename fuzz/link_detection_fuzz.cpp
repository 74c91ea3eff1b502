// A message text, a pasted address or a scanned code searched for links.
#include "fuzz_check.h"

#include "domain/link_detection.h"

#include <QUrl>

#include <cstdint>
#include <cstring>

namespace {

bool splitsPair(const QString& text, qsizetype at) {
    return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

// What the link's value must be, from the text it covers.
void checkValue(const zuno::TextLink& link, const QString& covered) {
    using zuno::TextLinkKind;
    switch (link.kind()) {
    case TextLinkKind::email:
        ZUNO_FUZZ_CHECK(link.value() == covered);
        return;
    case TextLinkKind::mention:
        ZUNO_FUZZ_CHECK(covered.startsWith(u'@') && link.value() == covered.mid(1).toLower());
        return;
    default: {
        const auto classified = zuno::classifyLink(covered);
        ZUNO_FUZZ_CHECK(classified && classified->kind == link.kind() && classified->value == link.value());
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An odd first byte reads the rest as raw UTF-16, so lone surrogates come in too.
    QString text;
    if (size > 0 && (data[0] & 1)) {
        text = QString(qsizetype((size - 1) / 2), Qt::Uninitialized);
        std::memcpy(text.data(), data + 1, std::size_t(text.size()) * sizeof(QChar));
    } else {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    }

    const QList<zuno::TextLink> links = zuno::findTextLinks(text);
    qsizetype previousEnd = 0;
    for (const zuno::TextLink& link : links) {
        // Inside the text, in order, none overlapping, no surrogate pair cut in two.
        ZUNO_FUZZ_CHECK(link.start() >= previousEnd && link.start() < link.end() && link.end() <= text.size());
        ZUNO_FUZZ_CHECK(!splitsPair(text, link.start()) && !splitsPair(text, link.end()));
        checkValue(link, link.slice(text));
        previousEnd = link.end();
    }
    ZUNO_FUZZ_CHECK(zuno::detectTextLinks(text) == links);

    // The whole input as one address: parsing its head decides as parsing it all.
    ZUNO_FUZZ_CHECK(zuno::parsesAsUri(text) == QUrl(text).isValid());
    if (const auto classified = zuno::classifyLink(text))
        ZUNO_FUZZ_CHECK(!classified->value.isEmpty());
    return 0;
}
