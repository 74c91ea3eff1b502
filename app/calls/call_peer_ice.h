#pragma once

// ICE bookkeeping of one pair: which candidates belong to which description
// generation, by their username fragment. Local candidates gathered while a
// description is applied are held; remote ones that match no known description
// wait; those of replaced generations are dropped.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace zuno {

// An insertion-ordered set that keeps at most 64 texts, dropping the oldest.
class BoundedTexts {
public:
    bool remember(const QString& text); // true when it was new
    bool contains(const QString& text) const { return _items.contains(text); }
    void remove(const QString& text) { _items.removeAll(text); }
    void clear() { _items.clear(); }
    const QStringList& items() const { return _items; }
    void assign(QStringList items) { _items = std::move(items); }

private:
    QStringList _items;
};

struct IceCandidateView {
    std::optional<QString> usernameFragment;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
    // The JSON text {"candidate","sdpMid","sdpMLineIndex"}; none when it is not one.
    static std::optional<IceCandidateView> parse(const QString& text);
};

// The JSON text that travels for a candidate.
QString candidateText(const QString& candidate, const std::optional<QString>& sdpMid,
                      const std::optional<int>& sdpMLineIndex);

class IceDescription {
public:
    bool update(const std::optional<QString>& sdp); // true when the fragments changed
    bool accepts(const IceCandidateView& candidate) const;
    bool isRetired(const QString& ufrag) const { return _retired.contains(ufrag); }

private:
    BoundedTexts _retired;
    QHash<QString, QString> _ufragByMid;
    std::optional<QStringList> _ufragByIndex;
    QSet<QString> _current;
    std::optional<QString> _sessionUfrag;
};

class CallPeerIce {
public:
    bool recordLocal(const QString& text); // true: send it now
    void beginLocalDescription() { _describingLocal = true; }
    void abortLocalDescription();
    QStringList finishLocalDescription(const QString& sdp, bool isOffer, bool iceRestart);
    void rollbackLocalOffer();
    void confirmLocalOffer() { _offerSnapshot.reset(); }
    QStringList setRemoteDescription(const QString& sdp);
    bool recordRemote(const QString& text, bool replay = false);
    QStringList pendingRemote() const { return _pendingRemote.items(); }
    const QStringList& sentLocal() const { return _sentLocal.items(); }

    static bool isRestart(const QString& oldSdp, const QString& newSdp);
    static bool isReplacement(const QString& oldSdp, const QString& newSdp);

private:
    IceDescription _localDesc, _remoteDesc;
    BoundedTexts _sentLocal, _heldLocal, _pendingRemote, _appliedBare, _appliedBareBefore;
    std::optional<QString> _localSdp;
    std::optional<std::pair<std::optional<QString>, QStringList>> _offerSnapshot;
    bool _describingLocal = false;
    bool _remoteKnown = false;
};

} // namespace zuno
