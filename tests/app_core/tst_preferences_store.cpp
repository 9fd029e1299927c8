#include "services/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Set in the processes that concurrentProcessesKeepEveryKey starts: "<file>|<prefix>".
const char writerVariable[] = "ZUNO_PREFERENCES_WRITER";

#ifdef Q_OS_UNIX
int modeOf(const QString &path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}
#endif

} // namespace

class TestPreferencesStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;
    QString path(const char *name) const { return _dir.filePath(QLatin1String(name)); }

private Q_SLOTS:
    void typesSurviveReopen()
    {
        const QString file = path("types.json");
        {
            PreferencesStore s(file);
            s.setInt(QStringLiteral("i"), 2);
            s.setDouble(QStringLiteral("r"), 2.0);
            s.setInt(QStringLiteral("max"), std::numeric_limits<qint64>::max());
            s.setString(QStringLiteral("s"), QStringLiteral("2 €\n\"x\""));
            s.setBool(QStringLiteral("b"), false);
        }
        const PreferencesStore s(file);
        QCOMPARE(s.getInt(QStringLiteral("i")), std::optional<qint64>(2));
        QCOMPARE(s.getDouble(QStringLiteral("r")), std::optional(2.0));
        QCOMPARE(s.getInt(QStringLiteral("max")), std::optional(std::numeric_limits<qint64>::max()));
        QCOMPARE(s.getString(QStringLiteral("s")), std::optional(QStringLiteral("2 €\n\"x\"")));
        QCOMPARE(s.getBool(QStringLiteral("b")), std::optional(false));
        QVERIFY(!s.getString(QStringLiteral("absent")));
        QVERIFY(!s.containsKey(QStringLiteral("absent")));
    }

    void wrongTypeReadThrows_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("readAs");
        QTest::newRow("int as double") << QStringLiteral("i") << QStringLiteral("double");
        QTest::newRow("double 2.0 as int") << QStringLiteral("r") << QStringLiteral("int");
        QTest::newRow("string as int") << QStringLiteral("s") << QStringLiteral("int");
        QTest::newRow("int as string") << QStringLiteral("i") << QStringLiteral("string");
        QTest::newRow("bool as int") << QStringLiteral("b") << QStringLiteral("int");
        QTest::newRow("int as bool") << QStringLiteral("i") << QStringLiteral("bool");
    }
    void wrongTypeReadThrows()
    {
        QFETCH(QString, key);
        QFETCH(QString, readAs);
        PreferencesStore s(path("wrong-type.json"));
        s.setInt(QStringLiteral("i"), 1);
        s.setDouble(QStringLiteral("r"), 2.0);
        s.setString(QStringLiteral("s"), QStringLiteral("1"));
        s.setBool(QStringLiteral("b"), true);
        if (readAs == QLatin1String("int"))
            QVERIFY_THROWS_EXCEPTION(PreferencesException, s.getInt(key));
        else if (readAs == QLatin1String("double"))
            QVERIFY_THROWS_EXCEPTION(PreferencesException, s.getDouble(key));
        else if (readAs == QLatin1String("string"))
            QVERIFY_THROWS_EXCEPTION(PreferencesException, s.getString(key));
        else
            QVERIFY_THROWS_EXCEPTION(PreferencesException, s.getBool(key));
    }

    void rewriteLeavesValidFileAndNoLeftovers()
    {
        QDir().mkpath(path("atomic"));
        const QString file = path("atomic/prefs.json");
        PreferencesStore s(file);
        for (int i = 0; i < 50; ++i) {
            s.setInt(QStringLiteral("n%1").arg(i % 7), i);
            if (i % 5 == 0)
                s.remove(QStringLiteral("n%1").arg(i % 7));
            QJsonParseError error{};
            QVERIFY(QJsonDocument::fromJson(readAll(file), &error).isObject());
            QCOMPARE(error.error, QJsonParseError::NoError);
        }
        QCOMPARE(QDir(path("atomic")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("prefs.json")});
        QCOMPARE(PreferencesStore(file).keys().size(), s.keys().size());
    }

    void failedWriteThrowsAndKeepsOldState()
    {
        const QString file = path("blocked.json");
        PreferencesStore s(file);
        s.setString(QStringLiteral("k"), QStringLiteral("old"));
        // A folder where the file must go makes every rewrite fail (even as root).
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));
        QVERIFY_THROWS_EXCEPTION(PreferencesException, s.setString(QStringLiteral("k"), QStringLiteral("new")));
        QCOMPARE(s.getString(QStringLiteral("k")), std::optional(QStringLiteral("old")));
        QVERIFY_THROWS_EXCEPTION(PreferencesException, s.remove(QStringLiteral("k")));
        QVERIFY(s.containsKey(QStringLiteral("k")));
        QVERIFY_THROWS_EXCEPTION(PreferencesException, s.setInt(QStringLiteral("fresh"), 1));
        QVERIFY(!s.containsKey(QStringLiteral("fresh")));
    }

    void damagedFileThrowsAndIsNotReplaced_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"k\": {\"string\": \"v\"");
        QTest::newRow("list") << QByteArray("[]");
        QTest::newRow("bare value") << QByteArray("{\"k\": \"v\"}");
        QTest::newRow("unknown type") << QByteArray("{\"k\": {\"float\": 1}}");
        QTest::newRow("int not digits") << QByteArray("{\"k\": {\"int\": \"1x\"}}");
        QTest::newRow("int beyond 64 bits") << QByteArray("{\"k\": {\"int\": \"9223372036854775808\"}}");
        QTest::newRow("two types") << QByteArray("{\"k\": {\"int\": \"1\", \"bool\": true}}");
        QTest::newRow("type mismatch") << QByteArray("{\"k\": {\"bool\": \"true\"}}");
    }
    void damagedFileThrowsAndIsNotReplaced()
    {
        QFETCH(QByteArray, content);
        const QString file = path("damaged.json");
        writeAll(file, content);
        QVERIFY_THROWS_EXCEPTION(PreferencesException, PreferencesStore{file});
        QVERIFY_THROWS_EXCEPTION(PreferencesException, PreferencesStore::reopenAt(file));
        QCOMPARE(readAll(file), content);
    }

    void nonFiniteRealIsRefused()
    {
        PreferencesStore s(path("finite.json"));
        QVERIFY_THROWS_EXCEPTION(PreferencesException, s.setDouble(QStringLiteral("x"), std::nan("")));
        QVERIFY(!s.containsKey(QStringLiteral("x")));
    }

    // Two processes on one file: each write keeps what the other one wrote since.
    void twoStoresOnOneFileKeepEachOthersKeys()
    {
        const QString file = path("shared.json");
        PreferencesStore a(file);
        PreferencesStore b(file); // opened before a writes anything
        a.setInt(QStringLiteral("user_id"), 42);
        a.setString(QStringLiteral("email"), QStringLiteral("a@b.test"));
        b.setInt(QStringLiteral("app_theme_mode"), 2);
        b.remove(QStringLiteral("never_there"));
        a.setStrings({{QStringLiteral("webdav_url"), QStringLiteral("https://dav.example/")}});
        const PreferencesStore fresh(file);
        QCOMPARE(fresh.getInt(QStringLiteral("user_id")), std::optional<qint64>(42));
        QCOMPARE(fresh.getString(QStringLiteral("email")), std::optional(QStringLiteral("a@b.test")));
        QCOMPARE(fresh.getInt(QStringLiteral("app_theme_mode")), std::optional<qint64>(2));
        QCOMPARE(fresh.getString(QStringLiteral("webdav_url")), std::optional(QStringLiteral("https://dav.example/")));
        // A removal by one is not undone by the other's next write.
        b.remove(QStringLiteral("email"));
        a.setBool(QStringLiteral("fcm_token_synced"), true);
        QVERIFY(!PreferencesStore(file).containsKey(QStringLiteral("email")));
        QCOMPARE(a.keys().size(), 4);
    }

    void concurrentProcessesKeepEveryKey()
    {
        const QString file = path("concurrent.json");
        QList<QProcess *> writers;
        for (const char *prefix : {"a", "b", "c"}) {
            auto *writer = new QProcess(this);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(writerVariable), file + QLatin1Char('|') + QLatin1String(prefix));
            writer->setProcessEnvironment(environment);
            writer->setProcessChannelMode(QProcess::MergedChannels);
            writer->start(QCoreApplication::applicationFilePath(), {QStringLiteral("writerChild")});
            writers << writer;
        }
        for (QProcess *writer : std::as_const(writers)) {
            QVERIFY(writer->waitForFinished(120000));
            QVERIFY2(writer->exitCode() == 0, writer->readAll().constData());
        }
        qDeleteAll(writers);
        const PreferencesStore s(file);
        QCOMPARE(s.keys().size(), 3 * 50);
        QCOMPARE(s.getInt(QStringLiteral("b49")), std::optional<qint64>(49));
    }

    void writerChild()
    {
        const QStringList job = qEnvironmentVariable(writerVariable).split(QLatin1Char('|'));
        if (job.size() != 2)
            QSKIP("run by concurrentProcessesKeepEveryKey in processes of their own");
        PreferencesStore s(job[0]);
        for (int i = 0; i < 50; ++i)
            s.setInt(job[1] + QString::number(i), i);
    }

#ifdef Q_OS_UNIX
    // It holds the e-mail, the profile and the WebDAV address and user: its owner's alone.
    void fileIsPrivate()
    {
        const mode_t previous = ::umask(022);
        const QString folder = path("private/app");
        const QString file = folder + QStringLiteral("/prefs.json");
        PreferencesStore(file).setString(QStringLiteral("email"), QStringLiteral("a@b.test"));
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(modeOf(folder), 0700);

        // A file an older build left readable by all is tightened at the next write.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        PreferencesStore(file).setBool(QStringLiteral("b"), true);
        QCOMPARE(modeOf(file), 0600);
        ::umask(previous);
    }
#endif

    void instanceFollowsReopenAt()
    {
        const QString file = path("instance.json");
        PreferencesStore::reopenAt(file);
        PreferencesStore::instance().setString(QStringLiteral("a"), QStringLiteral("b"));
        QCOMPARE(PreferencesStore::instance().filePath(), file);
        QCOMPARE(PreferencesStore(file).getString(QStringLiteral("a")), std::optional(QStringLiteral("b")));
    }
};

QTEST_GUILESS_MAIN(TestPreferencesStore)
#include "tst_preferences_store.moc"
