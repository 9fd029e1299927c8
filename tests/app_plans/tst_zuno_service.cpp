/*
 * Drives ZunoService::fetchPlanStatus against a scripted local HTTP backend and checks both the
 * request it sends and how each kind of answer becomes an optional ZunoPlan. The ScriptedBackend
 * is started once and reset before every test, so the recorded requests, the stored session and
 * the default response start fresh each time. Each test sets the server's default response, runs
 * the service coroutine to completion with runToEnd, then inspects the returned plan and the
 * requests the server recorded. The answers table covers well-formed replies, fallbacks for
 * missing or malformed feedback, rejections, bad bodies and transport failures.
 */
#include "in_memory_secure_storage.h"
#include "run_task.h"
#include "scripted_backend.h"
#include "temporary_preferences.h"
#include "test_http_server.h"

#include "services/base_api_service.h"
#include "services/session_manager.h"
#include "services/zuno_service.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::runToEnd;

class TestZunoService : public QObject
{
    Q_OBJECT

private:
    ScriptedBackend _backend;
    // Both references alias members of _backend; they can be bound here only because _backend is
    // declared above them and so is constructed first.
    TestSupport::TemporaryPreferences &_preferences = _backend.preferences;
    TestHttpServer &_api = _backend.api;

private Q_SLOTS:
    void initTestCase()
    {
        // If the backend cannot start, the whole test case stops here instead of each test failing
        // on its own.
        QVERIFY(_backend.start());
    }

    void init()
    {
        // Resetting before every test is what lets the tests below expect exactly one recorded
        // request.
        _backend.reset();
    }

    void endpoint()
    {
        // The expected URL is built from the test server's base URL, so the endpoint has to follow
        // the backend's host rather than a fixed one.
        QCOMPARE(ZunoService::_endpoint(), QUrl(_api.baseUrl() + u"/api/zuno/planStatus/json"_s));
    }

