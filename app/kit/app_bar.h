#pragma once

#include <QScrollArea>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kit {

class IconButton;

// The top bar of a page: a back button (shown when the page can go back), the
// title (plain text, elided) and trailing actions.
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setBackVisible(bool visible);
    IconButton* backButton() const { return _back; }
    void addAction(QWidget* action);

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void _elide();
    IconButton* _back;
    QLabel* _title;
    QString _fullTitle;
    QHBoxLayout* _actions;
};

// A page for the navigator: an app bar over a body. Back pops the page from its
// navigator with no result.
class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(const QString& title = {}, QWidget* parent = nullptr);

    AppBar* appBar() const { return _bar; }
    void setBody(QWidget* body);
    QWidget* body() const { return _body; }

protected:
    void showEvent(QShowEvent*) override;

private:
    AppBar* _bar;
    QVBoxLayout* _layout;
    QWidget* _body = nullptr;
};

// A vertically scrolling column centred in the page, never wider than
// `maxWidth`; children are stretched to the column's width.
class CenteredColumn : public QScrollArea {
    Q_OBJECT
public:
    explicit CenteredColumn(int maxWidth = 420, QMargins padding = {24, 24, 24, 24}, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return _column; }
    void addWidget(QWidget* w, int stretch = 0, Qt::Alignment alignment = {});
    void addSpacing(int px);

private:
    QVBoxLayout* _column;
};

} // namespace kit
