// Benchmark of the drive dashboard against `rclone serve webdav` on 127.0.0.1 (not a test: `make bench`).
//  - opening a folder of 10,000 entries until its first rows are painted, against the WebDAV listing
//    of the same folder alone;
//  - the longest gap of the UI thread's event loop while that folder loads (a 1 ms timer's lateness);
//  - the process's resident memory with that folder shown, against its memory on an empty folder,
//    compared with the size of the server's answer.
// The dashboard runs in the real root view on the offscreen platform, with the app's fonts.
#include "dashboard_bench_support.h"
#include "dav_servers.h"
#include "run_task.h"

#include "vantry_app.h"

#include "models/drive_items_model.h"
#include "services/webdav_service.h"

#include <engine/binding.h>
#include <toolkit/list_view.h>

#include <QApplication>
#include <QBasicTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace Qt::StringLiterals;
using DashboardBench::median;
using DashboardBench::settle;

namespace {

constexpr int entries = 10000;
constexpr int rounds = 9;
const QString user = u"bench.example"_s;

[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "bench_dashboard: %s\n", qPrintable(why));
    std::exit(1);
}

qint64 residentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The byte size of the server's answer to the listing's own request.
qint64 answerSize(const QString &url, const QString &password)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Authorization", WebDAVService::_basicAuth(user, password).toLatin1());
    request.setRawHeader("Depth", "1");
    QNetworkReply *reply = manager.sendCustomRequest(request, "PROPFIND");
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 size = reply->readAll().size();
    reply->deleteLater();
    return size;
}

// Marks the moment the list's viewport has painted rows of a listing of the wanted size.
class PaintWatch : public QObject
{
public:
    // The list to watch: the Drive tab's body is made afresh when the dashboard rebuilds it.
    void arm(tk::ListView *list, int rows)
    {
        if (_list != list) {
            if (_list)
                _list->viewport()->removeEventFilter(this);
            _list = list;
            _list->viewport()->installEventFilter(this);
        }
        _rows = rows;
        _done = false;
    }
    bool done() const { return _done; }
    std::function<void()> onDone;
    QElapsedTimer clock;
    double paintedMs = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || _done || !_list->model() || _list->model()->rowCount() != _rows ||
            !_list->isVisible())
            return false;
        // Paint first, then take the time: the rows are on screen when this returns.
        _list->viewport()->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        _list->viewport()->installEventFilter(this);
        paintedMs = double(clock.nsecsElapsed()) / 1e6;
        _done = true;
        if (onDone)
            onDone();
        return true;
    }

private:
    QPointer<tk::ListView> _list;
    int _rows = -1;
    bool _done = false;
};

// The longest time the UI thread let a 1 ms timer wait, while it runs.
class GapMeter : public QObject
{
public:
    void start()
    {
        _longest = 0;
        _last.start();
        _timer.start(1, Qt::PreciseTimer, this);
    }
    double stop()
    {
        _timer.stop();
        return _longest;
    }

protected:
    void timerEvent(QTimerEvent *) override
    {
        const double gap = double(_last.nsecsElapsed()) / 1e6;
        _longest = std::max(_longest, gap);
        _last.restart();
    }

private:
    QBasicTimer _timer;
    QElapsedTimer _last;
    double _longest = 0;
};

} // namespace

