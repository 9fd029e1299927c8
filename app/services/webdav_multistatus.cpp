/*
 * Reads WebDAV multistatus XML answers as they arrive in pieces. DocumentReader checks each piece
 * strictly as UTF-8 and holds back a character cut by a piece's end. It feeds only whole
 * characters to its scanner, which drives startElement, characters and endElement. The first
 * failure is kept, and finish throws it as WebDAVParseError. ListingReader turns a listing into
 * WebDAVItems, and PropertyReader keeps the text of chosen property names, both using the shared
 * helpers that trim and decode hrefs and parse the three HTTP date forms.
 */
#include "services/webdav_multistatus.h"
#include "services/webdav_exception.h"

#include <QtAlgorithms>

#include <array>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// This is defined where SSE2 is available at compile time. decodePath then copies runs of plain
// ASCII sixteen bytes at a time.
#define ZUNO_MULTISTATUS_SSE2 1
#endif

using namespace Qt::StringLiterals;

namespace WebDAVXml {

// Validates UTF-8 incrementally across calls. _need counts the continuation bytes still owed, and
// _low/_high bound the next one, so a character cut between pieces is checked when the rest
// arrives. _offset counts the bytes accepted so far, so after a failure it is the index of the
// offending byte in the whole stream.
void Utf8Check::add(const char *data, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    while (p < end && !_failed) {
        const unsigned char c = *p;
        if (_need > 0) {
            if (c < _low || c > _high) {
                _failed = true;
                break;
            }
            // Only the first continuation byte after E0, ED, F0 or F4 has a narrower range; every
            // later one is back to 80..BF.
            _low = 0x80;
            _high = 0xBF;
            --_need;
        } else if (c < 0x80) {
            // The common case: a run of ASCII, 32 and then eight bytes at a time.
            const auto *run = p + 1;
            while (end - run >= 32) {
                quint64 a, b, c, d;
                std::memcpy(&a, run, 8);
                std::memcpy(&b, run + 8, 8);
                std::memcpy(&c, run + 16, 8);
                std::memcpy(&d, run + 24, 8);
                // The mask keeps each byte's high bit, so a non-zero result means some byte among
                // these 32 is 0x80 or above. The shorter loops below then find which one.
                if ((a | b | c | d) & 0x8080808080808080ULL)
                    break;
                run += 32;
            }
            while (end - run >= 8) {
                quint64 word;
                std::memcpy(&word, run, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                run += 8;
            }
            while (run < end && *run < 0x80)
                ++run;
            // The run's bytes past the first are counted here, and p is left on the run's last
            // ASCII byte. The shared ++p and ++_offset below then finish the count.
            _offset += run - p - 1;
            p = run - 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // A stray continuation byte (80 to BF), C0, C1 and F5 to FF all reach the failure
            // branch.
            _need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            _need = 2;
            if (c == 0xE0)
                _low = 0xA0; // no overlong forms
            else if (c == 0xED)
                _high = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            _need = 3;
            if (c == 0xF0)
                _low = 0x90;
            else if (c == 0xF4)
                _high = 0x8F; // nothing above U+10FFFF
        } else {
            _failed = true;
            break;
        }
        ++p;
        ++_offset;
    }
}

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text without white space at either end, as QString::trimmed() has it (Unicode spaces too),
// without a trip through UTF-16 for the plain ASCII ends that nearly every text has. The result
// views text, or storage for the rare text that ends in a non-ASCII character.
QByteArrayView trimmed(QByteArrayView text, QByteArray &storage)
{
    const char *data = text.data();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isAsciiSpace(data[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(data[end - 1]))
        --end;
    text = text.sliced(begin, end - begin);
    // A non-ASCII byte at either end may belong to a Unicode space, so only then is the text
    // decoded, trimmed by Qt and re-encoded into storage. The caller must keep storage alive while
    // it uses the result.
    if (!text.isEmpty() && (uchar(text.front()) >= 0x80 || uchar(text.back()) >= 0x80)) {
        storage = QString::fromUtf8(text).trimmed().toUtf8();
        return storage;
    }
    return text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "scheme://authority/path" -> "/path": hrefs may be full URLs, the drive works with paths.
QByteArrayView pathOf(QByteArrayView href)
{
    if (href.startsWith('/'))
        return href; // the usual form
    // A full URL keeps the part from the first '/' after the authority, or '/' when there is none.
    // Text whose part before :// is not a scheme (a letter, then letters, digits, '+', '-' or '.')
    // is returned unchanged, relative hrefs included.
    const qsizetype sep = href.indexOf("://");
    if (sep <= 0)
        return href;
    for (qsizetype i = 0; i < sep; ++i) {
        const char c = href[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return href;
    }
    const qsizetype slash = href.indexOf('/', sep + 3);
    return slash < 0 ? QByteArrayView("/") : href.sliced(slash);
}


// A length as QByteArrayView::toLongLong reads it in base 10, 0 for what it refuses; plain digits
// are read here.
qint64 lengthOf(QByteArrayView text)
{
    // Eighteen digits stay below qint64's limit, so the hand loop cannot overflow. Longer text or
    // any non-digit goes to toLongLong, which gives 0 when it refuses.
    if (text.isEmpty() || text.size() > 18)
        return text.toLongLong(nullptr, 10);
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return text.toLongLong(nullptr, 10);
        value = value * 10 + (c - '0');
    }
    return value;
}

// An href's path with its percent-escapes resolved, as UTF-16 into out (room for path.size()
// units), read strictly as UTF-8 (as Utf8Check does) and with a leading byte order mark dropped
// (as QString::fromUtf8 does); gives the length. Throws WebDAVParseError on a broken escape, then
// on bad UTF-8; href names the answer's text in the message.
qsizetype decodePath(QByteArrayView href, QByteArrayView path, char16_t *out)
{
    char16_t *o = out;
    const auto *in = reinterpret_cast<const uchar *>(path.data());
    const qsizetype size = path.size();
    int need = 0;
    char32_t code = 0;
    uchar low = 0x80, high = 0xBF;
    bool broken = false;
    for (qsizetype i = 0; i < size; ++i) {
#ifdef ZUNO_MULTISTATUS_SSE2
        // Runs of plain ASCII, up to 16 bytes at a time: never more units out than bytes in.
        if (need == 0 && size - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            // Bytes equal to '%' compare as 0xFF and are or-ed in, so bit k of the movemask is set
            // for a non-ASCII or '%' byte at k. Its trailing zero count is the length of the plain
            // run.
            const quint32 special = quint32(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, _mm_set1_epi8('%')))));
            // All sixteen bytes are stored as zero-extended units, but o advances only by plain
            // and later units overwrite the rest. The store stays inside out because o never runs
            // ahead of i and i + 16 is at most size.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
            const qsizetype plain = special ? qCountTrailingZeroBits(special) : 16;
            o += plain;
            i += plain;
            if (i == size)
                break;
        }
#endif
        uchar c = in[i];
        if (c == '%') {
            // Both hex digits must lie inside path. A '%' among the last two bytes, or one
            // followed by a non-hex byte, throws at once.
            const int hi = i + 2 < size ? hexValue(char(in[i + 1])) : -1;
            const int lo = hi >= 0 ? hexValue(char(in[i + 2])) : -1;
            if (lo < 0)
                throw WebDAVParseError(u"Illegal percent encoding in URI: %1"_s.arg(QString::fromUtf8(href)));
            // An escaped byte then goes through the same UTF-8 checks as a raw one. For example,
            // %C3%A9 gives C3, a two-byte lead with code 3, then A9, so (3 << 6) | 0x29 = U+00E9.
            c = uchar(hi * 16 + lo);
            i += 2;
        }
        if (need == 0) {
            if (c < 0x80) {
                *o++ = c;
            } else if (c >= 0xC2 && c <= 0xDF) {
                need = 1;
                code = c & 0x1F;
            } else if (c >= 0xE0 && c <= 0xEF) {
                need = 2;
                code = c & 0x0F;
                if (c == 0xE0)
                    low = 0xA0; // no overlong forms
                else if (c == 0xED)
                    high = 0x9F; // no surrogates
            } else if (c >= 0xF0 && c <= 0xF4) {
                need = 3;
                code = c & 0x07;
                if (c == 0xF0)
                    low = 0x90;
                else if (c == 0xF4)
                    high = 0x8F; // nothing above U+10FFFF
            } else {
                // Because the loop goes on, a broken escape later in the path throws its own
                // message ahead of the UTF-8 one.
                broken = true; // the escapes are still checked to the end
            }
        } else if (c < low || c > high) {
            broken = true;
            need = 0;
            low = 0x80;
            high = 0xBF;
        } else {
            code = (code << 6) | (c & 0x3F);
            low = 0x80;
            high = 0xBF;
            if (--need == 0) {
                // Above U+FFFF a surrogate pair is written, where 0xD7C0 is 0xD800 minus 0x10000
                // >> 10. For example, U+1F600 gives 0xD7C0 + 0x7D = 0xD83D and 0xDC00 | 0x200 =
                // 0xDE00.
                if (code >= 0x10000) {
                    *o++ = char16_t(0xD7C0 + (code >> 10));
                    *o++ = char16_t(0xDC00 | (code & 0x3FF));
                } else {
                    *o++ = char16_t(code);
                }
            }
        }
    }
    if (broken || need > 0)
        throw WebDAVParseError(u"Invalid UTF-8 in percent-encoded URI: %1"_s.arg(QString::fromUtf8(href)));
    const qsizetype length = o - out;
    // A leading U+FEFF, raw or escaped, is dropped by shifting the rest down one unit.
    if (length > 0 && out[0] == 0xFEFF) {
        std::memmove(out, out + 1, std::size_t(length - 1) * sizeof(char16_t));
        return length - 1;
    }
    return length;
}

} // namespace

