/*
 * Checks PreferencesStore, a store of typed values kept in one JSON file. Values set through
 * setInt, setDouble, setString and setBool must come back with the same type after the file is
 * reopened. Reads of the wrong type and damaged files must throw PreferencesException, and a
 * failed write must leave both the file and the in-memory values as they were. Several tests open
 * two stores, or several processes, on one file and check that each write keeps what the others
 * wrote since. All files sit inside one QTemporaryDir that lives as long as the test object, and
 * each test uses its own file name there.
 */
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

using namespace Qt::StringLiterals;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failing QVERIFY here returns only from this helper and records the failure; the calling test
// keeps running.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Set in the processes that concurrentProcessesKeepEveryKey starts: "<file>|<prefix>".
const char writerVariable[] = "ZUNO_PREFERENCES_WRITER";

#ifdef Q_OS_UNIX
// Keeps only the permission bits (mask 0777) and drops the file type and special bits. Returns -1
// when stat fails, so a missing file never matches an expected mode.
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
    // Created once with the test object; every test picks a different file name inside it, so
    // tests do not see each other's files.
    QTemporaryDir _dir;
    QString path(const char *name) const { return _dir.filePath(QLatin1String(name)); }

private Q_SLOTS:
    // The inner scope destroys the writing store before a second store reads the file, so every
    // value checked here came from disk. qint64 max checks that integers do not pass through a
    // double, which holds only 53 bits. The string mixes a multi-byte character, a newline and
    // quotes to exercise escaping.
    void typesSurviveReopen()
    {
        const QString file = path("types.json");
        {
            PreferencesStore s(file);
            s.setInt(u"i"_s, 2);
            s.setDouble(u"r"_s, 2.0);
            s.setInt(u"max"_s, std::numeric_limits<qint64>::max());
            s.setString(u"s"_s, u"2 €\n\"x\""_s);
            s.setBool(u"b"_s, false);
        }
        const PreferencesStore s(file);
        QCOMPARE(s.getInt(u"i"_s), std::optional<qint64>(2));
        QCOMPARE(s.getDouble(u"r"_s), std::optional(2.0));
        QCOMPARE(s.getInt(u"max"_s), std::optional(std::numeric_limits<qint64>::max()));
        QCOMPARE(s.getString(u"s"_s), std::optional(u"2 €\n\"x\""_s));
        QCOMPARE(s.getBool(u"b"_s), std::optional(false));
        // A missing key reads as an empty optional instead of throwing, unlike a key of the wrong
        // type.
        QVERIFY(!s.getString(u"absent"_s));
        QVERIFY(!s.containsKey(u"absent"_s));
    }

    // Each row names a key that the test writes with one type and the getter used to read it back.
    // The double 2.0 must be refused by getInt, so the stored type decides the outcome, not
    // whether the value would convert.
    void wrongTypeReadThrows_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("readAs");
        QTest::newRow("int as double") << u"i"_s << u"double"_s;
        QTest::newRow("double 2.0 as int") << u"r"_s << u"int"_s;
        QTest::newRow("string as int") << u"s"_s << u"int"_s;
        QTest::newRow("int as string") << u"i"_s << u"string"_s;
        QTest::newRow("bool as int") << u"b"_s << u"int"_s;
        QTest::newRow("int as bool") << u"i"_s << u"bool"_s;
    }
    void wrongTypeReadThrows()
    {
        QFETCH(QString, key);
        QFETCH(QString, readAs);
        PreferencesStore s(path("wrong-type.json"));
        s.setInt(u"i"_s, 1);
        s.setDouble(u"r"_s, 2.0);
        s.setString(u"s"_s, u"1"_s);
        s.setBool(u"b"_s, true);
        // Any readAs other than int, double or string falls through to getBool.
        if (readAs == u"int"_s)
            QVERIFY_THROWS_EXCEPTION(PreferencesException, s.getInt(key));
        else if (readAs == u"double"_s)
            QVERIFY_THROWS_EXCEPTION(PreferencesException, s.getDouble(key));
        else if (readAs == u"string"_s)
            QVERIFY_THROWS_EXCEPTION(PreferencesException, s.getString(key));
        else
            QVERIFY_THROWS_EXCEPTION(PreferencesException, s.getBool(key));
    }

    // Fifty writes, some followed by a removal, spread over seven keys. After each step the file
    // on disk must parse as a JSON object, so no write may leave a half-written file. The final
    // listing includes hidden files, so a temporary or lock file left beside prefs.json fails the
    // test.
    void rewriteLeavesValidFileAndNoLeftovers()
    {
        QDir().mkpath(path("atomic"));
        const QString file = path("atomic/prefs.json");
        PreferencesStore s(file);
        for (int i = 0; i < 50; ++i) {
            s.setInt(u"n%1"_s.arg(i % 7), i);
            // Removes the key that was just set; for example, i = 35 writes n0 and then removes
            // it.
            if (i % 5 == 0)
                s.remove(u"n%1"_s.arg(i % 7));
            QJsonParseError error{};
            QVERIFY(QJsonDocument::fromJson(readAll(file), &error).isObject());
            QCOMPARE(error.error, QJsonParseError::NoError);
        }
        QCOMPARE(QDir(path("atomic")).entryList(QDir::Files | QDir::Hidden), QStringList{u"prefs.json"_s});
        // A freshly opened store must see as many keys as the live one, which ties the in-memory
        // state to the file.
        QCOMPARE(PreferencesStore(file).keys().size(), s.keys().size());
    }

    // Each mutating call that fails must throw and leave memory unchanged: the old value stays, a
    // removed key stays present, and a new key is not added.
    void failedWriteThrowsAndKeepsOldState()
    {
        const QString file = path("blocked.json");
        PreferencesStore s(file);
        s.setString(u"k"_s, u"old"_s);
        // A folder where the file must go makes every rewrite fail (even as root).
        QVERIFY(QFile::remove(file));
        // Putting a directory where the file belongs makes every rewrite fail.
        QVERIFY(QDir().mkpath(file));
        QVERIFY_THROWS_EXCEPTION(PreferencesException, s.setString(u"k"_s, u"new"_s));
        QCOMPARE(s.getString(u"k"_s), std::optional(u"old"_s));
        QVERIFY_THROWS_EXCEPTION(PreferencesException, s.remove(u"k"_s));
        // Both remove overloads, single key and list, must fail the same way.
        QVERIFY_THROWS_EXCEPTION(PreferencesException, s.remove(QStringList{u"k"_s}));
        QVERIFY(s.containsKey(u"k"_s));
        QVERIFY_THROWS_EXCEPTION(PreferencesException, s.setInt(u"fresh"_s, 1));
        QVERIFY(!s.containsKey(u"fresh"_s));
    }

    // Rows break the expected shape. That shape is a top-level object whose values are objects
    // with exactly one known type name, and the value must match that type. Ints are stored as
    // decimal text that must fit in a qint64, so the text one past its maximum is refused.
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
    // Both the constructor and reopenAt must throw, and the damaged bytes must stay exactly as
    // they were, so a bad file is never replaced by an empty store.
    void damagedFileThrowsAndIsNotReplaced()
    {
        QFETCH(QByteArray, content);
        const QString file = path("damaged.json");
        writeAll(file, content);
        QVERIFY_THROWS_EXCEPTION(PreferencesException, PreferencesStore{file});
        QVERIFY_THROWS_EXCEPTION(PreferencesException, PreferencesStore::reopenAt(file));
        QCOMPARE(readAll(file), content);
    }

    // JSON has no form for NaN, so setDouble refuses it before anything is stored.
    void nonFiniteRealIsRefused()
    {
        PreferencesStore s(path("finite.json"));
        QVERIFY_THROWS_EXCEPTION(PreferencesException, s.setDouble(u"x"_s, std::nan("")));
        QVERIFY(!s.containsKey(u"x"_s));
    }

    // A batch removal that includes a key that was never present still removes the others and
    // persists the result. A batch of only absent keys must leave the remaining key readable from
    // disk.
    void severalKeysRemovedAtOnce()
    {
        const QString file = path("several.json");
        PreferencesStore s(file);
        s.setInt(u"user_id"_s, 7);
        s.setStrings({{u"email"_s, u"a@b.test"_s}, {u"photo"_s, u"p.png"_s}});
        s.setBool(u"kept"_s, true);
        s.remove(QStringList{u"user_id"_s, u"email"_s, u"never_there"_s, u"photo"_s});
        QCOMPARE(s.keys(), QStringList{u"kept"_s});
        QCOMPARE(PreferencesStore(file).keys(), QStringList{u"kept"_s});
        s.remove(QStringList{u"never_there"_s});
        QCOMPARE(PreferencesStore(file).getBool(u"kept"_s), std::optional(true));
    }

    // Two processes on one file: each write keeps what the other one wrote since.
    void twoStoresOnOneFileKeepEachOthersKeys()
    {
        const QString file = path("shared.json");
        PreferencesStore a(file);
        PreferencesStore b(file); // opened before a writes anything
        a.setInt(u"user_id"_s, 42);
        a.setString(u"email"_s, u"a@b.test"_s);
        b.setInt(u"app_theme_mode"_s, 2);
        // b was opened before a wrote anything; the fresh store below shows that b's calls did not
        // drop the keys a added in the meantime.
        b.remove(u"never_there"_s);
        a.setStrings({{u"webdav_url"_s, u"https://dav.example/"_s}});
        const PreferencesStore fresh(file);
        QCOMPARE(fresh.getInt(u"user_id"_s), std::optional<qint64>(42));
        QCOMPARE(fresh.getString(u"email"_s), std::optional(u"a@b.test"_s));
        QCOMPARE(fresh.getInt(u"app_theme_mode"_s), std::optional<qint64>(2));
        QCOMPARE(fresh.getString(u"webdav_url"_s), std::optional(u"https://dav.example/"_s));
        // A removal by one is not undone by the other's next write.
        b.remove(u"email"_s);
        a.setBool(u"fcm_token_synced"_s, true);
        QVERIFY(!PreferencesStore(file).containsKey(u"email"_s));
        // Four keys remain: user_id, app_theme_mode, webdav_url and fcm_token_synced. So a's own
        // view has also taken in b's write and b's removal.
        QCOMPARE(a.keys().size(), 4);
    }

    // Starts this same test binary three times, running only writerChild. Each child learns the
    // shared file and a key prefix from the environment. All three write 50 keys at once, and all
    // 150 must survive, which fails if any write overwrites keys another process added after it
    // last read the file.
    void concurrentProcessesKeepEveryKey()
    {
        const QString file = path("concurrent.json");
        QList<QProcess *> writers;
        for (const char *prefix : {"a", "b", "c"}) {
            auto *writer = new QProcess(this);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(writerVariable), file + u'|' + QLatin1String(prefix));
            writer->setProcessEnvironment(environment);
            // Merged output lets a failing child's test log appear as the failure message below.
            writer->setProcessChannelMode(QProcess::MergedChannels);
            writer->start(QCoreApplication::applicationFilePath(), {u"writerChild"_s});
            writers << writer;
        }
        for (QProcess *writer : std::as_const(writers)) {
            QVERIFY(writer->waitForFinished(120000));
            QVERIFY2(writer->exitCode() == 0, writer->readAll().constData());
        }
        // Every child has finished by now, so deleting the QProcess objects kills nothing.
        qDeleteAll(writers);
        const PreferencesStore s(file);
        QCOMPARE(s.keys().size(), 3 * 50);
        // b49 is one child's last write; it must be on disk with its value.
        QCOMPARE(s.getInt(u"b49"_s), std::optional<qint64>(49));
    }

    // In a normal run the variable is unset, so the split yields a single empty element and the
    // slot is skipped. In a child it holds file and prefix; prefix b writes keys b0 to b49.
    void writerChild()
    {
        const QStringList job = qEnvironmentVariable(writerVariable).split(u'|');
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
        // With umask 022 a new file would get 0644 and a folder 0755, so getting 0600 and 0700
        // shows the store sets modes itself. The previous mask is put back at the end.
        const mode_t previous = ::umask(022);
        const QString folder = path("private/app");
        const QString file = folder + u"/prefs.json"_s;
        // The folder does not exist yet, so the store must create it too, with its own mode.
        PreferencesStore(file).setString(u"email"_s, u"a@b.test"_s);
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(modeOf(folder), 0700);

        // A file an older build left readable by all is tightened at the next write.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        // Any write through a new store must reset the mode, even when the key is new.
        PreferencesStore(file).setBool(u"b"_s, true);
        QCOMPARE(modeOf(file), 0600);
        ::umask(previous);
    }
#endif

    // reopenAt switches the file behind the shared instance(); a write through instance() must
    // land in that file, as a separately opened store confirms.
    void instanceFollowsReopenAt()
    {
        const QString file = path("instance.json");
        PreferencesStore::reopenAt(file);
        PreferencesStore::instance().setString(u"a"_s, u"b"_s);
        QCOMPARE(PreferencesStore::instance().filePath(), file);
        QCOMPARE(PreferencesStore(file).getString(u"a"_s), std::optional(u"b"_s));
    }
};

// The same executable is what concurrentProcessesKeepEveryKey starts with the writerChild
// argument.
QTEST_GUILESS_MAIN(TestPreferencesStore)
#include "tst_preferences_store.moc"
