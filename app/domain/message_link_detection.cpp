#include "domain/message_link_detection.h"

namespace zuno {

LinkDetection& LinkDetection::I() {
    // Finds nothing until the link grammar is put in here.
    static LinkDetection detection{
        [](const QString&) { return QList<TextLink>(); },
        [](const QString&) { return std::optional<ClassifiedLink>(); },
    };
    return detection;
}

} // namespace zuno