DocumentReader::DocumentReader() : _scanner(*this, maxDepth)
{
}

DocumentReader::~DocumentReader() = default;

// Only the first failure is kept. Once it is set, later addData and scan calls do nothing, and
// finish throws it.
void DocumentReader::fail(QString message)
{
    if (!_failure)
        _failure = std::move(message);
}

void DocumentReader::addData(QByteArrayView piece)
{
    if (_failure || piece.isEmpty())
        return;
    _utf8.add(piece.data(), piece.size());
    if (_utf8.failed()) {
        fail(u"The answer is not valid UTF-8 (byte %1)."_s.arg(_utf8.offset()));
        return;
    }
    // The reader only ever sees whole characters: one cut by the end of a piece waits for the rest.
    if (!_partial.isEmpty()) {
        // For example, a piece ending in E2 82 leaves those bytes in _partial needing one more.
        // The next piece supplies its first byte, the completed character is scanned alone, and
        // the rest of that piece follows.
        const qsizetype completing = qMin(piece.size(), _partialNeeds);
        _partial.append(piece.first(completing));
        _partialNeeds -= completing;
        piece = piece.sliced(completing);
        if (_partialNeeds > 0)
            return;
        scan(_partial);
        _partial.clear();
    }
    qsizetype whole = piece.size();
    if (_utf8.pending() > 0 && !piece.isEmpty()) {
        // The lead byte is found by walking back over the piece's trailing continuation bytes.
        // Bytes from the lead on are held back, and the checker's pending count says how many more
        // the character needs.
        qsizetype lead = whole - 1;
        while (lead > 0 && lead > whole - 4 && (uchar(piece[lead]) & 0xC0) == 0x80)
            --lead;
        whole = lead;
        _partial = piece.sliced(lead).toByteArray();
        _partialNeeds = _utf8.pending();
    }
    scan(piece.first(whole));
}

