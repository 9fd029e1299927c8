/*
 * Replays a seed corpus, and 20000 reproducible mutations of it, through the fuzz entry point
 * LLVMFuzzerTestOneInput, so the fuzz checks run as an ordinary test with no fuzzing engine.
 * initTestCase loads every file from the corpus folder found with the test, and both replay slots
 * depend on the _seeds it fills.
 */
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <cstddef>
#include <cstdint>

// Defined by the fuzz harness linked into this test; its return value is ignored here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

void feed(const QByteArray &input)
{
    // Passes the bytes unchanged as the harness's pointer and size.
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
}

} // namespace

// The fuzz harness aborts on a crash or a record that does not survive toJsonText/fromJson.
class TestRecordCorpus : public QObject
{
    Q_OBJECT

private:
    QList<QByteArray> _seeds;

private Q_SLOTS:
    void initTestCase()
    {
        const QString corpus = QFINDTESTDATA("corpus");
        QVERIFY(!corpus.isEmpty());
        const QDir dir(corpus);
        // Sorting by name fixes the seed order, so the mutations drawn from the fixed random seed
        // are the same on every run.
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            _seeds << f.readAll();
        }
        // Requires at least five seeds, and replayMutations needs a non-empty list to pick from;
        // the message shows which folder was read.
        QVERIFY2(_seeds.size() >= 5, qPrintable(dir.path()));
    }

    void replaySeeds()
    {
        for (const QByteArray &seed : _seeds)
            feed(seed);
    }

    // Fixed-seed mutations of the corpus: byte flips, cuts and splices.
    void replayMutations()
    {
        // A fixed seed feeds the same inputs on every run, so a crash reproduces.
        QRandomGenerator rng(20240611);
        // Replacement bytes are JSON punctuation, digits and letters of literal words, which keeps
        // mutated input close to JSON.
        const QByteArray alphabet("{}[]\",:0123456789.eE+-tfnul \\/yes");
        for (int round = 0; round < 20000; ++round) {
            QByteArray input = _seeds.at(int(rng.bounded(quint32(_seeds.size()))));
            const int edits = 1 + int(rng.bounded(4u));
            // Stops early once cuts have emptied the input, since there is no position left to
            // edit.
            for (int e = 0; e < edits && !input.isEmpty(); ++e) {
                const qsizetype at = qsizetype(rng.bounded(quint32(input.size())));
                switch (rng.bounded(4u)) {
                case 0: input[at] = alphabet.at(int(rng.bounded(quint32(alphabet.size())))); break;
                // Cuts 1 to 8 bytes; remove stops at the end, so at = 10 in a 12-byte input
                // removes at most 2.
                case 1: input.remove(at, 1 + qsizetype(rng.bounded(8u))); break;
                case 2: input.insert(at, alphabet.at(int(rng.bounded(quint32(alphabet.size()))))); break;
                default: {
                    const QByteArray &other = _seeds.at(int(rng.bounded(quint32(_seeds.size()))));
                    const qsizetype from = qsizetype(rng.bounded(quint32(other.size())));
                    // Splices 1 to 40 bytes taken from a random seed; mid returns fewer near that
                    // seed's end.
                    input.insert(at, other.mid(from, 1 + qsizetype(rng.bounded(40u))));
                }
                }
            }
            feed(input);
        }
    }
};

QTEST_GUILESS_MAIN(TestRecordCorpus)
#include "tst_record_corpus.moc"