    // The session's headers say whose plan it is; the form is empty.
    void request()
    {
        // The saved user id and login key are the values the header checks below expect to see as
        // UID and LKEY.
        runToEnd(SessionManager::saveSession(42, u"login-key"_s));
        // "result":"ok" is what makes the call yield a plan; the answers table shows that anything
        // else gives none.
        _api.setDefaultResponse(ScriptedResponse::json(R"({"result":"ok","feedback":{"plan":"brand"}})"));

        const std::optional<ZunoPlan> plan = runToEnd(ZunoService::fetchPlanStatus());
        QVERIFY(plan);
        QCOMPARE(_api.requests().size(), 1);
        const RecordedRequest sent = _api.lastRequest();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, u"/api/zuno/planStatus/json"_s);
        // With no query string and an empty body, the form-encoded POST carries nothing but its
        // headers.
        QVERIFY(!sent.hasQuery);
        QVERIFY(sent.body.isEmpty());
        QCOMPARE(sent.header("UID"), QByteArray("42"));
        QCOMPARE(sent.header("LKEY"), QByteArray("login-key"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    }

    void answers_data()
    {
        // The status column is only used in mode 0; stalled and dropped rows never send a status.
        QTest::addColumn<int>("mode"); // 0 answer, 1 stall, 2 drop
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasPlan");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<qint64>("bytes");
        // storage_bytes given as a string and as a number both come back as 2048, so either JSON
        // form is accepted.
        QTest::newRow("ok") << 0 << 200 << QByteArray(R"({"result":"ok","feedback":{"plan":"retail","storage_bytes":"2048"}})")
                            << true << u"retail"_s << qint64(2048);
        QTest::newRow("ok, number")
            << 0 << 200 << QByteArray(R"({"result":"ok","feedback":{"plan":"retail","storage_bytes":2048,"pack":"p","ai_daily_limit":5}})")
            << true << u"retail"_s << qint64(2048);
        // When feedback is not an object, the call still succeeds, with plan "free" and the same
        // default byte count as the rows below.
        QTest::newRow("feedback not an object") << 0 << 200 << QByteArray(R"({"result":"ok","feedback":"done"})") << true
                                                << u"free"_s << qint64(104857600);
        QTest::newRow("feedback an array") << 0 << 200 << QByteArray(R"({"result":"ok","feedback":[{"plan":"brand"}]})")
                                           << true << u"free"_s << qint64(104857600);
        QTest::newRow("no feedback") << 0 << 200 << QByteArray(R"({"result":"ok"})") << true << u"free"_s << qint64(104857600);
        // A plan comes back only when result is exactly lowercase "ok"; "ko", "OK" and a missing
        // result all give none.
        QTest::newRow("ko") << 0 << 200 << QByteArray(R"({"result":"ko","feedback":"not signed in"})") << false << QString()
                            << qint64(0);
        QTest::newRow("result in capitals") << 0 << 200 << QByteArray(R"({"result":"OK","feedback":{"plan":"brand"}})")
                                            << false << QString() << qint64(0);
        QTest::newRow("no result") << 0 << 200 << QByteArray(R"({"feedback":{"plan":"brand"}})") << false << QString()
                                   << qint64(0);
        // A 500 status gives none even though the body alone would be a valid "ok" answer.
        QTest::newRow("status 500") << 0 << 500 << QByteArray(R"({"result":"ok","feedback":{"plan":"brand"}})") << false
                                    << QString() << qint64(0);
        QTest::newRow("status 404, ko") << 0 << 404 << QByteArray(R"({"result":"ko"})") << false << QString() << qint64(0);
        QTest::newRow("not JSON") << 0 << 200 << QByteArray("<html>maintenance</html>") << false << QString() << qint64(0);
        QTest::newRow("JSON array") << 0 << 200 << QByteArray(R"([{"result":"ok"}])") << false << QString() << qint64(0);
        QTest::newRow("empty body") << 0 << 200 << QByteArray() << false << QString() << qint64(0);
        QTest::newRow("stalled server") << 1 << 0 << QByteArray() << false << QString() << qint64(0);
        QTest::newRow("connection dropped") << 2 << 0 << QByteArray() << false << QString() << qint64(0);
    }

    void answers()
    {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hasPlan);
        QFETCH(QString, plan);
        QFETCH(qint64, bytes);
        // Short timeouts keep the stalled-server row from holding up the run.
        BaseApiService::setTimeoutsForTesting(300ms, 300ms);
        if (mode == 0)
            _api.setDefaultResponse(ScriptedResponse::json(body, status));
        else if (mode == 1)
            _api.setDefaultResponse(ScriptedResponse::stall());
        else
            _api.setDefaultResponse(ScriptedResponse::drop());

        // runToEnd blocks until the coroutine finishes, so the assertions below see its final
        // result.
        const std::optional<ZunoPlan> read = runToEnd(ZunoService::fetchPlanStatus());
        QCOMPARE(read.has_value(), hasPlan);
        if (read) {
            QCOMPARE(read->plan, plan);
            QCOMPARE(read->storageBytes, bytes);
        }
        // Qt's transport may send again once on a dropped connection.
        QVERIFY(mode == 2 ? !_api.requests().isEmpty() : _api.requests().size() == 1);
    }

    // No backend at all: none, no exception.
    void unreachable()
    {
        // Port 1 on the loopback address is expected to refuse the connection, and the variable is
        // set before the call because the service is expected to read the host only when the call
        // is made.
        qputenv("VANTRY_API_HOST", "http://127.0.0.1:1");
        const std::optional<ZunoPlan> read = runToEnd(ZunoService::fetchPlanStatus());
        // The real host is put back before the check, so a failing QVERIFY cannot leave later
        // tests pointing at the dead address.
        qputenv("VANTRY_API_HOST", _api.baseUrl().toUtf8());
        QVERIFY(!read);
    }
};

QTEST_GUILESS_MAIN(TestZunoService)
#include "tst_zuno_service.moc"