void DocumentReader::scan(QByteArrayView bytes)
{
    if (_failure || bytes.isEmpty())
        return;
    try {
        // A false return leaves the scanner's own error text. WebDAVParseError comes from the
        // callbacks, such as decodePath in ListingReader::finishResponse.
        if (!_scanner.addData(bytes))
            fail(_scanner.error());
    } catch (const WebDAVParseError &e) {
        fail(e.message());
    }
}

void DocumentReader::finish()
{
    if (!_failure && !_utf8.complete())
        fail(u"The answer is not valid UTF-8 (it ends inside a character)."_s);
    if (!_failure) {
        try {
            if (!_scanner.finish())
                fail(_scanner.error());
        } catch (const WebDAVParseError &e) {
            fail(e.message());
        }
    }
    if (_failure)
        throw WebDAVParseError(*_failure);
}

namespace {

// A name against a literal, without a call per comparison.
template<std::size_t N>
bool is(QByteArrayView name, const char (&literal)[N])
{
    return name.size() == qsizetype(N - 1) && std::memcmp(name.data(), literal, N - 1) == 0;
}

} // namespace

ListingReader::ListingReader(const QString &folderPath)
    : _ownPath(folderPath), _ownPathWithSlash(folderPath.endsWith(u'/') ? folderPath : folderPath + u'/')
{
    // Character data is asked for only while a collecting element is open; startElement and
    // closeCollector switch it on and off.
    setWantsText(false);
}

