#pragma once

#include "l10n/l10n.h"

#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <span>

// Readable failures: gtest prints QString as bytes otherwise.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace l10ntest {

// One text of the catalogue as the user reads it in either language.
struct TextCase {
    std::function<QString()> text;
    QString ru;
    QString en;
    int line;
};

// Each case is built anew after each switch, so a text that was computed once
// and cached in one language fails here.
class TextTableTest : public ::testing::Test {
protected:
    void SetUp() override { zuno::loadLocale(QStringLiteral("ru")); }
    void TearDown() override { zuno::loadLocale(QStringLiteral("ru")); }

    static void expectInBoth(std::span<const TextCase> cases) {
        for (const TextCase& c : cases) {
            SCOPED_TRACE(c.line);
            {
                testsupport::ScopedLocale ru(QStringLiteral("ru"));
                EXPECT_EQ(c.text(), c.ru);
            }
            {
                testsupport::ScopedLocale en(QStringLiteral("en"));
                EXPECT_EQ(c.text(), c.en);
            }
        }
    }

    testsupport::ScopedPreferences prefs;
};

} // namespace l10ntest
