#include "screens/calls/conference_manage.h"

#include "calls/call_service.h"
#include "core/clock.h"
#include "core/errors.h"
#include "domain/link_types.h"
#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_content.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_group_admin.h"
#include "l10n/texts_home.h"
#include "screens/account/account_platform.h"
#include "screens/calls/call_menu_rules.h"
#include "screens/calls/call_menu_sheet.h"
#include "screens/conversation/text_link_actions.h"
#include "session/direct_requests.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/confirm_dialog.h"
#include "ui/settings_kit.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace zuno {

namespace {

constexpr const char* managingProperty = "zunoCallManaging";

// Answers whether the organizer may still manage the call; the screen is gone: no.
struct Eligibility {
    QPointer<QWidget> screen;
    ZunoSession& session;
    CallService& calls;
    qint64 callId;
    bool operator()() const {
        return screen && call_menu::canManage(call_menu::factsOf(calls, call_sheets::myIdOf(session),
                                                                 call_sheets::conferenceAdmission(session)),
                                              callId);
    }
};

QString expiryText(const QDateTime& expiry) {
    const QLocale locale(localeCode()); // the app's language, not the system's
    const QDateTime local = expiry.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + u' ' + locale.toString(local.time(), QLocale::ShortFormat);
}

class LinkDialogBody : public QWidget {
public:
    LinkDialogBody(CallService& calls, QString link, QDateTime expiry, std::function<bool()> manageable)
        : _calls(calls), _link(std::move(link)), _expiryAt(std::move(expiry)), _manageable(std::move(manageable)),
          _column(new QVBoxLayout(this)) {
        setObjectName(QStringLiteral("callLinkDialogBody"));
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(8);
        const qint64 left = qMax<qint64>(0, _expiryAt.toMSecsSinceEpoch() - core::Clock::I().nowMs());
        _expiry = core::Clock::I().singleShot(left, [this] {
            _expired = true;
            _rebuild();
        });
        connect(&calls, &CallService::changed, this, &LinkDialogBody::_rebuild);
        _rebuild();
    }

private:
    void _rebuild() {
        call_sheets::clearColumn(*_column);
        const bool manageable = _manageable();
        const bool valid = manageable && !_expired && _expiryAt > core::Clock::I().now();
        if (valid) {
            auto* link = kit::makeLabel(_link, kit::TextStyle::bodyMedium, kit::ColorRole::primary, this);
            link->setObjectName(QStringLiteral("callLinkText"));
            link->setWordWrap(true);
            link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            _column->addWidget(link);
        }
        const QString status = !manageable ? L::callManagementUnavailable()
                               : valid     ? L::callLinkExpires(expiryText(_expiryAt))
                                           : L::callLinkExpired();
        _addLive(QStringLiteral("callLinkStatus"), status);
        if (valid && call_menu::seatsTaken(_calls.reads().memberStates()) > call_menu::seats - 1)
            _addLive(QStringLiteral("callLinkFull"), L::callAtCapacity());
        auto* actions = new QWidget(this);
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 12, 0, 0);
        row->addStretch(1);
        auto add = [this, actions, row](const QString& name, const QString& label, kit::ButtonVariant variant,
                                        std::optional<LinkAction> value) {
            auto* button = new kit::Button(variant, label, actions);
            button->setObjectName(name);
            if (variant == kit::ButtonVariant::filled)
                button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            connect(button, &QAbstractButton::clicked, this, [this, value] { kit::closeModal(this, value); });
            row->addWidget(button);
        };
        add(QStringLiteral("callLinkDone"), L::done(), kit::ButtonVariant::text, std::nullopt);
        if (valid) {
            add(QStringLiteral("callLinkCopy"), L::linkCopy(), kit::ButtonVariant::text, LinkAction::copy);
            add(QStringLiteral("callLinkShare"), L::share(), kit::ButtonVariant::filled,
                LinkAction::share);
        }
        _column->addWidget(actions);
    }

