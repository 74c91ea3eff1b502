/*
 * Creates the shared LinkDetection on first use, with the link grammar's functions behind its two
 * members.
 */
#include "domain/message_link_detection.h"

#include "domain/link_detection.h"

namespace zuno {

LinkDetection& LinkDetection::I() {
    static LinkDetection detection{
        [](const QString& text) { return detectTextLinks(text); },
        [](const QString& address) { return classifyLink(address); },
    };
    return detection;
}

} // namespace zuno
