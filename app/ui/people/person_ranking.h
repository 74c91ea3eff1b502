#pragma once

#include "ui/people/person_query.h"

#include "session/contacts.h"

#include "zuno/v1/model.pb.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace zuno {

// How well the query matches a person, 0 (best) to 6 (no match): the user name
// equals it, the display name equals it, the user name starts with it, the
// display name does, the user name contains it, the display name does.
inline constexpr int kNoMatch = 6;
int searchRelevance(const QString& username, const QString& displayName, const QString& query);
int personRelevance(const v1::Account& account, const QString& query);

// The people one talks to most and most recently first; ties by user name.
// Returns a sorted copy.
std::vector<ConversationCandidate> rankByCommunication(std::vector<ConversationCandidate> candidates);

// Local candidates that match and every server result (listed once, with the
// local data when both have the person), by relevance and then by closeness.
// An empty query gives the ranked local list unfiltered.
std::vector<ConversationCandidate> rankByRelevance(const std::vector<ConversationCandidate>& local,
                                                   const QList<v1::Account>& remote, const QString& query);

// "bot" for a bot account, else "person" (also without an account).
QString accountKind(const std::optional<v1::Account>& account);

// What a row names a person by: the display name, else the user name.
QString personName(const v1::Account& account);

} // namespace zuno
