#pragma once

#include "store/chat_tabs.h"

#include <QFont>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QScrollArea;

namespace zuno {

class ChatTabChip;

// The icon keys a tab may carry, in the order the tab editor offers them, each
// with its kit icon name.
const std::vector<std::pair<QString, QString>>& chatTabIcons();
// The kit icon name of a tab's icon key; any other key (also "") gives the folder.
QString chatTabIcon(const QString& key);
// The "All" chip's icon.
inline constexpr const char* kChatTabAllIcon = "forum";

// A tab strip on one edge of a content view: "All", one chip per tab of the store
// and a "+" button that runs `onConfigure`. Selecting a chip builds the content
// for that tab (`builder` gets none for "All"). Top and bottom give a row, left
// and right a column, as the store's placement says; the selection lives here
// only and falls back to "All" when its tab goes. It never changes the store.
class ChatTabLayout : public QWidget {
    Q_OBJECT
public:
    // The content for the selected tab, none for "All"; the layout owns what it returns.
    using Builder = std::function<QWidget*(const std::optional<ChatTabItem>& tab)>;

    ChatTabLayout(ChatTabs* tabs, std::function<void()> onConfigure, Builder builder, QWidget* parent = nullptr);
    ~ChatTabLayout() override;

    // None while "All" is selected.
    const std::optional<QString>& selectedId() const { return _selected; }
    QWidget* content() const { return _content; }
    bool vertical() const { return _vertical; }
    QWidget* strip() const { return _strip; }
    QScrollArea* list() const { return _list; }
    // The largest label line of the last measurement, and how often labels were measured.
    QSizeF measuredLabels() const { return _measured; }
    int measureCount() const { return _measureCount; }
    // The chips' text and icon size in force.
    QFont labelFont() const { return _font; }
    int iconSize() const { return _vertical ? 24 : 19; }

    // Names of more than 8 user-perceived characters become their first 7 and "…".
    static QString stripLabel(const QString& name);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void _rebuild();
    void _rebuildStrip();
    void _buildContent();
    void _select(const std::optional<QString>& id, ChatTabChip* chip);
    void _reveal(QWidget* chip);
    void _focusNeighbour(ChatTabChip* from, int step);
    QSizeF _measureLabels();
    void _applyStripSize();

    QPointer<ChatTabs> _tabs;
    std::function<void()> _onConfigure;
    Builder _builder;

    std::optional<QString> _selected;
    // What the content was last built for: the selection and, for a tab, its value.
    bool _contentBuilt = false;
    std::optional<ChatTabItem> _builtFor;

    bool _vertical = false;
    ChatTabPlacement _placement = ChatTabPlacement::top;
    QFont _font;

    struct MeasureKey {
        const ChatTabs* store = nullptr;
        quint64 revision = 0;
        QFont font;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QString allLabel;
        bool vertical = false;
        bool operator==(const MeasureKey&) const = default;
    };
    std::optional<MeasureKey> _measureKey;
    QSizeF _measured;
    int _measureCount = 0;

    QBoxLayout* _root = nullptr;
    QWidget* _strip = nullptr;
    QScrollArea* _list = nullptr;
    QAbstractButton* _settings = nullptr;
    std::vector<ChatTabChip*> _chips;
    QWidget* _content = nullptr;
};

} // namespace zuno
