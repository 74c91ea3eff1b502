#pragma once

#include "domain/link_classify.h"
#include "domain/link_types.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace zuno {

// Where message links reach detection of a whole text and classification of one
// address: the link grammar, unless a test puts its own in.
struct LinkDetection {
    // The links of a whole text, by start, none overlapping another.
    std::function<QList<TextLink>(const QString& text)> detect;
    // One typed, pasted or scanned address, or nothing when it is no link.
    std::function<std::optional<ClassifiedLink>(const QString& address)> classify;

    static LinkDetection& I(); // replaceable in tests
};

} // namespace zuno
