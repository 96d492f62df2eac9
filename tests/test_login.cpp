// Start-up, splash and login: the password alone decides the user level.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "app/access_codes.h"
#include "app/app_forms.h"
#include "app/general_date.h"
#include "app/pictures.h"
#include "app/program_settings.h"
#include "support/app_fixture.h"
#include "support/forms_fixture.h"
#include "toolkit/controls.h"
#include "toolkit/option_button.h"
#include "toolkit/translations.h"
#include "toolkit/twips.h"

using namespace toolkit;
using testsupport::userClick;

// Qt Test fixture: before each private slot runs, init gives it fresh temporary settings, demo
// access codes, a headless runtime and newly built forms with the login shown, and cleanup tears
// all of it down again.
class TestLogin : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempSettings> settings_;
    // Built in init and passed by reference to AppForms, so it must outlive forms_; cleanup
    // therefore resets forms_ before codes_.
    std::unique_ptr<app::AccessCodes> codes_;
    // Replaced on every start; the forms are built on it, and it records shown messages, queued
    // answers and whether the program ended.
    std::unique_ptr<Runtime> rt_;
    // Holds the login (user), the splash and the main menu (principal), all built together on rt_
    // and codes_.
    std::unique_ptr<app::AppForms> forms_;
    // Taken just after the forms are built, so the date label may show this moment or a later one.
    QDateTime started_;

    app::LoginForm &user() { return forms_->user; }
    app::MainMenuForm &principal() { return forms_->principal; }

    // Rebuilds the runtime and forms with the given settings; tests such as
    // splashShowsTitleAndVersion call it again to restart with their own settings.
    void start(AppSettings settings = testsupport::testSettings()) {
        // The forms are destroyed while the runtime they were built on still exists; assigning rt_
        // first would leave them holding a destroyed runtime.
        forms_.reset();
        rt_ = testsupport::headlessRuntime(settings);
        forms_ = std::make_unique<app::AppForms>(*rt_, *codes_);
        started_ = QDateTime::currentDateTime();
        // The login is shown from inside the runtime's handler runner, the same way later user
        // actions reach the forms.
        rt_->runHandler([this] { user().show(); });
    }

    // Types as a user does (QTest types ASCII only; other text goes in as an input method would).
    static void type(QLineEdit *box, const QString &text) {
        // Cleared first, so the given text replaces whatever was in the box instead of being
        // appended to it.
        box->clear();
        // One non-ASCII character sends the whole text through insert: "Ana López" has ó (code
        // 243) and is inserted at once, while "pepe" is typed key by key.
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(box, text);
        else
            box->insert(text);
    }
    // Fills both boxes and presses "&Aceptar".
    void login(const QString &usuario, const QString &clave) {
        // Both boxes are filled before the click, so the accept handler sees the final user name
        // and password.
        type(user().ui().user, usuario);
        type(user().ui().password, clave);
        userClick(user().ui().acceptButton);
    }