QList<WebDAVItem> ListingReader::takeItems()
{
    return std::exchange(_items, {});
}

void ListingReader::closeCollector(const Frame &frame)
{
    Response &r = _responses[frame.response];
    // This is the text gathered since this element opened. After close, text stays wanted only
    // while _text still reports collecting.
    const QByteArrayView text = _text.since(frame.text);
    QByteArray storage;
    switch (frame.role) {
    case Role::Href:
        r.href.append(text.data(), std::size_t(text.size()));
        break;
    case Role::Length:
        r.size = lengthOf(trimmed(text, storage));
        break;
    case Role::Modified: {
        r.modified = dateOf(trimmed(text, storage));
        break;
    }
    default:
        break;
    }
    _text.close();
    setWantsText(_text.collecting());
}

const std::optional<QDateTime> &ListingReader::dateOf(QByteArrayView text)
{
    // The entries of a folder often share a few times, not always one after the other.
    for (std::size_t i = 0; i < _dates.size(); ++i) {
        // The recent texts form a small ring searched newest first, and a miss overwrites the
        // oldest slot. The returned reference points into that ring and changes at the next call,
        // so closeCollector copies it at once.
        const KnownDate &known = _dates[(_nextDate + _dates.size() - 1 - i) % _dates.size()];
        if (known.text.size() == text.size() && QByteArrayView(known.text) == text)
            return known.date;
    }
    KnownDate &known = _dates[_nextDate];
    _nextDate = (_nextDate + 1) % _dates.size();
    known.text = text.toByteArray();
    // Failed parses are cached too, so a repeated unreadable date is parsed only once.
    known.date = text.isEmpty() ? std::nullopt : parseHttpDate(text);
    return known.date;
}

void ListingReader::startElement(QByteArrayView localName)
{
    Frame frame{Role::None, -1};
    if (is(localName, "response")) {
        // Response records are reused, and one is added only when responses nest deeper than ever
        // before.
        if (_openResponses == _responses.size())
            _responses.emplace_back();
        // The item count at open becomes this response's slot, so finishResponse inserts an outer
        // response ahead of the inner ones appended since.
        _responses[_openResponses].begin(_items.size());
        frame = {Role::Response, int(_openResponses++)};
    } else if (_depth > 0 && _frames[_depth - 1].response >= 0) {
        const Frame parent = _frames[_depth - 1];
        Response &r = _responses[parent.response];
        // Only the first child of each kind counts, as the lookups of a DOM would see it.
        switch (parent.role) {
        case Role::Response:
            if (is(localName, "href") && !r.hrefSeen) {
                r.hrefSeen = true;
                frame = {Role::Href, parent.response};
            } else if (is(localName, "propstat") && !r.propstatSeen) {
                r.propstatSeen = true;
                frame = {Role::Propstat, parent.response};
            }
            break;
        case Role::Propstat:
            if (is(localName, "prop") && !r.propSeen) {
                r.propSeen = true;
                frame = {Role::Prop, parent.response};
            }
            break;
        case Role::Prop:
            if (is(localName, "resourcetype") && !r.resourceTypeSeen) {
                r.resourceTypeSeen = true;
                frame = {Role::ResourceType, parent.response};
            } else if (is(localName, "getcontentlength") && !r.lengthSeen) {
                r.lengthSeen = true;
                frame = {Role::Length, parent.response};
            } else if (is(localName, "getlastmodified") && !r.modifiedSeen) {
                r.modifiedSeen = true;
                frame = {Role::Modified, parent.response};
            }
            break;
        case Role::ResourceType:
            if (is(localName, "collection"))
                r.isCollection = true;
            break;
        default:
            break;
        }
    }
    if (collects(frame.role)) {
        frame.text = _text.open();
        setWantsText(true);
    }
    _frames[_depth++] = frame;
}

