// The dashboard and the picker as a screen reader meets them through the real AT-SPI bridge: the
// screens run in a child process under Xvfb (animations on, as a user has them), with a private
// D-Bus session and accessibility bus that this test starts and stops by PID; the test reads and
// acts over the accessibility bus alone. A dialog or a sheet is a named dialog that opens on its
// first action (cancel for a destructive question) or its field; closed, the keyboard is back on
// the control that opened it (a list row on its row); a new screen starts on its list or its first
// control.

#include "dashboard_test_support.h"
#include "tied_process.h"
#include "webdav_test_support.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// main looks for this argument. With it, the executable runs the scripted app (runChild) instead
// of the tests. initTestCase starts this same executable with it.
const char *const childFlag = "--atspi-child";
// AT-SPI state numbers. hasState reads them as bit indexes into GetState's 32-bit words.
constexpr int stateFocused = 12;
constexpr int stateModal = 16;
constexpr int stateShowing = 25;

// An AT-SPI object reference: the bus name and object path of a node. This is the (so) structure
// that GetChildren returns.
struct Ref
{
    QString service;
    QDBusObjectPath path;
    bool operator==(const Ref &) const = default;
};

// One entry of GetActions: name, description and key binding. act picks an action by its index in
// this list.
struct Action
{
    QString name, description, keys;
};

// The D-Bus (de)marshalling for Ref and Action. initTestCase registers these, together with their
// lists, before any call is decoded.
const QDBusArgument &operator>>(const QDBusArgument &a, Ref &r)
{
    a.beginStructure();
    a >> r.service >> r.path;
    a.endStructure();
    return a;
}
QDBusArgument &operator<<(QDBusArgument &a, const Ref &r)
{
    a.beginStructure();
    a << r.service << r.path;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, Action &r)
{
    a.beginStructure();
    a >> r.name >> r.description >> r.keys;
    a.endStructure();
    return a;
}
QDBusArgument &operator<<(QDBusArgument &a, const Action &r)
{
    a.beginStructure();
    a << r.name << r.description << r.keys;
    a.endStructure();
    return a;
}

} // namespace

Q_DECLARE_METATYPE(Ref)
Q_DECLARE_METATYPE(Action)

namespace {

// Builds a multistatus <D:response>, as in the other dashboard test. A file's size is given in
// getcontentlength.
QByteArray entry(const QByteArray &href, bool folder, qint64 size = 0)
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:resourcetype>"
           + (folder ? QByteArray("<D:collection/>") : QByteArray()) + "</D:resourcetype><D:getcontentlength>"
           + QByteArray::number(size)
           + "</D:getcontentlength></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

// The child: the dashboard over a scripted drive that is the backend too (one site for the picker).
int runChild(int argc, char **argv)
{
    // The child process. Its application name, set below, is how the parent finds it among the
    // registry's applications.
    QApplication application(argc, argv);
    TestSupport::TemporaryPreferences preferences;
    preferences.openFresh();
    DashboardTest::setUpApplication();
    // Must match the name appListed looks for in initTestCase.
    QCoreApplication::setApplicationName(u"zuno-atspi-child"_s);
    // Animations are on, so focus hand-offs happen while sheets and dialogs slide.
    tk::setAnimationsEnabled(true);
    TestHttpServer server;
    // A non-zero return ends the child early. The parent then never sees it on the bus and fails
    // after 30 s.
    if (!server.start())
        return 2;
    server.setHandler([](const RecordedRequest &request) {
        // The backend answers every call with one page, Shop on shop.vantry.site, which is what
        // the picker lists.
        if (request.path == u"/api.php") {
            QJsonArray pages{QJsonObject{{u"id"_s, u"1"_s}, {u"title"_s, u"Shop"_s}, {u"domain"_s, u"shop.vantry.site"_s}}};
            return ScriptedResponse::json(
                QJsonDocument(QJsonObject{{u"result"_s, u"ok"_s}, {u"pages"_s, pages}}).toJson(QJsonDocument::Compact));
        }
        // The editor asks a file's version before its bytes: every file here holds "hello".
        if (request.method == "PROPFIND" && request.header("depth") == "0" && !request.target.endsWith('/'))
            return WebDAVTest::multistatus(entry(request.target, false, 5));
        // Depth 0 on a folder returns just the root folder.
        if (request.method == "PROPFIND" && request.header("depth") == "0")
            return WebDAVTest::multistatus(entry("/", true));
        // Any other PROPFIND returns the root listing with notes.md and site.css. The target is
        // not checked, so every folder lists the same.
        if (request.method == "PROPFIND")
            return WebDAVTest::multistatus(entry("/", true) + entry("/notes.md", false, 5) + entry("/site.css", false, 3));
        ScriptedResponse r;
        r.status = 200;
        r.body = "hello";
        return r;
    });
    // Set before connecting, so both the backend and the drive go to this server.
    qputenv("VANTRY_API_HOST", server.baseUrl().toUtf8());
    if (!TestSupport::runToEnd(WebDAVService::instance().connect(server.baseUrl() + u'/', u"shop.vantry.site"_s,
                                                                 u"token-123456"_s, u"Shop"_s, u"1"_s)))
        return 3;
    auto app = DashboardTest::showApp();
    app->activateWindow();
    // Runs until the parent terminates the process in cleanupTestCase.
    return application.exec();
}

} // namespace

