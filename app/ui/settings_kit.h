#pragma once

#include "kit/tap_row.h"
#include "kit/theme.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace kit {
class ClampedLabel;
class IconView;
} // namespace kit

namespace zuno {

// The settings pages' building blocks: a centred list of rounded cards with
// labelled groups of rows, icon tiles and notes. Sizes are logical pixels.

// A scrolling list whose content is never wider than 720: the side space
// (W − 720) / 2, when positive, is added to the left and right padding.
class SettingsListView : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsListView(const QList<QWidget*>& children = {}, QMargins padding = {0, 8, 0, 24},
                              QWidget* parent = nullptr);

    static constexpr int maxContentWidth = 720;
    static int sideSpace(int availableWidth);

    void addChild(QWidget* child);
    QMargins effectivePadding() const;
    QVBoxLayout* column() const { return _column; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void _applyPadding();
    QMargins _padding;
    QWidget* _content;
    QVBoxLayout* _column;
};

// A group heading: the text in the small title style at weight 600, then an
// optional trailing view.
class SettingsSectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSectionLabel(const QString& text, QWidget* trailing = nullptr, QWidget* parent = nullptr);
    QLabel* label() const { return _label; }

private:
    QLabel* _label;
};

// The child on a surface-container-low surface with corners rounded 16.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget* child, QMargins margin = {16, 0, 16, 0}, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* _child;
    QWidget* _clip;
};

// A 1-high line inset by `indent` on the left and 16 on the right.
class SettingsRowDivider : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRowDivider(int indent = 16, QWidget* parent = nullptr);
    int indent() const { return _indent; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int _indent;
};

// Explanatory text under a card, in the medium body style and on-surface variant.
class SettingsNote : public QWidget {
    Q_OBJECT
public:
    explicit SettingsNote(const QString& text, QMargins padding = {16, 6, 16, 0}, QWidget* parent = nullptr);
    kit::ClampedLabel* label() const { return _label; }

private:
    kit::ClampedLabel* _label;
};

// A circle of size × size (primary container at 60 % by default) with the icon
// at 0.55 × size in its centre (primary by default).
class IconTile : public QWidget {
    Q_OBJECT
public:
    IconTile(const QString& icon, int size, std::optional<QColor> color = {}, std::optional<QColor> background = {},
             QWidget* parent = nullptr);

    QColor iconColor() const;
    QColor backgroundColor() const;
    QString iconName() const { return _icon; }
    // When unset colours follow the theme through these roles.
    void setDefaultRoles(kit::ColorRole icon, kit::ColorRole background, qreal backgroundAlpha);

    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _icon;
    int _size;
    std::optional<QColor> _color;
    std::optional<QColor> _background;
    kit::ColorRole _iconRole = kit::ColorRole::primary;
    kit::ColorRole _backgroundRole = kit::ColorRole::primaryContainer;
    qreal _backgroundAlpha = 0.6;
};

// The leading tile of settings rows: size 40, on-surface variant on surface-container-highest.
class SettingsIcon : public IconTile {
    Q_OBJECT
public:
    explicit SettingsIcon(const QString& icon, std::optional<QColor> color = {}, std::optional<QColor> background = {},
                          QWidget* parent = nullptr);
};

// A settings row: tile, title (weight 500), optional subtitle, and the trailing
// view or a chevron. Tapping runs onTap; without onTap there is no tap feedback.
// From a width of 640 the row is compact (8 px lower).
class SettingsItem : public kit::TapRow {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> subtitle = std::nullopt;
        std::function<void()> onTap = {};
        QWidget* trailing = nullptr;
    };
    SettingsItem(const QString& icon, const QString& title, Options options, QWidget* parent = nullptr);
    SettingsItem(const QString& icon, const QString& title, QWidget* parent = nullptr)
        : SettingsItem(icon, title, Options{}, parent) {}

    static constexpr qreal compactFromWidth = 640;
    static bool isCompactWidth(qreal width) { return width >= compactFromWidth; }
    bool isCompact() const { return isCompactWidth(width()); }

    QWidget* trailing() const { return _trailing; }
    QLabel* titleLabel() const { return _title; }
    void setSubtitle(const std::optional<QString>& subtitle);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void _layoutChildren();
    int _minHeight(int w) const;

    SettingsIcon* _icon;
    QLabel* _title;
    kit::ClampedLabel* _subtitle;
    QWidget* _trailing;
};

// A heading and a card holding the rows joined by dividers.
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    SettingsGroup(const QString& title, const QList<QWidget*>& rows, QWidget* parent = nullptr);
    SettingsCard* card() const { return _card; }

private:
    SettingsCard* _card;
};

// The children in a full-width column with 8 between them, inside the padding.
class SettingsActions : public QWidget {
    Q_OBJECT
public:
    explicit SettingsActions(const QList<QWidget*>& children, QMargins padding = {16, 12, 16, 4},
                             QWidget* parent = nullptr);
};

// One figure: the value in plain digits, prominent, with its label below in
// small muted type, both at the start.
class SettingsStat : public QWidget {
    Q_OBJECT
public:
    SettingsStat(const QString& label, qint64 value, QWidget* parent = nullptr);
    QString valueText() const;

private:
    QLabel* _value;
};

// The rows in order with a divider (indent 16) between each two.
QList<QWidget*> settingsRows(const QList<QWidget*>& rows);

} // namespace zuno