void ListingReader::endElement()
{
    const Frame frame = _frames[--_depth];
    if (collects(frame.role))
        closeCollector(frame);
    // Responses close innermost first, so decrementing _openResponses reaches the record of the
    // response now closing.
    if (frame.role == Role::Response)
        finishResponse(_responses[--_openResponses]);
}

void ListingReader::characters(QByteArrayView text)
{
    _text.add(text);
}

const QDateTime &ListingReader::now()
{
    // The time is read once per reader, so every entry without a readable date in one listing gets
    // the same time.
    if (!_now)
        _now = QDateTime::currentDateTime();
    return *_now;
}

void ListingReader::finishResponse(Response &r)
{
    // A response without both propstat and prop gives no item, whatever its href.
    if (!r.propstatSeen || !r.propSeen)
        return;
    QByteArray storage;
    const QByteArrayView href = trimmed(QByteArrayView(r.href.data(), qsizetype(r.href.size())), storage);
    const QByteArrayView raw = pathOf(href);
    // The buffer only grows and is reused across responses. decodePath writes at most one unit per
    // input byte, so raw.size() units suffice.
    if (_path.size() < std::size_t(raw.size()) + 16)
        _path.resize(std::size_t(raw.size()) + 16);
    const QStringView path(_path.data(), decodePath(href, raw, _path.data()));
    if (path.isEmpty())
        return;
    // The folder's own entry is dropped whether or not the server adds a trailing '/'.
    if (path == _ownPath || path == _ownPathWithSlash)
        return;
    const QStringView name = WebDAVItem::nameIn(path);
    if (name.isEmpty() || name.startsWith(u'.'))
        return;

    // In document order: a response that held others goes before them.
    _items.emplace(r.slot, path.toString(), name.data() - path.data(), r.isCollection, r.size,
                   r.modified ? *r.modified : now());
}

// There is one Found per name, indexed alongside _names. The UTF-8 copies let startElement compare
// directly against the scanner's byte names.
PropertyReader::PropertyReader(QStringList localNames) : _names(std::move(localNames)), _found(_names.size())
{
    for (const QString &name : std::as_const(_names))
        _utf8Names.append(name.toUtf8());
    setWantsText(false);
}

std::optional<QString> PropertyReader::value(const QString &localName) const
{
    const qsizetype i = _names.indexOf(localName);
    // A name not asked for, or never found with non-empty text, gives none.
    if (i < 0 || _found[i].order < 0)
        return std::nullopt;
    return _found[i].text;
}

void PropertyReader::startElement(QByteArrayView localName)
{
    int name = -1;
    for (qsizetype i = 0; i < _utf8Names.size(); ++i) {
        // Names are matched at any depth in the document, not only inside prop.
        if (localName == _utf8Names[i]) {
            name = int(i);
            break;
        }
    }
    // Every element takes a frame and an order number, so endElement pops in step. Only wanted
    // names open text collection.
    _frames.push_back(Frame{name, _order++, name >= 0 ? _text.open() : 0});
    setWantsText(_text.collecting());
}

