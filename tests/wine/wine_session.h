#pragma once

#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// One run of a Windows program under Wine, with the lines the stand-ins recorded during it.
struct HostRun
{
    struct Event
    {
        QString name;
        QMap<QString, QString> fields;
        QString value(const QString &key, const QString &fallback = {}) const { return fields.value(key, fallback); }
    };

    bool finished = false;
    int exitCode = -1;
    QByteArray output;
    QList<Event> events;

    // The first event of that name at or after from whose fields include all of match; -1 if none.
    int indexOf(const QString &name, const QMap<QString, QString> &match = {}, int from = 0) const;
    // The last event of that name before `before` (the end when negative); -1 if none.
    int lastIndexOf(const QString &name, int before = -1) const;
    Event first(const QString &name) const;
    Event last(const QString &name) const;
    // The record and Wine's output, for a failure message.
    QString report() const;
};

// A private Wine prefix on a private Xvfb display, made once and used by every run of a test.
// Everything it starts it stops again by PID, or through that prefix's own wineserver.
class WineSession
{
public:
    WineSession() = default;
    ~WineSession();
    WineSession(const WineSession &) = delete;
    WineSession &operator=(const WineSession &) = delete;

    // Whether the Wine loader and wineserver are installed.
    static bool available();
    // The path as a Windows program names it (Wine's drive Z: is the Unix root).
    static QString windowsPath(const QString &unixPath);

    // Starts Xvfb on a display it picks itself and creates the prefix; false with a reason.
    bool start(QString *error);
    void stop();

    // Runs program (a Unix path) with arguments and extra environment variables, at most 90 s.
    HostRun run(const QString &program, const QStringList &arguments, const QMap<QString, QString> &environment);

    // HKCU's AppsUseLightTheme: the value, or none (removed).
    bool setAppsUseLightTheme(std::optional<uint> value);
    // The prefix's LogPixels; restarts the prefix's wineserver so that the next run uses it.
    bool setDpi(uint dpi);

private:
    bool wine(const QStringList &arguments, bool mustSucceed = true);
    bool server(const QStringList &arguments);
    // A wineserver that outlives the gaps between runs: one that ends on its own after its last
    // client can refuse a program that starts just then.
    bool startServer();
    QProcessEnvironment environment() const;

    QTemporaryDir _dir;
    QProcess _xvfb;
    QString _display;
    QString _loader;
    QString _server;
    bool _prefixMade = false;
    int _runs = 0;
};
