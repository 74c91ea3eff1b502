#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace kit {
class ClampedLabel;
class IconButton;
} // namespace kit

namespace zuno {

class ZunoAvatar;
class ZunoSession;

// The conversation page's app bar: back, the chat's avatar, the title with
// its status line, and a slot for the chat's actions. It only shows what the
// page gives it; the page decides the texts.
class ChatHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int leadingWidth = 86;
    static constexpr int avatarRadius = 16;

    ChatHeader(ZunoSession& session, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // An empty status hides the line and centres the title.
    void setStatus(const QString& status);
    void setAvatar(const QString& name, std::optional<QString> fileId, std::optional<QString> icon);
    // What a click anywhere in the title area does; none: the area is inert.
    void setOnInfo(std::function<void()> onInfo);
    // The chat's actions, right of the title, in the order added.
    void addAction(QWidget* action);

    QString title() const { return _fullTitle; }
    QString status() const;
    kit::IconButton* backButton() const { return _back; }
    ZunoAvatar* avatar() const { return _avatar; }

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ZunoSession& _session;
    kit::IconButton* _back;
    ZunoAvatar* _avatar;
    QWidget* _titleArea;
    kit::ClampedLabel* _title;
    kit::ClampedLabel* _status;
    QString _fullTitle;
    QHBoxLayout* _actions;
};

} // namespace zuno