void PropertyReader::endElement()
{
    const Frame frame = _frames.back();
    _frames.pop_back();
    if (frame.name < 0)
        return;
    // The text is trimmed as a QString, Unicode spaces included. Text that is empty after trimming
    // is ignored, so an empty earlier element does not hide a later filled one.
    const QString text = QString::fromUtf8(_text.since(frame.text)).trimmed();
    _text.close();
    setWantsText(_text.collecting());
    Found &found = _found[frame.name];
    // Nested elements of one name close inner first; the earlier start tag wins.
    if (!text.isEmpty() && (found.order < 0 || frame.order < found.order))
        found = Found{frame.order, text};
}

void PropertyReader::characters(QByteArrayView text)
{
    _text.add(text);
}

namespace {

constexpr std::array<QStringView, 12> months = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
constexpr std::array<QStringView, 7> shortDays = {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"};
constexpr std::array<QStringView, 7> longDays = {u"Monday", u"Tuesday", u"Wednesday", u"Thursday",
                                                 u"Friday", u"Saturday", u"Sunday"};

// A cursor over the date text; every reader fails (false / -1) without moving on a mismatch.
class Cursor
{
public:
    explicit Cursor(QStringView text) : _text(text) {}

    bool atEnd() const { return _pos == _text.size(); }

    bool literal(QStringView word)
    {
        if (_text.size() - _pos < word.size()
            || std::memcmp(_text.data() + _pos, word.data(), std::size_t(word.size()) * sizeof(QChar)) != 0)
            return false;
        _pos += word.size();
        return true;
    }

    template<std::size_t N>
    int oneOf(const std::array<QStringView, N> &words)
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (literal(words[i]))
                return int(i);
        }
        return -1;
    }

    int digits(int count)
    {
        if (_pos + count > _text.size())
            return -1;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const QChar c = _text[_pos + i];
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c.unicode() - u'0');
        }
        _pos += count;
        return value;
    }

    // time-of-day = hour ":" minute ":" second
    QTime time()
    {
        const int h = digits(2);
        if (h < 0 || !literal(u":"))
            return {};
        const int m = digits(2);
        if (m < 0 || !literal(u":"))
            return {};
        const int s = digits(2);
        if (s < 0)
            return {};
        // Out-of-range values such as hour 24 or second 60 give an invalid QTime, which utc then
        // refuses.
        return QTime(h, m, s);
    }

private:
    QStringView _text;
    qsizetype _pos = 0;
};

std::optional<QDateTime> utc(int year, int month, int day, QTime time)
{
    // QDate rejects impossible days, such as a 31st in a 30-day month, so such text gives none
    // instead of rolling over.
    const QDate date(year, month, day);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC); // Qt::UTC keeps the value inline: no allocation per entry
}

