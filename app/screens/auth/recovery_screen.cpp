/*
 * Builds the static page shown for a forgotten password: an icon, a heading, a body text and a
 * back button, stacked in a centred column. The constructor lays the widgets out without any
 * wording, and _applyTexts then fills in the texts, at once and again on each locale change, so
 * the layout is built only once. The page keeps no state beyond its widgets.
 */
#include "screens/auth/recovery_screen.h"

#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "l10n/texts_sign_in.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

RecoveryScreen::RecoveryScreen(QWidget* parent) : kit::Page(QString(), parent) {
    setObjectName(QStringLiteral("recoveryScreen"));
    auto* column = new kit::CenteredColumn(420, {24, 32, 24, 32});
    column->setObjectName(QStringLiteral("recoveryColumn"));

    auto* icon = new kit::IconView(QStringLiteral("lock_reset"), 56);
    icon->setObjectName(QStringLiteral("recoveryIcon"));
    icon->setColorRole(int(ColorRole::primary));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(4);

    _heading = new kit::ClampedLabel;
    _heading->setObjectName(QStringLiteral("recoveryHeading"));
    _heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The large title at weight 600: a font of its own instead of a style rule,
    // set before the first polish (which keeps the font it finds).
    QFont headingFont = kit::theme().font(TextStyle::titleLarge);
    headingFont.setWeight(QFont::DemiBold);
    _heading->setFont(headingFont);
    kit::setTextColor(_heading, ColorRole::onSurface);
    column->addWidget(_heading);

    _body = new kit::ClampedLabel;
    _body->setObjectName(QStringLiteral("recoveryBody"));
    _body->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    kit::setTextStyle(_body, TextStyle::bodyMedium);
    kit::setTextColor(_body, ColorRole::onSurfaceVariant);
    column->addWidget(_body);
    column->addSpacing(12);

    _back = new kit::Button(kit::ButtonVariant::filled, QString());
    _back->setObjectName(QStringLiteral("recoveryBack"));
    // The navigator is looked up at the click, since a page under construction is not on one yet;
    // without a navigator the click does nothing.
    connect(_back, &QPushButton::clicked, this, [this] {
        if (auto* nav = kit::Navigator::of(this))
            nav->popPage(this);
    });
    column->addWidget(_back);
    // Takes the spare height, so wrapped texts get the height their width needs.
    column->column()->addStretch(1);

    setBody(column);
    // Runs after the heading, body and button exist, because it writes through all three pointers
    // without a null check.
    _applyTexts();
    connect(&localeNotifier(), &LocaleNotifier::changed, this, &RecoveryScreen::_applyTexts);
}

void RecoveryScreen::_applyTexts() {
    appBar()->setTitle(L::recoveryTitle());
    _heading->setText(L::recoveryHeading());
    _body->setText(L::recoveryBody());
    _back->setLabel(L::recoveryBack());
}

} // namespace zuno
