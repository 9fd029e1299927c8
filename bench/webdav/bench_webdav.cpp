// Benchmark of the WebDAV client on 127.0.0.1 (not a test: `make bench`), side by side with curl on
// the same warm server in one run:
//  - listing of a 10,000-entry folder from `rclone serve webdav`;
//  - download and upload of a 64 MiB file on the same server;
//  - listings of 10,000 and 100,000 entries from nginx with dav-ext (a fast server, so that the
//    client's own cost shows);
//  - the memory of one listing: its peak heap against the size of the server's answer, and the peak
//    resident memory of the whole process beside it.
// curl's figure is its own transfer time (-w %{time_total}: from before it connects until the last
// byte), so that its start as a process is not counted; ours is the operation's coroutine run to its
// end. Each round alternates who goes first; the first rounds warm up; rows give medians.
// Heap: this program links its own malloc family (heap_meter.cpp), which counts every heap block of
// every thread by its usable size while a measurement runs. Resident memory: the kernel's
// high-water mark of this process (VmHWM), started afresh before the listing.
#include "../process_memory.h"
#include "dav_servers.h"
#include "heap_meter.h"
#include "webdav_test_support.h"

#include <services/webdav_service.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace {

constexpr int smallFolder = 10000;
constexpr int largeFolder = 100000;
constexpr qsizetype blobSize = 64 * 1024 * 1024;
// Listings: a warm-up round, then nine. Transfers are quick and vary more (the first large blocks of
// a process wait for the kernel to gather huge pages): three warm-up rounds, then fifteen.
struct Rounds
{
    int warmUp;
    int measured;
};
constexpr Rounds listingRounds{1, 9};
constexpr Rounds transferRounds{3, 15};
constexpr double mib = 1024.0 * 1024.0;

const QString user = u"bench.example"_s;

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeMs(const std::function<void()> &run)
{
    QElapsedTimer t;
    t.start();
    run();
    return double(t.nsecsElapsed()) / 1e6;
}

[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "bench_webdav: %s\n", qPrintable(why));
    std::exit(1);
}

// Runs a program to its end with the given standard input and gives its standard output; a
// failure ends the benchmark. Started with posix_spawn, which shares this process's memory until
// the program starts: a fork would make every page copy-on-write and slow down what we do next.
QByteArray runChild(const QStringList &args, const QByteArray &input)
{
    std::vector<QByteArray> storage;
    for (const QString &a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        die(u"pipe failed"_s);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0)
        die(args.first() + u" did not start"_s);
    if (::write(in[1], input.constData(), size_t(input.size())) != input.size())
        die(u"cannot hand "_s + args.first() + u" its input"_s);
    ::close(in[1]);
    QByteArray output;
    char piece[4096];
    for (ssize_t n; (n = ::read(out[0], piece, sizeof piece)) != 0;) {
        if (n < 0 && errno != EINTR)
            die(u"cannot read the output of "_s + args.first());
        if (n > 0)
            output.append(piece, n);
    }
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die(args.first() + u" failed"_s);
    return output;
}

// curl reads the credentials from its standard input, never from its command line.
QByteArray curlConfig(const QString &password, const QString &url)
{
    auto quoted = [](const QString &s) {
        QString q = s;
        q.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
        return u"\"%1\""_s.arg(q);
    };
    return u"user = %1\nurl = %2\n"_s.arg(quoted(u"%1:%2"_s.arg(user, password)), quoted(url)).toUtf8();
}

struct CurlRun
{
    double ms = 0;        // curl's own transfer time
    qint64 received = 0;  // bytes of the answer's body
};

// One curl transfer, the answer's body dropped.
CurlRun curl(const QString &password, const QString &url, const QStringList &options)
{
    const QByteArray out = runChild(QStringList{u"curl"_s, u"-sS"_s, u"-f"_s, u"-K"_s, u"-"_s} + options
                                        + QStringList{u"-o"_s, u"/dev/null"_s, u"-w"_s,
                                                      u"%{size_download} %{time_total}"_s},
                                    curlConfig(password, url));
    const QList<QByteArray> fields = out.trimmed().split(' ');
    bool sizeOk = false, timeOk = false;
    CurlRun run;
    if (fields.size() == 2) {
        run.received = fields[0].toLongLong(&sizeOk);
        run.ms = fields[1].toDouble(&timeOk) * 1000.0;
    }
    if (!sizeOk || !timeOk)
        die(u"unexpected curl output: "_s + QString::fromUtf8(out));
    return run;
}