int twoDigits(const char *p)
{
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// The IMF-fixdate, the form servers send, read where its bytes stand: none when the text has
// another form (the general reader then decides), else what that reader would give.
std::optional<std::optional<QDateTime>> imfFixdate(QByteArrayView text)
{
    // Sun, 06 Nov 1994 08:49:37 GMT
    const char *t = text.data();
    // These are the fixed offsets of the 29-character form above: comma at 3, day at 5, month at
    // 8, century and year at 12 and 14, time at 17, 20 and 23, and " GMT" at 25.
    if (text.size() != 29 || t[3] != ',' || t[4] != ' ' || t[7] != ' ' || t[11] != ' ' || t[16] != ' '
        || t[19] != ':' || t[22] != ':' || std::memcmp(t + 25, " GMT", 4) != 0)
        return std::nullopt;
    static constexpr char dayNames[] = "MonTueWedThuFriSatSun";
    static constexpr char monthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    bool dayName = false;
    for (int i = 0; i < 7 && !dayName; ++i)
        dayName = std::memcmp(t, dayNames + 3 * i, 3) == 0;
    int month = 0;
    for (int i = 0; i < 12 && !month; ++i)
        month = std::memcmp(t + 8, monthNames + 3 * i, 3) == 0 ? i + 1 : 0;
    const int day = twoDigits(t + 5);
    const int century = twoDigits(t + 12);
    const int year = twoDigits(t + 14);
    const int hour = twoDigits(t + 17);
    const int minute = twoDigits(t + 20);
    const int second = twoDigits(t + 23);
    // A bad name or digit hands the text to the general reader, which refuses it too. A
    // well-formed text with an impossible value gets the inner none from utc, without the trip
    // through UTF-16.
    if (!dayName || !month || day < 0 || century < 0 || year < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    return utc(century * 100 + year, month, day, QTime(hour, minute, second));
}

} // namespace

std::optional<QDateTime> parseHttpDate(QByteArrayView text)
{
    // The outer optional says whether the fast reader recognised the form. Its inner value, even
    // none, is the answer.
    if (const std::optional<std::optional<QDateTime>> fixdate = imfFixdate(text))
        return *fixdate;
    return parseHttpDate(QString::fromUtf8(text));
}

std::optional<QDateTime> parseHttpDate(QStringView text)
{
    // The long day names begin with the short ones, so RFC 850 is tried first.
    Cursor l(text);
    if (l.oneOf(longDays) >= 0 && l.literal(u", ")) {
        // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
        const int day = l.digits(2);
        if (day < 0 || !l.literal(u"-"))
            return std::nullopt;
        const int month = l.oneOf(months);
        if (month < 0 || !l.literal(u"-"))
            return std::nullopt;
        const int yy = l.digits(2);
        if (yy < 0 || !l.literal(u" "))
            return std::nullopt;
        const QTime time = l.time();
        if (!l.literal(u" GMT") || !l.atEnd())
            return std::nullopt;
        // A two-digit year more than 50 years ahead is the most recent past year with those digits.
        const int thisYear = QDate::currentDate().year();
        // For example, with the current year ending in 30, yy 94 first gives that century's 94.
        // That is 64 years ahead, so a century is taken off, while yy 75 is 45 ahead and stays.
        int year = thisYear - thisYear % 100 + yy;
        if (year > thisYear + 50)
            year -= 100;
        return utc(year, month + 1, day, time);
    }

    Cursor c(text);
    if (c.oneOf(shortDays) < 0)
        return std::nullopt;
    if (c.literal(u", ")) {
        // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
        const int day = c.digits(2);
        if (day < 0 || !c.literal(u" "))
            return std::nullopt;
        const int month = c.oneOf(months);
        if (month < 0 || !c.literal(u" "))
            return std::nullopt;
        const int year = c.digits(4);
        if (year < 0 || !c.literal(u" "))
            return std::nullopt;
        const QTime time = c.time();
        if (!c.literal(u" GMT") || !c.atEnd())
            return std::nullopt;
        return utc(year, month + 1, day, time);
    }
    if (c.literal(u" ")) {
        // asctime: Sun Nov  6 08:49:37 1994
        const int month = c.oneOf(months);
        if (month < 0 || !c.literal(u" "))
            return std::nullopt;
        // asctime pads a one-digit day with a space, so a second space means a single digit
        // follows; otherwise two digits are read.
        const int day = c.literal(u" ") ? c.digits(1) : c.digits(2);
        if (day < 0 || !c.literal(u" "))
            return std::nullopt;
        const QTime time = c.time();
        if (!c.literal(u" "))
            return std::nullopt;
        const int year = c.digits(4);
        if (year < 0 || !c.atEnd())
            return std::nullopt;
        return utc(year, month + 1, day, time);
    }
    return std::nullopt;
}

QString decodeHref(QStringView href)
{
    return decodeHref(QByteArrayView(href.toUtf8()));
}

QString decodeHref(QByteArrayView href)
{
    const QByteArrayView path = pathOf(href);
    // Without any escape, the bytes go to QString::fromUtf8 directly rather than through
    // decodePath's strict UTF-8 reading.
    if (!path.contains('%'))
        return QString::fromUtf8(path);
    std::vector<char16_t> text(std::size_t(path.size()) + 16);
    const qsizetype length = decodePath(href, path, text.data());
    return QString(reinterpret_cast<const QChar *>(text.data()), length);
}

} // namespace WebDAVXml
