// The reply wait with a reply whose bytes are all there at once: a sink that takes a part at a time
// gets the rest on later turns of the event loop, whole and in order, before the wait ends.
#include "run_task.h"

#include <services/reply_wait.h>

#include <QNetworkReply>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using TestSupport::runToEnd;

namespace {

// A 200 answer whose body is in memory from the start; it finishes when told to.
class CannedReply : public QNetworkReply
{
public:
    explicit CannedReply(QByteArray body) : _body(std::move(body))
    {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void arrive() { Q_EMIT readyRead(); }
    void finish()
    {
        setFinished(true);
        Q_EMIT finished();
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return _body.size() - _at; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, bytesAvailable());
        memcpy(data, _body.constData() + _at, size_t(n));
        _at += n;
        return n;
    }

private:
    QByteArray _body;
    qint64 _at = 0;
};

} // namespace

class TestReplyWait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sinkTakingPartsGetsEverything_data();
    void sinkTakingPartsGetsEverything();
};

void TestReplyWait::sinkTakingPartsGetsEverything_data()
{
    QTest::addColumn<bool>("finishedAtOnce");
    QTest::newRow("while the reply runs") << false;
    QTest::newRow("after the reply has finished") << true;
}

void TestReplyWait::sinkTakingPartsGetsEverything()
{
    QFETCH(bool, finishedAtOnce);
    QByteArray body;
    for (int i = 0; i < 5000; ++i)
        body += QByteArray::number(i) + ' ';
    auto *reply = new CannedReply(body);
    const LaterPointer<ReplyWait> wait = ReplyWait::watch(reply);
    QByteArray got;
    int calls = 0;
    wait->setBodySink([&](QNetworkReply &r) {
        ++calls;
        got += r.read(1000);
    });
    qsizetype gotBeforeTheEnd = -1;
    QTimer::singleShot(0, reply, [&, reply] {
        reply->arrive();
        if (finishedAtOnce) {
            reply->finish();
            return;
        }
        QTimer::singleShot(50, reply, [&, reply] {
            gotBeforeTheEnd = got.size();
            reply->finish();
        });
    });
    QCOMPARE(runToEnd(wait->wait()), ReplyWait::End::finished);
    QCOMPARE(got, body);
    if (!finishedAtOnce)
        QCOMPARE(gotBeforeTheEnd, body.size()); // no new byte came to signal the rest
    QCOMPARE(wait->received(), body.size());
    QVERIFY(calls > 20); // a part per turn, not all in one
}

QTEST_GUILESS_MAIN(TestReplyWait)
#include "tst_reply_wait.moc"