class TestDashboardAtspi : public QObject
{
    Q_OBJECT

private:
    // Used as HOME and XDG_RUNTIME_DIR for every child process.
    QTemporaryDir _dir;
    // Started in the order dbus-daemon, bus launcher, Xvfb, app. cleanupTestCase stops them from
    // the back.
    std::vector<std::unique_ptr<QProcess>> _processes; // ended last first, by PID
    // The accessibility bus, not the session bus. Every node query goes over it.
    std::unique_ptr<QDBusConnection> _bus;
    // The child's application node in the registry. shownNodes starts below it.
    Ref _app;

    // Starts a program with env, forwarding its stderr to this test's. A process that fails to
    // start within 10 s gives null and is not kept.
    QProcess *start(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
    {
        auto process = std::make_unique<QProcess>();
        TestSupport::tieToThisProcess(*process);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, arguments);
        if (!process->waitForStarted(10000))
            return nullptr;
        _processes.push_back(std::move(process));
        return _processes.back().get();
    }

    // A blocking call with a 5 s limit. Errors come back as error messages, which the readers
    // below treat as empty.
    QDBusMessage call(const Ref &node, const QString &interface, const QString &method, const QVariantList &args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(node.service, node.path.path(), interface, method);
        m.setArguments(args);
        return _bus->call(m, QDBus::Block, 5000);
    }

