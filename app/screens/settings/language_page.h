#pragma once

#include "kit/app_bar.h"

#include <QCoro/QCoroTask>

namespace kit {
class RadioRow;
}

namespace zuno {

class SettingsNote;

// The interface language, Russian or English: a choice switches the whole app
// at once and is stored by the localisation service. The page follows the
// current language, its own texts included.
class LanguagePage : public kit::Page {
    Q_OBJECT
public:
    explicit LanguagePage(QWidget* parent = nullptr);

private:
    void _refresh();

    kit::RadioRow* _russian;
    kit::RadioRow* _english;
    SettingsNote* _note;
};

// Pushes the language page on the navigator of `context`; completes when it is closed.
QCoro::Task<> openLanguagePage(QWidget* context);

} // namespace zuno
