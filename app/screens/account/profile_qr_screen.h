#pragma once

#include "core/life_token.h"
#include "screens/account/profile_qr_styles.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QLabel;
class QStackedLayout;

namespace kit {
class AppBar;
class Button;
} // namespace kit

namespace zuno {

class ZunoQrCode;
class ZunoSession;

// The own profile link as a QR code on a white card, in one of four looks that
// the device remembers; the card is saved as a PNG or shared, and another
// user's code can be scanned from here. Its dark look does not follow the theme.
class ProfileQrScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProfileQrScreen(ZunoSession& session, QWidget* parent = nullptr);
    ~ProfileQrScreen() override;

    const QString& selectedStyleId() const { return _styleId; }
    // Choosing the selected one does nothing; another is remembered.
    void selectStyle(const QString& id);
    ZunoQrCode* qrCode() const { return _qr; }
    QWidget* card() const { return _card; }

    // The card at 3 device pixels per pixel, as PNG bytes; none when it cannot be drawn.
    std::optional<QByteArray> renderPng();
    QCoro::Task<> savePng();
    QCoro::Task<> share();
    QCoro::Task<> scan();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void _refresh();
    void _applyStyle();
    void _layoutCard();
    QString _username() const;
    QCoro::Task<> _writeCard(QString directory, bool sharing);

    ZunoSession& _session;
    QString _styleId = QStringLiteral("classic");
    std::vector<QrStyleOption> _options;

    QStackedLayout* _pages;
    QWidget* _noAccount;
    kit::AppBar* _noAccountBar;
    QWidget* _content;
    QLabel* _title;
    QWidget* _card;
    ZunoQrCode* _qr;
    QLabel* _cardName;
    QLabel* _hint;
    QWidget* _panel;
    QLabel* _selectedLabel;
    QLabel* _appearanceLabel;
    std::vector<QWidget*> _swatches;
    core::LifeToken _life;
};

// Pushes the profile QR screen on the navigator of `context` (the own profile,
// and the settings home's QR button); completes when it is closed.
QCoro::Task<> openProfileQrScreen(QWidget* context, ZunoSession& session);

} // namespace zuno
