#pragma once

#include "session/messages/poll_options.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zuno {

// One expiry choice of the poll editor; no seconds is no expiry.
struct PollDurationPreset {
    QString label;
    std::optional<qint32> seconds;
};

// The expiry choices in display order, labelled in the current language.
std::vector<PollDurationPreset> pollDurationPresets();

// The positions, ascending, that the marked option fields will have among the
// filled ones; marks on empty or missing fields are dropped.
QList<qint32> pollCorrectIdxForSend(const QList<int>& marked, const QStringList& optionTexts);

// What a new poll is created with.
struct PollCreateRequest {
    QString question;
    QStringList options;
    CreatePollOptions settings;
};

// The poll editor's state, without widgets: the question, the option fields as
// typed, the four switches, the expiry and the quiz marks, and the rules that
// say whether it may be sent.
class PollCreateForm {
public:
    static constexpr int minOptionFields = 2;
    static constexpr int maxOptionFields = 10;

    PollCreateForm();

    const QString& question() const { return _question; }
    void setQuestion(const QString& text) { _question = text; }

    const QStringList& options() const { return _options; }
    int optionCount() const { return int(_options.size()); }
    void setOption(int index, const QString& text);
    bool canAddOption() const { return _options.size() < maxOptionFields; }
    bool canRemoveOption() const { return _options.size() > minOptionFields; }
    // An empty field at the end; false when the list is full.
    bool addOption();
    // Marks keep pointing at the same options; false when none may go.
    bool removeOption(int index);

    bool anonymous() const { return _anonymous; }
    void setAnonymous(bool on) { _anonymous = on; }
    bool multiple() const { return _multiple; }
    // Ignored while the poll is a quiz: a quiz takes one answer.
    void setMultiple(bool on);
    bool allowSuggestions() const { return _suggestions; }
    void setAllowSuggestions(bool on) { _suggestions = on; }
    bool quiz() const { return _quiz; }
    // On turns multiple answers off; off forgets the marks.
    void setQuiz(bool on);

    std::optional<qint32> expiry() const { return _expiry; }
    // Zero or less is no expiry.
    void setExpiry(std::optional<qint32> seconds);

    // Marked indexes in the order of marking.
    const QList<int>& correct() const { return _correct; }
    bool isCorrect(int index) const { return _correct.contains(index); }
    // Marks or unmarks the option; only in a quiz.
    void toggleCorrect(int index);

    bool canSend() const;
    PollCreateRequest request() const;

private:
    QString _question;
    QStringList _options;
    bool _anonymous = false;
    bool _multiple = false;
    bool _suggestions = false;
    bool _quiz = false;
    std::optional<qint32> _expiry;
    QList<int> _correct;
};

} // namespace zuno