    void _addLive(const QString& name, const QString& text) {
        auto* label = kit::makeLabel(text, kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant, this);
        label->setObjectName(name);
        label->setWordWrap(true);
        label->setAccessibleDescription(text);
        _column->addWidget(label);
        QAccessibleEvent changed(label, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }

    CallService& _calls;
    QString _link;
    QDateTime _expiryAt;
    std::function<bool()> _manageable;
    QVBoxLayout* _column;
    core::TimerHandle _expiry;
    bool _expired = false;
};

// Clears the screen's busy mark on every way out.
struct Managing {
    QPointer<QWidget> screen;
    ~Managing() {
        if (screen)
            screen->setProperty(managingProperty, false);
    }
};

QCoro::Task<std::optional<qint64>> pickKickTarget(QPointer<QWidget> screen, CallService& calls,
                                                  const CallRoutes::NameOf& nameOf, const Eligibility& eligible,
                                                  std::optional<qint64> myId) {
    auto build = [&calls, nameOf, eligible, myId](call_sheets::CallSheetBody& body, QVBoxLayout& column) {
        column.addWidget(call_sheets::sheetTitle(L::callRemoveMember(), &body));
        if (eligible())
            for (qint64 id : call_menu::kickTargets(calls.reads().memberStates(), myId)) {
                SettingsItem::Options options{.subtitle = u'#' + QString::number(id),
                                              .onTap = [&body, id] { kit::closeModal(&body, id); },
                                              .trailing = nullptr};
                auto* row = new SettingsItem(QStringLiteral("person"), nameOf ? nameOf(id) : QStringLiteral("?"),
                                             options, &body);
                row->setObjectName(QStringLiteral("callKick%1").arg(id));
                column.addWidget(row);
            }
        auto* cancel = new kit::Button(kit::ButtonVariant::text, L::cancel(), &body);
        cancel->setObjectName(QStringLiteral("callKickCancel"));
        QObject::connect(cancel, &QAbstractButton::clicked, &body, [&body] { kit::closeModal(&body); });
        auto* line = new QHBoxLayout;
        line->setContentsMargins(24, 8, 24, 0);
        line->addStretch(1);
        line->addWidget(cancel);
        column.addLayout(line);
    };
    auto* body = new call_sheets::CallSheetBody(calls, build, true, QStringLiteral("callKickSheetBody"));
    auto showing = kit::openBottomSheet(screen, body, {.objectName = QStringLiteral("callKickSheet")});
    const std::any chosen = co_await std::move(showing);
    if (const qint64* id = std::any_cast<qint64>(&chosen))
        co_return *id;
    co_return std::nullopt;
}

QCoro::Task<> createLink(QPointer<QWidget> screen, ZunoSession& session, CallService& calls, qint64 callId,
                         Eligibility eligible) {
    auto confirming = showConfirmDialog(screen, L::callCreateLink(), L::callCreateLink(),
                                        {.content = L::callReplaceLinkHint(), .destructive = false,
                                         .objectName = QStringLiteral("callCreateLinkConfirm")});
    const bool confirmed = co_await std::move(confirming);
    if (!confirmed || !screen)
        co_return;
    if (!eligible())
        throw StateError(L::callManagementUnavailable());
    auto creating = directRequests(session).createConferenceLink(callId);
    const v1::ConferenceLink link = co_await std::move(creating);
    if (!screen)
        co_return;
    if (!eligible())
        throw StateError(L::callManagementUnavailable());
    const QDateTime expiry = QDateTime::fromMSecsSinceEpoch(link.expires_at_unix() * 1000);
    if (link.token().empty() || expiry <= core::Clock::I().now()) {
        call_sheets::report(screen, L::callLinkExpired());
        co_return;
    }
    const QString text = conferenceUrl(QString::fromStdString(link.token()));
    auto showing = showConferenceLinkDialog(screen, calls, text, expiry, eligible);
    const std::optional<LinkAction> picked = co_await std::move(showing);
    if (!picked || !screen)
        co_return;
    if (!eligible())
        throw StateError(L::callManagementUnavailable());
    if (expiry <= core::Clock::I().now()) {
        call_sheets::report(screen, L::callLinkExpired());
        co_return;
    }
    if (*picked == LinkAction::copy) {
        SystemLinks::I().copyText(text);
        call_sheets::report(screen, L::linkCopied());
    } else if (const auto& share = AccountPlatform::I().share) {
        auto handing = share(screen, text, QString());
        co_await std::move(handing);
    }
}

QCoro::Task<> removeMember(QPointer<QWidget> screen, ZunoSession& session, CallService& calls,
                           CallRoutes::NameOf nameOf, qint64 callId, Eligibility eligible) {
    const std::optional<qint64> myId = call_sheets::myIdOf(session);
    auto picking = pickKickTarget(screen, calls, nameOf, eligible, myId);
    const std::optional<qint64> target = co_await std::move(picking);
    if (!target || !screen)
        co_return;
    if (!eligible())
        throw StateError(L::callManagementUnavailable());
    const QString label = call_menu::participantLabel(*target, nameOf ? nameOf(*target) : QStringLiteral("?"));
    auto confirming = showConfirmDialog(screen, L::callRemoveMember(), L::callConfirmRemove(label),
                                        {.content = std::nullopt, .destructive = true,
                                         .objectName = QStringLiteral("callRemoveConfirm")});
    const bool confirmed = co_await std::move(confirming);
    if (!confirmed || !screen)
        co_return;
    if (!eligible() || !call_menu::kickTargets(calls.reads().memberStates(), myId).contains(*target))
        throw StateError(L::callManagementUnavailable());
    auto kicking = directRequests(session).kickConferenceMember(callId, *target);
    co_await std::move(kicking);
    if (screen)
        call_sheets::report(screen, L::callMemberRemoved(label));
}

QCoro::Task<> revokeLink(QPointer<QWidget> screen, ZunoSession& session, qint64 callId, Eligibility eligible) {
    auto confirming = showConfirmDialog(screen, L::revoke2(), L::revokeTheLink(),
                                        {.content = std::nullopt, .destructive = true,
                                         .objectName = QStringLiteral("callRevokeConfirm")});
    const bool confirmed = co_await std::move(confirming);
    if (!confirmed || !screen)
        co_return;
    if (!eligible())
        throw StateError(L::callManagementUnavailable());
    auto revoking = directRequests(session).revokeConferenceLink(callId);
    co_await std::move(revoking);
    if (screen)
        call_sheets::report(screen, L::callLinkRevoked());
}

} // namespace