    // The reply's first argument as a structure to read; nothing when the node has gone meanwhile.
    static std::optional<QDBusArgument> structure(const QDBusMessage &reply)
    {
        // A node gone between listing and querying gives an error reply, so nothing is read.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
            || !reply.arguments().first().canConvert<QDBusArgument>())
            return std::nullopt;
        return reply.arguments().first().value<QDBusArgument>();
    }

    QVariant property(const Ref &node, const QString &name)
    {
        // Reads an org.a11y.atspi.Accessible property through org.freedesktop.DBus.Properties.Get
        // and unwraps the QDBusVariant. An empty reply gives an empty QVariant, so the name and
        // description become empty.
        const QDBusMessage reply = call(node, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                        {u"org.a11y.atspi.Accessible"_s, name});
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first().value<QDBusVariant>().variant();
    }

    QString name(const Ref &node) { return property(node, u"Name"_s).toString(); }
    QString description(const Ref &node) { return property(node, u"Description"_s).toString(); }

    QString role(const Ref &node)
    {
        const QDBusMessage reply = call(node, u"org.a11y.atspi.Accessible"_s, u"GetRoleName"_s);
        // For example "push button", "list item" or "dialog": the roles the tests compare against.
        return reply.arguments().value(0).toString();
    }

    QList<Ref> children(const Ref &node)
    {
        const QDBusMessage reply = call(node, u"org.a11y.atspi.Accessible"_s, u"GetChildren"_s);
        QList<Ref> refs;
        if (const auto in = structure(reply))
            *in >> refs;
        return refs;
    }

    bool hasState(const Ref &node, int state)
    {
        // GetState returns the state set as an array of 32-bit words. State n is bit n % 32 of
        // word n / 32. For example, stateShowing 25 is bit 25 of word 0. A missing word counts as
        // unset.
        const QDBusMessage reply = call(node, u"org.a11y.atspi.Accessible"_s, u"GetState"_s);
        QList<uint> words;
        if (const auto in = structure(reply))
            *in >> words;
        return words.size() > state / 32 && (words.at(state / 32) & (1u << (state % 32)));
    }

    // The shown nodes below the app, breadth first.
    QList<Ref> shownNodes()
    {
        // Breadth-first walk. A node not showing is dropped together with its whole subtree. The
        // 4000-node cap bounds each walk, since every node costs several round trips.
        QList<Ref> found;
        QList<Ref> queue = children(_app);
        while (!queue.isEmpty() && found.size() < 4000) {
            const Ref node = queue.takeFirst();
            if (!hasState(node, stateShowing))
                continue;
            found << node;
            queue << children(node);
        }
        return found;
    }

    // The first shown node of that name and role name (any role when wantRole is empty).
    std::optional<Ref> findNode(const QString &wantName, const QString &wantRole)
    {
        // Name and role each cost a call per node. The first match in breadth-first order wins.
        for (const Ref &node : shownNodes()) {
            if (name(node) == wantName && (wantRole.isEmpty() || role(node) == wantRole))
                return node;
        }
        return std::nullopt;
    }

    // "role name" of every focused node (the list and its current row both say so).
    QStringList focused()
    {
        // Both the list and its current row report focused, so a list gives entries like "list
        // Drive" and "list item notes.md".
        QStringList out;
        for (const Ref &node : shownNodes()) {
            if (hasState(node, stateFocused))
                out << role(node) + u' ' + name(node);
        }
        return out;
    }

    bool act(const Ref &node, const QString &action)
    {
        // Finds the named action's index in GetActions and calls DoAction with it. Returns true
        // once the call is made, whatever DoAction answers, and false when no action has that
        // name.
        const QDBusMessage reply = call(node, u"org.a11y.atspi.Action"_s, u"GetActions"_s);
        QList<Action> actions;
        if (const auto in = structure(reply))
            *in >> actions;
        for (int i = 0; i < actions.size(); ++i) {
            if (actions.at(i).name == action) {
                call(node, u"org.a11y.atspi.Action"_s, u"DoAction"_s, {i});
                return true;
            }
        }
        return false;
    }

    // Waits for the node and acts on it; false when it never came or offers no such action.
    bool press(const QString &wantName, const QString &wantRole, const QString &action = u"Press"_s)
    {
        std::optional<Ref> node;
        (void)QTest::qWaitFor([&] { return (node = findNode(wantName, wantRole)).has_value(); }, 15000);
        return node && act(*node, action);
    }

    // Puts the keyboard on the node, as Tab would.
    bool grabFocus(const QString &wantName, const QString &wantRole)
    {
        const std::optional<Ref> node = findNode(wantName, wantRole);
        if (!node)
            return false;
        // Component.GrabFocus answers a boolean. Only a real reply carrying true counts.
        const QDBusMessage reply = call(*node, u"org.a11y.atspi.Component"_s, u"GrabFocus"_s);
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    bool waitFocused(const QString &what)
    {
        // Polls the whole shown tree for up to 15 s, because focus moves after animations.
        return QTest::qWaitFor([&] { return focused().contains(what); }, 15000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Registered so that `>>` from a QDBusArgument can decode Ref, Action and their lists.
        qDBusRegisterMetaType<Ref>();
        qDBusRegisterMetaType<QList<Ref>>();
        qDBusRegisterMetaType<Action>();
        qDBusRegisterMetaType<QList<Action>>();
        const QString launcher = u"/usr/libexec/at-spi-bus-launcher"_s;
        // The test is skipped, not failed, when Xvfb, dbus-daemon or the AT-SPI launcher is
        // missing.
        for (const QString &tool : {u"Xvfb"_s, u"dbus-daemon"_s})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(tool + u" is not installed"_s));
        if (!QFileInfo(launcher).isExecutable())
            QSKIP("at-spi2-core is not installed");
        QVERIFY(_dir.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, _dir.path());
        env.insert(u"XDG_RUNTIME_DIR"_s, _dir.path());
        // Removed so the child runs with the animations runChild turns on.
        env.remove(u"ZUNO_NO_ANIMATIONS"_s);

        // With --print-address=1 the daemon writes its address as the first line on stdout, which
        // becomes the session bus for every later process.
        QProcess *dbus = start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s}, env);
        QVERIFY(dbus);
        QVERIFY(dbus->waitForReadyRead(10000));
        const QString session = QString::fromUtf8(dbus->readLine()).trimmed();
        QVERIFY(!session.isEmpty());
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session);
        // The AT-SPI bus launcher, with accessibility enabled, on that private session bus.
        QVERIFY(start(launcher, {u"--launch-immediately"_s, u"--a11y=1"_s}, env));

        // A display from 120 to 179 derived from this PID, so parallel runs usually differ. For
        // example, PID 1000 gives 1000 % 60 = 40, so :160.
        const int display = 120 + int(QCoreApplication::applicationPid() % 60);
        QVERIFY(start(u"Xvfb"_s, {u":%1"_s.arg(display), u"-screen"_s, u"0"_s, u"1300x760x24"_s, u"-nolisten"_s, u"tcp"_s},
                      env));
        // Xvfb is taken as ready once its socket file exists.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(display)), 10000);

        QDBusConnection sessionBus = QDBusConnection::connectToBus(session, u"atspi-test-session"_s);
        QString address;
        // Polls org.a11y.Bus.GetAddress on the session bus until the launcher answers with the
        // accessibility bus address.
        QTRY_VERIFY_WITH_TIMEOUT(
            !(address = QDBusReply<QString>(sessionBus.call(QDBusMessage::createMethodCall(
                                                u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s)))
                            .value())
                 .isEmpty(),
            10000);
        _bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, u"atspi-test-a11y"_s));
        QVERIFY(_bus->isConnected());

        env.insert(u"DISPLAY"_s, u":%1"_s.arg(display));
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        // Makes Qt's AT-SPI bridge register the child on the bus without any desktop setting
        // asking for it.
        env.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        QVERIFY(start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childFlag)}, env));
        // The registry root. Its children are the applications on the accessibility bus.
        const Ref registry{u"org.a11y.atspi.Registry"_s, QDBusObjectPath(u"/org/a11y/atspi/accessible/root"_s)};
        const auto appListed = [&] {
            for (const Ref &app : children(registry)) {
                if (name(app) == u"zuno-atspi-child"_s) {
                    _app = app;
                    return true;
                }
            }
            return false;
        };
        QVERIFY2(QTest::qWaitFor(appListed, 30000), "the child never appeared on the accessibility bus");
    }

    void cleanupTestCase()
    {
        // The connection is dropped before the buses it uses are stopped.
        _bus.reset();
        for (auto it = _processes.rbegin(); it != _processes.rend(); ++it) {
            (*it)->terminate();
            if (!(*it)->waitForFinished(5000))
                (*it)->kill();
            (*it)->waitForFinished(2000);
        }
        _processes.clear();
    }

    // Each case starts where the one before left the dashboard: on its list.
    void theDashboardStartsOnItsList()
    {
        // Waits for both the list and its first file row to report focus after the child starts.
        QVERIFY2(waitFocused(u"list Drive"_s), qPrintable(focused().join(u", ")));
        QVERIFY(waitFocused(u"list item notes.md"_s));
    }

    void aDestructiveQuestionOpensOnCancel()
    {
        // The row's menu node offers ShowMenu rather than Press.
        QVERIFY(press(u"Menu: site.css"_s, QString(), u"ShowMenu"_s));
        QVERIFY(press(u"Delete"_s, u"menu item"_s));
        std::optional<Ref> dialog;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = findNode(u"Delete Item"_s, u"dialog"_s)).has_value(); }, 15000));
        // The question is the dialog's description, and the dialog must be modal.
        QCOMPARE(description(*dialog), u"Are you sure you want to delete site.css?"_s);
        QVERIFY(hasState(*dialog, stateModal));
        // A destructive question opens on Cancel, not on Delete.
        QVERIFY2(waitFocused(u"push button Cancel"_s), qPrintable(focused().join(u", ")));
        QVERIFY(press(u"Cancel"_s, u"push button"_s));
        // Back on the row whose menu asked.
        QVERIFY2(waitFocused(u"list item site.css"_s), qPrintable(focused().join(u", ")));
    }

    void theEditorGivesTheKeyboardBackToItsRow()
    {
        // Pressing the row opens the editor. Its text field is named after the dialog title.
        QVERIFY(press(u"notes.md"_s, u"list item"_s));
        QVERIFY(QTest::qWaitFor([&] { return findNode(u"Editing: notes.md"_s, u"dialog"_s).has_value(); }, 15000));
        QVERIFY2(waitFocused(u"text Editing: notes.md"_s), qPrintable(focused().join(u", ")));
        QVERIFY(press(u"Cancel"_s, u"push button"_s));
        QVERIFY2(waitFocused(u"list item notes.md"_s), qPrintable(focused().join(u", ")));
    }

    // The name dialog opens while the add sheet slides out; closed, the keyboard is on the add button.
    void theNewFolderDialogFromTheAddSheet()
    {
        const QString add = u"Upload File / New Folder"_s;
        // The add button is focused first, so it is the control the keyboard must return to.
        QVERIFY(grabFocus(add, u"push button"_s));
        QVERIFY2(waitFocused(u"push button "_s + add), qPrintable(focused().join(u", ")));
        QVERIFY(press(add, u"push button"_s));
        QVERIFY(QTest::qWaitFor([&] { return findNode(add, u"dialog"_s).has_value(); }, 15000));
        // The sheet, a dialog named like its button, opens on its first action.
        QVERIFY2(waitFocused(u"push button Upload File"_s), qPrintable(focused().join(u", ")));
        QVERIFY(press(u"New Folder"_s, u"push button"_s));
        QVERIFY(QTest::qWaitFor([&] { return findNode(u"New Folder"_s, u"dialog"_s).has_value(); }, 15000));
        QVERIFY2(waitFocused(u"text Enter folder name"_s), qPrintable(focused().join(u", ")));
        QTest::qWait(600); // the sheet has gone meanwhile
        // Checked once more after the pause, so the focus is still on the field after the sheet's
        // removal.
        QVERIFY2(focused().contains(u"text Enter folder name"_s), qPrintable(focused().join(u", ")));
        QVERIFY(press(u"Cancel"_s, u"push button"_s));
        QVERIFY2(waitFocused(u"push button "_s + add), qPrintable(focused().join(u", ")));
    }

    // The picker opened from the dashboard starts on its first control; its sign-out question opens
    // on Cancel, and Cancel gives the keyboard back to the sign-out control.
    void theSignOutQuestion()
    {
        QVERIFY(press(u"Switch site"_s, u"push button"_s));
        // The picker opens on its first control, Logout.
        QVERIFY2(waitFocused(u"push button Logout"_s), qPrintable(focused().join(u", ")));
        QVERIFY(press(u"Logout"_s, u"push button"_s));
        std::optional<Ref> dialog;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = findNode(u"Logout"_s, u"dialog"_s)).has_value(); }, 15000));
        QCOMPARE(description(*dialog), u"Are you sure you want to log out?"_s);
        QVERIFY2(waitFocused(u"push button Cancel"_s), qPrintable(focused().join(u", ")));
        QVERIFY(press(u"Cancel"_s, u"push button"_s));
        QVERIFY2(waitFocused(u"push button Logout"_s), qPrintable(focused().join(u", ")));
        // The question has closed, not only lost focus.
        QVERIFY(!findNode(u"Logout"_s, u"dialog"_s));
    }
};

int main(int argc, char **argv)
{
    // Checked before any application object exists, because runChild builds its own QApplication.
    // Otherwise the tests run under a QCoreApplication, which is enough for D-Bus.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], childFlag) == 0)
            return runChild(argc, argv);
    QCoreApplication application(argc, argv);
    TestDashboardAtspi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dashboard_atspi.moc"
