// The forms runtime: window lifecycle, the end of the program, the error boundary, option buttons,
// access keys, password boxes, message boxes and the mouse pointer.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "engine/engine_error.h"
#include "support/forms_fixture.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/option_button.h"
#include "toolkit/runtime.h"
#include "toolkit/translations.h"
#include "toolkit/twips.h"

// Registered so these enums can be columns of the data-driven tests below.
Q_DECLARE_METATYPE(toolkit::Buttons)
Q_DECLARE_METATYPE(toolkit::Icon)
Q_DECLARE_METATYPE(toolkit::Answer)

using namespace toolkit;
using testsupport::flushDeletes;
using testsupport::userClick;

namespace {

// A small form with a text box, a button with an access key and two option groups.
class TestForm : public Form {
public:
    // closeBox feeds hasCloseBox, so lastVisibleWindow can build a form the user cannot close.
    TestForm(Runtime &rt, const QString &name, bool closeBox = true) : Form(rt, name), closeBox_(closeBox) {}

    // Own variables: outlive unloading.
    int loads = 0;
    // These counters belong to the Form object, not to its widgets, so unloading keeps them;
    // unloadRunsHandlerDestroysControlsKeepsVariables checks this.
    int unloads = 0;
    int buttonClicks = 0;
    // Indices of the options the user chose, as strings, in order. Handlers in the tests also
    // append markers here to prove they ran.
    QStringList optionClicks;
    // Optional hook run by Command1's click after buttonClicks is counted, so a hook that throws
    // still leaves the click counted.
    std::function<void()> onButton;

    // window() comes first and loads the form if needed. After an unload this returns a newly
    // built control rather than the null left by controlsDestroyed, which is how touching a
    // control loads the form.
    QLineEdit *Text1() {
        window();
        return text1_;
    }
    QPushButton *Command1() {
        window();
        return command1_;
    }
    // i must be 0 to 4. Options 2 and 3 sit in the nested group, and 0, 1 and 4 sit in the outer
    // one.
    OptionButton *Option(int i) {
        window();
        return options_[i];
    }
    bool hasCloseBox() const override { return closeBox_; }

protected:
    // Lays out the window in twips. It runs each time the form loads, so every load starts from
    // this design with empty contents.
    void createControls(QWidget *w) override {
        designWindow(w, name(), rectTw(1200, 1200, 4800, 3600), Border::Sizable);
        text1_ = textBox(w, rectTw(120, 120, 1800, 285));
        command1_ = commandButton(w, QStringLiteral("&Aceptar"), rectTw(2400, 120, 1200, 375));
        on(command1_, &QPushButton::clicked, [this] {
            ++buttonClicks;
            if (onButton)
                onButton();
        });
        // The second group's frame lies inside the first's: still a group of its own. The first group's
        // third option comes after the second group in the tab order.
        QGroupBox *left = frame(w, QStringLiteral("Izquierda"), rectTw(120, 600, 4500, 2800));
        // The right frame is a child of the left one, so options 2 and 3 are nested inside the
        // left group's area yet form their own group.
        QGroupBox *right = frame(left, QString(), rectTw(2200, 240, 2000, 2400));
        const QStringList captions{QStringLiteral("&Uno"), QStringLiteral("Dos"), QStringLiteral("Tres"),
                                   QStringLiteral("Cuatro"), QStringLiteral("Cinco")};
        for (int i = 0; i < 5; ++i) {
            QGroupBox *container = i == 2 || i == 3 ? right : left;
            // Worked positions: the row is i%2 plus 2 for i=4, so y is 360 for options 0 and 2,
            // 840 for options 1 and 3, and 1320 for option 4, which sits below options 0 and 1 in
            // the outer group.
            options_[i] =
                optionButton(container, captions[i], rectTw(120, 360 + (i % 2 + i / 4 * 2) * 480, 1700, 375));
            // These object names are what the tab and Enter tests look up with findChild and
            // compare with the focus.
            options_[i]->setObjectName(QStringLiteral("Option%1").arg(i));
            on(options_[i], &OptionButton::clickedByUser, [this, i] { optionClicks << QString::number(i); });
        }
        text1_->setObjectName(QStringLiteral("Text1"));
        command1_->setObjectName(QStringLiteral("Command1"));
        // Option 4 follows the nested options 2 and 3 here, which the tab and arrow tests use to
        // show that groups keep their tab places apart from the order inside them.
        setTabOrder({text1_, command1_, options_[0], options_[1], options_[2], options_[3], options_[4]});
    }
    void onLoad() override { ++loads; }
    void onUnload() override { ++unloads; }
    // Clears the pointers once the widgets go, so the accessors never hand out a deleted control
    // and window() builds new ones.
    void controlsDestroyed() override {
        text1_ = nullptr;
        command1_ = nullptr;
        for (auto &o : options_)
            o = nullptr;
    }

private:
    bool closeBox_;
    QLineEdit *text1_ = nullptr;
    QPushButton *command1_ = nullptr;
    OptionButton *options_[5] = {};
};

} // namespace

