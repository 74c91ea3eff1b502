// The kit's pieces on one page and in overlays, in both brightnesses: laid out
// without overlaps or overflow, wide and narrow. ZUNO_RENDER_DIR=… also renders
// them for looking at.
#include "kit/app_bar.h"
#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/progress_ring.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "ui/auth_font.h"
#include "ui/bottom_inset.h"
#include "ui/confirm_dialog.h"
#include "ui/list_kit.h"
#include "ui/settings_kit.h"

#include "support/print_to.h"
#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include "kit/animations.h"
#include "kit/overlay.h"

#include <QApplication>
#include <QTextDocument>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuno;
using kit::ColorRole;
using kit::TextStyle;

namespace {

// Builds the left half of the page, with fields and buttons in different states. The column has no
// parent until demoPage puts it in a layout, which then takes it over. The tests look up several
// widgets by their demo… object names, so a renamed one must be changed there too.
QWidget* formColumn() {
    // The first argument is the greatest width of the column, which the page test checks as 420.
    auto* column = new kit::CenteredColumn(420, {24, 16, 24, 24});
    auto* email = new kit::TextField;
    email->setObjectName(QStringLiteral("demoEmail"));
    email->setLabel(QStringLiteral("Email"));
    email->setPrefixIcon(QStringLiteral("alternate_email"));
    email->setTextFont(authInputStyle());
    email->setText(QStringLiteral("anna@"));
    email->setErrorText(QStringLiteral("Check the email address"));
    column->addWidget(email);

    auto* nick = new kit::TextField;
    nick->setObjectName(QStringLiteral("demoNick"));
    nick->setLabel(QStringLiteral("Username"));
    nick->setPrefixIcon(QStringLiteral("badge"));
    nick->setTextFont(authInputStyle());
    nick->setHelperText(QStringLiteral("Latin letters, digits and “_”; 3 to 32 characters. Others find you by it."), 10);
    // The limit matches the upper bound named in the helper text, 32 characters.
    nick->setCounter(32);
    column->addWidget(nick);

    auto* password = new kit::TextField;
    password->setObjectName(QStringLiteral("demoPassword"));
    password->setLabel(QStringLiteral("Password"));
    password->setPrefixIcon(QStringLiteral("lock"));
    password->setObscured(true);
    password->setText(QStringLiteral("Secret12"));
    password->addObscureToggle(QStringLiteral("Show password"), QStringLiteral("Hide password"));
    column->addWidget(password);

    // One row shows a rule that is met and the other a rule that is not; the second icon keeps its
    // default colour. The label's stretch of 1 gives it all the width the icon leaves.
    for (const auto& [ok, text] : {std::pair{true, "At least 12 characters"}, std::pair{false, "Has a special character"}}) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 0, 0, 0);
        h->setSpacing(8);
        auto* icon = new kit::IconView(ok ? QStringLiteral("check_circle_outline") : QStringLiteral("radio_button_unchecked"), 18);
        if (ok)
            icon->setColor(kit::colors::green600);
        h->addWidget(icon);
        h->addWidget(kit::makeLabel(QString::fromUtf8(text), TextStyle::bodySmall, ColorRole::onSurfaceVariant), 1);
        column->addWidget(row);
    }

    auto* create = new kit::Button(kit::ButtonVariant::filled, QStringLiteral("Create an account"));
    create->setObjectName(QStringLiteral("demoCreate"));
    column->addWidget(create);
    auto* busy = new kit::Button(kit::ButtonVariant::filled, QStringLiteral("Busy"));
    busy->setObjectName(QStringLiteral("demoBusy"));
    column->addWidget(busy);
    // A busy button is still found among the page's buttons, so the minimum height of 40 holds for
    // this state as well.
    busy->setBusy(true);
    auto* outlined = new kit::Button(kit::ButtonVariant::outlined, QStringLiteral("Outlined"));
    outlined->setObjectName(QStringLiteral("demoOutlined"));
    column->addWidget(outlined);

    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* tonal = new kit::Button(kit::ButtonVariant::tonal, QStringLiteral("Tonal"));
    tonal->setObjectName(QStringLiteral("demoTonal"));
    auto* text = new kit::Button(kit::ButtonVariant::text, QStringLiteral("Sign in with these"));
    text->setObjectName(QStringLiteral("demoText"));
    text->setIconName(QStringLiteral("login"));
    auto* disabled = new kit::Button(kit::ButtonVariant::tonal, QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    h->addWidget(tonal);
    h->addWidget(text);
    h->addWidget(disabled);
    // The stretch takes the spare width, which keeps the buttons together on the left and pushes
    // the ring to the right end.
    h->addStretch(1);
    h->addWidget(new kit::ProgressRing(28, 3));
    column->addWidget(row);

    auto* chips = new QWidget;
    auto* ch = new QHBoxLayout(chips);
    ch->setContentsMargins(0, 0, 0, 0);
    auto* all = new kit::Chip(QStringLiteral("All"));
    all->setChecked(true);
    ch->addWidget(all);
    ch->addWidget(new kit::Chip(QStringLiteral("Unread")));
    ch->addWidget(new SearchKindBadge(QStringLiteral("channel")));
    ch->addStretch(1);
    column->addWidget(chips);
    auto* hl = new HighlightLabel;
    // The query occurs at the start of both words, so the label has two matches to show in bold.
    hl->setText(QStringLiteral("Anna Annenkova"), QStringLiteral("ann"));
    hl->setBoldMatches(true);
    kit::setTextStyle(hl, TextStyle::bodyLarge);
    column->addWidget(hl);
    // Takes the spare height below the last row; without it the rows would share that height among
    // themselves.
    column->column()->addStretch(1);
    return column;
}

