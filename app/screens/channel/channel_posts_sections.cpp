/*
 * Shows the administrator's queues on the channel page, which are join requests, suggested posts
 * and scheduled posts, and carries out the decisions on them. Suggestions and scheduled posts come
 * from lists the page holds, and their sections vanish when these are missing or empty. A tap
 * starts a coroutine that keeps its own copy of the post, asks through a sheet or dialog, and then
 * hands one session request to _guard. After the request the page is reloaded. The watch from
 * _life is tested after each wait, before the page is used again.
 */
#include "screens/channel/channel_admin_rules.h"
#include "screens/channel/channel_settings_parts.h"
#include "screens/channel/channel_settings_screen.h"

#include "domain/wire_time.h"
#include "kit/action_menu.h"
#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/multi_line_field.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "l10n/texts_channel_admin.h"
#include "l10n/texts_shell.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/settings_kit.h"

#include <QVBoxLayout>

#include <memory>

namespace zuno {

using kit::ColorRole;

namespace {

QString str(const std::string& s) {
    return QString::fromStdString(s);
}

// Two icons cover all kinds: whatever is not plain text gets the picture icon, also kinds that are
// not pictures.
QString kindIcon(v1::MessageKind kind) {
    return kind == v1::MESSAGE_KIND_TEXT ? QStringLiteral("notes") : QStringLiteral("image");
}

// The three ways to decide a suggested post.
QWidget* decisionSheet() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("channelSuggestedSheet"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    const std::tuple<QString, QString, QString> rows[] = {
        {QStringLiteral("publish"), L::publishAsIs(), QStringLiteral("publish")},
        {QStringLiteral("edit"), L::publishWithTextEdits(), QStringLiteral("edit")},
        {QStringLiteral("close"), L::toastDecline(), QStringLiteral("reject")},
    };
    // The answer is captured by copy in the click handler, since the array ends with this
    // function. _decideSuggested compares against these same strings.
    for (const auto& [icon, label, answer] : rows) {
        auto* row = new kit::MenuRow({.icon = icon, .label = label}, 56);
        row->setObjectName(QStringLiteral("channelSuggested-") + answer);
        QObject::connect(row, &QAbstractButton::clicked, row, [row, answer] { kit::closeModal(row, answer); });
        column->addWidget(row);
    }
    return body;
}

} // namespace

// Approving and declining share one callback and one session call; the flag that comes with the id
// tells them apart.
QWidget* ChannelSettingsScreen::_buildRequestsCard() {
    return joinRequestsSection(_requests, true, QStringLiteral("channelRequestApprove-%1"),
                               QStringLiteral("channelRequestDecline-%1"), [this](qint64 id, bool approve) {
                                   auto work = _guard([this, id, approve]() -> QCoro::Task<> {
                                       const auto alive = _life.watch();
                                       auto deciding = _session.decideJoinRequest(_chatId, id, approve);
                                       co_await std::move(deciding);
                                       if (!alive)
                                           co_return;
                                       co_await reload();
                                       if (!alive)
                                           co_return;
                                   });
                                   Q_UNUSED(work); // runs on its own; the page shows the outcome
                               });
}

// Each row is itself the control that opens the decision sheet, so the whole row is registered as
// a request control.
QWidget* ChannelSettingsScreen::_buildSuggestedSection() {
    if (!isAdmin() || !_suggested || _suggested->empty())
        return nullptr;
    QList<QWidget*> rows;
    for (const v1::SuggestedPostInfo& post : *_suggested) {
        // Gives a line such as "@anna · 3.3 at 09:05".
        const QString subtitle = QStringLiteral("@") + str(post.author().username()) + QStringLiteral(" · ")
                                 + suggestedDateText(fromTimestamp(post.created_at()));
        QWidget* row = channelparts::row(new IconTile(kindIcon(post.kind()), 36), str(post.text()), 2, subtitle, 1,
                                         {new kit::IconView(QStringLiteral("chevron_right"), 24)},
                                         [this, post] { _decideSuggested(post); }); // not awaited: ends on the page
        // The sheet's rows use the same prefix but end in a word: post 17 is
        // "channelSuggested-17", the sheet's entry "channelSuggested-publish".
        row->setObjectName(QStringLiteral("channelSuggested-%1").arg(post.id()));
        requestControl(row);
        rows << row;
    }
    return channelparts::section(L::suggestedPostsPostsLength(qint64(_suggested->size())), rows, nullptr,
                                 QStringLiteral("channelSuggested"));
}

// Here the row has no tap of its own; cancelling through the button at its end is the one action,
// so that button is the request control.
QWidget* ChannelSettingsScreen::_buildScheduledSection() {
    if (!isAdmin() || !_scheduled || _scheduled->empty())
        return nullptr;
    QList<QWidget*> rows;
    for (const v1::ScheduledPostInfo& post : *_scheduled) {
        // The camera mark tells that media is attached even when the icon or the text does not: a
        // caption "Hello" becomes "📷 Hello", and media without a caption shows the mark alone.
        const QString title = post.has_media() ? QStringLiteral("📷 ") + str(post.text()) : str(post.text());
        auto* cancel = channelparts::iconButton(QStringLiteral("close"), L::cancelThePost(),
                                                QStringLiteral("channelScheduledCancel-%1").arg(post.id()),
                                                [this, post] { _cancelScheduled(post); }); // not awaited, as above
        requestControl(cancel);
        QWidget* row = channelparts::row(new IconTile(kindIcon(post.kind()), 36), title, 2,
                                         scheduleTimeText(fromTimestamp(post.publish_at())), 1, {cancel});
        row->setObjectName(QStringLiteral("channelScheduled-%1").arg(post.id()));
        rows << row;
    }
    return channelparts::section(L::scheduledPostsPostsLength(qint64(_scheduled->size())), rows, nullptr,
                                 QStringLiteral("channelScheduled"));
}

// Runs in up to three steps: the sheet, the edit dialog if "edit" was chosen, then the request.
// The post is taken by value, because a reload in the meantime may replace the list it came from.
QCoro::Task<> ChannelSettingsScreen::_decideSuggested(v1::SuggestedPostInfo post) {
    const auto alive = _life.watch();
    auto choosing = showAppScrollSheet<QString>(this, [] { return decisionSheet(); },
                                                {.objectName = QStringLiteral("channelSuggestedSheetModal")});
    const std::optional<QString> answer = co_await std::move(choosing);
    if (!answer || !alive)
        co_return;
    // Stays empty for "publish" and "reject"; just the edit branch fills it.
    QString text;
    if (*answer == u"edit") {
        auto* field = new kit::MultiLineField(6, 10);
        field->setObjectName(QStringLiteral("channelSuggestedEditField"));
        field->setText(str(post.text()));
        field->setMaxLength(4096);
        // The typed text lives outside the field, which goes away with the dialog. It starts with
        // the field's present text because the signal fires on changes alone: publishing without
        // touching the field would otherwise look like an emptied text and be refused below.
        auto typed = std::make_shared<QString>(field->text());
        connect(field, &kit::MultiLineField::textChanged, field, [typed](const QString& t) { *typed = t; });
        field->editor()->setFocus();
        auto editing = channelparts::ask(this, L::editThePostText(), std::nullopt, L::emojiPublish(), false,
                                         QStringLiteral("channelSuggestedEditDialog"), field);
        const bool publish = co_await std::move(editing);
        if (!publish || !alive)
            co_return;
        // Surrounding blanks are dropped before the test, so a text of spaces and line breaks
        // counts as empty and is turned down.
        text = typed->trimmed();
        // An empty new text publishes the suggested one unchanged: a caption the
        // administrator removed would go out after all.
        if (text.isEmpty()) {
            // The wording depends on the post: with media it was a caption that was removed,
            // without media there would be no content at all.
            snack(post.has_media() ? L::theCaptionCannotBeRemoved() : L::emptyTextAddTextOrMedia());
            co_return;
        }
    } else if (*answer != u"publish" && *answer != u"reject") {
        // An unknown answer must stop here, because the next line would take anything other than
        // "reject" as approval.
        co_return;
    }
    // True for both "publish" and "edit"; the two differ in the text sent along.
    const bool approve = *answer != u"reject";
    // The error line of an earlier action stays until this one fails.
    auto work = _guard(
        [this, post, approve, text]() -> QCoro::Task<> {
            const auto alive = _life.watch();
            auto deciding = _session.decideSuggestedPost(_chatId, post.id(), approve, text);
            co_await std::move(deciding);
            if (!alive)
                co_return;
            co_await reload();
            if (!alive)
                co_return;
            // Comes after the reload, so the message appears over the refreshed lists. An
            // exception from the request or the reload skips it, and success is not announced by
            // mistake.
            snack(approve ? L::thePostIsLiveInThe() : L::theSuggestionWasDeclined());
        },
        false);
    co_await std::move(work);
}

// Cancelling asks first. The way back is labelled with L::keep(), because the action being
// confirmed is itself a cancel and the two buttons must not be mixed up.
QCoro::Task<> ChannelSettingsScreen::_cancelScheduled(v1::ScheduledPostInfo post) {
    const auto alive = _life.watch();
    auto asking = channelparts::ask(this, L::cancelThePost2(), L::scheduledPostWillNotGoOut(scheduledPostName(post)),
                                    L::cancelThePost(), false,
                                    QStringLiteral("channelScheduledCancelDialog"), nullptr, L::keep());
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !alive)
        co_return;
    auto work = _guard(
        [this, post]() -> QCoro::Task<> {
            const auto alive = _life.watch();
            // The id is read from the copy captured by the lambda, which stays valid even if the
            // scheduled list has changed while the dialog was open.
            auto cancelling = _session.cancelScheduledPost(_chatId, post.id());
            co_await std::move(cancelling);
            if (!alive)
                co_return;
            co_await reload();
            if (!alive)
                co_return;
        },
        false);
    co_await std::move(work);
}

} // namespace zuno
