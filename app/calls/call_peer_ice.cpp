/*
 * Decides when an ICE candidate text of one pair may be sent or applied, by comparing its username
 * fragment with the fragments of the current descriptions. SDP text goes through
 * IceDescription::update, which notes the fragments in force and retires those that vanished;
 * candidate text goes through IceCandidateView::parse and is then tested with accepts. CallPeerIce
 * keeps one such description per side, plus bounded lists of what was sent, held, applied or left
 * waiting. On the local side, beginLocalDescription must come before the candidates of a new
 * description, and finishLocalDescription or an abort must follow, or candidates stay held.
 */
#include "calls/call_peer_ice.h"

#include "calls/call_sdp.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace zuno {

// A repeated text keeps its old place, so repeating it does not save it from being dropped. Once
// dropped it counts as new again.
bool BoundedTexts::remember(const QString& text) {
    if (_items.contains(text))
        return false;
    _items.append(text);
    while (_items.size() > 64)
        _items.removeFirst();
    return true;
}

// A missing fragment still gives a view, while an sdpMid or sdpMLineIndex of the wrong type
// rejects the whole text.
std::optional<IceCandidateView> IceCandidateView::parse(const QString& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (!o.value(QLatin1String("candidate")).isString())
        return std::nullopt;
    IceCandidateView c;
    const QJsonValue uf = o.value(QLatin1String("usernameFragment"));
    if (uf.isString() && !uf.toString().isEmpty()) {
        c.usernameFragment = uf.toString();
    } else {
        // The fragment may stand only inside the candidate line: "typ host ufrag ab12" yields
        // ab12.
        static const QRegularExpression re(QStringLiteral("(?:^|\\s)ufrag\\s+(\\S+)"),
                                           QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(o.value(QLatin1String("candidate")).toString());
        if (m.hasMatch())
            c.usernameFragment = m.captured(1);
    }
    const QJsonValue mid = o.value(QLatin1String("sdpMid"));
    if (mid.isString())
        c.sdpMid = mid.toString();
    else if (!mid.isNull() && !mid.isUndefined())
        return std::nullopt;
    const QJsonValue index = o.value(QLatin1String("sdpMLineIndex"));
    if (index.isDouble())
        c.sdpMLineIndex = int(index.toDouble());
    else if (!index.isNull() && !index.isUndefined())
        return std::nullopt;
    return c;
}

QString candidateText(const QString& candidate, const std::optional<QString>& sdpMid,
                      const std::optional<int>& sdpMLineIndex) {
    // Written by hand to keep the key order.
    const auto quote = [](const QString& s) {
        // Lets Qt do the escaping: the text a becomes {"v":"a"}, then the first 5 characters and
        // the closing brace are cut, leaving "a" with its quotes.
        return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), s}}).toJson(QJsonDocument::Compact))
            .mid(5)
            .chopped(1);
    };
    // The three values go in through one arg call, so a %1 or %2 inside a candidate is not taken
    // for a placeholder.
    return QStringLiteral("{\"candidate\":%1,\"sdpMid\":%2,\"sdpMLineIndex\":%3}")
        .arg(quote(candidate), sdpMid ? quote(*sdpMid) : QStringLiteral("null"),
             sdpMLineIndex ? QString::number(*sdpMLineIndex) : QStringLiteral("null"));
}

// Reads the fragments of the new SDP, compares them with the stored ones, then replaces the stored
// state. No SDP counts as one without fragments.
bool IceDescription::update(const std::optional<QString>& sdp) {
    struct Section {
        std::optional<QString> mid, ufrag;
    };
    QList<Section> sections;
    std::optional<QString> session;
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\n|\\r"));
    for (const QString& line : sdp.value_or(QString()).split(breaks)) {
        if (line.startsWith(QLatin1String("m="))) {
            // A section starts with the session-level fragment and keeps it unless it has its own
            // line.
            sections.append({std::nullopt, session});
        } else if (line.startsWith(QLatin1String("a=mid:"))) {
            if (!sections.isEmpty())
                sections.last().mid = line.mid(6).trimmed();
        } else if (line.startsWith(QLatin1String("a=ice-ufrag:"))) {
            const QString v = line.mid(12).trimmed();
            if (v.isEmpty())
                continue;
            if (sections.isEmpty())
                session = v;
            else
                sections.last().ufrag = v;
        }
    }
    QHash<QString, QString> byMid;
    QStringList byIndex;
    QSet<QString> current;
    for (const Section& s : sections) {
        if (s.mid && s.ufrag)
            byMid.insert(*s.mid, *s.ufrag);
        // A section without a fragment adds an empty entry, so positions keep matching the m=
        // lines.
        byIndex.append(s.ufrag.value_or(QString()));
        if (s.ufrag)
            current.insert(*s.ufrag);
    }
    if (sections.isEmpty() && session)
        current.insert(*session);
    // Change means that an old fragment is gone, or that a known mid or position now has another
    // one. Going from [a] to [a, b] is no change, from [a] to [b] it is. With no fragments stored,
    // as for the first description, the result is false.
    bool changed = false;
    if (!_current.isEmpty()) {
        for (const QString& f : _current)
            changed = changed || !current.contains(f);
        for (auto it = _ufragByMid.cbegin(); !changed && it != _ufragByMid.cend(); ++it)
            changed = byMid.contains(it.key()) && byMid.value(it.key()) != it.value();
        if (!changed && _ufragByIndex)
            for (int i = 0; i < _ufragByIndex->size() && i < byIndex.size() && !changed; ++i)
                changed = (*_ufragByIndex)[i] != byIndex[i];
    }
    for (const QString& f : _current)
        if (!current.contains(f))
            _retired.remember(f);
    // A fragment can come back, as when an offer is rolled back, and must then stop counting as
    // retired.
    for (const QString& f : current)
        _retired.remove(f);
    _sessionUfrag = session;
    _ufragByIndex = byIndex;
    _ufragByMid = byMid;
    _current = current;
    return changed;
}