// Builds the right half: a settings list with a group, a note, a card of choices and an empty
// state. As with the form, the caller's layout becomes the owner.
QWidget* settingsColumn() {
    // One switch is on and the other stays off, so both looks are on the page.
    auto* sw = new kit::Switch;
    sw->setChecked(true);
    auto* sw2 = new kit::Switch;
    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(nullptr, 24)));
    list->addChild(new SettingsGroup(QStringLiteral("Appearance"), {
        new SettingsItem(QStringLiteral("palette"), QStringLiteral("Theme"), {.subtitle = QStringLiteral("Dark from 22:00 to 07:00"), .onTap = [] {}}),
        new SettingsItem(QStringLiteral("animation"), QStringLiteral("Interface animations"), {.trailing = sw}),
        new SettingsItem(QStringLiteral("battery_saver"), QStringLiteral("Power saving"), {.trailing = sw2}),
    }));
    list->addChild(new SettingsNote(QStringLiteral("Animations are turned off by themselves while the power saver is on.")));
    list->addChild(new SectionLabel(QStringLiteral("Language")));
    auto* card = new QWidget;
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The group is exclusive by default, so checking one language unchecks the other. It does not
    // own the rows; its parent, the card, ends its life.
    auto* group = new QButtonGroup(card);
    auto* ru = new kit::RadioRow(QStringLiteral("Русский"));
    auto* en = new kit::RadioRow(QStringLiteral("English"), QStringLiteral("The app's texts in English"));
    en->setChecked(true);
    group->addButton(ru);
    group->addButton(en);
    v->addWidget(ru);
    v->addWidget(new SettingsRowDivider(16));
    v->addWidget(en);
    v->addWidget(new SettingsRowDivider(16));
    auto* check = new kit::CheckRow(QStringLiteral("Hide message text in notifications"));
    check->setChecked(true);
    v->addWidget(check);
    list->addChild(new SettingsCard(card));
    auto* retry = new kit::Button(kit::ButtonVariant::text, QStringLiteral("Retry"));
    auto* empty = new EmptyState(QStringLiteral("forum"), QStringLiteral("No chats yet"),
                                 QStringLiteral("Start one from the contacts tab"), retry);
    // Reserves height for the icon, the two texts and the button, so this entry stays a large
    // block in the list.
    empty->setMinimumHeight(260);
    list->addChild(empty);
    return list;
}

// Puts the two columns side by side with equal stretch, so at a width of 1280 each gets about 640
// as long as its minimum width allows. The long title is needed by the page test: it fits the wide
// window and is cut in the narrow one.
kit::Page* demoPage() {
    auto* page = new kit::Page(QStringLiteral("Kit demo — a long page title to see how the bar treats it"));
    auto* body = new QWidget;
    auto* h = new QHBoxLayout(body);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(formColumn(), 1);
    h->addWidget(settingsColumn(), 1);
    page->setBody(body);
    // The action shares the bar with the title, so it also takes away some of the width the title
    // can use.
    page->appBar()->addAction(new kit::IconButton(QStringLiteral("search"), QStringLiteral("Search")));
    return page;
}

