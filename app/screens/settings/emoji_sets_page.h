#pragma once

#include "core/life_token.h"
#include "kit/app_bar.h"

#include "zuno/v1/chat.pb.h"
#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;

namespace zuno {

class LoadingStack;
class ZunoSession;

// The user's custom emoji sets on the server: own ones, published ones and
// installed ones. Sets are made, renamed, filled from picture files, published
// (which yields an install link), installed by link or from the list, and
// uninstalled; after every change the current list is asked for again.
class EmojiSetsPage : public kit::Page {
    Q_OBJECT
public:
    explicit EmojiSetsPage(ZunoSession& session, QWidget* parent = nullptr);
    ~EmojiSetsPage() override;

    const QString& scope() const { return _scope; }
    bool loading() const { return _loading; }
    const std::optional<v1::EmojiSetList>& sets() const { return _sets; }
    const std::optional<QString>& listError() const { return _listError; }
    const std::optional<QString>& errorText() const { return _error; }

    void setScope(const QString& scope);
    QCoro::Task<> reload();

    QCoro::Task<> createSet();
    QCoro::Task<> renameSet(v1::EmojiSet set);
    QCoro::Task<> publishSet(v1::EmojiSet set);
    QCoro::Task<> addEmoji(v1::EmojiSet set);
    QCoro::Task<> deleteEmoji(v1::EmojiSet set, v1::EmojiItem item);
    QCoro::Task<> installByLink();
    QCoro::Task<> installSet(qint64 setId);
    QCoro::Task<> uninstallSet(qint64 setId);

private:
    void _refresh();
    void _refreshChips();
    QWidget* _setBlock(const v1::EmojiSet& set);
    qint64 _myId() const;
    // Runs one change; reloads after it, or shows its failure in the error line.
    QCoro::Task<bool> _change(QCoro::Task<> action);

    ZunoSession& _session;
    QString _scope = QStringLiteral("mine");
    quint64 _generation = 0;
    bool _loading = true;
    std::optional<v1::EmojiSetList> _sets;
    std::optional<QString> _listError;
    std::optional<QString> _error;

    QWidget* _chips;
    QLabel* _errorLabel;
    LoadingStack* _stack;
    core::LifeToken _life;
};

// Pushes the page on the navigator of `context`; completes when it is closed.
QCoro::Task<> openEmojiSetsPage(QWidget* context, ZunoSession& session);

} // namespace zuno
