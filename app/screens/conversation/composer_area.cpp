#include "screens/conversation/composer_area.h"

namespace zuno {

ComposerArea::ComposerArea(ZunoSession& session, qint64 chatId, QWidget* parent)
    : QWidget(parent), _session(session), _chatId(chatId) {
    setObjectName(QStringLiteral("composerArea"));
}

ComposerArea::~ComposerArea() = default;

void ComposerArea::startReply(qint64) {}
void ComposerArea::startEdit(qint64) {}
bool ComposerArea::editLastOwn() { return false; }
void ComposerArea::showError(const QString&) {}
void ComposerArea::focusInput() {}

} // namespace zuno