// A widget's place in the tree, for failure messages.
std::string pathOf(const QWidget* w) {
    // Walks up from the widget and puts each parent in front, giving text such as "KitPage >
    // QWidget > demoEmail" with the outermost widget first. A widget without an object name is
    // shown by its class name, and a null widget gives an empty string.
    std::string path;
    for (; w; w = w->parentWidget()) {
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                        : w->objectName();
        path = name.toStdString() + (path.empty() ? "" : " > " + path);
    }
    return path;
}

// Every shown widget that a box or grid layout placed lies inside its parent
// and clear of the other widgets of the same layout. Stacks overlap by design.
void expectCleanLayout(QWidget* root) {
    // Layouts are recalculated through posted events, so the queue is run first; otherwise the
    // geometry read below could date from before a resize.
    QApplication::processEvents();
    // The search goes through the whole tree, so nested layouts are visited too, each on its own
    // turn.
    for (QLayout* layout : root->findChildren<QLayout*>()) {
        QWidget* owner = layout->parentWidget();
        // A layout with no owner or a hidden one is skipped, because its children may never have
        // been given their places.
        if (qobject_cast<QStackedLayout*>(layout) || !owner || !owner->isVisible())
            continue;
        std::vector<QWidget*> placed;
        for (int i = 0; i < layout->count(); ++i) {
            // Spacers and nested layouts have no widget and give null here, so they are left out
            // of the comparison.
            QWidget* w = layout->itemAt(i)->widget();
            if (w && w->isVisible())
                placed.push_back(w);
        }
        for (size_t i = 0; i < placed.size(); ++i) {
            // Both rectangles are in the owner's coordinates: a child's geometry is relative to
            // its parent, and rect() starts at 0, 0.
            EXPECT_TRUE(owner->rect().contains(placed[i]->geometry()))
                << pathOf(placed[i]) << " sticks out of its parent";
            // Starting at i + 1 compares each pair once: three widgets give 0-1, 0-2 and 1-2.
            // Widgets that merely touch do not intersect, so rows with a spacing of 0 pass.
            for (size_t j = i + 1; j < placed.size(); ++j)
                EXPECT_FALSE(placed[i]->geometry().intersects(placed[j]->geometry()))
                    << pathOf(placed[i]) << " overlaps " << pathOf(placed[j]);
        }
    }
}

// Runs each test under the brightness given as its parameter. The theme and the animation source
// are shared by the whole program, so the fixture changes them in SetUp and puts them back in
// TearDown.
struct KitDemo : ::testing::TestWithParam<kit::Brightness> {
    testsupport::ScopedManualClock clock;
    // Taken while the fixture is constructed, which comes before SetUp applies the test's own
    // theme.
    kit::Theme before = kit::theme();
    void SetUp() override {
        // With animations answered as off, overlays are measured and drawn in their final place
        // and not partway through a transition.
        kit::AnimationPolicy::setSource([] { return false; });
        kit::applyTheme(kit::buildTheme(GetParam(), QColor(kit::colors::defaultAccent)));
    }
    void TearDown() override {
        // An empty function removes the source set above, so later tests do not inherit it.
        kit::AnimationPolicy::setSource({});
        kit::applyTheme(before);
    }
    // Ends the picture's name, for example kit_demo_light, so the second run does not overwrite
    // the first one's picture.
    QString suffix() const { return GetParam() == kit::Brightness::light ? QStringLiteral("light") : QStringLiteral("dark"); }
};

} // namespace

