/*
 * Drives a private Wine prefix on its own Xvfb display and turns each run's record file into
 * events. start must come first: it launches Xvfb, reads the display number Xvfb prints, creates
 * the prefix with wineboot and leaves a wineserver that lingers between runs. run,
 * setAppsUseLightTheme and setDpi all build their processes from environment(), so every Wine call
 * sees the same prefix, display, home and temporary folder. run points ZUNO_STANDIN_RECORD at a
 * fresh file, and parseRecord splits that file's lines into a name and key=value fields, which
 * HostRun's lookups search. stop, also called by the destructor, ends the wineserver and then
 * Xvfb.
 */
#include "wine_session.h"

#include "tied_process.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// Tried before PATH, so a tool in this folder wins over one of the same name found on PATH.
const QString debianWineFolder = u"/usr/lib/wine"_s;

QString findTool(const QString &name)
{
    const QString debian = debianWineFolder + u'/' + name;
    if (QFile::exists(debian))
        return debian;
    return QStandardPaths::findExecutable(name);
}

// Blank lines are skipped. The first word is the event's name, and each later word is split at its
// first '=', so "step name=resize" gives the event step with the field name=resize. A word with no
// '=' is dropped, and so is one that starts with '='. A repeated key keeps its last value, because
// QMap::insert replaces.
QList<HostRun::Event> parseRecord(const QByteArray &text)
{
    QList<HostRun::Event> events;
    for (const QByteArray &line : text.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> words = line.trimmed().split(' ');
        HostRun::Event event;
        event.name = QString::fromUtf8(words.first());
        for (qsizetype i = 1; i < words.size(); ++i) {
            const qsizetype equals = words[i].indexOf('=');
            // A value of 0 would mean an empty key and -1 would mean no '='; both are left out.
            if (equals > 0)
                event.fields.insert(QString::fromUtf8(words[i].left(equals)), QString::fromUtf8(words[i].mid(equals + 1)));
        }
        events.append(event);
    }
    return events;
}

// Each run is killed after 90 s, and each wine or wineserver tool call after 180 s.
constexpr int runTimeoutMs = 90000;
constexpr int toolTimeoutMs = 180000; // prefix creation takes its time on a loaded machine

} // namespace

// A negative from counts as 0. A field missing from an event reads as an empty string, so a match
// value of "" also accepts events that lack that key.
int HostRun::indexOf(const QString &name, const QMap<QString, QString> &match, int from) const
{
    for (int i = qMax(0, from); i < events.size(); ++i) {
        if (events[i].name != name)
            continue;
        bool matches = true;
        for (auto it = match.cbegin(); it != match.cend(); ++it)
            matches = matches && events[i].fields.value(it.key()) == it.value();
        if (matches)
            return i;
    }
    return -1;
}

// before is exclusive: lastIndexOf(name, 5) looks at indices 4 down to 0.
int HostRun::lastIndexOf(const QString &name, int before) const
{
    for (int i = (before < 0 ? int(events.size()) : before) - 1; i >= 0; --i)
        if (events[i].name == name)
            return i;
    return -1;
}

// An absent event gives a default Event with an empty name and no fields, so callers can call
// value() without checking first.
HostRun::Event HostRun::first(const QString &name) const
{
    const int index = indexOf(name);
    return index < 0 ? Event{} : events[index];
}

HostRun::Event HostRun::last(const QString &name) const
{
    const int index = lastIndexOf(name);
    return index < 0 ? Event{} : events[index];
}

// Only the last 4000 bytes of Wine's output are kept, so a long log does not swamp the failure
// message.
QString HostRun::report() const
{
    QString text = u"finished=%1 exit=%2\n"_s.arg(finished).arg(exitCode);
    for (const Event &event : events) {
        text += event.name;
        for (auto it = event.fields.cbegin(); it != event.fields.cend(); ++it)
            text += u' ' + it.key() + u'=' + it.value();
        text += u'\n';
    }
    return text + QString::fromLocal8Bit(output.right(4000));
}

