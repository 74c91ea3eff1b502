#pragma once

#include "zuno/v1/model.pb.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace kit {
class ClampedLabel;
}

namespace zuno {

class HighlightLabel;
class ZunoAvatar;
class ZunoSession;

// The list row of a group or channel found in the directory: avatar, the name
// with the query's matches highlighted, "@name · members · by request", and
// the trailing view or a chevron. The whole row taps, by mouse, Enter or Space.
class CommunityRow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString query = {};
        std::function<void()> onTap = {};
        QWidget* trailing = nullptr; // the row takes it; a chevron when none
    };
    CommunityRow(const v1::Chat& chat, ZunoSession& session, Options options, QWidget* parent = nullptr);

    static bool isGroup(const v1::Chat& chat) { return chat.type() == v1::CHAT_TYPE_GROUP; }
    // The title; "@" and the user name when the title is empty.
    static QString nameOf(const v1::Chat& chat);
    // "@name", the member or subscriber count, and the join-by-request note, joined by " · ".
    static QString detailOf(const v1::Chat& chat);

    qint64 chatId() const { return _chatId; }
    HighlightLabel* nameLabel() const { return _name; }
    kit::ClampedLabel* detailLabel() const { return _detail; }
    ZunoAvatar* avatar() const { return _avatar; }
    QWidget* trailing() const { return _trailing; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void _tap();

    qint64 _chatId;
    std::function<void()> _onTap;
    ZunoAvatar* _avatar;
    HighlightLabel* _name;
    kit::ClampedLabel* _detail;
    QWidget* _trailing;
    bool _hover = false;
    bool _pressed = false;
};

} // namespace zuno