TEST_P(KitDemo, PageLaysOutCleanlyWideAndNarrow) {
    kit::Navigator nav;
    nav.setRoot(new QWidget);
    auto* page = demoPage();
    nav.pushDetached(page);
    nav.show();
    testsupport::renderPng(&nav, QStringLiteral("kit_demo_") + suffix());

    auto* title = page->appBar()->findChild<QLabel*>(QStringLiteral("appBarTitle"));
    // The full title is read from the bar, because the label's own text may already be shortened.
    const QString fullTitle = page->appBar()->title();
    auto* email = page->findChild<kit::TextField*>(QStringLiteral("demoEmail"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(email, nullptr);
    // A window size and whether the title must be cut at that size.
    struct Row {
        QSize size;
        bool titleCut;
    };
    // The same navigator goes from wide to narrow, so the second pass also checks that an existing
    // page lays itself out again.
    for (const Row& row : {Row{{1280, 720}, false}, Row{{480, 560}, true}}) {
        SCOPED_TRACE(testing::Message() << row.size.width() << " × " << row.size.height());
        nav.resize(row.size);
        // This also runs the pending events, so it has to come before the widths below are read.
        expectCleanLayout(&nav);

        // The form column is at most 420 wide and centred in its part of the page;
        // every row takes the column's whole width.
        QWidget* column = email->parentWidget();
        EXPECT_LE(column->width(), 420);
        const QWidget* canvas = column->parentWidget();
        // QRect::right() is the last pixel inside, hence the extra 1: a column 420 wide in a
        // canvas of 640 has x = 110 and right = 529, and 640 - 529 - 1 = 110. The tolerance covers
        // an odd remainder, which cannot be split evenly.
        EXPECT_NEAR(column->x(), canvas->width() - column->geometry().right() - 1, 1);
        for (const char* name : {"demoEmail", "demoPassword", "demoCreate", "demoOutlined"})
            EXPECT_EQ(page->findChild<QWidget*>(QString::fromLatin1(name))->width(), column->width()) << name;
        // The search covers both columns, so the busy, disabled and Retry buttons are checked too.
        for (auto* b : page->findChildren<kit::Button*>())
            EXPECT_GE(b->height(), 40) << pathOf(b);

        // A title too long for the bar is cut with an ellipsis and shown whole as the tooltip.
        const QFontMetrics metrics = title->fontMetrics();
        EXPECT_EQ(metrics.horizontalAdvance(fullTitle) > title->width(), row.titleCut);
        // The expected text is shortened again with the label's own font and current width, so the
        // check does not depend on which font is installed.
        EXPECT_EQ(title->text(), row.titleCut ? metrics.elidedText(fullTitle, Qt::ElideRight, title->width()) : fullTitle);
        // Qt reads tooltips as markup when they look like it: what shows is the title's own characters.
        QTextDocument shown;
        shown.setHtml(title->toolTip());
        EXPECT_EQ(shown.toPlainText(), row.titleCut ? fullTitle : QString());
        // Checked apart from the shown text, since markup that displays nothing would also give an
        // empty string above.
        EXPECT_EQ(title->toolTip().isEmpty(), !row.titleCut);
    }
}

TEST_P(KitDemo, OverlaysLayOutCleanly) {
    QWidget window;
    window.resize(1280, 720);
    window.show();
    // The content is created here and handed over by the lambda. The raw pointer is kept because
    // closeModal uses it later to find the sheet.
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 8, 0, 16);
    v->setSpacing(0);
    v->addWidget(new SectionLabel(QStringLiteral("Share to")));
    for (const char* name : {"Saved messages", "Anna", "Design team"})
        v->addWidget(new SettingsItem(QStringLiteral("person"), QString::fromUtf8(name), {.onTap = [] {}}));
    auto sheet = showAppBottomSheet<int>(&window, [content] { return content; });
    // Posted while the sheet is open, so the snack bar and the sheet are checked together in one
    // window.
    kit::SnackBarHost::of(&window)->post(QStringLiteral("Couldn’t send: the service is temporarily unavailable"),
                                         {.actionLabel = QStringLiteral("Retry")});
    testsupport::renderPng(&window, QStringLiteral("kit_sheet_") + suffix());
    expectCleanLayout(&window);
    // The sheet is closed before its task is run to the end, since nothing else in the test would
    // close it. It is finished before the dialog opens, so the next check sees the dialog without
    // it.
    kit::closeModal(content);
    testsupport::runTask(std::move(sheet));

    auto dialog = showConfirmDialog(&window, QStringLiteral("Delete"), QStringLiteral("Delete the chat with Anna?"),
                                    {.content = QStringLiteral("The messages are deleted for you only."), .destructive = true});
    testsupport::renderPng(&window, QStringLiteral("kit_dialog_") + suffix());
    expectCleanLayout(&window);
    // findChildren returns a separate list, so dismissing an overlay does not disturb the loop.
    for (auto* o : window.findChildren<kit::ModalOverlay*>())
        o->dismiss();
    // A dialog that is dismissed gives false, the same as not confirming, so closing it never
    // counts as agreeing to delete.
    EXPECT_FALSE(testsupport::runTask(std::move(dialog)));
}

// Both tests run once per value, which makes four runs in all.
INSTANTIATE_TEST_SUITE_P(Brightness, KitDemo, ::testing::Values(kit::Brightness::light, kit::Brightness::dark));