WineSession::~WineSession()
{
    stop();
}

bool WineSession::available()
{
    return !findTool(u"wine64"_s).isEmpty() && !findTool(u"wineserver"_s).isEmpty();
}

// On a Unix build toNativeSeparators leaves '/', so the replace does the conversion:
// /tmp/t/records/run-1.txt becomes Z:\tmp\t\records\run-1.txt.
QString WineSession::windowsPath(const QString &unixPath)
{
    return u"Z:"_s + QDir::toNativeSeparators(QDir::cleanPath(unixPath)).replace(u'/', u'\\');
}

// The prefix, home, XDG folders and TMPDIR all lie inside the temporary folder, so the user's own
// Wine set-up and configuration stay untouched.
QProcessEnvironment WineSession::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = _dir.filePath(u"home"_s);
    environment.insert(u"WINEPREFIX"_s, _dir.filePath(u"prefix"_s));
    environment.insert(u"WINEARCH"_s, u"win64"_s);
    environment.insert(u"WINEDEBUG"_s, u"-all"_s);
    // No Mono or Gecko set-up, no menu entries or debugger; the title-bar attribute goes to the
    // stand-in DWM library beside the program (the system's one for Wine's own programs).
    environment.insert(u"WINEDLLOVERRIDES"_s, u"mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d;dwmapi=n,b"_s);
    environment.insert(u"DISPLAY"_s, _display);
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    environment.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
    environment.insert(u"TMPDIR"_s, _dir.filePath(u"tmp"_s));
    // Removed so that only the Xvfb display in DISPLAY is offered to Wine.
    environment.remove(u"WAYLAND_DISPLAY"_s);
    return environment;
}

bool WineSession::start(QString *error)
{
    _loader = findTool(u"wine64"_s);
    _server = findTool(u"wineserver"_s);
    // The folders are made before any process starts, because wine.log, xvfb.log and the record
    // files are written into them.
    if (!_dir.isValid() || !QDir().mkpath(_dir.filePath(u"home"_s)) || !QDir().mkpath(_dir.filePath(u"tmp"_s))
        || !QDir().mkpath(_dir.filePath(u"records"_s))) {
        *error = u"no temporary folder"_s;
        return false;
    }

    // Xvfb picks a free display itself and tells it on standard output; a screen large enough for
    // the window at 144 DPI.
    const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
    if (xvfb.isEmpty()) {
        *error = u"Xvfb is not installed"_s;
        return false;
    }
    _xvfb.setStandardErrorFile(_dir.filePath(u"xvfb.log"_s));
    TestSupport::tieToThisProcess(_xvfb);
    // -displayfd 1 makes Xvfb write its chosen display number to standard output, which is read
    // below.
    _xvfb.start(xvfb, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"2560x1600x24"_s, u"-nolisten"_s, u"tcp"_s});
    QByteArray number;
    // Reads until a full line arrives, or until 30 s pass with nothing new. For example, "99\n"
    // gives the display ":99".
    while (!number.contains('\n') && _xvfb.waitForReadyRead(30000))
        number += _xvfb.readAllStandardOutput();
    if (number.trimmed().isEmpty()) {
        *error = u"Xvfb did not start"_s;
        return false;
    }
    _display = u":"_s + QString::fromLatin1(number.trimmed());

    // wineboot -i creates the prefix; its output goes to wine.log, which the error message names.
    if (!wine({u"wineboot"_s, u"-i"_s})) {
        *error = u"the Wine prefix could not be created: "_s + _dir.filePath(u"wine.log"_s);
        return false;
    }
    // Set before the server is started, so that stop still ends the prefix's wineserver even when
    // startServer fails.
    _prefixMade = true;
    if (!startServer()) {
        *error = u"the prefix's wineserver did not start"_s;
        return false;
    }
    return true;
}