int main(int argc, char **argv)
{
    DashboardBench::prepareEnvironment();
    QApplication app(argc, argv);
    const DashboardBench::App benchApp;

    const QString password = DashboardBench::password();
    DavServer server(DavServer::Kind::Rclone);
    server.setRcloneDirCacheTime(u"1h"_s); // a warm server: the client is measured, not the disk
    const QDir data(server.dataDir());
    data.mkpath(u"big"_s);
    data.mkpath(u"empty"_s);
    for (int i = 0; i < entries; ++i) {
        QFile f(data.filePath(u"big/file %1 ü.txt"_s.arg(i, 5, 10, QChar(u'0'))));
        if (!f.open(QIODevice::WriteOnly))
            die(u"cannot seed the folder"_s);
        f.write(QByteArray::number(i));
    }
    QString error;
    if (!server.start(user, password, &error))
        die(error);
    WebDAVService &dav = WebDAVService::instance();
    TestSupport::runToEnd(dav.connect(server.baseUrl(), user, password, u"Bench"_s, u"1"_s));
    const qint64 answer = answerSize(server.baseUrl() + u"big/"_s, password);

    auto root = std::make_unique<VantryApp>(true);
    root->resize(1280, 720);
    root->show();
    auto *page = root->findChild<ZunoDashboardPage *>();
    ZunoDashboardPageState *state = ZunoDashboardPageTestAccess::state(page);
    auto idle = [&] {
        while (state->_loading)
            settle(5);
        settle(50);
    };
    idle();
    // The Drive tab's list now (a replaced tab body may still wait for its deletion).
    auto shownList = [&]() -> tk::ListView * {
        if (!state->_list)
            die(u"no list on the Drive tab"_s);
        return state->_list;
    };
    PaintWatch watch;
    GapMeter gaps;

    auto show = [&](const QString &path) {
        state->_currentPath = path;
        state->rebuild();
        engine::detach(state->_loadDriveItems());
        idle();
    };

    // Memory: an empty folder shown, then the big one, both at rest.
    show(u"/empty/"_s);
    settle(300);
    const qint64 emptyRss = residentBytes();
    show(u"/big/"_s);
    settle(300);
    const qint64 bigRss = residentBytes();
    if (state->_items.size() != entries)
        die(u"the dashboard listed %1 entries"_s.arg(state->_items.size()));

    // Time to the first painted rows, interleaved with the listing alone; the first round warms up.
    QList<double> opened, listed, longestGaps, listingGaps;
    for (int round = 0; round <= rounds; ++round) {
        show(u"/empty/"_s);
        QElapsedTimer t;
        gaps.start();
        t.start();
        const qsizetype count = TestSupport::runToEnd(dav.listItems(u"/big/"_s)).size();
        const double listing = double(t.nsecsElapsed()) / 1e6;
        const double listingGap = gaps.stop();
        if (count != entries)
            die(u"listing gave %1 entries"_s.arg(count));

        settle(50);
        gaps.start();
        watch.clock.start();
        state->_currentPath = u"/big/"_s;
        state->rebuild();
        watch.arm(shownList(), entries); // paints come from the event loop, after this
        engine::detach(state->_loadDriveItems());
        if (!watch.done()) {
            QEventLoop loop;
            watch.onDone = [&loop] { loop.quit(); };
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            loop.exec();
            watch.onDone = {};
        }
        if (!watch.done())
            die(u"the rows were never painted"_s);
        const double gap = gaps.stop();
        idle();
        if (round > 0) {
            opened << watch.paintedMs;
            listed << listing;
            longestGaps << gap;
            listingGaps << listingGap;
        }
    }
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        qDebug() << "opened" << opened << "listed" << listed << "gaps" << longestGaps << "listing gaps" << listingGaps;

    const double open = median(opened), alone = median(listed);
    const double worstGap = *std::max_element(longestGaps.begin(), longestGaps.end());
    const double ratio = open / alone;
    const double mib = 1024.0 * 1024.0;
    const double growth = double(bigRss - emptyRss);
    std::printf("%-34s ours %9.1f ms   listing alone %9.1f ms   ratio %.2f (target <= 1.50) %s\n",
                "open 10,000 entries, first paint", open, alone, ratio, ratio <= 1.5 ? "ok" : "MISSED");
    std::printf("%-34s %9.1f ms (median of rounds %.1f ms; the listing alone: worst %.1f, median %.1f; "
                "target <= 50) %s\n",
                "longest UI-thread gap while loading", worstGap, median(longestGaps),
                *std::max_element(listingGaps.begin(), listingGaps.end()), median(listingGaps),
                worstGap <= 50 ? "ok" : "MISSED");
    std::printf("%-34s %9.1f MiB over the empty folder (%.1f -> %.1f MiB); answer %.1f MiB; ratio %.2f "
                "(target < 3) %s\n",
                "resident memory with it shown", growth / mib, double(emptyRss) / mib, double(bigRss) / mib,
                double(answer) / mib, growth / double(answer), growth < 3.0 * double(answer) ? "ok" : "MISSED");
    root.reset();
    server.stop();
    return 0;
}
