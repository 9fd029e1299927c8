// Benchmark of the drive dashboard against `rclone serve webdav` on 127.0.0.1 (not a test: `make bench`).
// Folders of 10,000 and 100,000 entries:
//  - opening the folder until its first rows are painted, against the WebDAV listing of the same
//    folder alone (alternating which goes first);
//  - the longest gap of the UI thread's event loop (a 1 ms timer's lateness, in the thread's own
//    processor time and on the clock) while the folder loads and shows, and while it is closed again;
//  - the process's resident memory: with 10,000 entries shown, over an empty folder and whole; and
//    after the 100,000-entry folder has been opened and closed five times, against before.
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
#include <QProcess>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

using namespace Qt::StringLiterals;
using DashboardBench::median;
using DashboardBench::settle;

namespace {

constexpr int bigEntries = 10000;
constexpr int hugeEntries = 100000;
constexpr int bigRounds = 9;
constexpr int hugeRounds = 5;
constexpr int reopenings = 5;
// How long the rows stay measured after their first paint: what the view does once they show.
constexpr int afterPaintMs = 100;
const QString user = u"bench.example"_s;
constexpr double mib = 1024.0 * 1024.0;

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

// The byte size of the server's answer to the listing's own request, fetched by curl: out of this
// process, so that its memory stays the dashboard's alone (it also warms the server's folder cache).
qint64 answerSize(const QString &url, const QString &password)
{
    auto quoted = [](const QString &s) {
        QString q = s;
        q.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
        return u"\"%1\""_s.arg(q);
    };
    QProcess curl;
    curl.start(u"curl"_s, {u"-sS"_s, u"-f"_s, u"-K"_s, u"-"_s, u"-X"_s, u"PROPFIND"_s, u"-H"_s, u"Depth: 1"_s,
                           u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{size_download}"_s});
    if (!curl.waitForStarted(10000))
        die(u"curl did not start"_s);
    // The credentials go through its standard input, never its command line.
    curl.write(u"user = %1\nurl = %2\n"_s.arg(quoted(user + u':' + password), quoted(url)).toUtf8());
    curl.closeWriteChannel();
    if (!curl.waitForFinished(600000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
        die(u"curl failed: "_s + QString::fromUtf8(curl.readAllStandardError().left(2000)));
    return curl.readAllStandardOutput().toLongLong();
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

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The longest time the UI thread let a 1 ms timer wait, while it runs: on the clock, and in the
// thread's own processor time (the client's work, without the time another process held the core).
class GapMeter : public QObject
{
public:
    struct Gap
    {
        double wall = 0;
        double cpu = 0;
        double cpuLate = 0; // own time of the gaps that ended once `late` held
    };
    void start(std::function<bool()> late = {})
    {
        _longest = {};
        _late = std::move(late);
        _last.start();
        _lastCpu = threadCpuMs();
        _timer.start(1, Qt::PreciseTimer, this);
    }
    Gap stop()
    {
        tick();
        _timer.stop();
        _late = {};
        return _longest;
    }

protected:
    void timerEvent(QTimerEvent *) override { tick(); }

private:
    void tick()
    {
        const double cpu = threadCpuMs();
        _longest.wall = std::max(_longest.wall, double(_last.nsecsElapsed()) / 1e6);
        _longest.cpu = std::max(_longest.cpu, cpu - _lastCpu);
        if (_late && _late())
            _longest.cpuLate = std::max(_longest.cpuLate, cpu - _lastCpu);
        _last.restart();
        _lastCpu = cpu;
    }

    QBasicTimer _timer;
    QElapsedTimer _last;
    double _lastCpu = 0;
    std::function<bool()> _late;
    Gap _longest;
};

double worst(const QList<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

using Gap = GapMeter::Gap;

// One round of a folder: the dashboard opening it, and the listing alone.
struct Round
{
    double opened = 0, listed = 0;
    Gap gap, listingGap, closingGap;
};

QList<double> column(const QList<Round> &rounds, const std::function<double(const Round &)> &value)
{
    QList<double> values;
    for (const Round &r : rounds)
        values << value(r);
    return values;
}

class Bench
{
public:
    Bench(ZunoDashboardPageState *state) : _state(state) {}

    // Shows a folder and waits until its listing has ended and the screen has settled.
    void show(const QString &path)
    {
        _state->_currentPath = path;
        _state->rebuild();
        engine::detach(_state->_loadDriveItems());
        idle();
    }

    void idle()
    {
        while (_state->_loading)
            settle(5);
        settle(50);
    }

    // From an empty folder: each round opens the folder in the dashboard until its rows are painted
    // (and they have shown a while), and lists it alone; the first round warms up.
    QList<Round> measure(const QString &path, int entries, int rounds)
    {
        QList<Round> figures;
        for (int round = 0; round <= rounds; ++round) {
            Round r;
            // Ours first in odd rounds, the listing alone first in even ones.
            for (int turn = 0; turn < 2; ++turn) {
                show(u"/empty/"_s);
                if ((turn == 0) == (round % 2 == 0))
                    listAlone(path, entries, r);
                else
                    openInDashboard(path, entries, r);
            }
            if (round > 0)
                figures << r;
        }
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) {
            for (const Round &r : figures)
                std::fprintf(stderr,
                             "%s opened %.1f listed %.1f | gap wall %.1f cpu %.1f (entries in %.1f) | listing gap wall "
                             "%.1f cpu %.1f | closing gap wall %.1f cpu %.1f\n",
                             qPrintable(path), r.opened, r.listed, r.gap.wall, r.gap.cpu, r.gap.cpuLate, r.listingGap.wall,
                             r.listingGap.cpu, r.closingGap.wall, r.closingGap.cpu);
        }
        return figures;
    }

private:
    // The listing's time and the UI thread's longest gap during it; the entries are freed after.
    void listAlone(const QString &path, int entries, Round &r)
    {
        settle(50);
        WebDAVService &dav = WebDAVService::instance();
        QElapsedTimer t;
        _gaps.start();
        t.start();
        QList<WebDAVItem> items = TestSupport::runToEnd(dav.listItems(path));
        r.listed = double(t.nsecsElapsed()) / 1e6;
        r.listingGap = _gaps.stop();
        if (items.size() != entries)
            die(u"listing gave %1 entries"_s.arg(items.size()));
    }

    // Time to the first painted rows, the longest gap until the rows have shown a while, and the
    // longest gap while the folder is closed again (an empty folder listed in its place).
    void openInDashboard(const QString &path, int entries, Round &r)
    {
        settle(50);
        // The dashboard's own share: from the event that took the new entries in.
        const int generation = _state->_itemsGeneration;
        _gaps.start([this, generation] { return _state->_itemsGeneration != generation; });
        _watch.clock.start();
        _state->_currentPath = path;
        _state->rebuild();
        if (!_state->_list)
            die(u"no list on the Drive tab"_s);
        _watch.arm(_state->_list, entries); // paints come from the event loop, after this
        engine::detach(_state->_loadDriveItems());
        if (!_watch.done()) {
            QEventLoop loop;
            _watch.onDone = [&loop] { loop.quit(); };
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            loop.exec();
            _watch.onDone = {};
        }
        if (!_watch.done())
            die(u"the rows were never painted"_s);
        r.opened = _watch.paintedMs;
        settle(afterPaintMs);
        r.gap = _gaps.stop();
        idle();
        if (_state->_items.size() != entries)
            die(u"the dashboard listed %1 entries"_s.arg(_state->_items.size()));
        _gaps.start();
        show(u"/empty/"_s);
        r.closingGap = _gaps.stop();
    }

    ZunoDashboardPageState *_state;
    PaintWatch _watch;
    GapMeter _gaps;
};

void seed(const QDir &data, const QString &folder, int entries, bool withContent)
{
    data.mkpath(folder);
    for (int i = 0; i < entries; ++i) {
        QFile f(data.filePath(folder + u"/file %1 ü.txt"_s.arg(i, 6, 10, QChar(u'0'))));
        if (!f.open(QIODevice::WriteOnly))
            die(u"cannot seed the folder"_s);
        if (withContent)
            f.write(QByteArray::number(i));
    }
}

constexpr const char *rowFormat = "%-58s ";

void printOpen(const char *what, const QList<Round> &rounds, double target)
{
    const double open = median(column(rounds, [](const Round &r) { return r.opened; }));
    const double alone = median(column(rounds, [](const Round &r) { return r.listed; }));
    const double ratio = open / alone;
    std::printf(rowFormat, what);
    std::printf("ours %7.1f ms   listing alone %7.1f ms   ratio %.2f (target <= %.2f) %s\n", open, alone, ratio,
                target, ratio <= target ? "ok" : "MISSED");
}

// The UI thread's own time is held to the target: the clock's figures beside it also count the time
// other processes of a loaded machine held the core.
void printGap(const char *what, const QList<Round> &rounds, double target)
{
    const double ours = worst(column(rounds, [](const Round &r) { return r.gap.cpu; }));
    std::printf(rowFormat, what);
    std::printf("ours %7.1f ms (median %.1f; from the entries in %.1f; closing it %.1f)   listing alone %7.1f ms; "
                "wall clock: ours %.1f, listing alone %.1f (target <= %.0f, own time) %s\n",
                ours, median(column(rounds, [](const Round &r) { return r.gap.cpu; })),
                worst(column(rounds, [](const Round &r) { return r.gap.cpuLate; })),
                worst(column(rounds, [](const Round &r) { return r.closingGap.cpu; })),
                worst(column(rounds, [](const Round &r) { return r.listingGap.cpu; })),
                worst(column(rounds, [](const Round &r) { return r.gap.wall; })),
                worst(column(rounds, [](const Round &r) { return r.listingGap.wall; })), target,
                ours <= target ? "ok" : "MISSED");
}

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
    data.mkpath(u"empty"_s);
    seed(data, u"big"_s, bigEntries, true);
    // Empty files: a hundred thousand of them take inodes, not data blocks.
    seed(data, u"huge"_s, hugeEntries, false);
    QString error;
    if (!server.start(user, password, &error))
        die(error);
    WebDAVService &dav = WebDAVService::instance();
    TestSupport::runToEnd(dav.connect(server.baseUrl(), user, password, u"Bench"_s, u"1"_s));
    const qint64 answer = answerSize(server.baseUrl() + u"big/"_s, password);
    const qint64 hugeAnswer = answerSize(server.baseUrl() + u"huge/"_s, password);

    auto root = std::make_unique<VantryApp>(true);
    root->resize(1280, 720);
    root->show();
    auto *page = root->findChild<ZunoDashboardPage *>();
    Bench bench(ZunoDashboardPageTestAccess::state(page));
    bench.idle();

    // Memory: an empty folder shown, then the 10,000 entries, both at rest.
    bench.show(u"/empty/"_s);
    settle(300);
    const qint64 emptyRss = residentBytes();
    bench.show(u"/big/"_s);
    settle(300);
    const qint64 bigRss = residentBytes();

    const QList<Round> big = bench.measure(u"/big/"_s, bigEntries, bigRounds);

    // Memory: the 100,000 entries opened and closed again, five times.
    bench.show(u"/empty/"_s);
    settle(300);
    const qint64 beforeRss = residentBytes();
    qint64 hugeRss = 0;
    for (int i = 0; i < reopenings; ++i) {
        bench.show(u"/huge/"_s);
        settle(100);
        hugeRss = std::max(hugeRss, residentBytes());
        bench.show(u"/empty/"_s);
        settle(100);
    }
    settle(300);
    const qint64 afterRss = residentBytes();

    const QList<Round> huge = bench.measure(u"/huge/"_s, hugeEntries, hugeRounds);

    printOpen("open 10,000 entries until the first rows are painted", big, 1.5);
    printGap("longest UI-thread gap at 10,000 entries", big, 50);
    const double growth = double(bigRss - emptyRss);
    std::printf(rowFormat, "resident memory with 10,000 entries shown");
    std::printf("%+.1f MiB over the empty folder   answer %.1f MiB   ratio %.2f (target < 3) %s\n", growth / mib,
                double(answer) / mib, growth / double(answer), growth < 3.0 * double(answer) ? "ok" : "MISSED");
    std::printf(rowFormat, "  the whole process");
    std::printf("%.1f MiB with them shown, %.1f MiB with the empty folder\n", double(bigRss) / mib,
                double(emptyRss) / mib);
    printOpen("open 100,000 entries until the first rows are painted", huge, 1.2);
    printGap("longest UI-thread gap at 100,000 entries", huge, 16);
    const double kept = double(afterRss - beforeRss);
    std::printf(rowFormat, "resident memory after closing the folder, five reopenings");
    std::printf("%.1f -> %.1f MiB: %+.1f MiB (whole process; up to %.1f MiB while shown; answer %.1f MiB; "
                "target <= +1.0) %s\n",
                double(beforeRss) / mib, double(afterRss) / mib, kept / mib, double(hugeRss) / mib,
                double(hugeAnswer) / mib, kept <= 1.0 * mib ? "ok" : "MISSED");
    root.reset();
    server.stop();
    return 0;
}