bool WineSession::startServer()
{
    // The one wineboot left ends first; this one stays a minute after its last client (it still
    // goes by itself when a killed test leaves it).
    return server({u"-w"_s}) && server({u"-p60"_s});
}

void WineSession::stop()
{
    // -k ends the prefix's wineserver, and -w waits until it has gone, so the prefix is no longer
    // in use when the temporary folder is removed.
    if (_prefixMade) {
        server({u"-k"_s});
        server({u"-w"_s});
        _prefixMade = false;
    }
    // Xvfb is asked to end first and is killed only if it is still running after 10 s.
    if (_xvfb.state() != QProcess::NotRunning) {
        _xvfb.terminate();
        if (!_xvfb.waitForFinished(10000)) {
            _xvfb.kill();
            _xvfb.waitForFinished();
        }
    }
}

// Every call appends both of its output streams to the same wine.log. A timeout is always a
// failure. When it does not time out and mustSucceed is false, any end counts as success.
bool WineSession::wine(const QStringList &arguments, bool mustSucceed)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(_dir.path());
    process.setStandardOutputFile(_dir.filePath(u"wine.log"_s), QIODevice::Append);
    process.setStandardErrorFile(_dir.filePath(u"wine.log"_s), QIODevice::Append);
    process.start(_loader, arguments);
    if (!process.waitForFinished(toolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return !mustSucceed || (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0);
}

// Only a normal exit is checked, not the exit code.
bool WineSession::server(const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(_server, arguments);
    if (!process.waitForFinished(toolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit;
}

HostRun WineSession::run(const QString &program, const QStringList &arguments, const QMap<QString, QString> &environment)
{
    const QString record = _dir.filePath(u"records/run-%1.txt"_s.arg(++_runs));
    QProcessEnvironment processEnvironment = this->environment();
    processEnvironment.insert(u"ZUNO_STANDIN_RECORD"_s, windowsPath(record));
    // The caller's variables are inserted last, so they override any variable of the same name in
    // the session's environment.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        processEnvironment.insert(it.key(), it.value());

    QProcess process;
    process.setProcessEnvironment(processEnvironment);
    process.setWorkingDirectory(_dir.path());
    // With the channels merged, output holds standard error and standard output in the order they
    // were written.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(_loader, QStringList{program} + arguments);

    HostRun result;
    // On a timeout the process is killed, finished stays false and exitCode is that of the killed
    // process.
    result.finished = process.waitForFinished(runTimeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitCode();
    result.output = process.readAll();
    QFile file(record);
    if (file.open(QIODevice::ReadOnly))
        result.events = parseRecord(file.readAll());
    return result;
}

bool WineSession::setAppsUseLightTheme(std::optional<uint> value)
{
    const QString key = u"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"_s;
    if (!value) {
        // Fails when there is nothing to remove, which is as good.
        wine({u"reg"_s, u"delete"_s, key, u"/v"_s, u"AppsUseLightTheme"_s, u"/f"_s}, false);
        return true;
    }
    // /f overwrites an existing value without asking.
    return wine({u"reg"_s, u"add"_s, key, u"/v"_s, u"AppsUseLightTheme"_s, u"/t"_s, u"REG_DWORD"_s, u"/d"_s,
                 QString::number(*value), u"/f"_s});
}

bool WineSession::setDpi(uint dpi)
{
    // The value is written with reg add /f, which overwrites any earlier value.
    if (!wine({u"reg"_s, u"add"_s, u"HKCU\\Control Panel\\Desktop"_s, u"/v"_s, u"LogPixels"_s, u"/t"_s,
               u"REG_DWORD"_s, u"/d"_s, QString::number(dpi), u"/f"_s}))
        return false;
    // The DPI is read when the prefix's wineserver starts: end this one, the next run starts anew.
    return server({u"-k"_s}) && server({u"-w"_s}) && startServer();
}
