/*
 * Holds a poll draft's entries, keeps them consistent through the setters and turns them into a
 * create request. canSend and request both build a polls::Draft from the current fields and leave
 * the judging and cleaning to polls::check. The marks in _correct are indexes into _options, so
 * removing a field rewrites them and leaving quiz mode empties them. request does not ask canSend
 * itself, so a caller tests that first.
 */
#include "screens/compose/poll_create_form.h"

#include "domain/poll_rules.h"
#include "l10n/texts_media.h"

#include <algorithm>

namespace zuno {

std::vector<PollDurationPreset> pollDurationPresets() {
    return {
        {L::noExpiry(), std::nullopt},
        {L::x10Min(), 600},
        {L::x1Hour(), 3600},
        {L::x1Day(), 86400},
        {L::x7Days(), 604800},
    };
}

QList<qint32> pollCorrectIdxForSend(const QList<int>& marked, const QStringList& optionTexts) {
    // The shared check renumbers a quiz's marks among the kept options.
    const polls::Draft draft{QString(), optionTexts, true, marked};
    return polls::check(draft).content.correctIdx;
}

PollCreateForm::PollCreateForm() : _options(minOptionFields) {}

void PollCreateForm::setOption(int index, const QString& text) {
    if (index >= 0 && index < _options.size())
        _options[index] = text;
}

bool PollCreateForm::addOption() {
    if (!canAddOption())
        return false;
    _options.append(QString());
    return true;
}

bool PollCreateForm::removeOption(int index) {
    if (!canRemoveOption() || index < 0 || index >= _options.size())
        return false;
    _options.removeAt(index);
    // Marks behind the removed field move down by one and a mark on it is dropped: removing field
    // 2 turns marks 0, 2, 3 into 0, 2.
    QList<int> kept;
    for (int marked : std::as_const(_correct)) {
        if (marked < index)
            kept << marked;
        else if (marked > index)
            kept << marked - 1;
    }
    _correct = kept;
    return true;
}

void PollCreateForm::setMultiple(bool on) {
    if (!_quiz)
        _multiple = on;
}

void PollCreateForm::setQuiz(bool on) {
    _quiz = on;
    if (on)
        _multiple = false;
    else
        _correct.clear();
}

void PollCreateForm::setExpiry(std::optional<qint32> seconds) {
    _expiry = seconds && *seconds > 0 ? seconds : std::nullopt;
}

void PollCreateForm::toggleCorrect(int index) {
    if (!_quiz || index < 0 || index >= _options.size())
        return;
    if (_correct.contains(index))
        _correct.removeAll(index);
    else
        _correct.append(index);
}

bool PollCreateForm::canSend() const {
    const polls::Draft draft{_question, _options, _quiz, _correct};
    if (polls::check(draft).problem)
        return false;
    // Marks exist just in quiz mode, so an ordinary poll is done here.
    if (!_quiz)
        return true;
    // Every mark must sit on a filled option, not just one of them.
    return !_correct.isEmpty() && std::all_of(_correct.begin(), _correct.end(), [this](int index) {
        return index >= 0 && index < _options.size() && !_options[index].trimmed().isEmpty();
    });
}

PollCreateRequest PollCreateForm::request() const {
    PollCreateRequest out;
    const polls::Draft draft{_question, _options, _quiz, _correct};
    const polls::Content content = polls::check(draft).content;
    out.question = content.question;
    out.options = content.options;
    out.settings.anonymous = _anonymous;
    // The marks go out renumbered, because raw indexes would point at the wrong option once an
    // empty field is dropped. With fields A, empty, B, a mark on B at index 2 has to count A and B
    // only.
    out.settings.correctIdx = pollCorrectIdxForSend(_correct, _options);
    out.settings.durationSeconds = _expiry;
    out.settings.multiple = _multiple;
    out.settings.quiz = _quiz;
    out.settings.suggestOptions = _suggestions;
    return out;
}

} // namespace zuno
