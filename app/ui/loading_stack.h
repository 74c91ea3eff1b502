#pragma once

#include <QPointer>
#include <QStackedWidget>

namespace zuno {

// The body of a page that loads its content: a progress ring while it loads,
// then one content page at a time. A new content page replaces the last one,
// which is deleted.
class LoadingStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit LoadingStack(QWidget* parent = nullptr);

    void showProgress();
    void showContent(QWidget* content);
    QWidget* content() const { return _content; }

private:
    QWidget* _progress;
    QPointer<QWidget> _content;
};

} // namespace zuno