CurlRun curlPropfind(const QString &password, const QString &url)
{
    return curl(password, url, {u"-X"_s, u"PROPFIND"_s, u"-H"_s, u"Depth: 1"_s});
}

// Rounds of ours against the reference, alternating who goes first.
struct Pair
{
    QList<double> ours, theirs;
};

Pair measure(Rounds rounds, const std::function<double()> &runOurs, const std::function<double()> &runTheirs)
{
    Pair pair;
    for (int round = 0; round < rounds.warmUp + rounds.measured; ++round) {
        double a, b;
        if (round % 2) {
            a = runOurs();
            b = runTheirs();
        } else {
            b = runTheirs();
            a = runOurs();
        }
        if (round >= rounds.warmUp) {
            pair.ours << a;
            pair.theirs << b;
        }
    }
    return pair;
}

void report(const char *what, const Pair &pair, const char *other, double target)
{
    const double ours = median(pair.ours), theirs = median(pair.theirs);
    const double ratio = ours / theirs;
    std::printf("%-30s ours %8.1f ms   %-16s %8.1f ms   ratio %.2f (target <= %.2f) %s\n", what, ours, other,
                theirs, ratio, target, ratio <= target ? "ok" : "MISSED");
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        qDebug() << what << pair.ours << pair.theirs;
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 statusBytes(const QByteArray &field)
{
    const qint64 bytes = ProcessMemory::statusBytes(field);
    if (bytes < 0)
        die(u"cannot read /proc/self/status"_s);
    return bytes;
}

// Starts the high-water mark of resident memory afresh at what is resident now.
void resetResidentPeak()
{
    if (!ProcessMemory::resetResidentPeak())
        die(u"cannot reset the peak resident memory"_s);
}

// A folder of small files with a space and an "ü" in their names.
void seedFolder(const QDir &data, const QString &name, int entries)
{
    data.mkpath(name);
    for (int i = 0; i < entries; ++i) {
        QFile f(data.filePath(name + u"/file %1 ü.txt"_s.arg(i, 6, 10, QChar(u'0'))));
        if (!f.open(QIODevice::WriteOnly))
            die(u"cannot seed the folder"_s);
        f.write(QByteArray::number(i));
    }
}

// Our listing of a folder until its entries are in hand (they go after the clock has stopped, as
// curl's answer goes to /dev/null); it must give all of them.
double ourListing(const QString &path, int entries)
{
    QList<WebDAVItem> items;
    const double ms = timeMs([&] { items = WebDAVTest::wait(WebDAVService::instance().listItems(path)); });
    if (items.size() != entries)
        die(u"listing of %1 gave %2 entries"_s.arg(path).arg(items.size()));
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1); // as the app's host does, before any thread starts
#endif
    QCoreApplication app(argc, argv);
    WebDAVTest::Stores stores;

    QString password;
    for (int i = 0; i < 24; ++i)
        password += QChar(u'a' + QRandomGenerator::global()->bounded(26));
    password += u"€"_s;

    DavServer rclone(DavServer::Kind::Rclone);
    rclone.setRcloneDirCacheTime(u"1h"_s); // a warm server: the clients are measured, not the disk
    const QDir data(rclone.dataDir());
    seedFolder(data, u"big"_s, smallFolder);
    {
        QByteArray blob(blobSize, Qt::Uninitialized);
        QRandomGenerator rng(1);
        rng.fillRange(reinterpret_cast<quint32 *>(blob.data()), blob.size() / 4);
        QFile f(data.filePath(u"blob.bin"_s));
        if (!f.open(QIODevice::WriteOnly) || f.write(blob) != blob.size())
            die(u"cannot write the 64 MiB file"_s);
    }
    QString error;
    if (!rclone.start(user, password, &error))
        die(error);

    WebDAVService &dav = WebDAVService::instance();
    WebDAVTest::wait(dav.connect(rclone.baseUrl(), user, password, u"Bench"_s, u"1"_s));

    const QString bigUrl = rclone.baseUrl() + u"big/"_s;
    const qint64 answerBytes = curlPropfind(password, bigUrl).received;
    const Pair rcloneList = measure(listingRounds, [&] { return ourListing(u"/big/"_s, smallFolder); }, [&] {
        const CurlRun run = curlPropfind(password, bigUrl);
        if (run.received != answerBytes)
            die(u"rclone's answer changed size"_s);
        return run.ms;
    });

    // The memory of one listing.
    std::size_t heapPeak = 0;
    qint64 residentBefore = 0, residentPeak = 0;
    {
        resetResidentPeak();
        residentBefore = statusBytes("VmRSS");
        HeapMeter::start();
        ourListing(u"/big/"_s, smallFolder);
        heapPeak = HeapMeter::stop();
        residentPeak = statusBytes("VmHWM");
    }

    // Transfers of 64 MiB: all downloads, then all uploads (an upload leaves the server's disk busy
    // for a while).
    const QString blobUrl = rclone.baseUrl() + u"blob.bin"_s;
    QByteArray fetched;
    const Pair download = measure(
        transferRounds,
        [&] {
            fetched = QByteArray();
            const double ms = timeMs([&] { fetched = WebDAVTest::wait(dav.downloadFile(u"/blob.bin"_s)).value_or(QByteArray()); });
            if (fetched.size() != blobSize)
                die(u"download gave %1 bytes"_s.arg(fetched.size()));
            return ms;
        },
        [&] {
            const CurlRun run = curl(password, blobUrl, {});
            if (run.received != blobSize)
                die(u"curl downloaded %1 bytes"_s.arg(run.received));
            return run.ms;
        });
    const Pair upload = measure(
        transferRounds,
        [&] { return timeMs([&] { WebDAVTest::wait(dav.uploadFile(u"/"_s, u"up-ours.bin"_s, fetched)); }); },
        [&] { return curl(password, rclone.baseUrl() + u"up-curl.bin"_s, {u"-T"_s, data.filePath(u"blob.bin"_s)}).ms; });
    if (QFileInfo(data.filePath(u"up-ours.bin"_s)).size() != blobSize)
        die(u"upload did not arrive whole"_s);
    fetched = QByteArray();

    // nginx: a fast server, so that the client's own cost shows.
    DavServer nginx(DavServer::Kind::Nginx);
    seedFolder(QDir(nginx.dataDir()), u"big"_s, smallFolder);
    seedFolder(QDir(nginx.dataDir()), u"huge"_s, largeFolder);
    nginx.handOverData();
    if (!nginx.start(user, password, &error))
        die(error);
    WebDAVTest::wait(dav.connect(nginx.baseUrl(), user, password, u"Bench"_s, u"1"_s));
    auto nginxRow = [&](const QString &folder, int entries) {
        const QString url = nginx.baseUrl() + folder.mid(1);
        const qint64 size = curlPropfind(password, url).received;
        return measure(listingRounds, [&] { return ourListing(folder, entries); }, [&] {
            const CurlRun run = curlPropfind(password, url);
            if (run.received != size)
                die(u"nginx's answer changed size"_s);
            return run.ms;
        });
    };
    const Pair nginxSmall = nginxRow(u"/big/"_s, smallFolder);
    const Pair nginxLarge = nginxRow(u"/huge/"_s, largeFolder);

    std::printf("WebDAV client benchmark (rclone serve webdav and nginx dav-ext on 127.0.0.1, against curl's "
                "transfer time; medians of %d rounds, transfers %d)\n",
                listingRounds.measured, transferRounds.measured);
    report("list 10,000 entries, rclone", rcloneList, "curl PROPFIND", 1.2);
    report("download 64 MiB, rclone", download, "curl", 1.2);
    report("upload 64 MiB, rclone", upload, "curl -T", 1.3);
    report("list 10,000 entries, nginx", nginxSmall, "curl PROPFIND", 1.2);
    report("list 100,000 entries, nginx", nginxLarge, "curl PROPFIND", 1.2);
    const double memRatio = double(heapPeak) / double(answerBytes);
    std::printf("%-30s peak heap %.1f MiB, resident peak %.1f MiB (+%.1f)   answer %.1f MiB   ratio %.2f "
                "(target < 3.00) %s\n",
                "listing memory, rclone", double(heapPeak) / mib, double(residentPeak) / mib,
                double(qMax<qint64>(0, residentPeak - residentBefore)) / mib, double(answerBytes) / mib, memRatio,
                memRatio < 3.0 ? "ok" : "MISSED");
    return 0;
}