QCoro::Task<std::optional<LinkAction>> showConferenceLinkDialog(QWidget* screen, CallService& calls, QString link,
                                                                QDateTime expiry, std::function<bool()> manageable) {
    auto* body = new LinkDialogBody(calls, std::move(link), std::move(expiry), std::move(manageable));
    auto showing = kit::openDialog(screen, {.title = L::inviteLink(), .content = std::nullopt, .body = body,
                                            .actions = {}, .objectName = QStringLiteral("callLinkDialog")});
    const std::any chosen = co_await std::move(showing);
    if (const auto* action = std::any_cast<std::optional<LinkAction>>(&chosen))
        co_return *action;
    co_return std::nullopt;
}

QCoro::Task<> manageConference(QPointer<QWidget> screen, ZunoSession& session, CallService& calls,
                               CallRoutes::NameOf nameOf, qint64 callId, ConferenceAction action) {
    if (!screen || screen->property(managingProperty).toBool())
        co_return;
    const Eligibility eligible{screen, session, calls, callId};
    if (!eligible()) {
        call_sheets::report(screen, L::callManagementUnavailable());
        co_return;
    }
    screen->setProperty(managingProperty, true);
    Managing managing{screen};
    try {
        switch (action) {
        case ConferenceAction::create: co_await createLink(screen, session, calls, callId, eligible); break;
        case ConferenceAction::revoke: co_await revokeLink(screen, session, callId, eligible); break;
        case ConferenceAction::remove:
            co_await removeMember(screen, session, calls, std::move(nameOf), callId, eligible);
            break;
        }
    } catch (...) {
        if (screen)
            call_sheets::report(screen, friendlyError(std::current_exception()));
    }
}

} // namespace zuno