private slots:
    // Runs once before every test; the whole run fails if the Spanish translation cannot be
    // installed, since captions and messages are compared in Spanish.
    void initTestCase() { QVERIFY(installSpanishTranslation()); }

    void init() {
        // Temporary settings are created before the codes are provisioned, so the demo codes are
        // written into this test's own store; codesStoredAsHashesOnly checks the file path.
        settings_ = std::make_unique<testsupport::TempSettings>();
        codes_ = std::make_unique<app::AccessCodes>();
        testsupport::provisionDemoCodes(*codes_);
        start();
    }

    // Teardown runs in the reverse of the build order, so no object outlives something it refers
    // to.
    void cleanup() {
        forms_.reset();
        rt_.reset();
        codes_.reset();
        settings_.reset();
        // Deferred deletions are flushed first; after that any top-level widget still alive means
        // a test left a window behind, and the check fails.
        testsupport::flushDeletes();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void startupShowsSplashThenLogin() {
        QVERIFY(user().isVisible());
        QVERIFY(forms_->splash.isVisible());
        QVERIFY(!principal().isLoaded());
        // Activation reaches the window asynchronously, so the test waits for it before comparing
        // the active window and the focused box.
        QVERIFY(QTest::qWaitForWindowActive(user().window()));
        QCOMPARE(QApplication::activeWindow(), user().window());
        QCOMPARE(user().window()->focusWidget(), user().ui().user);
        QCOMPARE(user().ui().user->text(), QString());
        QCOMPARE(user().ui().password->text(), QString());
        const QString fecha = user().ui().date->text();
        // The clock may tick between start and this check, so either the start time or the current
        // time is accepted as the date text.
        QVERIFY2(fecha == app::generalDate(started_) ||
                     fecha == app::generalDate(QDateTime::currentDateTime()),
                 qPrintable(fecha));
        // No level exists until a password is accepted.
        QCOMPARE(user().userLevel(), QString());
    }

    void windowsAsDesigned() {
        QWidget *login = user().window();
        QCOMPARE(login->windowTitle(), QStringLiteral("Inmobiliaria BREZO S.L."));
        QCOMPARE(login->geometry(), rectTw(3570, 4845, 5865, 2580));
        QVERIFY(login->windowFlags() & Qt::WindowCloseButtonHint);
        // The login keeps only its close box: neither the minimize nor the maximize hint may be
        // set.
        QVERIFY(!(login->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(!login->windowIcon().isNull());
        QWidget *splash = forms_->splash.window();
        // The client area as designed, inside a fixed dialog border that the window draws itself.
        QWidget *client = splash->findChild<QWidget *>(QStringLiteral("fraMainFrame"))->parentWidget();
        QCOMPARE(QRect(client->mapToGlobal(QPoint(0, 0)), client->size()), rectTw(630, 615, 7635, 4710));
        const int edge = toolkit::kDialogBorderPx;
        // The whole window is the client rectangle grown by kDialogBorderPx on every side; with an
        // edge of 2 the window would be 4 wider and 4 taller than its client area.
        QCOMPARE(splash->geometry(), rectTw(630, 615, 7635, 4710).adjusted(-edge, -edge, edge, edge));
        // The border is painted by the window itself, so it is checked on a grab of its pixels
        // rather than through any window-manager frame.
        const QImage drawn = splash->grab().toImage();
        const auto grey = [&](int x, int y) { return qGray(drawn.pixel(x, y)); };
        QVERIFY(grey(0, drawn.height() / 2) >
                grey(drawn.width() - 1, drawn.height() / 2)); // raised: light left, dark right
        // The same raised look from top to bottom: the top edge must be lighter than the bottom
        // edge.
        QVERIFY(grey(drawn.width() / 2, 0) > grey(drawn.width() / 2, drawn.height() - 1));
        QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
        // The window type is masked out of the flags and must be exactly Tool, not merely include
        // its bits.
        QVERIFY((splash->windowFlags() & Qt::WindowType_Mask) == Qt::Tool); // not in the task bar
        // Following the tab order from the user box for five steps must visit these object names
        // in this order.
        QCOMPARE(testsupport::tabChain(user().ui().user, 5),
                 (QStringList{"Usuario", "Clave", "Command1", "Command2", "Command3"}));
        const QPushButton *buttons[] = {user().ui().acceptButton, user().ui().resetButton,
                                        user().ui().exitButton};
        // No button may be default or auto-default; that is why Return in accessKeys presses
        // nothing.
        for (const QPushButton *b : buttons)
            QVERIFY(!b->isDefault() && !b->autoDefault());
    }

    // The pictures are compiled in as pixels: they must be the source files' pixels, and the windows must
    // show them (the logo at its own size in the splash).
    void picturesAsTheirFiles_data() {
        // Each row pairs a file under the resources folder with the picture compiled in from it.
        QTest::addColumn<QString>("file");
        QTest::addColumn<const toolkit::EmbeddedPicture *>("picture");
        QTest::newRow("logo (JPEG)") << "logo.jpg" << &app::logo;
        QTest::newRow("icon (PNG, alpha)") << "icon.png" << &app::icon;
    }
    void picturesAsTheirFiles() {
        QFETCH(QString, file);
        QFETCH(const toolkit::EmbeddedPicture *, picture);
        // The source tree is located through an environment variable; if it is unset or wrong the
        // image is null and the next check fails.
        const QImage source(qEnvironmentVariable("BREZO_SOURCE_DIR") + QStringLiteral("/src/app/resources/") +
                            file);
        QVERIFY(!source.isNull());
        const QImage embedded = toolkit::pixmapOf(*picture).toImage();
        QCOMPARE(embedded.size(), source.size());
        // The file is converted to the embedded picture's format first, so only the pixels are
        // compared, not the storage format.
        QCOMPARE(embedded, source.convertToFormat(embedded.format()));
    }
    void windowsShowThePictures() {
        const QImage logo = toolkit::pixmapOf(app::logo).toImage();
        const auto *picLogo = forms_->splash.window()->findChild<QLabel *>(QStringLiteral("picLogo"));
        QCOMPARE(picLogo->pixmap().toImage(), logo);
        // The splash logo is shown at its own 177 by 185 pixels, unscaled.
        QCOMPARE(picLogo->pixmap().size(), QSize(177, 185));
        const auto *image1 = user().window()->findChild<QLabel *>(QStringLiteral("Image1"));
        QCOMPARE(image1->pixmap().toImage(), logo);
        // The login shows the same logo but stretched to its label.
        QVERIFY(image1->hasScaledContents());
        // Both sides are converted to ARGB32 so the icon's alpha channel is compared pixel for
        // pixel.
        QCOMPARE(user().window()->windowIcon().pixmap(64).toImage().convertToFormat(QImage::Format_ARGB32),
                 toolkit::pixmapOf(app::icon).toImage().convertToFormat(QImage::Format_ARGB32));
    }

    // Each row gives an object name on the login window, its expected caption (empty where none
    // applies) and its designed rectangle.
    void loginControls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("Fecha") << "Fecha"
                               << "" << rectTw(120, 120, 2175, 375);
        QTest::newRow("Label1") << "Label1"
                                << "Usuario :" << rectTw(120, 840, 1815, 255);
        QTest::newRow("Usuario") << "Usuario"
                                 << "" << rectTw(120, 1080, 1815, 285);
        QTest::newRow("Label2") << "Label2"
                                << "Clave :" << rectTw(120, 1680, 1935, 255);
        QTest::newRow("Clave") << "Clave"
                               << "" << rectTw(120, 2040, 1815, 285);
        QTest::newRow("Command1") << "Command1"
                                  << "&Aceptar" << rectTw(2760, 720, 855, 375);
        QTest::newRow("Command2") << "Command2"
                                  << "&Reset" << rectTw(2760, 1320, 855, 375);
        QTest::newRow("Command3") << "Command3"
                                  << "&Salir" << rectTw(2760, 1920, 855, 375);
        QTest::newRow("Image1") << "Image1"
                                << "" << rectTw(3960, 360, 1695, 1995);
    }
    void loginControls() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, rect);
        auto *c = user().window()->findChild<QWidget *>(name);
        QVERIFY(c);
        QCOMPARE(c->geometry(), rect);
        if (auto *b = qobject_cast<QPushButton *>(c))
            QCOMPARE(b->text(), caption);
        // The date and picture labels are skipped: their text comes from run time or is empty, not
        // from a caption.
        if (auto *l = qobject_cast<QLabel *>(c);
            l && name != QLatin1String("Fecha") && name != QLatin1String("Image1"))
            QCOMPARE(l->text(), caption);
    }

    void splashShowsTitleAndVersion_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("revision");
        QTest::addColumn<QString>("version");
        // The version text is "Version" followed by major.minor.revision without padding: 2, 10
        // and 123 give "Version 2.10.123".
        QTest::newRow("Brezo98") << "Brezo98" << 1 << 0 << 5 << "Version 1.0.5";
        QTest::newRow("BREZO 98") << "BREZO 98" << 1 << 0 << 7 << "Version 1.0.7";
        QTest::newRow("no leading zeros") << "X" << 2 << 10 << 123 << "Version 2.10.123";
    }
    void splashShowsTitleAndVersion() {
        QFETCH(QString, title);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, revision);
        QFETCH(QString, version);
        // Built from its defaults, with only the title and version fields set from the row; start
        // then rebuilds the runtime and forms with it.
        AppSettings s;
        s.title = title;
        s.major = major;
        s.minor = minor;
        s.revision = revision;
        start(s);
        QCOMPARE(forms_->splash.ui().version->text(), version);
        QCOMPARE(forms_->splash.ui().productName->text(), title);
        // Sized to their texts, inside the frame.
        QLabel *labels[] = {forms_->splash.ui().version, forms_->splash.ui().productName};
        for (QLabel *l : labels) {
            // Each label must be at least as wide as its text needs and must lie wholly inside its
            // parent frame.
            QVERIFY(l->width() >= l->sizeHint().width());
            QVERIFY(l->parentWidget()->rect().contains(l->geometry()));
        }
    }

    // The user name plays no part: the password alone chooses the level, and direccionEnabled also
    // sets how many code checks are expected.
    void acceptedCodes_data() {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("direccionEnabled");
        QTest::newRow("director, no user name") << ""
                                                << "d"
                                                << "Directivo" << true;
        QTest::newRow("director, any user name") << "pepe"
                                                 << "d"
                                                 << "Directivo" << true;
        QTest::newRow("administrator") << ""
                                       << "a"
                                       << "Administrador" << false;
        QTest::newRow("administrator, user name") << "Ana López"
                                                  << "a"
                                                  << "Administrador" << false;
    }
    void acceptedCodes() {
        QFETCH(QString, usuario);
        QFETCH(QString, clave);
        QFETCH(QString, level);
        QFETCH(bool, direccionEnabled);
        const int checks = codes_->checksMade();
        login(usuario, clave);
        // The director's code is checked only when the administrator's does not match.
        QCOMPARE(codes_->checksMade() - checks, direccionEnabled ? 2 : 1);
        QVERIFY(rt_->shownMessages().empty());
        QVERIFY(!rt_->ended());
        // An accepted login unloads both the login and the splash and shows the main menu.
        QVERIFY(!user().isLoaded());
        QVERIFY(!forms_->splash.isLoaded());
        QVERIFY(principal().isVisible());
        QCOMPARE(user().userLevel(), level);
        QCOMPARE(principal().ui().userLevel->text(), level);
        // The director's department and sections are the administrator's to see, not to choose.
        const auto directors = [](int option) { return option == 1 || (option >= 5 && option <= 8); };
        // The menu options are indexed from 1 up to 14.
        for (int i = 1; i <= 14; ++i)
            QCOMPARE(principal().ui().option[i]->isEnabled(), direccionEnabled || !directors(i));
    }

    // Only an exact match is accepted: case, surrounding spaces, extra characters and accented
    // letters are all refused.
    void rejectedPasswords_data() {
        QTest::addColumn<QString>("clave");
        QTest::newRow("empty") << "";
        QTest::newRow("director in capitals") << "D";
        QTest::newRow("administrator in capitals") << "A";
        QTest::newRow("leading space") << " d";
        QTest::newRow("trailing space") << "d ";
        QTest::newRow("trailing space, administrator") << "a ";
        QTest::newRow("both codes") << "da";
        QTest::newRow("longer") << "dd";
        QTest::newRow("other letter") << "x";
        QTest::newRow("accented") << "á";
    }
    void rejectedPasswords() {
        QFETCH(QString, clave);
        // The queued answer is what the error box returns; Retry must lead back to the login.
        rt_->queueAnswer(Answer::Retry);
        login(QStringLiteral("pepe"), clave);
        QCOMPARE(rt_->shownMessages().size(), size_t(1));
        const Message &m = rt_->shownMessages().front();
        QCOMPARE(m.text, QStringLiteral("Error en clave"));
        QCOMPARE(m.title, QStringLiteral("Error"));
        // The message offers Retry and Cancel with an exclamation icon.
        QVERIFY(m.buttons == Buttons::RetryCancel && m.icon == Icon::Exclamation);
        // Retry: back to the login with both texts kept, nothing else changed.
        QVERIFY(user().isVisible());
        QVERIFY(QTest::qWaitForWindowActive(user().window()));
        QCOMPARE(user().ui().user->text(), QStringLiteral("pepe"));
        QCOMPARE(user().ui().password->text(), clave);
        QVERIFY(forms_->splash.isVisible());
        QVERIFY(!principal().isLoaded());
        QCOMPARE(user().userLevel(), QString());
        QVERIFY(!rt_->ended());
    }

    // A wrong "D", then Retry, then Reset, which empties only the password, so typing "d" leaves
    // exactly "d"; the single message is from the first try.
    void retryThenCorrectPassword() {
        rt_->queueAnswer(Answer::Retry);
        login(QStringLiteral("pepe"), QStringLiteral("D"));
        userClick(user().ui().resetButton); // "&Reset"
        QTest::keyClicks(user().ui().password, QStringLiteral("d"));
        userClick(user().ui().acceptButton);
        QCOMPARE(rt_->shownMessages().size(), size_t(1));
        QVERIFY(principal().isVisible());
        QCOMPARE(principal().ui().userLevel->text(), QStringLiteral("Directivo"));
    }

    // Cancel on the error box ends the program and unloads every form without showing anything
    // more.
    void cancelEnds() {
        rt_->queueAnswer(Answer::Cancel);
        login(QString(), QStringLiteral("z"));
        QVERIFY(rt_->ended());
        QCOMPARE(rt_->shownMessages().size(), size_t(1)); // nothing more is shown
        QVERIFY(!user().isLoaded());
        QVERIFY(!forms_->splash.isLoaded());
        QVERIFY(!principal().isLoaded());
    }

    // Reset empties the password box only; the user name stays and no message appears.
    void resetEmptiesOnlyClave() {
        QTest::keyClicks(user().ui().user, QStringLiteral("pepe"));
        QTest::keyClicks(user().ui().password, QStringLiteral("secreto"));
        userClick(user().ui().resetButton);
        QCOMPARE(user().ui().password->text(), QString());
        QCOMPARE(user().ui().user->text(), QStringLiteral("pepe"));
        QVERIFY(user().isVisible());
        QVERIFY(rt_->shownMessages().empty());
    }

    // "&Salir" ends the program at once, unloading the login and the splash without a message.
    void salirEnds() {
        userClick(user().ui().exitButton);
        QVERIFY(rt_->ended());
        QVERIFY(!user().isLoaded());
        QVERIFY(!forms_->splash.isLoaded());
        QVERIFY(rt_->shownMessages().empty());
    }

    void accessKeys() {
        QVERIFY(QTest::qWaitForWindowActive(user().window()));
        QTest::keyClicks(user().ui().user, QStringLiteral("pepe"));
        // Tab from the user box moves focus to the password box.
        QTest::keyClick(user().ui().user, Qt::Key_Tab);
        QCOMPARE(user().window()->focusWidget(), user().ui().password);
        QTest::keyClicks(user().ui().password, QStringLiteral("x"));
        // The password box masks each character with an asterisk.
        QCOMPARE(user().ui().password->displayText(), QStringLiteral("*"));
        QTest::keyClick(user().ui().password, Qt::Key_Return); // no default button: nothing happens
        QVERIFY(rt_->shownMessages().empty());
        // Alt with the underlined letter presses the button; QTRY_ polls, so the action need not
        // have run when keyClick returns.
        QTest::keyClick(user().ui().password, Qt::Key_R, Qt::AltModifier); // "&Reset"
        QTRY_COMPARE(user().ui().password->text(), QString());
        QTest::keyClicks(user().ui().password, QStringLiteral("a"));
        QTest::keyClick(user().ui().password, Qt::Key_A, Qt::AltModifier); // "&Aceptar"
        QTRY_VERIFY(principal().isVisible());
        QCOMPARE(principal().ui().userLevel->text(), QStringLiteral("Administrador"));
    }

    // Mend: with the login closed by its close box only the splash would be left, which nobody can
    // close; the program ends instead of running on invisibly.
    void closeBoxWhileSplashShownEnds() {
        // Closing the login by its close box also ends the program and unloads the splash.
        user().window()->close();
        QVERIFY(rt_->ended());
        QVERIFY(!forms_->splash.isLoaded());
    }

    // Even the demo codes are refused once the settings are empty, and the message says no access
    // codes are configured.
    void noCodesConfigured_data() {
        QTest::addColumn<QString>("clave");
        QTest::newRow("demo director code") << "d";
        QTest::newRow("demo administrator code") << "a";
        QTest::newRow("empty") << "";
    }
    void noCodesConfigured() {
        QFETCH(QString, clave);
        // The old store is destroyed before the empty one is created, so codes_ then finds no
        // codes at all.
        settings_.reset();
        settings_ = std::make_unique<testsupport::TempSettings>(); // empty settings
        QVERIFY(!codes_->anySet());
        // Retry keeps the login open, so the test can check that it stays visible and the main
        // menu never loads.
        rt_->queueAnswer(Answer::Retry);
        login(QString(), clave);
        QCOMPARE(rt_->shownMessages().size(), size_t(1));
        const Message &m = rt_->shownMessages().front();
        QVERIFY2(m.text.contains(QStringLiteral("no hay claves de acceso configuradas")), qPrintable(m.text));
        QVERIFY(m.buttons == Buttons::RetryCancel && m.icon == Icon::Exclamation);
        QVERIFY(!principal().isLoaded());
        QVERIFY(user().isVisible());
    }

    // "&Nuevo usuario" unloads the main menu and shows the splash and an emptied login again; a
    // new accepted login rebuilds the menu.
    void nuevoUsuarioLoginsAfresh() {
        login(QStringLiteral("pepe"), QStringLiteral("a"));
        QVERIFY(!principal().ui().option[1]->isEnabled());
        // The count is taken here so the check after the second login proves it showed no message.
        const int before = int(rt_->shownMessages().size());
        userClick(principal().ui().newUserButton); // "&Nuevo usuario"
        QVERIFY(!principal().isLoaded());
        QVERIFY(user().isVisible());
        QVERIFY(forms_->splash.isVisible());
        QCOMPARE(forms_->splash.ui().version->text(), QStringLiteral("Version 1.0.5"));
        QCOMPARE(user().ui().user->text(), QString());
        QCOMPARE(user().ui().password->text(), QString());
        QVERIFY(!user().ui().date->text().isEmpty());
        // The old level is kept until another password is accepted.
        QCOMPARE(user().userLevel(), QStringLiteral("Administrador")); // until the next accepted login
        QVERIFY(!rt_->ended());
        login(QString(), QStringLiteral("d"));
        QCOMPARE(int(rt_->shownMessages().size()), before);
        QCOMPARE(user().userLevel(), QStringLiteral("Directivo"));
        QCOMPARE(principal().ui().userLevel->text(), QStringLiteral("Directivo"));
        // Option 1 is enabled again for the director, so nothing disabled for the administrator
        // carries over to the rebuilt menu.
        QVERIFY(principal().ui().option[1]->isEnabled()); // loaded afresh from its design
    }

    // Both codes are stored only as Argon2id encoded hashes, in the test's temporary settings, and
    // still verify against the right password only.
    void codesStoredAsHashesOnly() {
        QSettings s = app::programSettings();
        for (const QString &key : {app::AccessCodes::key(app::AccessLevel::Director),
                                   app::AccessCodes::key(app::AccessLevel::Administrator)}) {
            const QString stored = s.value(key).toString();
            QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$")), qPrintable(key));
        }
        // The settings file lies under the temporary path, so tests never touch real settings.
        QVERIFY(s.fileName().startsWith(settings_->path()));
        QVERIFY(codes_->matches(app::AccessLevel::Director, "d"));
        QVERIFY(!codes_->matches(app::AccessLevel::Director, "a"));
        QVERIFY(!codes_->matches(app::AccessLevel::Administrator, "d"));
        // The two codes must differ, and none may be empty.
        QVERIFY(!codes_->set(app::AccessLevel::Director, "a", app::AccessCodes::Cost::Minimal).isEmpty());
        QVERIFY(!codes_->set(app::AccessLevel::Administrator, "", app::AccessCodes::Cost::Minimal).isEmpty());
        // After the refusals the director's code still matches "d", so a refused change leaves the
        // stored code as it was.
        QVERIFY(codes_->matches(app::AccessLevel::Director, "d"));
    }

    // Each row gives a locale, a moment and the exact text expected for it.
    void generalDateFormat_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("text");
        QTest::newRow("es afternoon")
            << "es_ES" << QDateTime(QDate(2024, 3, 5), QTime(17, 4, 9)) << "5/3/24 17:04:09";
        // Exactly midnight shows the date alone; one second later the time appears, with an
        // unpadded hour.
        QTest::newRow("es midnight") << "es_ES" << QDateTime(QDate(2024, 3, 5), QTime(0, 0)) << "5/3/24";
        QTest::newRow("es second after midnight")
            << "es_ES" << QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1)) << "5/3/24 0:00:01";
        QTest::newRow("en_US") << "en_US" << QDateTime(QDate(2024, 12, 31), QTime(13, 5, 0))
                               << "12/31/24 1:05:00 PM";
        QTest::newRow("de") << "de_DE" << QDateTime(QDate(2024, 1, 2), QTime(9, 30, 15))
                            << "02.01.24 09:30:15";
        // The zone comes first in Chinese, after a word of its own in Korean.
        QTest::newRow("zh_CN") << "zh_CN" << QDateTime(QDate(2024, 3, 5), QTime(17, 4, 9))
                               << "2024/3/5 17:04:09";
        QTest::newRow("ko_KR") << "ko_KR" << QDateTime(QDate(2024, 3, 5), QTime(17, 4, 9))
                               << QString::fromUtf8("24. 3. 5. 오후 5시 4분 9초");
    }
    void generalDateFormat() {
        QFETCH(QString, locale);
        QFETCH(QDateTime, moment);
        QFETCH(QString, text);
        // The locale is passed in explicitly here; elsewhere the one-argument form is used.
        QCOMPARE(app::generalDate(moment, QLocale(locale)), text);
    }
};

// QTEST_MAIN supplies main, creating the QApplication and running each private slot; the moc
// include is needed because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestLogin)
#include "test_login.moc"