// The most specific match decides: the mid, then the line index, then the set of current
// fragments. If the mid is known with fragment ab, a candidate with cd is refused even when cd
// belongs to another section. A candidate without a fragment cannot be checked and passes.
bool IceDescription::accepts(const IceCandidateView& c) const {
    if (!c.usernameFragment)
        return true;
    std::optional<QString> expected;
    if (c.sdpMid && _ufragByMid.contains(*c.sdpMid))
        expected = _ufragByMid.value(*c.sdpMid);
    else if (c.sdpMLineIndex && _ufragByIndex && *c.sdpMLineIndex >= 0 && *c.sdpMLineIndex < _ufragByIndex->size() &&
             !(*_ufragByIndex)[*c.sdpMLineIndex].isEmpty())
        expected = (*_ufragByIndex)[*c.sdpMLineIndex];
    if (expected)
        return *expected == *c.usernameFragment;
    if (!_current.isEmpty())
        return _current.contains(*c.usernameFragment);
    if (_sessionUfrag && *_sessionUfrag != *c.usernameFragment)
        return false;
    return !_retired.contains(*c.usernameFragment);
}

bool CallPeerIce::recordLocal(const QString& text) {
    // Until the description is finished its fragments are unknown here, so the candidate cannot be
    // judged yet.
    if (_describingLocal) {
        _heldLocal.remember(text);
        return false;
    }
    const auto c = IceCandidateView::parse(text);
    // The order matters: a refused candidate must not be remembered as sent.
    return c && _localDesc.accepts(*c) && _sentLocal.remember(text);
}

void CallPeerIce::abortLocalDescription() {
    _describingLocal = false;
    _heldLocal.clear();
}

QStringList CallPeerIce::finishLocalDescription(const QString& sdp, bool isOffer, bool iceRestart) {
    // The snapshot is the state before the first unsettled offer. A further offer keeps it, so a
    // rollback goes back past both; an answer settles the matter and drops it.
    if (!isOffer)
        _offerSnapshot.reset();
    else if (!_offerSnapshot)
        _offerSnapshot = std::make_pair(_localSdp, _sentLocal.items());
    _localSdp = sdp;
    // update stands first so that it runs even when iceRestart is set. After a change the sent
    // list starts anew for the new generation.
    if (_localDesc.update(sdp) || iceRestart)
        _sentLocal.clear();
    // Must be cleared before the loop, or recordLocal would hold the same texts again.
    _describingLocal = false;
    const QStringList held = _heldLocal.items();
    _heldLocal.clear();
    QStringList send;
    for (const QString& text : held)
        if (recordLocal(text))
            send.append(text);
    return send;
}

void CallPeerIce::rollbackLocalOffer() {
    abortLocalDescription();
    if (!_offerSnapshot)
        return;
    _localSdp = _offerSnapshot->first;
    // Retires the fragments of the withdrawn offer and revives the earlier ones. If there was no
    // earlier SDP, none are current afterwards.
    _localDesc.update(_localSdp);
    _sentLocal.assign(_offerSnapshot->second);
    _offerSnapshot.reset();
}

// Returns the waiting candidates that can be applied now. Those of a retired fragment are dropped,
// and those of a still unknown one go on waiting.
QStringList CallPeerIce::setRemoteDescription(const QString& sdp) {
    if (_remoteDesc.update(sdp)) {
        // Candidates without a fragment are told apart by text alone, so those applied under the
        // old generation are kept for recordRemote to recognise in a replay.
        for (const QString& t : _appliedBare.items())
            _appliedBareBefore.remember(t);
        _appliedBare.clear();
    }
    _remoteKnown = true;
    QStringList out, stay;
    for (const QString& text : _pendingRemote.items()) {
        const auto c = IceCandidateView::parse(text);
        if (!c)
            continue;
        if (_remoteDesc.accepts(*c)) {
            if (!c->usernameFragment && _appliedBare.contains(text))
                continue;
            if (!c->usernameFragment)
                _appliedBare.remember(text);
            out.append(text);
        } else if (!(c->usernameFragment && _remoteDesc.isRetired(*c->usernameFragment))) {
            stay.append(text);
        }
    }
    _pendingRemote.assign(stay);
    return out;
}

// True means apply it now. With a fragment, a repeat returns true again; without one, a text
// passes once per generation, and a replayed text from an earlier generation is refused.
bool CallPeerIce::recordRemote(const QString& text, bool replay) {
    const auto c = IceCandidateView::parse(text);
    if (!c)
        return false;
    if (_remoteKnown && _remoteDesc.accepts(*c)) {
        if (c->usernameFragment)
            return true;
        if (replay && _appliedBareBefore.contains(text))
            return false;
        return _appliedBare.remember(text);
    }
    if (!(c->usernameFragment && _remoteDesc.isRetired(*c->usernameFragment)))
        _pendingRemote.remember(text);
    return false;
}

// Runs both texts through a temporary description, leaving the pair's state alone. An old SDP
// without fragments gives false.
bool CallPeerIce::isRestart(const QString& oldSdp, const QString& newSdp) {
    IceDescription d;
    d.update(oldSdp);
    return d.update(newSdp);
}

// Needs a session id in both texts; if either is missing the answer is false.
bool CallPeerIce::isReplacement(const QString& oldSdp, const QString& newSdp) {
    const auto a = callsdp::sdpSessionId(oldSdp), b = callsdp::sdpSessionId(newSdp);
    return a && b && *a != *b;
}

} // namespace zuno
