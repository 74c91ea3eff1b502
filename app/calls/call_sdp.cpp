/*
 * Edits and compares session descriptions as plain lines of text and keeps no state between calls.
 * Codec restriction cuts the text at each "m=" line, lets each section report whether it changes,
 * and joins the result with the line break found in the input. Tagging and matching belong
 * together: the tag put into an offer is read back from the answer and compared, along with the
 * order of sections and mids.
 */
#include "calls/call_sdp.h"

#include <QRegularExpression>
#include <QStringList>

#include <map>
#include <set>

namespace zuno::callsdp {

namespace {

struct MLine {
    QString media;
    int port = 0;
    QString proto;
    QList<int> formats;
};

// Reads "m=video 9 UDP/TLS/RTP/SAVPF 96 97" into video, 9, the protocol and {96, 97}. Fewer than
// four tokens, or a port that is not a plain number such as "9/2", gives nullopt, and
// restrictSection then leaves the section alone. Formats that are not numbers are skipped.
std::optional<MLine> parseMLine(const QString& line) {
    if (!line.startsWith(QLatin1String("m=")))
        return std::nullopt;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList tokens = line.split(space, Qt::SkipEmptyParts);
    if (tokens.size() < 4)
        return std::nullopt;
    bool ok = false;
    MLine m;
    m.port = tokens[1].toInt(&ok);
    if (!ok)
        return std::nullopt;
    m.media = tokens[0].mid(2);
    m.proto = tokens[2];
    for (int i = 3; i < tokens.size(); ++i) {
        const int pt = tokens[i].toInt(&ok);
        if (ok)
            m.formats.append(pt);
    }
    return m;
}

// A line for all formats, such as "a=rtcp-fb:* nack", has no number to parse and gives nullopt, so
// restrictSection keeps it.
std::optional<int> payloadTypeOfAttr(const QString& line) {
    for (const char* prefix : {"a=rtpmap:", "a=fmtp:", "a=rtcp-fb:", "a=rtcp-fb-only:"}) {
        const QLatin1String p(prefix);
        if (!line.startsWith(p))
            continue;
        const int end = line.indexOf(QLatin1Char(' '), p.size());
        bool ok = false;
        const int pt = line.mid(p.size(), end < 0 ? -1 : end - p.size()).toInt(&ok);
        return ok ? std::optional<int>(pt) : std::nullopt;
    }
    return std::nullopt;
}

// Nullopt means the section stays as it is: not video, port 0, no VP8, or nothing to drop. With 96
// VP8, 97 RTX apt=96, 98 H264 and 99 RTX apt=98, kept ends as {96, 97} and dropped as {98, 99}.
std::optional<QStringList> restrictSection(const QStringList& lines) {
    const auto m = parseMLine(lines.value(0));
    if (!m || m->media != QLatin1String("video") || m->port == 0)
        return std::nullopt;
    static const QRegularExpression rtpmap(QStringLiteral("^a=rtpmap:(\\d+) ([^/\\s]+)"));
    static const QRegularExpression fmtp(QStringLiteral("^a=fmtp:(\\d+) .*?\\bapt=(\\d+)"));
    std::map<int, QString> codec;
    std::map<int, int> apt;
    for (int i = 1; i < lines.size(); ++i) {
        if (const auto r = rtpmap.match(lines[i]); r.hasMatch())
            codec[r.captured(1).toInt()] = r.captured(2).toUpper();
        else if (const auto f = fmtp.match(lines[i]); f.hasMatch())
            apt[f.captured(1).toInt()] = f.captured(2).toInt();
    }
    std::set<int> kept;
    for (const auto& [pt, name] : codec)
        if (name == QLatin1String("VP8"))
            kept.insert(pt);
    if (kept.empty())
        return std::nullopt;
    for (const auto& [pt, name] : codec)
        if (name == QLatin1String("RED") || name == QLatin1String("ULPFEC"))
            kept.insert(pt);
    // Repeats until a pass adds nothing, because an RTX format may point at one with a higher
    // number that is itself added later in the same pass: 97 with apt=98 has to wait until 98 is
    // kept.
    for (bool added = true; added;) {
        added = false;
        for (const auto& [pt, name] : codec) {
            auto a = apt.find(pt);
            if (name == QLatin1String("RTX") && !kept.count(pt) && a != apt.end() && kept.count(a->second)) {
                kept.insert(pt);
                added = true;
            }
        }
    }
    std::set<int> dropped;
    for (const auto& [pt, name] : codec)
        if (!kept.count(pt))
            dropped.insert(pt);
    if (dropped.empty())
        return std::nullopt;
    QStringList formats;
    for (int pt : m->formats)
        if (kept.count(pt))
            formats.append(QString::number(pt));
    QStringList out{QStringLiteral("m=%1 %2 %3 %4").arg(m->media).arg(m->port).arg(m->proto, formats.join(u' '))};
    for (int i = 1; i < lines.size(); ++i) {
        const auto pt = payloadTypeOfAttr(lines[i]);
        if (!pt || !dropped.count(*pt))
            out.append(lines[i]);
    }
    return out;
}

QLatin1String lineBreak(const QString& sdp) {
    return sdp.contains(QLatin1String("\r\n")) ? QLatin1String("\r\n") : QLatin1String("\n");
}

// Reduces a description to its "m=<media>" and "a=mid:<id>" parts in order. Ports and formats are
// left out, so an answer that rejects a section with port 0 still has the same layout. The
// patterns stop at white space, which keeps a trailing "\r" out of the comparison.
QStringList layout(const QString& sdp) {
    static const QRegularExpression re(QStringLiteral("^(?:m=([^\\s]+)|a=mid:([^\\s]+))"));
    QStringList out;
    for (const QString& line : sdp.split(QLatin1Char('\n'))) {
        const auto m = re.match(line);
        if (m.hasMatch())
            out.append(m.captured(0));
    }
    return out;
}

} // namespace

QString restrictVideoCodecs(const QString& sdp) {
    if (!sdp.contains(QLatin1String("m=")))
        return sdp;
    const QLatin1String br = lineBreak(sdp);
    const QStringList lines = sdp.split(br);
    QStringList out;
    bool changed = false;
    int i = 0;
    while (i < lines.size() && !lines[i].startsWith(QLatin1String("m=")))
        out.append(lines[i++]);
    while (i < lines.size()) {
        QStringList section{lines[i++]};
        while (i < lines.size() && !lines[i].startsWith(QLatin1String("m=")))
            section.append(lines[i++]);
        if (auto edited = restrictSection(section)) {
            out.append(*edited);
            changed = true;
        } else {
            out.append(section);
        }
    }
    return changed ? out.join(br) : sdp;
}

QString tagCallSdp(const QString& sdp, const std::optional<QString>& tag) {
    if (!tag)
        return sdp;
    int at = sdp.startsWith(QLatin1String("m=")) ? 0 : -1;
    if (at < 0) {
        // Searching with the newline finds "m=" only at the start of a line. In "v=0\nm=audio" it
        // is found at 3, so the tag goes in at 4, ahead of the media line.
        const int found = sdp.indexOf(QLatin1String("\nm="));
        if (found < 0)
            return sdp;
        at = found + 1;
    }
    QString out = sdp;
    out.insert(at, QStringLiteral("a=x-zuno-offer:") + *tag + lineBreak(sdp));
    return out;
}

// Only digits and hyphens count as a tag; a line with anything else in it reads as no tag at all.
std::optional<QString> offerTag(const QString& sdp) {
    static const QRegularExpression re(QStringLiteral("^a=x-zuno-offer:([0-9-]+)\\r?$"));
    for (const QString& line : sdp.split(QLatin1Char('\n'))) {
        const auto m = re.match(line);
        if (m.hasMatch())
            return m.captured(1);
    }
    return std::nullopt;
}

// An answer without a tag is judged by its layout alone. A tagged answer to an untagged offer does
// not match, since an empty optional differs from any tag.
bool matchesCallOffer(const QString& offer, const QString& answer) {
    if (const auto tag = offerTag(answer); tag && offerTag(offer) != tag)
        return false;
    return layout(offer) == layout(answer);
}

// For "o=- 4611 2 IN ..." this gives "4611". The id stays text, so its length can't overflow a
// number.
std::optional<QString> sdpSessionId(const QString& sdp) {
    static const QRegularExpression re(QStringLiteral("^o=\\S+ (\\d+) "), QRegularExpression::MultilineOption);
    const auto m = re.match(sdp);
    return m.hasMatch() ? std::optional<QString>(m.captured(1)) : std::nullopt;
}

} // namespace zuno::callsdp