// init and cleanup give each test a fresh headless runtime with two forms, FormA and FormB.
class TestForms : public QObject {
    Q_OBJECT
    std::unique_ptr<Runtime> rt_;
    std::unique_ptr<TestForm> a_, b_;

private slots:
    // The Spanish translation supplies the button texts ("Aceptar", "Reintentar", "Cancelar") that
    // realMessageBox expects.
    void initTestCase() { QVERIFY(installSpanishTranslation()); }

    // In headless mode, messages are recorded in shownMessages() and answered from queueAnswer()
    // instead of shown.
    void init() {
        rt_ = testsupport::headlessRuntime();
        a_ = std::make_unique<TestForm>(*rt_, QStringLiteral("FormA"));
        b_ = std::make_unique<TestForm>(*rt_, QStringLiteral("FormB"));
    }

    // The forms go before the runtime. flushDeletes runs the deferred deletions, so the check for
    // no top-level widgets covers unloaded windows too. Checking the cursor catches a busy pointer
    // left by a test.
    void cleanup() {
        a_.reset();
        b_.reset();
        rt_.reset();
        flushDeletes();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Touching a control loads the form hidden and runs its load handler once. Later touches reuse
    // the loaded controls.
    void referenceLoadsHidden() {
        QVERIFY(!a_->isLoaded());
        QCOMPARE(a_->loads, 0);
        a_->Text1()->setText(QStringLiteral("x")); // touching a control loads the form
        QVERIFY(a_->isLoaded());
        QVERIFY(!a_->isVisible());
        QCOMPARE(a_->loads, 1);
        a_->Command1();
        QCOMPARE(a_->loads, 1);
        // The lookup by name ignores case: "forma" finds FormA.
        QCOMPARE(rt_->form(QStringLiteral("forma")), a_.get()); // reached by name, any case
    }

    // The first show activates the window and focuses Text1, the first control in the tab order.
    // Showing a loaded form again only brings it to the front: no reload, the text stays, and
    // FormB stays visible.
    void showBringsToFrontAndOnlyActivatesWhenShown() {
        a_->show();
        QVERIFY(QTest::qWaitForWindowActive(a_->window()));
        QCOMPARE(a_->window()->focusWidget(), a_->Text1()); // first of the tab order
        b_->show();
        QVERIFY(QTest::qWaitForWindowActive(b_->window()));
        a_->Text1()->setText(QStringLiteral("kept"));
        a_->show();
        QVERIFY(QTest::qWaitForWindowActive(a_->window()));
        QCOMPARE(a_->loads, 1);
        QCOMPARE(a_->Text1()->text(), QStringLiteral("kept"));
        QVERIFY(b_->isVisible());
    }

    // hide leaves the form loaded, so its controls stay readable and a later show does not load it
    // again.
    void hideKeepsContents() {
        a_->show();
        b_->show();
        a_->Text1()->setText(QStringLiteral("abc"));
        a_->hide();
        QVERIFY(a_->isLoaded());
        QVERIFY(!a_->isVisible());
        QCOMPARE(a_->Text1()->text(), QStringLiteral("abc")); // readable while hidden
        a_->show();
        QCOMPARE(a_->Text1()->text(), QStringLiteral("abc"));
        QCOMPARE(a_->loads, 1);
        QCOMPARE(a_->unloads, 0);
    }

    // unload runs the unload handler and deletes the controls later, which is why old is null only
    // after flushDeletes. Touching Text1 again then loads an empty form (loads becomes 2).
    // Unloading a form that is not loaded runs no handler.
    void unloadRunsHandlerDestroysControlsKeepsVariables() {
        b_->show();
        a_->show();
        a_->buttonClicks = 7;
        a_->Text1()->setText(QStringLiteral("abc"));
        QPointer<QLineEdit> old = a_->Text1();
        a_->unload();
        QVERIFY(!a_->isLoaded());
        QCOMPARE(a_->unloads, 1);
        QCOMPARE(a_->buttonClicks, 7);
        flushDeletes();
        QVERIFY(old.isNull());
        QCOMPARE(a_->Text1()->text(), QString()); // loaded afresh from the design
        QCOMPARE(a_->loads, 2);
        a_->unload();
        QCOMPARE(a_->unloads, 2);
        a_->unload(); // unloading an unloaded window does nothing
        QCOMPARE(a_->unloads, 2);
    }

    // A handler may unload its own window and keep going: the widget is deleted only later. The
    // end check waits until the handler returns, and by then FormB is visible, so the program goes
    // on.
    void handlerMayUnloadItsOwnWindowAndGoOn() {
        a_->show();
        a_->onButton = [this] {
            a_->unload();
            a_->optionClicks << QStringLiteral("after"); // still runs; the widget is not gone yet
            b_->show();
        };
        userClick(a_->Command1());
        QCOMPARE(a_->unloads, 1);
        QCOMPARE(a_->optionClicks, QStringList{QStringLiteral("after")});
        QVERIFY(b_->isVisible());
        QVERIFY(!rt_->ended()); // the end check ran after the handler, when b was already shown
        QCoreApplication::processEvents();
        QVERIFY(!rt_->ended());
    }

    // close() returns false because the close event is refused. The form is unloaded through its
    // handler instead, and FormB keeps the program running.
    void closeBoxUnloads() {
        a_->show();
        b_->show();
        QVERIFY(!a_->window()->close()); // the widget itself is not closed: the unload deletes it
        QVERIFY(!a_->isLoaded());
        QCOMPARE(a_->unloads, 1);
        QVERIFY(!rt_->ended());
    }

    // end unloads every form without running unload handlers and also clears the busy pointer.
    // FormB was loaded but never shown.
    void endVanishesWithoutUnloadHandlers() {
        a_->show();
        b_->window();
        rt_->setBusy(true);
        rt_->end();
        QVERIFY(rt_->ended());
        QVERIFY(!a_->isLoaded());
        QVERIFY(!b_->isLoaded());
        QCOMPARE(a_->unloads + b_->unloads, 0);
        QVERIFY(!rt_->busy());
    }

    // A hidden window does not keep the program alive, and neither does a visible window with no
    // close box. Only a visible window the user can close does.
    void lastVisibleWindow_data() {
        QTest::addColumn<bool>("showB");
        QTest::addColumn<bool>("hideB");
        QTest::addColumn<bool>("bHasCloseBox");
        QTest::addColumn<bool>("ends");
        QTest::newRow("last window closed") << false << false << true << true;
        QTest::newRow("another window still visible") << true << false << true << false;
        QTest::newRow("another window only hidden") << true << true << true << true;
        QTest::newRow("only a window without close box left") << true << false << false << true;
    }
    void lastVisibleWindow() {
        QFETCH(bool, showB);
        QFETCH(bool, hideB);
        QFETCH(bool, bHasCloseBox);
        QFETCH(bool, ends);
        // FormB is rebuilt with the row's close-box setting before anything is shown.
        b_ = std::make_unique<TestForm>(*rt_, QStringLiteral("FormB"), bHasCloseBox);
        a_->show();
        if (showB)
            b_->show();
        if (hideB)
            b_->hide();
        // Pending events are handled first, so a program that has not ended before the close is
        // really still running.
        QCoreApplication::processEvents();
        QVERIFY(!rt_->ended());
        a_->window()->close(); // the user's close box
        QCOMPARE(rt_->ended(), ends);
        // When closing FormA ends the program, FormB is unloaded without its handler, so unloads
        // stays 0 in every row.
        QCOMPARE(b_->unloads, 0); // End runs no unload handler
        if (ends)
            QVERIFY(!b_->isLoaded());
    }

    // After a.unload() FormB is still visible, so the program goes on. b.hide() leaves no visible
    // window, and the end happens as that call returns.
    void endCheckOutsideHandlers() {
        // Called from outside any handler, each window operation is its own unit: the check runs
        // when it returns, never while a window is half shown.
        a_->show();
        b_->show();
        a_->unload();
        QVERIFY(!rt_->ended());
        b_->hide();
        QVERIFY(rt_->ended());
    }

    // An engine error must show its number in quotes along with its own text. Any other exception
    // must show its message.
    void errorBoundary_data() {
        QTest::addColumn<bool>("engineError");
        QTest::addColumn<QString>("expected");
        QTest::newRow("engine error") << true << QStringLiteral("'3024'");
        QTest::newRow("other exception") << false << QStringLiteral("fallo interno");
    }
    // The runtime catches what a handler throws: nothing after the throw runs, one message is
    // recorded under the application title, and the window stays open and keeps answering clicks.
    void errorBoundary() {
        QFETCH(bool, engineError);
        QFETCH(QString, expected);
        a_->show();
        bool laterStep = false;
        a_->onButton = [&] {
            if (engineError)
                throw engine::EngineError(3024, "No se encuentra el archivo 'bd1.mdb'.");
            throw std::runtime_error("fallo interno");
            laterStep = true;
        };
        userClick(a_->Command1());
        QVERIFY(!laterStep);
        QVERIFY(!rt_->ended());
        QVERIFY(a_->isVisible());
        QCOMPARE(rt_->shownMessages().size(), size_t(1));
        const Message &m = rt_->shownMessages().front();
        QVERIFY2(m.text.contains(expected), qPrintable(m.text));
        if (engineError)
            QVERIFY(m.text.contains(QStringLiteral("No se encuentra el archivo 'bd1.mdb'.")));
        QCOMPARE(m.title, QStringLiteral("Brezo98 prueba"));
        userClick(a_->Command1()); // the window still answers
        QCOMPARE(a_->buttonClicks, 2);
    }

    // Worked log: clicking Uno gives "0", clicking it again adds nothing, Tres in the nested group
    // gives "2" with Uno kept, and Dos gives "1" and clears Uno only. Hence "0", "2", "1".
    void optionClickOnlyWhenSelectedByUser() {
        a_->show();
        OptionButton *uno = a_->Option(0), *dos = a_->Option(1), *tres = a_->Option(2);
        userClick(uno);
        QVERIFY(uno->value());
        QCOMPARE(a_->optionClicks, QStringList{"0"});
        userClick(uno); // already selected: nothing new
        QCOMPARE(a_->optionClicks, QStringList{"0"});
        userClick(tres); // another container: both stay selected
        QVERIFY(uno->value());
        QVERIFY(tres->value());
        userClick(dos); // same container: excludes uno, not the nested group's choice
        QVERIFY(!uno->value());
        QVERIFY(dos->value());
        QVERIFY(tres->value());
        QCOMPARE(a_->optionClicks, (QStringList{"0", "2", "1"}));
        // Changing values by code adds no entries to the log, and a selected option may be cleared
        // this way, leaving its group with none.
        dos->setValue(false); // deselect by code, even the selected one of its group
        tres->setEnabled(false);
        uno->setValue(true);
        QVERIFY(!dos->value());
        QVERIFY(uno->value());
        QCOMPARE(a_->optionClicks, (QStringList{"0", "2", "1"}));
        a_->Option(3)->setEnabled(false);
        // A disabled option ignores the click and stays unselected.
        userClick(a_->Option(3)); // a disabled option cannot be chosen
        QVERIFY(!a_->Option(3)->value());
        QCOMPARE(a_->optionClicks.size(), 3);
        uno->setValue(false);
        QVERIFY(QTest::qWaitForWindowActive(a_->window()));
        // Alt+U chooses "&Uno" as a click would, so it adds "0" to the log.
        QTest::keyClick(a_->window(), Qt::Key_U, Qt::AltModifier); // access key of "&Uno"
        // Qt presses through an access key with a short visible animation.
        QTRY_COMPARE(a_->optionClicks, (QStringList{"0", "2", "1", "0"}));
        QVERIFY(uno->value());
    }

    // Alt+A from the text box presses "&Aceptar" and types nothing into the box. Return then
    // presses nothing, because no button is the default.
    void accessKeyPressesButton() {
        a_->show();
        QVERIFY(QTest::qWaitForWindowActive(a_->window()));
        QCOMPARE(a_->Command1()->text(), QStringLiteral("&Aceptar"));
        QTest::keyClick(a_->Text1(), Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(a_->buttonClicks, 1);
        QCOMPARE(a_->Text1()->text(), QString());
        QTest::keyClick(a_->Text1(), Qt::Key_Return); // no default button
        QCOMPARE(a_->buttonClicks, 1);
    }

    // The arrows select the next or previous enabled option of the focused one's group, round the group,
    // as the user's click on it: its click runs; the other group keeps its choice.
    void arrowKeysSelectInTheGroup_data() {
        QTest::addColumn<QList<int>>("disabled");
        QTest::addColumn<int>("start"); // clicked first
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("landed");
        // Worked rows: from 1, Right skips the nested options 2 and 3 and lands on 4. Down from 4
        // wraps round to 0. With option 1 disabled, Down from 0 goes to 4. With options 0 and 4
        // disabled, 1 is the only enabled option and stays.
        QTest::newRow("down, within the group") << QList<int>{} << 0 << QList<int>{Qt::Key_Down} << 1;
        QTest::newRow("right, past the nested group") << QList<int>{} << 1 << QList<int>{Qt::Key_Right} << 4;
        QTest::newRow("down from the last, round") << QList<int>{} << 4 << QList<int>{Qt::Key_Down} << 0;
        QTest::newRow("up from the first, round") << QList<int>{} << 0 << QList<int>{Qt::Key_Up} << 4;
        QTest::newRow("left") << QList<int>{} << 4 << QList<int>{Qt::Key_Left} << 1;
        QTest::newRow("disabled skipped") << QList<int>{1} << 0 << QList<int>{Qt::Key_Down} << 4;
        QTest::newRow("two presses") << QList<int>{} << 0 << QList<int>{Qt::Key_Down, Qt::Key_Down} << 4;
        QTest::newRow("only one enabled: stays") << QList<int>{0, 4} << 1 << QList<int>{Qt::Key_Down} << 1;
        QTest::newRow("nested group") << QList<int>{} << 3 << QList<int>{Qt::Key_Down} << 2;
    }
    void arrowKeysSelectInTheGroup() {
        QFETCH(QList<int>, disabled);
        QFETCH(int, start);
        QFETCH(QList<int>, keys);
        QFETCH(int, landed);
        a_->show();
        QVERIFY(QTest::qWaitForWindowActive(a_->window()));
        // Chooses an option in the other group (0 when starting in the nested group, else 2), so
        // the test can show that the other group keeps its choice.
        const int other = start == 2 || start == 3 ? 0 : 2; // a choice in the other group
        userClick(a_->Option(other));
        for (int i : disabled)
            a_->Option(i)->setEnabled(false);
        userClick(a_->Option(start));
        const QStringList before = a_->optionClicks;
        for (int key : keys)
            QTest::keyClick(a_->window()->focusWidget(), Qt::Key(key));
        QCOMPARE(a_->window()->focusWidget(), a_->Option(landed));
        QStringList selected;
        for (int i = 0; i < 5; ++i)
            if (a_->Option(i)->value())
                selected << QString::number(i);
        // Exactly two options end up selected, the landed one and the other group's, sorted by
        // index.
        QCOMPARE(selected, (QStringList{QString::number(std::min(landed, other)),
                                        QString::number(std::max(landed, other))}));
        // One click per option that became selected, the last being the one landed on.
        QCOMPARE(a_->optionClicks.size() - before.size(), landed == start ? 0 : qsizetype(keys.size()));
        if (landed != start)
            QCOMPARE(a_->optionClicks.last(), QString::number(landed));
        QVERIFY(rt_->shownMessages().empty());
    }

    // Tab stops once at each option group, on its selected option or else its first enabled one, and
    // the groups keep their place in the tab order whichever option is selected. Shift+Tab goes back.
    void tabStopsOncePerGroup_data() {
        // Worked row "none selected": Tab from Text1 stops at Command1, then at Option0 for the
        // outer group, then at Option2 for the nested group, then back at Text1.
        QTest::addColumn<QList<int>>("selected"); // by code
        QTest::addColumn<QList<int>>("disabled");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("stops"); // after each Tab
        QTest::newRow("none selected") << QList<int>{} << QList<int>{} << "Text1"
                                       << QStringList{"Command1", "Option0", "Option2", "Text1"};
        QTest::newRow("selected after the other group")
            << QList<int>{4} << QList<int>{} << "Text1"
            << QStringList{"Command1", "Option4", "Option2", "Text1"};
        QTest::newRow("selected in both") << QList<int>{1, 3} << QList<int>{} << "Text1"
                                          << QStringList{"Command1", "Option1", "Option3", "Text1"};
        QTest::newRow("first disabled") << QList<int>{} << QList<int>{0} << "Text1"
                                        << QStringList{"Command1", "Option1", "Option2", "Text1"};
        QTest::newRow("selected but disabled") << QList<int>{1} << QList<int>{1} << "Text1"
                                               << QStringList{"Command1", "Option0", "Option2", "Text1"};
        // With options 2 and 3 disabled, the nested group gets no stop at all.
        QTest::newRow("whole group disabled")
            << QList<int>{} << QList<int>{2, 3} << "Text1" << QStringList{"Command1", "Option0", "Text1"};
        // From Option4, which is not its group's stop, Tab goes next to Option2, then Text1, then
        // Command1, then Option0.
        QTest::newRow("from an option not the stop")
            << QList<int>{} << QList<int>{} << "Option4"
            << QStringList{"Option2", "Text1", "Command1", "Option0"};
    }
    void tabStopsOncePerGroup() {
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, disabled);
        QFETCH(QString, from);
        QFETCH(QStringList, stops);
        for (int i : selected)
            a_->Option(i)->setValue(true);
        for (int i : disabled)
            a_->Option(i)->setEnabled(false);
        a_->show();
        QVERIFY(QTest::qWaitForWindowActive(a_->window()));
        a_->window()->findChild<QWidget *>(from)->setFocus();
        QCOMPARE(testsupport::tabPresses(a_->window(), int(stops.size())), stops);
        // Shift+Tab must retrace the stops in reverse. For "none selected" the stops [Command1,
        // Option0, Option2, Text1] give [Option2, Option0, Command1].
        QStringList back(stops.rbegin() + 1, stops.rend());
        QCOMPARE(testsupport::tabPresses(a_->window(), int(back.size()), true), back);
        QVERIFY(a_->optionClicks.isEmpty()); // moving the focus chooses nothing
        for (int i = 0; i < 5; ++i)
            QCOMPARE(a_->Option(i)->value(), selected.contains(i));
    }

    // Enter presses the command button that has the focus; anywhere else it presses nothing, as no
    // button is the default.
    void enterPressesOnlyTheFocusedButton_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("clicks");
        QTest::newRow("Return on the button")
            << "Command1" << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
        QTest::newRow("keypad Enter on the button")
            << "Command1" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
        QTest::newRow("Space on the button") << "Command1" << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
        QTest::newRow("Ctrl+Return on the button")
            << "Command1" << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
        QTest::newRow("Return in the text box") << "Text1" << int(Qt::Key_Return) << int(Qt::NoModifier) << 0;
        QTest::newRow("Return on an option") << "Option0" << int(Qt::Key_Return) << int(Qt::NoModifier) << 0;
    }
    // Focuses the named control, sends the key, and counts Command1's clicks. Only Return, keypad
    // Enter or Space on the focused button press it, and Ctrl+Return does not.
    void enterPressesOnlyTheFocusedButton() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, clicks);
        a_->show();
        QVERIFY(QTest::qWaitForWindowActive(a_->window()));
        QWidget *target = a_->window()->findChild<QWidget *>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(a_->buttonClicks, clicks);
        QVERIFY(a_->optionClicks.isEmpty());
    }

    // The box keeps the typed characters, but its display shows one '*' for each: five letters
    // give five stars.
    void passwordShowsStars() {
        a_->show();
        setPasswordChar(a_->Text1());
        QTest::keyClicks(a_->Text1(), QStringLiteral("clave"));
        QCOMPARE(a_->Text1()->text(), QStringLiteral("clave"));
        QCOMPARE(a_->Text1()->displayText(), QStringLiteral("*****"));
    }

    // With no queued answer, the first button is the answer (Ok, or Retry for RetryCancel). A
    // queued answer goes to the next message. The title is the application's own unless one is
    // given, and the buttons and icon are recorded.
    void headlessMessageBoxes() {
        QCOMPARE(rt_->showMessage(nullptr, QStringLiteral("Hola"), Icon::Information), Answer::Ok);
        rt_->queueAnswer(Answer::Cancel);
        QCOMPARE(rt_->showMessage(nullptr, QStringLiteral("Error en clave"), Icon::Exclamation,
                                  Buttons::RetryCancel, QStringLiteral("Error")),
                 Answer::Cancel);
        // the first button when nothing is queued
        QCOMPARE(rt_->showMessage(nullptr, QStringLiteral("x"), Icon::Exclamation, Buttons::RetryCancel),
                 Answer::Retry);
        QCOMPARE(rt_->shownMessages().size(), size_t(3));
        QCOMPARE(rt_->shownMessages()[0].title, QStringLiteral("Brezo98 prueba"));
        QCOMPARE(rt_->shownMessages()[1].title, QStringLiteral("Error"));
        QVERIFY(rt_->shownMessages()[1].buttons == Buttons::RetryCancel &&
                rt_->shownMessages()[1].icon == Icon::Exclamation);
    }

    void realMessageBox_data() {
        QTest::addColumn<Buttons>("kind");
        QTest::addColumn<Icon>("icon");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("qtIcon");
        QTest::addColumn<Answer>("answer");
        const QStringList retryCancel{QStringLiteral("Reintentar"), QStringLiteral("Cancelar")};
        const QStringList okCancel{QStringLiteral("Aceptar"), QStringLiteral("Cancelar")};
        const auto warning = int(QMessageBox::Warning);
        QTest::newRow("retry") << Buttons::RetryCancel << Icon::Exclamation << "Reintentar" << retryCancel
                               << warning << Answer::Retry;
        QTest::newRow("cancel") << Buttons::RetryCancel << Icon::Exclamation << "Cancelar" << retryCancel
                                << warning << Answer::Cancel;
        QTest::newRow("escape") << Buttons::RetryCancel << Icon::Exclamation << "" << retryCancel << warning
                                << Answer::Cancel;
        QTest::newRow("ok of ok/cancel")
            << Buttons::OkCancel << Icon::Exclamation << "Aceptar" << okCancel << warning << Answer::Ok;
        QTest::newRow("information") << Buttons::Ok << Icon::Information << "Aceptar"
                                     << QStringList{"Aceptar"} << int(QMessageBox::Information) << Answer::Ok;
        QTest::newRow("critical") << Buttons::Ok << Icon::Critical << "Aceptar" << QStringList{"Aceptar"}
                                  << int(QMessageBox::Critical) << Answer::Ok;
        QTest::newRow("plain") << Buttons::Ok << Icon::None << "Aceptar" << QStringList{"Aceptar"}
                               << int(QMessageBox::NoIcon) << Answer::Ok;
    }
    // With headless mode off, showMessage opens a real modal QMessageBox. The zero timer fires
    // inside its event loop, records the title, icon and buttons, then clicks the button whose
    // text (without '&') matches press, or sends Escape when press is empty.
    void realMessageBox() {
        QFETCH(Buttons, kind);
        QFETCH(Icon, icon);
        QFETCH(QString, press);
        QFETCH(QStringList, buttons);
        QFETCH(int, qtIcon);
        QFETCH(Answer, answer);
        rt_->setHeadless(false);
        QStringList seen;
        QString title;
        int seenIcon = -1;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            seenIcon = box->icon();
            for (QAbstractButton *b : box->buttons()) {
                seen << b->text().remove('&');
                if (b->text().remove('&') == press)
                    b->click();
            }
            if (press.isEmpty())
                QTest::keyClick(box, Qt::Key_Escape);
        });
        // This call blocks until the timer's handler closes the box. Escape must give Cancel.
        QCOMPARE(rt_->showMessage(nullptr, QStringLiteral("Texto"), icon, kind), answer);
        // Button order depends on the platform's style, so only the sorted texts are compared.
        seen.sort();
        buttons.sort();
        QCOMPARE(seen, buttons);
        QCOMPARE(title, QStringLiteral("Brezo98 prueba"));
        QCOMPARE(seenIcon, qtIcon);
    }

    // setBusy acts as an on/off flag, not a count: two true calls need just one false to remove
    // the wait cursor.
    void busyPointer() {
        rt_->setBusy(true);
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        rt_->setBusy(true); // stays one hourglass, not two
        rt_->setBusy(false);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!rt_->busy());
    }

    // At 96 pixels per inch and 1440 twips per inch, a pixel is 15 twips. Worked: 8/15 ≈ 0.53
    // rounds to 1, 7/15 ≈ 0.47 rounds to 0, and 5865/15 = 391.
    void twipsConversion_data() {
        QTest::addColumn<int>("tw");
        QTest::addColumn<int>("pixels");
        QTest::newRow("inch") << 1440 << 96;
        QTest::newRow("one pixel") << 15 << 1;
        QTest::newRow("rounds half up") << 8 << 1;
        QTest::newRow("rounds down") << 7 << 0;
        QTest::newRow("login width") << 5865 << 391;
    }
    void twipsConversion() {
        QFETCH(int, tw);
        QFETCH(int, pixels);
        QCOMPARE(px(tw), pixels);
        // rectTw must convert a width the same way px converts a length.
        QCOMPARE(rectTw(tw, 0, tw, 0).width(), pixels);
    }
};

// A full QApplication is needed because these tests build widgets and windows.
QTEST_MAIN(TestForms)
#include "test_forms.moc"
